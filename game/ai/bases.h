// The structures of a team's base. CommandCenter switches its base on when the match starts,
// drops its shield after two guard losses and reports its own destruction to the match state.
// PowerPlant carries a turret and raises Destroyed when it dies. BaseDefense fires its turret at
// enemy player ships in its range, revealing cloaked ones. Beacon is a capture point: the team
// with more ships inside moves its balance one point per 0.25 s; an owned beacon drains the other
// team's points every 10 s (counted on the master only). SpaceBase repairs and recharges friendly
// ships inside and shows the shop button to the local player.
#pragma once

#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/object.h"
#include "platform/engine/reflect.h"
#include "platform/engine/routine.h"

namespace zeph {

class Collider;
class ConsumableManager;
class Slider;
class ThirdPersonInput;
struct ShipDied;

class CommandCenter : public Component {
 public:
  int team = 1;
  Ref<GameObject> shield;
  Ref<GameObject> PowerPlant1, PowerPlant2, PowerPlant3;
  Ref<GameObject> Beacon1, Beacon2, Beacon3;
  int GuardDestroyedCount = 0;

  void Start() override;
  // While the shield is up the centre's own hit box is off: it cannot be hit.
  void Update() override;
  void OnGameStart();
  void GuardDestroyed();

 private:
  Routine WaitForGameStart();
  void OnShipDied(const ShipDied& news);
  ListenerId listener_ = 0;
};

class PowerPlant : public Component {
 public:
  Ref<GameObject> Turret;
  int team = 1;
  Event<> Destroyed;

  void Start() override;

 private:
  void OnShipDied(const ShipDied& news);
};

class BaseDefense : public Component {
 public:
  int team = 1;

  void OnTriggerStay(Collider& other) override;
  int shotsAimed() const { return aimed_; }

 private:
  int aimed_ = 0;
};

class Beacon : public Component {
 public:
  static constexpr int kFullCapture = 100;

  int capturePoint = 0;
  int owningTeam = 0;
  Ref<Slider> blueSlider, redSlider;
  Ref<GameObject> blipblue, blipred;
  int planetguiindex = 0;
  float DelayTime = 0.25f;
  float FixDelayTime = 10;
  float SavedTime = 0, FixSavedTime = 0;
  std::vector<Ref<GameObject>> coList;  // live ships inside, one entry per ship

  void FixedUpdate() override;
  void Update() override;
  void LateUpdate() override;
  void OnTriggerStay(Collider& other) override;
  void OnTriggerExit(Collider& other) override;

  // One capture step (normally every DelayTime while ships are inside).
  void UpdateCapture();
  void ShowOwnership(int team);
  int drains() const { return drains_; }

 private:
  int drains_ = 0;
};

class SpaceBase : public Component {
 public:
  int team = 1;
  Ref<ConsumableManager> conManager;
  Ref<ThirdPersonInput> thirdPersonInput;

  void OnTriggerEnter(Collider& other) override;
  void OnTriggerStay(Collider& other) override;
  void OnTriggerExit(Collider& other) override;

 private:
  void Remember(GameObject& ship);
};

}  // namespace zeph
