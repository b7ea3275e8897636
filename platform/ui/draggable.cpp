/*
 * Moves a visual along with the pointer that began the drag and puts it back afterwards.
 * OnBeginDrag saves the parent, sibling index, anchors, size and position; OnDrag places the
 * visual from the pointer's position; OnEndDrag, or OnDisable in the middle of a drag, goes
 * through Restore. A raised visual is reparented to its canvas and placed in canvas units, while
 * an unraised one stays under its parent and is shifted by the pointer's travel.
 */
#include "platform/ui/draggable.h"

#include "platform/engine/world.h"
#include "platform/ui/canvas.h"
#include "platform/ui/event_system.h"
#include "platform/ui/ui_enums.h"

namespace zeph {

ZEPH_REFLECT(Draggable, Component, visual, raiseToTop)

RectTransform* Draggable::Visual() const {
  if (RectTransform* v = visual.get()) return v;
  return RectTransformOf(gameObject());
}

void Draggable::OnBeginDrag(PointerEventData& e) {
  RectTransform* v = Visual();
  // A second pointer's begin must stop here, or it would overwrite the saved start state with the
  // position of the visual in mid-drag.
  if (!v || dragging_) return;
  dragging_ = true;
  pointerId_ = e.pointerId;
  lastAccepted_ = false;
  lastTarget_.reset();
  moved_ = v;
  startParent_ = v->parent();
  startSibling_ = v->GetSiblingIndex();
  startAnchored_ = v->anchoredPosition;
  startAnchorMin_ = v->anchorMin;
  startAnchorMax_ = v->anchorMax;
  startSize_ = v->sizeDelta;

  // Let pointer hits through the visual, so the drop lands on what lies under it.
  CanvasGroup* group = v->gameObject().GetComponent<CanvasGroup>();
  // Remembered so that Restore removes a group added here, but only resets the flag on one that
  // was there before.
  addedGroup_ = !group;
  if (!group) group = v->gameObject().AddComponent<CanvasGroup>();
  oldBlocks_ = group->blocksRaycasts;
  group->blocksRaycasts = false;

  Canvas* canvas = v->canvas();
  RectTransform* top = canvas ? canvas->rectTransform() : nullptr;
  raised_ = raiseToTop && top && top != v && v->laidOut();
  if (raised_) {
    const Rect r = v->canvasRect();
    const float s = canvas->scale() > 0 ? canvas->scale() : 1.0f;
    // Example: pivot at (110, 60), press at pixel (200, 100), scale 2: grab_ is (10, 10), and a
    // pointer at (300, 100) then puts the pivot at (160, 60).
    const Vector2 pivotPoint{r.x + r.width * v->pivot.x, r.y + r.height * v->pivot.y};
    // Held where it was pressed, so it does not jump by the drag threshold.
    grab_ = pivotPoint - e.pressPosition / s;
    v->SetParent(top, false);
    v->SetAsLastSibling();
    v->anchorMin = v->anchorMax = {0, 0};
    // With both anchors on one point the parent no longer adds to the size, so sizeDelta has to
    // carry the whole laid-out size.
    v->sizeDelta = r.size();
    v->SetAnchoredPosition(e.position / s + grab_);
  } else {
    OnDrag(e);
  }
}

void Draggable::OnDrag(PointerEventData& e) {
  RectTransform* v = moved_.get();
  if (!dragging_ || !v || e.pointerId != pointerId_) return;
  if (raised_) {
    Canvas* canvas = v->canvas();
    const float s = canvas && canvas->scale() > 0 ? canvas->scale() : 1.0f;
    v->SetAnchoredPosition(e.position / s + grab_);
  } else {
    const auto* p = dynamic_cast<const RectTransform*>(v->parent());
    const Vector2 ps = p ? p->pixelScale() : Vector2{1, 1};
    const Vector2 d = e.position - e.pressPosition;
    // The offset is taken from the press, not from the last event, so rounding does not add up; an
    // axis with zero pixel scale stays put.
    v->SetAnchoredPosition(startAnchored_ + Vector2{ps.x != 0 ? d.x / ps.x : 0, ps.y != 0 ? d.y / ps.y : 0});
  }
}

void Draggable::OnEndDrag(PointerEventData& e) {
  if (!dragging_ || e.pointerId != pointerId_) return;
  lastAccepted_ = e.dropAccepted;
  if (EventSystem* es = e.eventSystem) lastTarget_ = es->lastDropTarget();
  Restore();
}

void Draggable::OnDisable() {
  if (dragging_) Restore();
}

void Draggable::Restore() {
  // Cleared before the early returns, so a visual destroyed during the drag does not block the
  // next one.
  dragging_ = false;
  RectTransform* v = moved_.get();
  moved_.reset();
  if (!v) return;
  if (CanvasGroup* group = v->gameObject().GetComponent<CanvasGroup>()) {
    if (addedGroup_)
      world().Destroy(group);
    else
      group->blocksRaycasts = oldBlocks_;
  }
  if (raised_) {
    Transform* parent = startParent_.get();
    if (!parent || parent->gameObject().destroyRequested()) {
      // Its slot went away during the drag: the floating visual goes too.
      world().Destroy(&v->gameObject());
      return;
    }
    v->SetParent(parent, false);
    v->SetSiblingIndex(startSibling_);
  }
  v->anchorMin = startAnchorMin_;
  v->anchorMax = startAnchorMax_;
  v->sizeDelta = startSize_;
  v->SetAnchoredPosition(startAnchored_);
}

}  // namespace zeph
