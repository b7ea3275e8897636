/*
 * Converts a pointer's position over a round area into two axis values and a knob position. A
 * press claims the stick by storing its pointer id; drags and releases from other ids are ignored
 * until Reset clears it. Track does the work for both press and drag, and AxisFor holds the dead
 * zone arithmetic.
 */
#include "platform/ui/joystick.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/ui_enums.h"

namespace zeph {

ZEPH_REFLECT(Joystick, Component, handle, handleRange, deadZone, axisOptions)

Vector2 Joystick::AxisFor(Vector2 offset) const {
  if (!std::isfinite(offset.x) || !std::isfinite(offset.y)) return {};
  // The unused axis is dropped before the length is taken, so it cannot help the other one out of
  // the dead zone.
  if (axisOptions == AxisOptions::Horizontal) offset.y = 0;
  if (axisOptions == AxisOptions::Vertical) offset.x = 0;
  float mag = offset.magnitude();
  if (mag > 1) {
    offset = offset / mag;
    mag = 1;
  }
  // The cap below 1 keeps the divisor 1 - dz above zero. With a dead zone of 0.1, an offset of
  // 0.55 reads (0.55 - 0.1) / 0.9 = 0.5.
  const float dz = std::isfinite(deadZone) ? std::clamp(deadZone, 0.0f, 0.999f) : 0.0f;
  if (mag <= dz || mag <= 0) return {};
  return offset / mag * ((mag - dz) / (1 - dz));
}

void Joystick::Track(const PointerEventData& e) {
  const RectTransform* area = RectTransformOf(gameObject());
  if (!area) return;
  const Rect r = area->rect();
  const float radius = std::min(r.width, r.height) * 0.5f;
  // Written as a negation so that a NaN radius also ends here, before the division.
  if (!(radius > 0)) {
    input_ = {};
    return;
  }
  const Vector2 local = area->ScreenToLocal(e.position) - r.center();
  Vector2 offset = local / radius;
  input_ = AxisFor(offset);
  if (RectTransform* h = handle.get()) {
    // The knob follows the raw offset, not input_, so it moves even inside the dead zone. In a 200
    // by 160 area the radius is 80, and a pointer 40 to the right puts it at 40 with handleRange
    // 1.
    if (axisOptions == AxisOptions::Horizontal) offset.y = 0;
    if (axisOptions == AxisOptions::Vertical) offset.x = 0;
    if (offset.magnitude() > 1) offset = offset.normalized();
    const float range = std::isfinite(handleRange) ? handleRange : 1.0f;
    h->SetAnchoredPosition(offset * (radius * range));
  }
}

void Joystick::Reset() {
  input_ = {};
  pointerId_ = kNoPointer;
  standIn_ = false;
  if (RectTransform* h = handle.get()) h->SetAnchoredPosition({0, 0});
}

void Joystick::OnDisable() { Reset(); }

void Joystick::OnPointerDown(PointerEventData& e) {
  // Another thumb has it; a stand-in's hold gives way to a real press.
  if (pointerId_ != kNoPointer && pointerId_ != e.pointerId && (!standIn_ || e.standIn)) return;
  // Taking over the id makes later drags and releases of the previous holder fail their id checks.
  pointerId_ = e.pointerId;
  standIn_ = e.standIn;
  Track(e);
}

void Joystick::OnDrag(PointerEventData& e) {
  if (e.pointerId == pointerId_) Track(e);
}

void Joystick::OnPointerUp(PointerEventData& e) {
  if (e.pointerId == pointerId_) Reset();
}

void Joystick::OnInitializePotentialDrag(PointerEventData& e) { e.useDragThreshold = false; }

}  // namespace zeph
