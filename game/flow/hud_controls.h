// HudControls: which on-screen controls of the flight HUD a player sees.
//
// - A control whose consumer the local ship does not have is hidden: the skill buttons without
//   an ability manager (and each skill button whose slot holds no skill), the aiming stick without weapons, the afterburner without the health
//   that pays for it, repair and recharge without the consumables. They show once the part is
//   on the ship.
// - The sticks and hold buttons are drawn for touch. With mouse and keyboard they stay hidden
//   (the keys drive them unseen) until a finger touches the screen or a gamepad is used (its
//   sticks keep the on-screen stick layout); the player's
//   "Options.TouchControls" can instead always show or always hide them. While they are hidden a
//   reticle shows where the mouse aims the weapon mounts (the screen centre, where the nose
//   points, until the mouse moves).
//
// Hiding is a canvas group at alpha 0 that takes no pointer hits, so the keys still drive the
// controls through their handlers. Lives on the "GameManager" object; runs after Update.
#pragma once

#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/object.h"

namespace zeph {

class CanvasGroup;
class EventSystem;

// The ship's consumables (repair kits, energy cells): the repair and recharge buttons use them.
class ConsumableUseHooks {
 public:
  virtual ~ConsumableUseHooks() = default;
};

class HudControls : public Component {
 public:
  std::vector<Ref<GameObject>> touchControls;  // sticks and hold buttons drawn for touch
  Ref<GameObject> skillButtons, aimStick, afterBurnerButton, repairButton, rechargeButton;
  Ref<GameObject> reticle;

  void LateUpdate() override;

  // Whether the touch controls are drawn now (the option and whether a finger touched).
  bool touchShown() const { return touchShown_; }

 private:
  void Apply(const Ref<GameObject>& control, bool shown);
  void PlaceReticle(const EventSystem* es);
  bool touchShown_ = false;
};

}  // namespace zeph
