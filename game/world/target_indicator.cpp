/*
 * Draws a line from the locally flown ship to the object tagged "VIP". Update refreshes both ends
 * each frame and hides the line when the ship is not flown here, the target is missing or it is
 * nearer than kMinDistance.
 */
#include "game/world/target_indicator.h"

#include "game/flight/pilot_sticks.h"

#include "platform/engine/game_object.h"
#include "platform/engine/reflect.h"
#include "platform/engine/world.h"
#include "platform/net/client/net_view.h"
#include "platform/render/components/line_renderer.h"

namespace zeph {

ZEPH_REFLECT(TargetIndicator, Component, lwidth)

void TargetIndicator::Awake() {
  target = world().FindWithTag("VIP");
  line_ = gameObject().GetComponentInChildren<LineRenderer>(true);
}

void TargetIndicator::ShowLine(bool on) {
  if (line_ && line_->enabled() != on) line_->SetEnabled(on);
}

void TargetIndicator::Update() {
  // The line is a guide for the pilot of this ship: other players' ships draw none here.
  if (!FlownByLocalPerson(gameObject())) {
    ShowLine(false);
    return;
  }
  if (!target) {
    // The search repeats each frame until a target turns up; drawing starts on the following frame
    // at the earliest.
    target = world().FindWithTag("VIP");
    ShowLine(false);
    return;
  }
  if (!line_) return;
  LineRenderer& l = *line_;
  l.SetWidth(lwidth, lwidth);
  const Vector3 from = transform().position();
  const Vector3 to = target->transform().position();
  // Both ends are world positions, so the renderer must not treat them as local to the ship.
  l.useWorldSpace = true;
  l.SetPositions({from, to});
  ShowLine(Vector3::Distance(from, to) >= kMinDistance);
}

}  // namespace zeph
