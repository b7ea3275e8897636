// Selectable: the base of controls the player presses, drags or selects with a gamepad —
// Button, Toggle, Slider, Scrollbar, InputField. It tracks its state (normal, highlighted,
// pressed, selected, disabled), tints its target graphic by state, selects itself when
// pressed, and finds its neighbours for keyboard / gamepad navigation.
#pragma once

#include "platform/core/math.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/event.h"
#include "platform/ui/event_data.h"
#include "platform/ui/graphic.h"

namespace zeph {

class LayoutPass;

enum class SelectionState { Normal, Highlighted, Pressed, Selected, Disabled };
enum class Transition { None, ColorTint };
enum class NavigationMode { None, Horizontal, Vertical, Automatic, Explicit };

class Selectable;

struct ColorBlock {
  using ZephStructTag = ColorBlock;
  Color normalColor = Color::white();
  Color highlightedColor{0.96f, 0.96f, 0.96f, 1};
  Color pressedColor{0.78f, 0.78f, 0.78f, 1};
  Color selectedColor{0.96f, 0.96f, 0.96f, 1};
  Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
  float colorMultiplier = 1;
};

struct Navigation {
  using ZephStructTag = Navigation;
  NavigationMode mode = NavigationMode::Automatic;
  // Explicit mode: the neighbour in each direction (unset: none).
  Ref<Selectable> selectOnUp, selectOnDown, selectOnLeft, selectOnRight;
};

class Selectable : public Component,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public IPointerEnterHandler,
                   public IPointerExitHandler,
                   public ISelectHandler,
                   public IDeselectHandler,
                   public IMoveHandler {
 public:
  bool interactable = true;
  Transition transition = Transition::ColorTint;
  ColorBlock colors;
  Navigation navigation;
  // Tinted by state; the Graphic on this object when unset.
  Ref<Graphic> targetGraphic;

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

  // interactable, and no CanvasGroup above turns interaction off.
  bool IsInteractable() const;
  SelectionState currentSelectionState() const;
  bool isPointerInside() const { return pointerInside_ > 0; }
  bool isPointerDown() const { return pointerDown_; }
  // Makes this the event system's selected object.
  void Select();

  // Neighbour for navigation in a direction (Explicit links, or the nearest interactable
  // selectable whose centre lies that way); null when none.
  Selectable* FindSelectable(MoveDirection dir) const;

  void OnPointerDown(PointerEventData& e) override;
  void OnPointerUp(PointerEventData& e) override;
  void OnPointerEnter(PointerEventData& e) override;
  void OnPointerExit(PointerEventData& e) override;
  void OnSelect(BaseEventData& e) override;
  void OnDeselect(BaseEventData& e) override;
  void OnMove(AxisEventData& e) override;

  // Called by the layout pass each frame: applies the state tint and the widget's visuals.
  virtual void UpdateVisuals();

 protected:
  bool IsSelected() const;

 private:
  int pointerInside_ = 0;
  bool pointerDown_ = false;
  bool hasSelection_ = false;
};

class Button : public Selectable, public IPointerClickHandler, public ISubmitHandler {
 public:
  Event<> onClick;

  // Runs onClick when active and interactable (as a click does).
  void Press();
  void OnPointerClick(PointerEventData& e) override;
  void OnSubmit(BaseEventData& e) override;
};

}  // namespace zeph
