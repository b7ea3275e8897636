/*
 * Builds two child lines once in Awake, then re-reads the slider and lays both lines out again
 * every LateUpdate, so value, colour and camera changes show without any notification.
 */
#include "game/ai/world_slider_bar.h"

#include <algorithm>

#include "platform/engine/game_object.h"
#include "platform/engine/transform.h"
#include "platform/engine/world.h"
#include "platform/render/components/camera.h"
#include "platform/render/components/line_renderer.h"
#include "platform/ui/slider.h"

namespace zeph {

ZEPH_REFLECT(WorldSliderBar, Component, width, thickness, color)

LineRenderer* WorldSliderBar::Line(const char* name, int order, Color c) {
  GameObject* go = world().CreateGameObject(name);
  go->transform().SetParent(&transform(), false);
  auto* line = go->AddComponent<LineRenderer>();
  line->SetPositionCount(2);
  line->SetWidth(thickness, thickness);
  line->SetColors(c, c);
  line->sortingOrder = order;
  line->additive = false;
  return line;
}

void WorldSliderBar::Awake() {
  slider_ = GetComponent<Slider>();
  // The lower sorting order puts the back behind the fill.
  back_ = Line("Back", 100, {0.05f, 0.05f, 0.08f, 0.7f});
  fill_ = Line("Fill", 101, color);
}

void WorldSliderBar::LateUpdate() {
  const Slider* s = slider_.get();
  // Without a slider the share is 0, which hides the fill below.
  filled_ = s ? std::clamp(s->normalizedValue(), 0.0f, 1.0f) : 0;
  const Camera* cam = Camera::main(world());
  const Vector3 side = cam ? cam->transform().right() : transform().right();
  // The bar is centred on the object along the camera's right: width 6 at share 0.25 runs from -3
  // to 3, filled up to -1.5.
  const Vector3 left = transform().position() - side * (width / 2);
  const Vector3 right = left + side * width;
  if (LineRenderer* back = back_.get()) {
    back->SetPosition(0, left);
    back->SetPosition(1, right);
  }
  if (LineRenderer* fill = fill_.get()) {
    fill->SetColors(color, color);
    fill->SetPosition(0, left);
    fill->SetPosition(1, left + side * (width * filled_));
    fill->gameObject().SetActive(filled_ > 0);
  }
}

}  // namespace zeph
