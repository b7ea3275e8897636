// Draggable: makes an object a drag source for drag and drop (inventory and equipment slots,
// the shop's trash can as a target). While dragged, the visual follows the pointer on top of
// its canvas and lets pointer hits through, so the drop lands on what is under it; at the end
// it returns to where it was. Drop targets implement IDropHandler and read e.pointerDrag (this
// object) and set e.dropAccepted. One pointer at a time drags it: while one thumb drags, another
// thumb's drag of the same object neither moves the visual nor ends the drag.
#pragma once

#include "platform/engine/component.h"
#include "platform/ui/event_data.h"
#include "platform/ui/rect_transform.h"

namespace zeph {

class Draggable : public Component,
                  public IBeginDragHandler,
                  public IDragHandler,
                  public IEndDragHandler {
 public:
  // What follows the pointer; unset: this object.
  Ref<RectTransform> visual;
  // Move the visual to the root canvas while dragged, so it draws above every panel.
  bool raiseToTop = true;

  bool isDragging() const { return dragging_; }
  // Whether a drop handler accepted the last drop.
  bool lastDropAccepted() const { return lastAccepted_; }
  // The object whose drop handler took the last drop (null if none).
  GameObject* lastDropTarget() const { return lastTarget_.get(); }

  void OnBeginDrag(PointerEventData& e) override;
  void OnDrag(PointerEventData& e) override;
  void OnEndDrag(PointerEventData& e) override;
  void OnDisable() override;

 private:
  RectTransform* Visual() const;
  void Restore();
  bool dragging_ = false;
  int pointerId_ = 0;  // the pointer whose drag moves the visual (a second thumb's is ignored)
  bool lastAccepted_ = false;
  Ref<GameObject> lastTarget_;
  Ref<RectTransform> moved_;
  Ref<Transform> startParent_;
  int startSibling_ = 0;
  Vector2 startAnchored_;
  Vector2 startAnchorMin_, startAnchorMax_;
  Vector2 startSize_;
  Vector2 grab_;  // visual pivot minus pointer, canvas units
  bool raised_ = false;
  bool addedGroup_ = false;
  bool oldBlocks_ = true;
};

}  // namespace zeph
