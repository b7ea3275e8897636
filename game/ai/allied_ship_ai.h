// AlliedShipAI: a computer-controlled ship of the player's side; in the game the escorted cargo
// ship (tagged "VIP"). A cargo ship drifts forward, curving about its up axis, while its
// destination is closed; once the destination opens it turns to face it and glides straight at
// it at moveSpeed, stopping targetDistance short; within 10 units it is held still. A drop zone
// holds it during a supply drop. prepareforRTB() stops all movement, RTB() switches the ship off
// and leaves the warp effect behind. Without a destination it follows the player's ship.
// Local to each client: it sends no remote calls.
#pragma once

#include "platform/core/math.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/reflect.h"
#include "platform/engine/routine.h"

namespace zeph {

class Collider;
class Rigidbody;

class AlliedShipAI : public Component {
 public:
  static constexpr float kHoldDistance = 10;      // held at zero velocity within this
  static constexpr float kFollowDistance = 22;    // targetDistance when following the player
  static constexpr float kFaceDistance = 2;       // turns to face the destination beyond this
  static constexpr float kThrustFactor = 57;      // velocity = forward * moveSpeed * 57 * step
  static constexpr float kDriftTurnRate = 50;     // rotation move fraction per second (at most 1)
  static constexpr float kAnnounceDelay = 3;
  static constexpr float kDropStart = 2, kDropHold = 15;

  Ref<GameObject> TargetLocation;
  float targetDistance = 10;
  float moveSpeed = 3, maxSpeed = 10;
  bool isCargo = false, isBomber = false, isInterceptor = false;
  float repelRange = 0.5f;
  TemplateRef warpPrefab;
  Ref<GameObject> healthSlider;

  float distance = 0;
  bool unloading = false;
  bool rtb = false;

  void prepareforRTB() { rtb = true; }
  void RTB();

  void Start() override;
  void FixedUpdate() override;
  void Update() override;
  void OnTriggerEnter(Collider& other) override;

 private:
  Routine Announce();
  Routine Unload();
  Routine SpreadOut(Ref<Collider> other);

  Ref<Rigidbody> rb_;
  Vector3 direction_;
};

}  // namespace zeph
