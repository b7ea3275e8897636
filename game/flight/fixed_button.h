// FixedButton: an on-screen hold button with a cooldown overlay.
//
// Children by position: 1 the icon image, 2 the cooldown mask (an Image of type Filled whose
// fill shows the cooldown left), 3 the counter text (the first Text under it). Presses are never
// blocked during a cooldown: each consumer checks its own timer.
//
// Pressed holds from a pointer going down on the button until that pointer goes up; several
// pointers (a finger and the keyboard's virtual pointer) may hold it at once, and it stays
// pressed until the last lets go. Hiding the button lets go of everything.
#pragma once

#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/reflect.h"
#include "platform/ui/event_data.h"

namespace zeph {

class Image;
class Text;

class FixedButton : public Component, public IPointerDownHandler, public IPointerUpHandler {
 public:
  bool Pressed = false;
  Ref<Image> cooldownMask;       // child 2's image, taken when enabled
  bool skillUsed = false;        // a cooldown is running
  float coolDownTimeLeft = 0;    // seconds
  float coolDownTime = 0;        // length of the current cooldown, seconds
  bool noEnergy = false;         // the action cannot be paid for: the mask shows full

  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

  void NoEnergy(bool ne);
  void ResetCooldown();
  // skillUsed, and coolDownTimeLeft = coolDownTime = seconds.
  void StartCooldown(float seconds);

  // Child 1's image (the icon) and the first text under child 3 (the counter); null when absent.
  Image* iconImage() const;
  Text* counterText() const;
  // The mask's fill for the current state: 1 without energy, else the share of cooldown left.
  float MaskFill() const;

  void OnPointerDown(PointerEventData& e) override;
  void OnPointerUp(PointerEventData& e) override;

 private:
  void ApplyFill(float fill);
  std::vector<int> holders_;  // pointer ids holding the button down
};

}  // namespace zeph
