/*
 * Tracks which pointers hold a button and draws its cooldown on a mask image. StartCooldown arms
 * the timer, Update counts it down and refreshes the mask, and NoEnergy overrides the fill.
 * OnEnable looks up the mask by child position, so reordering the children breaks the button.
 */
#include "game/flight/fixed_button.h"

#include <algorithm>

#include "platform/engine/game_object.h"
#include "platform/engine/transform.h"
#include "platform/engine/world.h"
#include "platform/ui/graphic.h"
#include "platform/ui/text.h"

namespace zeph {

ZEPH_REFLECT(FixedButton, Component, Pressed, cooldownMask, skillUsed, coolDownTimeLeft, coolDownTime,
             noEnergy)

namespace {
GameObject* ChildAt(const Component& c, int index) {
  // The count is checked first, so a button with fewer children yields null instead of an
  // out-of-range lookup.
  Transform* t = c.transform().childCount() > index ? c.transform().GetChild(index) : nullptr;
  return t ? &t->gameObject() : nullptr;
}
}  // namespace

Image* FixedButton::iconImage() const {
  GameObject* icon = ChildAt(*this, 1);
  return icon ? icon->GetComponent<Image>() : nullptr;
}

Text* FixedButton::counterText() const {
  GameObject* counter = ChildAt(*this, 3);
  return counter ? counter->GetComponentInChildren<Text>(true) : nullptr;
}

float FixedButton::MaskFill() const {
  if (noEnergy) return 1;
  // With 3 s left of a 12 s cooldown the fill is 0.25.
  return coolDownTime > 0 ? coolDownTimeLeft / coolDownTime : 0;  // a zero cooldown shows empty
}

void FixedButton::ApplyFill(float fill) {
  if (Image* mask = cooldownMask.get()) mask->fillAmount = fill;
}

void FixedButton::OnEnable() {
  GameObject* child = ChildAt(*this, 2);
  cooldownMask = child ? child->GetComponent<Image>() : nullptr;
  ApplyFill(0);
}

void FixedButton::OnDisable() {
  // A hidden button never sees its pointers go up.
  holders_.clear();
  Pressed = false;
}

void FixedButton::Update() {
  if (!skillUsed) return;
  coolDownTimeLeft -= world().time().deltaTime;
  if (coolDownTimeLeft <= 0) {
    skillUsed = false;
    coolDownTimeLeft = 0;
  }
  // Going through MaskFill keeps the mask full without energy, even as a cooldown ends.
  ApplyFill(MaskFill());
}

void FixedButton::NoEnergy(bool ne) {
  noEnergy = ne;
  // Update returns early when no cooldown runs, so the mask has to be refreshed here.
  ApplyFill(MaskFill());
}

void FixedButton::ResetCooldown() {
  coolDownTimeLeft = 0;
  skillUsed = false;
  ApplyFill(0);
}

void FixedButton::StartCooldown(float seconds) {
  skillUsed = true;
  // The mask is not touched here; the next Update draws it, with that frame's time already taken
  // off.
  coolDownTimeLeft = seconds;
  coolDownTime = seconds;
}

void FixedButton::OnPointerDown(PointerEventData& e) {
  if (std::find(holders_.begin(), holders_.end(), e.pointerId) == holders_.end())
    holders_.push_back(e.pointerId);
  Pressed = true;
}

void FixedButton::OnPointerUp(PointerEventData& e) {
  holders_.erase(std::remove(holders_.begin(), holders_.end(), e.pointerId), holders_.end());
  // If pointers 0 and 1 both hold the button, lifting 0 leaves 1 in the list and Pressed stays
  // true.
  Pressed = !holders_.empty();
}

}  // namespace zeph
