// UI events: the data handed to handlers and the handler interfaces that components implement
// as mixins (class Slot : public Component, public IDropHandler { ... }).
//
// Routing (EventSystem): a pointer event goes to the top-most graphic under the pointer, then
// to the first object from there up the parents that has an active, enabled component
// implementing the handler; every such component on that object is called.
#pragma once

#include <string>
#include <vector>

#include "platform/core/math.h"
#include "platform/engine/object.h"

namespace zeph {

class EventSystem;
class GameObject;
class Graphic;

enum class MoveDirection { Left, Up, Right, Down, None };

// Keys a text field understands, beside typed text.
enum class UiKey { Backspace, Delete, Return, Left, Right, Home, End };

struct RaycastResult {
  Ref<GameObject> gameObject;  // the graphic's object
  Ref<Graphic> graphic;
  int sortOrder = 0;           // of its canvas
  int depth = 0;               // draw index inside the canvas (higher is on top)
  Vector2 screenPosition;
  bool isValid() const { return static_cast<bool>(gameObject); }
};

struct BaseEventData {
  EventSystem* eventSystem = nullptr;
  // Set by a handler that consumed the event; reset before each event.
  bool used = false;
  void Use() { used = true; }
  GameObject* selectedObject() const;
};

struct AxisEventData : BaseEventData {
  MoveDirection moveDir = MoveDirection::None;
  Vector2 moveVector;
};

struct TextInputEventData : BaseEventData {
  std::string text;  // typed UTF-8 text, empty for a key
  bool isKey = false;
  UiKey key = UiKey::Return;
};

struct PointerEventData : BaseEventData {
  int pointerId = -1;          // -1 the mouse, 0, 1, 2 ... touches
  Vector2 position;            // screen pixels, origin bottom-left
  Vector2 delta;               // since the previous event of this pointer
  Vector2 pressPosition;
  Vector2 scrollDelta;
  float clickTime = 0;         // real time of the last press
  int clickCount = 0;          // presses in a row on the same object
  bool eligibleForClick = false;
  bool dragging = false;
  bool useDragThreshold = true;  // a potential-drag handler may clear it
  bool pressed = false;        // the pointer is down
  // A press on behalf of keys, a pad or the hovering mouse: a finger pressing the same control
  // takes it over.
  bool standIn = false;
  // A drop handler accepted the dragged object (read by the drag source at end of drag).
  bool dropAccepted = false;

  Ref<GameObject> pointerEnter;     // object under the pointer that got OnPointerEnter
  Ref<GameObject> pointerPress;     // object that took the press (and gets up and click)
  Ref<GameObject> rawPointerPress;  // object hit at press, handler or not
  Ref<GameObject> lastPress;
  Ref<GameObject> pointerDrag;      // object that takes drag events
  RaycastResult pointerCurrentRaycast;
  RaycastResult pointerPressRaycast;
  std::vector<Ref<GameObject>> hovered;  // pointerEnter and its parents

  bool IsPointerMoving() const { return delta.sqrMagnitude() > 0; }
};

// ---------------------------------------------------------------- handler interfaces
class IEventSystemHandler {
 public:
  virtual ~IEventSystemHandler() = default;
};
class IPointerEnterHandler : public virtual IEventSystemHandler {
 public:
  virtual void OnPointerEnter(PointerEventData& e) = 0;
};
class IPointerExitHandler : public virtual IEventSystemHandler {
 public:
  virtual void OnPointerExit(PointerEventData& e) = 0;
};
class IPointerDownHandler : public virtual IEventSystemHandler {
 public:
  virtual void OnPointerDown(PointerEventData& e) = 0;
};
class IPointerUpHandler : public virtual IEventSystemHandler {
 public:
  virtual void OnPointerUp(PointerEventData& e) = 0;
};
// Pointer went down and up on the same object, without a drag taking it over in between.
class IPointerClickHandler : public virtual IEventSystemHandler {
 public:
  virtual void OnPointerClick(PointerEventData& e) = 0;
};
// At press, on the object that would take the drag (clear e.useDragThreshold to drag at once).
class IInitializePotentialDragHandler : public virtual IEventSystemHandler {
 public:
  virtual void OnInitializePotentialDrag(PointerEventData& e) = 0;
};
class IBeginDragHandler : public virtual IEventSystemHandler {
 public:
  virtual void OnBeginDrag(PointerEventData& e) = 0;
};
class IDragHandler : public virtual IEventSystemHandler {
 public:
  virtual void OnDrag(PointerEventData& e) = 0;
};
class IEndDragHandler : public virtual IEventSystemHandler {
 public:
  virtual void OnEndDrag(PointerEventData& e) = 0;
};
// On the object under the pointer when a drag ends (before OnEndDrag); e.pointerDrag is what
// was dragged. A handler that takes the drop sets e.dropAccepted.
class IDropHandler : public virtual IEventSystemHandler {
 public:
  virtual void OnDrop(PointerEventData& e) = 0;
};
class IScrollHandler : public virtual IEventSystemHandler {
 public:
  virtual void OnScroll(PointerEventData& e) = 0;
};
class ISelectHandler : public virtual IEventSystemHandler {
 public:
  virtual void OnSelect(BaseEventData& e) = 0;
};
class IDeselectHandler : public virtual IEventSystemHandler {
 public:
  virtual void OnDeselect(BaseEventData& e) = 0;
};
class IMoveHandler : public virtual IEventSystemHandler {
 public:
  virtual void OnMove(AxisEventData& e) = 0;
};
class ISubmitHandler : public virtual IEventSystemHandler {
 public:
  virtual void OnSubmit(BaseEventData& e) = 0;
};
class ICancelHandler : public virtual IEventSystemHandler {
 public:
  virtual void OnCancel(BaseEventData& e) = 0;
};
// Typed text and editing keys, sent to the selected object.
class ITextInputHandler : public virtual IEventSystemHandler {
 public:
  virtual void OnTextInput(TextInputEventData& e) = 0;
};

}  // namespace zeph
