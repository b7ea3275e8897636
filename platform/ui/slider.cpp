/*
 * Two controls that hold a number and show it through the anchors of their handle or fill. Presses
 * and drags convert a screen position into a value along axis(), mirrored when reversed();
 * directional moves along the axis step the value, and other moves fall through to Selectable's
 * navigation. The setters end in Set, which limits the value and notifies only if the stored one
 * changed. UpdateVisuals limits values written straight into the fields, without notifying, before
 * it places the anchors.
 */
#include "platform/ui/slider.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/event_codec.h"
#include "platform/ui/ui_enums.h"

namespace zeph {

ZEPH_REFLECT(Slider, Selectable, fillRect, handleRect, direction, minValue, maxValue, wholeNumbers,
             value, onValueChanged)
ZEPH_REFLECT(Scrollbar, Selectable, handleRect, direction, value, size, numberOfSteps,
             onValueChanged)

namespace {
// The rect a handle or fill moves in: its parent, else the widget itself.
RectTransform* Container(const Component& self, const Ref<RectTransform>& a,
                         const Ref<RectTransform>& b = {}) {
  // The first rect whose parent is a RectTransform decides, so a slider prefers its handle's
  // parent to its fill's.
  for (const Ref<RectTransform>* r : {&a, &b})
    if (RectTransform* rt = r->get(); rt && rt->parent())
      if (auto* p = dynamic_cast<RectTransform*>(rt->parent())) return p;
  return RectTransformOf(self.gameObject());
}

float Finite(float v, float fallback) { return std::isfinite(v) ? v : fallback; }
}  // namespace

// ---------------------------------------------------------------- Slider

int Slider::axis() const {
  return (direction == SliderDirection::LeftToRight || direction == SliderDirection::RightToLeft) ? 0 : 1;
}
// True where the value grows leftwards or downwards, against the screen axes; callers then mirror
// a fraction t to 1 - t.
bool Slider::reversed() const {
  return direction == SliderDirection::RightToLeft || direction == SliderDirection::TopToBottom;
}

float Slider::ClampValue(float v) const {
  // A limit that is NaN or infinite counts as 0.
  const float a = Finite(minValue, 0), b = Finite(maxValue, 0);
  const float lo = std::min(a, b), hi = std::max(a, b);
  // NaN needs its own test because std::clamp would pass it through; it becomes the lower limit.
  // Infinities clamp to the nearer limit.
  v = std::isnan(v) ? lo : std::clamp(v, lo, hi);
  if (wholeNumbers) v = Scalar::Round(v);
  return v;
}

float Slider::normalizedValue() const {
  const float a = Finite(minValue, 0), b = Finite(maxValue, 0);
  if (Scalar::Approximately(a, b)) return 0;
  // Also works with the limits swapped: min 10, max 0 and value 2 give 0.8.
  return Scalar::InverseLerp(a, b, ClampValue(value));
}

void Slider::SetValue(float v) { Set(v, true); }
void Slider::SetValueWithoutNotify(float v) { Set(v, false); }
void Slider::SetNormalizedValue(float n) {
  // The fraction is limited before interpolating, and a NaN or infinite one counts as 0. With min
  // 10 and max 0, 0.8 gives 2.
  Set(Scalar::LerpUnclamped(Finite(minValue, 0), Finite(maxValue, 0), Scalar::Clamp01(Finite(n, 0))), true);
}

void Slider::Set(float v, bool notify) {
  v = ClampValue(v);
  // Compared after clamping, so pushing past an end that is already reached raises no event. The
  // new value is stored before listeners run, so they can read it from the field.
  if (v == value) return;
  value = v;
  if (notify) onValueChanged.Invoke(v);
}

void Slider::UpdateVisuals() {
  Selectable::UpdateVisuals();
  // Must come before the anchors are computed, as value may have been written directly.
  value = ClampValue(value);
  const float n = normalizedValue();
  const int a = axis();
  if (RectTransform* fill = fillRect.get()) {
    Image* img = fill->gameObject().GetComponent<Image>();
    if (img && img->imageType == ImageType::Filled) {
      img->fillAmount = n;
    } else {
      Vector2 mn{0, 0}, mx{1, 1};
      // At n = 0.25 the fill spans 0..0.25 of its parent, or 0.75..1 when reversed. The cross axis
      // stays at 0..1.
      if (reversed())
        mn[a] = 1 - n;
      else
        mx[a] = n;
      fill->anchorMin = mn;
      fill->anchorMax = mx;
    }
  }
  if (RectTransform* h = handleRect.get()) {
    Vector2 mn{0, 0}, mx{1, 1};
    // Both anchors meet at one point along the axis: 0.25, or 0.75 when reversed.
    mn[a] = mx[a] = reversed() ? 1 - n : n;
    h->anchorMin = mn;
    h->anchorMax = mx;
  }
}

void Slider::ValueFromPointer(const PointerEventData& e) {
  RectTransform* c = Container(*this, handleRect, fillRect);
  if (!c) return;
  const Rect r = c->worldRect();
  const int a = axis();
  const float len = r.size()[a];
  // Also rejects a NaN length; without a usable length there is no fraction to compute, and the
  // value stays.
  if (!(len > 0)) return;
  // In a container from 100 to 300, a pointer at 150 gives 0.25, or 0.75 when reversed.
  float t = Scalar::Clamp01((e.position[a] - r.min()[a]) / len);
  if (reversed()) t = 1 - t;
  SetNormalizedValue(t);
}

void Slider::OnPointerDown(PointerEventData& e) {
  // The base runs first and records the press even when the value may not change.
  Selectable::OnPointerDown(e);
  if (IsInteractable()) ValueFromPointer(e);
}

void Slider::OnDrag(PointerEventData& e) {
  if (IsInteractable()) ValueFromPointer(e);
}

// Without the threshold, the handle follows the pointer from its first movement.
void Slider::OnInitializePotentialDrag(PointerEventData& e) { e.useDragThreshold = false; }

void Slider::OnMove(AxisEventData& e) {
  const bool along = axis() == 0 ? (e.moveDir == MoveDirection::Left || e.moveDir == MoveDirection::Right)
                                 : (e.moveDir == MoveDirection::Up || e.moveDir == MoveDirection::Down);
  // A move across the axis, or one this slider can't act on, goes on to navigation.
  if (!along || !IsInteractable() || !isActiveAndEnabled()) return Selectable::OnMove(e);
  // Reversal flips the meaning of the key: on a RightToLeft slider, Left increases.
  const bool increase = (e.moveDir == MoveDirection::Right || e.moveDir == MoveDirection::Up) != reversed();
  const float span = std::fabs(Finite(maxValue, 0) - Finite(minValue, 0));
  const float step = wholeNumbers ? 1.0f : span * 0.1f;
  // With min above max, advancing along the slider lowers the number: from 10 to 0 in whole
  // numbers, an increase takes 5 to 4.
  const float dir = Finite(maxValue, 0) >= Finite(minValue, 0) ? 1.0f : -1.0f;
  SetValue(value + (increase ? step : -step) * dir);
}

// ---------------------------------------------------------------- Scrollbar

int Scrollbar::axis() const {
  return (direction == ScrollbarDirection::LeftToRight || direction == ScrollbarDirection::RightToLeft) ? 0 : 1;
}
bool Scrollbar::reversed() const {
  return direction == ScrollbarDirection::RightToLeft || direction == ScrollbarDirection::TopToBottom;
}

float Scrollbar::clampedValue() const {
  float v = std::isnan(value) ? 0.0f : Scalar::Clamp01(value);
  // N positions have N - 1 gaps between them. With 5 steps, 0.3 becomes Round(1.2) / 4 = 0.25.
  if (numberOfSteps > 1) v = Scalar::Round(v * (numberOfSteps - 1)) / static_cast<float>(numberOfSteps - 1);
  return v;
}

void Scrollbar::SetValue(float v) { Set(v, true); }
void Scrollbar::SetValueWithoutNotify(float v) { Set(v, false); }
void Scrollbar::SetSize(float s) { size = std::isnan(s) ? 0.0f : Scalar::Clamp01(s); }

void Scrollbar::Set(float v, bool notify) {
  const float old = value;
  // Stored raw first because clampedValue works on the field; the old value is kept aside for the
  // comparison.
  value = v;
  value = clampedValue();
  if (value == old) return;
  if (notify) onValueChanged.Invoke(value);
}

void Scrollbar::UpdateVisuals() {
  Selectable::UpdateVisuals();
  value = clampedValue();
  // size is a public field too, so it is limited before the handle is computed from it.
  SetSize(size);
  RectTransform* h = handleRect.get();
  if (!h) return;
  const int a = axis();
  // The handle's start travels only over the part the handle doesn't cover. With value 0.5 and
  // size 0.2 the handle spans 0.4..0.6, and with value 1 it spans 0.8..1, ending flush with the
  // bar.
  const float movement = value * (1 - size);
  Vector2 mn{0, 0}, mx{1, 1};
  if (reversed()) {
    mn[a] = 1 - movement - size;
    mx[a] = 1 - movement;
  } else {
    mn[a] = movement;
    mx[a] = movement + size;
  }
  h->anchorMin = mn;
  h->anchorMax = mx;
}

// Inverse of the handle placement in UpdateVisuals. The current value is returned when no position
// can be measured, which makes SetValue a no-op for a value already within its limits.
float Scrollbar::ValueAt(Vector2 screen) const {
  RectTransform* c = Container(*this, handleRect);
  if (!c) return value;
  const Rect r = c->worldRect();
  const int a = axis();
  const float handleLen = Scalar::Clamp01(size) * r.size()[a];
  const float track = r.size()[a] - handleLen;
  // A handle as long as its container has nowhere to go.
  if (!(track > 0)) return value;
  // On a bar from 0 to 200 with size 0.25, the handle is 50 long and the track 150. A pointer at
  // 100 with no grab offset gives (100 - 25) / 150 = 0.5.
  float t = Scalar::Clamp01((screen[a] - r.min()[a] - handleLen * 0.5f - grabOffset_) / track);
  return reversed() ? 1 - t : t;
}

void Scrollbar::OnPointerDown(PointerEventData& e) {
  Selectable::OnPointerDown(e);
  if (!IsInteractable()) return;
  RectTransform* h = handleRect.get();
  if (h && h->worldRect().Contains(e.position)) {
    // Remembers where the handle was gripped, in the same screen units as the pointer position, so
    // that dragging doesn't snap its centre to the pointer.
    grabOffset_ = e.position[axis()] - h->worldRect().center()[axis()];
  } else {
    grabOffset_ = 0;
    SetValue(ValueAt(e.position));  // a press beside the handle jumps there
  }
}

void Scrollbar::OnBeginDrag(PointerEventData& e) {
  RectTransform* h = handleRect.get();
  // Measured again from the press position, because a press beside the handle may have moved the
  // handle since.
  grabOffset_ = (h && h->worldRect().Contains(e.pressPosition))
                    ? e.pressPosition[axis()] - h->worldRect().center()[axis()]
                    : 0.0f;
}

void Scrollbar::OnDrag(PointerEventData& e) {
  if (IsInteractable()) SetValue(ValueAt(e.position));
}

void Scrollbar::OnInitializePotentialDrag(PointerEventData& e) { e.useDragThreshold = false; }

void Scrollbar::OnMove(AxisEventData& e) {
  const bool along = axis() == 0 ? (e.moveDir == MoveDirection::Left || e.moveDir == MoveDirection::Right)
                                 : (e.moveDir == MoveDirection::Up || e.moveDir == MoveDirection::Down);
  if (!along || !IsInteractable() || !isActiveAndEnabled()) return Selectable::OnMove(e);
  const bool increase = (e.moveDir == MoveDirection::Right || e.moveDir == MoveDirection::Up) != reversed();
  // One step equals the gap between two snap positions, 0.25 for 5 steps, so a move lands on the
  // neighbouring one. Without snapping it is a tenth of the range.
  const float step = numberOfSteps > 1 ? 1.0f / static_cast<float>(numberOfSteps - 1) : 0.1f;
  SetValue(value + (increase ? step : -step));
}

}  // namespace zeph
