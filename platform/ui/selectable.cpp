/*
 * Keeps the hover, press and selection state of a control and turns it into a tint whenever
 * UpdateVisuals runs. Pointer and selection handlers just record state or ask the EventSystem to
 * change the selection, which comes back through OnSelect and OnDeselect. OnEnable adds the
 * control to the EventSystem's list, the one FindSelectable searches for neighbours, and OnDisable
 * removes it. IsInteractable is worked out afresh on each call, so a change to a CanvasGroup above
 * takes effect without any notification.
 */
#include "platform/ui/selectable.h"

#include "platform/engine/world.h"
#include "platform/ui/canvas.h"
#include "platform/engine/event_codec.h"
#include "platform/ui/event_system.h"
#include "platform/ui/layout_pass.h"
#include "platform/ui/ui_enums.h"

namespace zeph {

ZEPH_REFLECT_STRUCT(ColorBlock, normalColor, highlightedColor, pressedColor, selectedColor,
                    disabledColor, colorMultiplier)
ZEPH_REFLECT_STRUCT(Navigation, mode, selectOnUp, selectOnDown, selectOnLeft, selectOnRight)
ZEPH_REFLECT(Selectable, Component, interactable, transition, colors, navigation, targetGraphic)
ZEPH_REFLECT(Button, Selectable, onClick)

void Selectable::Awake() {
  if (!targetGraphic) targetGraphic = GetComponent<Graphic>();
}

void Selectable::OnEnable() {
  world().ctx<EventSystem>().AddSelectable(*this);
  // The object may already be the selected one, in which case the flag is taken from the event
  // system instead of waiting for OnSelect.
  if (auto* es = world().findCtx<EventSystem>(); es && es->currentSelectedGameObject() == &gameObject())
    hasSelection_ = true;
}

void Selectable::OnDisable() {
  if (auto* es = world().findCtx<EventSystem>()) {
    es->RemoveSelectable(*this);
    // Gives up the selection, so that a disabled control doesn't stay the selected object.
    if (es->currentSelectedGameObject() == &gameObject()) es->SetSelectedGameObject(nullptr);
  }
  pointerInside_ = 0;
  pointerDown_ = false;
  hasSelection_ = false;
  // Clears the tint, or the graphic would keep the colour of its last state.
  if (Graphic* g = targetGraphic.get(); g && transition == Transition::ColorTint) g->SetTint(Color::white());
}

// Climbs from this object to the root, and the first active CanvasGroup with interactable off
// decides.
bool Selectable::IsInteractable() const {
  if (!interactable) return false;
  for (const Transform* t = &transform(); t; t = t->parent()) {
    bool stop = false;
    for (const auto& c : t->gameObject().components()) {
      const CanvasGroup* g = AsCanvasGroup(*c);
      if (!g || !g->isActiveAndEnabled()) continue;
      if (!g->interactable) return false;
      // Stops the climb only after this object's remaining components are checked, so a second
      // group beside this one still counts.
      if (g->ignoreParentGroups) stop = true;
    }
    if (stop) break;
  }
  return true;
}

// The order of the tests is the priority: a control both pressed and selected shows Pressed, and
// one both selected and hovered shows Selected.
SelectionState Selectable::currentSelectionState() const {
  if (!IsInteractable()) return SelectionState::Disabled;
  if (pointerDown_) return SelectionState::Pressed;
  if (hasSelection_) return SelectionState::Selected;
  if (pointerInside_ > 0) return SelectionState::Highlighted;
  return SelectionState::Normal;
}

bool Selectable::IsSelected() const {
  const EventSystem* es = world().findCtx<EventSystem>();
  return es && es->currentSelectedGameObject() == &gameObject();
}

void Selectable::Select() {
  EventSystem* es = world().findCtx<EventSystem>();
  // Does nothing while a selection change is in progress, so a select or deselect handler can't
  // start another one inside it.
  if (!es || es->alreadySelecting()) return;
  es->SetSelectedGameObject(&gameObject());
}

void Selectable::OnPointerDown(PointerEventData&) {
  // Navigation mode None keeps a press from taking the selection. The press is recorded in either
  // case, but a control that isn't interactable still shows Disabled, as that state is tested
  // first.
  if (IsInteractable() && navigation.mode != NavigationMode::None) Select();
  pointerDown_ = true;
}

void Selectable::OnPointerUp(PointerEventData&) { pointerDown_ = false; }
// A count, not a flag: after two enters and one exit the pointer still counts as inside.
void Selectable::OnPointerEnter(PointerEventData&) { ++pointerInside_; }
void Selectable::OnPointerExit(PointerEventData&) {
  // OnDisable zeroes the count, so an exit can arrive without its enter; the test keeps the count
  // from going negative.
  if (pointerInside_ > 0) --pointerInside_;
}
void Selectable::OnSelect(BaseEventData&) { hasSelection_ = true; }
void Selectable::OnDeselect(BaseEventData&) { hasSelection_ = false; }

void Selectable::OnMove(AxisEventData& e) {
  Selectable* next = FindSelectable(e.moveDir);
  if (next && next->isActiveAndEnabled()) next->Select();
}

Selectable* Selectable::FindSelectable(MoveDirection dir) const {
  const NavigationMode mode = navigation.mode;
  if (mode == NavigationMode::None || dir == MoveDirection::None) return nullptr;
  if (mode == NavigationMode::Explicit) {
    Selectable* s = nullptr;
    switch (dir) {
      case MoveDirection::Up: s = navigation.selectOnUp.get(); break;
      case MoveDirection::Down: s = navigation.selectOnDown.get(); break;
      case MoveDirection::Left: s = navigation.selectOnLeft.get(); break;
      case MoveDirection::Right: s = navigation.selectOnRight.get(); break;
      default: break;
    }
    // A missing or inactive link ends the search with null; there is no fallback to the geometric
    // search below.
    return (s && s->isActiveAndEnabled()) ? s : nullptr;
  }
  const bool vertical = dir == MoveDirection::Up || dir == MoveDirection::Down;
  if (mode == NavigationMode::Horizontal && vertical) return nullptr;
  if (mode == NavigationMode::Vertical && !vertical) return nullptr;
  const RectTransform* rt = RectTransformOf(gameObject());
  const EventSystem* es = world().findCtx<EventSystem>();
  if (!rt || !es) return nullptr;
  const Vector2 d = dir == MoveDirection::Left ? Vector2{-1, 0}
                    : dir == MoveDirection::Right ? Vector2{1, 0}
                    : dir == MoveDirection::Up ? Vector2{0, 1}
                                                : Vector2{0, -1};
  const Rect me = rt->worldRect();
  // From the edge of this rect in that direction, the candidate best along d and nearest wins.
  const Vector2 from = me.center() + Vector2{d.x * me.width * 0.5f, d.y * me.height * 0.5f};
  Selectable* best = nullptr;
  float bestScore = 0;
  for (Selectable* s : es->selectables()) {
    if (s == this || !s->isActiveAndEnabled() || !s->IsInteractable() ||
        s->navigation.mode == NavigationMode::None)
      continue;
    const RectTransform* srt = RectTransformOf(s->gameObject());
    // A rect the last pass didn't lay out may hold an outdated position, so it can't be compared.
    if (!srt || !srt->laidOutByLastPass()) continue;
    const Vector2 v = srt->worldRect().center() - from;
    const float dot = Vector2::Dot(d, v);
    // Candidates level with the starting edge or behind it don't lie in this direction.
    if (dot <= 0) continue;
    // This is the cosine of the angle divided by the distance. A centre 100 straight ahead scores
    // 100 / 10000 = 0.01, while one at 100 ahead and 100 aside scores 100 / 20000 = 0.005. The
    // lower bound avoids dividing by zero.
    const float score = dot / std::max(v.sqrMagnitude(), 1e-6f);
    // Strictly greater, so on a tie the earlier entry in the list is kept.
    if (score > bestScore) {
      bestScore = score;
      best = s;
    }
  }
  return best;
}

void Selectable::UpdateVisuals() {
  Graphic* g = targetGraphic.get();
  if (!g) return;
  // White is written on each call, which also removes a tint left from when the transition was
  // ColorTint.
  if (transition != Transition::ColorTint) return g->SetTint(Color::white());
  Color c;
  switch (currentSelectionState()) {
    case SelectionState::Normal: c = colors.normalColor; break;
    case SelectionState::Highlighted: c = colors.highlightedColor; break;
    case SelectionState::Pressed: c = colors.pressedColor; break;
    case SelectionState::Selected: c = colors.selectedColor; break;
    case SelectionState::Disabled: c = colors.disabledColor; break;
  }
  const float m = colors.colorMultiplier;
  // The multiplier scales alpha too: a disabled alpha of 0.5 with a multiplier of 2 becomes fully
  // opaque.
  g->SetTint({Scalar::Clamp01(c.r * m), Scalar::Clamp01(c.g * m), Scalar::Clamp01(c.b * m), Scalar::Clamp01(c.a * m)});
}

// ---------------------------------------------------------------- Button

void Button::Press() {
  // Clicks and submits both come through here, so this one test covers them.
  if (!isActiveAndEnabled() || !IsInteractable()) return;
  onClick.Invoke();  // may destroy this button: nothing of it is touched afterwards
}

void Button::OnPointerClick(PointerEventData&) { Press(); }
void Button::OnSubmit(BaseEventData&) { Press(); }

}  // namespace zeph
