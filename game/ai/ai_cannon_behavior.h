// AICannonBehavior: a turret of a computer-controlled ship (or base). Its owner aims it with
// LookAtTarget and calls Fire; the turret's own fire interval decides which calls really shoot.
// Shots are local enemy shots tagged "Team2AntiAir" on layer "Team2Fire", each carrying the
// burst's damage range divided by bulletCount (whole-number division, single shots too).
#pragma once

#include <vector>

#include "game/combat/combat_hooks.h"
#include "platform/core/math.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/reflect.h"
#include "platform/engine/routine.h"

namespace zeph {

class Transform;

class AICannonBehavior : public Component, public DisableHooks {
 public:
  // Where the second shot of an `advanced` turret appears, in world axes from the muzzle.
  static constexpr Vector3 kAdvancedOffset{0, 3, 3};

  Ref<Transform> m_cannonRot;           // the turning part
  std::vector<Ref<Transform>> m_muzzle;  // the first one for single shots
  TemplateRef m_shotPrefab;
  float fireRate = 2;     // seconds between two shots or bursts
  float bulletRate = 0.9f;  // seconds between the shots of a burst
  int bulletCount = 4;    // shots per burst; also the damage divisor
  float nextFire = 0;     // game-clock time after which the turret may fire again
  bool advanced = false;  // every shot doubled at muzzle + kAdvancedOffset
  bool multi = false;     // Fire fires a burst
  int AttackMin = 0, AttackMax = 0;  // damage of one whole burst
  bool invert = false;    // aim with world up as the up hint instead of world down
  int team = 2;           // whose shots these are: a base defence of team 1 fires team-1 shots
  bool tower = false;     // shots take the turret's rotation instead of the muzzle's

  void Awake() override;

  void LookAtTarget(const Transform& target);
  // One shot (one burst when multi) when the game clock is strictly past nextFire.
  void Fire();
  void FireMulti();
  // Switches the component off for seconds. Fire does not consult it.
  void Disable(float seconds) override;

  int shotsSpawned() const { return shots_; }

 private:
  Routine Burst();
  void SpawnShot(int muzzle);
  GameObject* SpawnCopy(Vector3 position, Quaternion rotation);
  int shots_ = 0;
};

}  // namespace zeph
