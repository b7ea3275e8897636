/*
 * Draws values from 0 to 100 as stacked two-point lines on child objects. Awake creates the lines
 * once, and LateUpdate lays them along the camera's right axis each frame, or the object's own
 * axis when there is no main camera. Place does the scaling for every bar.
 */
#include "game/combat/ship_bars.h"

#include <algorithm>

#include "platform/engine/world.h"
#include "platform/render/components/camera.h"
#include "platform/render/components/line_renderer.h"

namespace zeph {

ZEPH_REFLECT(ShipBars, Component, width, thickness, health, recent, energy, showEnergy, healthColor, energyColor)

LineRenderer* ShipBars::Line(const char* name, int order, Color color) {
  GameObject* go = world().CreateGameObject(name);
  go->transform().SetParent(&transform(), false);
  auto* line = go->AddComponent<LineRenderer>();
  line->SetPositionCount(2);
  line->SetWidth(thickness, thickness);
  line->SetColors(color, color);
  line->sortingOrder = order;
  line->additive = false;
  return line;
}

void ShipBars::Awake() {
  // Higher orders draw on top: the hull covers the recent value, leaving just the lost part
  // visible.
  back_ = Line("Back", 100, {0.05f, 0.05f, 0.08f, 0.7f});
  recent_ = Line("Recent", 101, {1, 0.85f, 0.5f, 0.9f});
  health_ = Line("Hull", 102, healthColor);
  energy_ = Line("Energy", 102, energyColor);
}

void ShipBars::Place(LineRenderer* line, Vector3 left, Vector3 right, float fraction) {
  if (!line) return;
  fraction = std::clamp(fraction, 0.0f, 1.0f);
  line->SetPosition(0, left);
  // Bars shrink towards the left end. At width 4 and health 25 the line runs from -2 to -1.
  line->SetPosition(1, fraction > 0 ? left + (right - left) * fraction : left);
  line->gameObject().SetActive(fraction > 0);
}

void ShipBars::LateUpdate() {
  const Camera* cam = Camera::main(world());
  const Vector3 side = cam ? cam->transform().right() : transform().right();
  const Vector3 down = cam ? -cam->transform().up() : -transform().up();
  const Vector3 centre = transform().position();
  const Vector3 left = centre - side * (width / 2);
  const Vector3 right = centre + side * (width / 2);
  Place(back_.get(), left, right, 1);
  Place(recent_.get(), left, right, recent / 100);
  if (health_) health_->SetColors(healthColor, healthColor);
  Place(health_.get(), left, right, health / 100);
  // With thickness 0.35 the energy bar sits 0.49 lower, leaving a gap of 0.14.
  const Vector3 below = down * (thickness * 1.4f);
  if (showEnergy) {
    Place(energy_.get(), left + below, right + below, energy / 100);
  } else if (energy_) {
    energy_->gameObject().SetActive(false);
  }
}

}  // namespace zeph
