/*
 * Scrolls a content rect under a view by changing its anchoredPosition, from drags, the wheel, two
 * scrollbars or a normalized position. Input and setters move the content at once while its rect
 * stays as last computed, so the measuring methods shift that rect by the movement since
 * contentPosAtPass_. UpdateScroll is the step for each layout pass: it records the position,
 * clamps the content, syncs both bars and then raises onValueChanged. It must run once the rects
 * show the current anchoredPosition, or later measurements would be off by the difference.
 */
#include "platform/ui/scroll_rect.h"

#include <cmath>

#include "platform/engine/event_codec.h"
#include "platform/ui/ui_enums.h"

namespace zeph {

ZEPH_REFLECT(ScrollRect, Component, content, viewport, horizontal, vertical, movementType,
             scrollSensitivity, horizontalScrollbar, verticalScrollbar, onValueChanged)

namespace {
// Screen pixels per local unit of rt's parent (what anchoredPosition is measured in).
Vector2 ParentPixelScale(const RectTransform& rt) {
  // A parent that is not a RectTransform counts as scale 1.
  const auto* p = dynamic_cast<const RectTransform*>(rt.parent());
  Vector2 s = p ? p->pixelScale() : Vector2{1, 1};
  // Written as a negated comparison so that NaN is replaced as well as zero; callers divide by
  // this scale.
  if (!(std::fabs(s.x) > 1e-6f)) s.x = 1;
  if (!(std::fabs(s.y) > 1e-6f)) s.y = 1;
  return s;
}
constexpr float kEps = 0.001f;
}  // namespace

RectTransform* ScrollRect::View() const {
  if (RectTransform* v = viewport.get()) return v;
  return RectTransformOf(gameObject());
}

void ScrollRect::OnEnable() { Listen(true); }
void ScrollRect::OnDisable() {
  Listen(false);
  // Later OnDrag calls are ignored until a new OnBeginDrag.
  dragging_ = false;
}

// Removes the listeners from the bars they were added to, not from the bars now in the public
// fields, which may have been swapped. As removal comes first, repeated calls with true leave one
// listener on each bar.
void ScrollRect::Listen(bool on) {
  if (Scrollbar* b = hListening_.get()) b->onValueChanged.RemoveListener(hListener_);
  if (Scrollbar* b = vListening_.get()) b->onValueChanged.RemoveListener(vListener_);
  hListening_.reset();
  vListening_.reset();
  hListener_ = vListener_ = 0;
  if (!on) return;
  // The listeners go before this component does (OnDisable), so capturing this is safe.
  if (Scrollbar* b = horizontalScrollbar.get()) {
    hListening_ = b;
    hListener_ = b->onValueChanged.AddListener([this](float v) {
      // A notification raised while SyncScrollbar writes the bar is ignored, because that value
      // came from the content itself.
      if (!settingBar_) SetHorizontalNormalizedPosition(v);
    });
  }
  if (Scrollbar* b = verticalScrollbar.get()) {
    vListening_ = b;
    vListener_ = b->onValueChanged.AddListener([this](float v) {
      if (!settingBar_) SetVerticalNormalizedPosition(v);
    });
  }
}

// Rectangles are in screen pixels; the content's is moved by what its anchoredPosition changed
// since the last pass computed it, so several moves between passes add up correctly.
float ScrollRect::NormalizedOnAxis(int axis) const {
  RectTransform* c = content.get();
  RectTransform* v = View();
  if (!c || !v) return 0;
  Rect cr = c->worldRect();
  if (contentPosKnown_) {
    // With a parent scale of 2, content moved by 10 units since the pass has its rect shifted by
    // 20 pixels.
    const Vector2 s = ParentPixelScale(*c);
    cr.x += (c->anchoredPosition.x - contentPosAtPass_.x) * s.x;
    cr.y += (c->anchoredPosition.y - contentPosAtPass_.y) * s.y;
  }
  const Rect vr = v->worldRect();
  const float cs = cr.size()[axis], vs = vr.size()[axis];
  // Content no longer than the view has no range to divide by, so the answer is one end or the
  // other: 1 if the content starts before the view, else 0.
  if (cs <= vs + kEps) return vr.min()[axis] > cr.min()[axis] + kEps ? 1.0f : 0.0f;
  // For a view at 0..100 and content at -50..250, the hidden length is 200 and the result is 50 /
  // 200 = 0.25.
  return (vr.min()[axis] - cr.min()[axis]) / (cs - vs);
}

float ScrollRect::horizontalNormalizedPosition() const { return NormalizedOnAxis(0); }
float ScrollRect::verticalNormalizedPosition() const { return NormalizedOnAxis(1); }

void ScrollRect::SetNormalizedOnAxis(int axis, float value) {
  RectTransform* c = content.get();
  RectTransform* v = View();
  // A NaN or infinite value is dropped here, before it could reach anchoredPosition and stay
  // there.
  if (!c || !v || !std::isfinite(value)) return;
  Rect cr = c->worldRect();
  const Vector2 s = ParentPixelScale(*c);
  if (contentPosKnown_) {
    cr.x += (c->anchoredPosition.x - contentPosAtPass_.x) * s.x;
    cr.y += (c->anchoredPosition.y - contentPosAtPass_.y) * s.y;
  }
  const Rect vr = v->worldRect();
  const float hidden = cr.size()[axis] - vr.size()[axis];
  if (hidden <= kEps) return;
  // Inverse of NormalizedOnAxis: for a view at 0..100 and content 300 long, 0.25 puts the
  // content's low edge at 0 - 0.25 * 200 = -50.
  const float wantMin = vr.min()[axis] - Scalar::Clamp01(value) * hidden;
  Vector2 p = c->anchoredPosition;
  // The distance is in pixels and anchoredPosition in parent units, hence the division. The other
  // axis keeps its value.
  p[axis] += (wantMin - cr.min()[axis]) / s[axis];
  c->SetAnchoredPosition(p);
}

void ScrollRect::SetHorizontalNormalizedPosition(float v) { SetNormalizedOnAxis(0, v); }
void ScrollRect::SetVerticalNormalizedPosition(float v) { SetNormalizedOnAxis(1, v); }
void ScrollRect::SetNormalizedPosition(Vector2 v) {
  SetNormalizedOnAxis(0, v.x);
  SetNormalizedOnAxis(1, v.y);
}

void ScrollRect::ClampContent() {
  if (movementType == MovementType::Unrestricted) return;
  RectTransform* c = content.get();
  RectTransform* v = View();
  if (!c || !v) return;
  const Vector2 s = ParentPixelScale(*c);
  for (int axis = 0; axis < 2; ++axis) {
    // An axis that can't scroll is left where it is, even if the content leaves a gap there.
    if (!(axis == 0 ? horizontal : vertical)) continue;
    Rect cr = c->worldRect();
    if (contentPosKnown_) {
      cr.x += (c->anchoredPosition.x - contentPosAtPass_.x) * s.x;
      cr.y += (c->anchoredPosition.y - contentPosAtPass_.y) * s.y;
    }
    const Rect vr = v->worldRect();
    float lo = cr.min()[axis], hi = cr.max()[axis];
    const float excess = vr.size()[axis] - cr.size()[axis];
    // With a view of 100, content of 40 and pivot 1, the low edge is extended by 60 and the high
    // edge by 0, so the clamp below lines up the high edges.
    if (excess > 0) {
      // Smaller than the view: it may sit where its pivot puts it, as if it filled the view.
      lo -= excess * c->pivot[axis];
      hi += excess * (1 - c->pivot[axis]);
    }
    float offset = 0;
    // Closes a gap at the low edge, else one at the high edge. The extended content is at least as
    // long as the view, so closing one gap can't open the other. kEps stops rounding errors from
    // nudging the content on every pass.
    if (vr.min()[axis] - lo < -kEps)
      offset = vr.min()[axis] - lo;
    else if (vr.max()[axis] - hi > kEps)
      offset = vr.max()[axis] - hi;
    if (offset != 0) {
      Vector2 p = c->anchoredPosition;
      p[axis] += offset / s[axis];
      c->SetAnchoredPosition(p);
    }
  }
}

// Carries values both ways, and the order matters: an outside change of the bar is applied to the
// content first, since the write back below would otherwise erase it.
void ScrollRect::SyncScrollbar(int axis) {
  Scrollbar* bar = (axis == 0 ? horizontalScrollbar : verticalScrollbar).get();
  RectTransform* c = content.get();
  RectTransform* v = View();
  if (!bar || !c || !v) return;
  // The scrollbar's value written from outside (even straight into the field) moves the content.
  const float barValue = bar->clampedValue();
  // lastBarValue_ starts at -1, so on the first sync the content's position wins over the bar's
  // value.
  if (lastBarValue_[axis] >= 0 && barValue != lastBarValue_[axis]) {
    SetNormalizedOnAxis(axis, barValue);
    ClampContent();
  }
  const float cs = c->worldRect().size()[axis];
  const float vs = v->worldRect().size()[axis];
  // A view of 100 over content of 400 gives a handle size of 0.25; content shorter than the view
  // gives 1.
  bar->SetSize(cs > 0 ? Scalar::Clamp01(vs / cs) : 1.0f);
  settingBar_ = true;
  bar->SetValueWithoutNotify(NormalizedOnAxis(axis));
  settingBar_ = false;
  // Read back from the bar because it may snap. With 3 steps, 0.3 is stored as 0.5, and
  // remembering 0.3 would look like an outside write at the next sync.
  lastBarValue_[axis] = bar->value;
}

void ScrollRect::UpdateScroll() {
  RectTransform* c = content.get();
  // A scrollbar field was assigned since the last Listen, so the listeners move to the new bar.
  if ((horizontalScrollbar.get() != hListening_.get()) || (verticalScrollbar.get() != vListening_.get()))
    Listen(isActiveAndEnabled());
  if (!c) return;
  // Has to precede ClampContent and SyncScrollbar: with the old position still stored, they would
  // add movement the rects already include.
  contentPosAtPass_ = c->anchoredPosition;  // the rects now show this position
  contentPosKnown_ = true;
  ClampContent();
  SyncScrollbar(0);
  SyncScrollbar(1);
  const Vector2 n = normalizedPosition();
  const bool changed = lastNormalized_.x < 0 || std::fabs(n.x - lastNormalized_.x) > 1e-5f ||
                       std::fabs(n.y - lastNormalized_.y) > 1e-5f;
  const bool first = lastNormalized_.x < 0;
  lastNormalized_ = n;
  // The final rectangles of this pass will show the position as it is now.
  contentPosAtPass_ = c->anchoredPosition;
  // Invoked last, with lastNormalized_ and contentPosAtPass_ stored, so content moved by a
  // listener counts as movement after this point.
  if (changed && !first) onValueChanged.Invoke(n);
}

// ---------------------------------------------------------------- input

void ScrollRect::OnInitializePotentialDrag(PointerEventData&) {}

void ScrollRect::OnBeginDrag(PointerEventData& e) {
  RectTransform* c = content.get();
  if (!c || !isActiveAndEnabled()) return;
  dragging_ = true;
  dragStartContent_ = c->anchoredPosition;
  dragStartPointer_ = e.pressPosition;  // the content follows the finger from the press
  // Applies the distance already covered between the press and the start of the drag.
  OnDrag(e);
}

void ScrollRect::OnDrag(PointerEventData& e) {
  RectTransform* c = content.get();
  if (!dragging_ || !c) return;
  const Vector2 s = ParentPixelScale(*c);
  const Vector2 d = e.position - dragStartPointer_;
  // Computed from the drag's start rather than added up per event, so a pointer that overshoots
  // the end and returns meets the content at the same spot. At scale 2, 30 pixels of pointer
  // travel move it 15 units.
  Vector2 p = dragStartContent_ + Vector2{d.x / s.x, d.y / s.y};
  if (!horizontal) p.x = c->anchoredPosition.x;
  if (!vertical) p.y = c->anchoredPosition.y;
  c->SetAnchoredPosition(p);
  ClampContent();
}

void ScrollRect::OnEndDrag(PointerEventData&) { dragging_ = false; }

void ScrollRect::OnScroll(PointerEventData& e) {
  RectTransform* c = content.get();
  if (!c || !isActiveAndEnabled()) return;
  Vector2 d = e.scrollDelta;
  // A vertical-only view takes a sideways wheel as vertical, and the other way round.
  if (vertical && !horizontal && std::fabs(d.x) > std::fabs(d.y)) d = {0, d.x};
  if (horizontal && !vertical && std::fabs(d.y) > std::fabs(d.x)) d = {d.y, 0};
  Vector2 p = c->anchoredPosition;
  if (horizontal) p.x += d.x * scrollSensitivity;
  // A positive wheel step lowers the content's y: with sensitivity 20, a delta of 1 takes 20 off
  // anchoredPosition.y.
  if (vertical) p.y -= d.y * scrollSensitivity;
  c->SetAnchoredPosition(p);
  ClampContent();
}

}  // namespace zeph
