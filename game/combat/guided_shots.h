// The guided and heavy projectiles of the skills and the cannons.
//
// - MineBehavior: flies like a shot until an opposing hit box comes within 3 units, then circles
//   that ship at 7 units and detonates 3 s after the lock (damage to the first hit box within 16
//   units); it ends 50 units from where it was laid if it never locks.
// - MissileBehavior: locks onto the first opposing hit box within 20 units and homes in (turning
//   by a slerp of one physics step's length per step); on the master client it explodes within 3
//   units. Its lifetime ends it whatever it is doing; a target that goes away leaves it flying
//   straight on.
// - SalvoBehavior: a straight missile (no hit test of its own: its template's shot does that),
//   stopped after MissileLifeTime and gone 4 s later.
// - BeamGundam: the wide beam, a 95-unit curved line from its muzzle (drawn along the curve,
//   ending at the cast's end); it fires one pulse.
// - GundamBeam: the pulse, a shot that hits each hit box at most once.
//
// The mine, the missile and the wide beam skip the shot's base start-up: no population or
// rigid-body reference, movement only by setting the position.
#pragma once

#include <cstdint>
#include <vector>

#include "game/combat/combat_hooks.h"
#include "game/combat/shot_behavior.h"
#include "platform/engine/routine.h"

namespace zeph {

class Collider;
class LineRenderer;
class NetView;
class ParticleSystem;
class Rigidbody;

// ---------------------------------------------------------------- proximity mine
class MineBehavior : public ShotBehavior {
 public:
  static constexpr float kLockRadius = 3;
  static constexpr float kOrbitRadius = 7;
  static constexpr float kFuse = 3;
  static constexpr float kBlastRadius = 16;
  static constexpr float kEffectLife = 5;

  Ref<Transform> target;
  bool targetLocked = false;
  std::vector<Ref<Collider>> hitColliders;
  bool exploded = false;
  float projectileRange = 50;
  Vector3 startPos;
  Ref<ParticleSystem> trail;

  void Start() override;
  void FixedUpdate() override;
  void LateUpdate() override;

 private:
  void TestHit();
  Routine Detonate();
  void BlowUp();
  Ref<NetView> view_;
  bool ending_ = false;
};

// ---------------------------------------------------------------- homing missile
class MissileBehavior : public ShotBehavior, public MissileHooks {
 public:
  static constexpr float kLockRadius = 20;
  static constexpr float kHitRadius = 3;
  static constexpr float kStopTime = 4;
  static constexpr float kEffectLife = 5;

  Ref<Transform> target;
  bool targetLocked = false;
  std::vector<Ref<Collider>> hitColliders;
  bool exploded = false;
  float MissileLifeTime = 6;
  Ref<ParticleSystem> trail;

  void SetTarget(Transform* t) { target = t; }
  void RemoveTarget() override;

  void Start() override;
  void FixedUpdate() override;

 private:
  void TestHit();
  Routine Expire();
  Ref<NetView> view_;
};

// ---------------------------------------------------------------- straight salvo missile
class SalvoBehavior : public Component {
 public:
  static constexpr float kStopTime = 4;

  Ref<ParticleSystem> trail;
  bool exploded = false;
  bool targetLocked = false;
  Ref<Transform> target;
  bool destroyOnHit = true;
  float bulletSpeed = 30;
  TemplateRef impactEFX;
  Ref<Component> controller;
  float MissileLifeTime = 3;

  void Start() override;
  void FixedUpdate() override;

 private:
  Routine Expire();
  Ref<Rigidbody> rb_;
};

// ---------------------------------------------------------------- wide beam and its pulse
class BeamGundam : public ShotBehavior {
 public:
  static constexpr float kReach = 95;

  float lwidth = 20;
  Ref<LineRenderer> lr;
  Vector3 end;
  Ref<Transform> target;
  TemplateRef m_pulsePrefab;
  Ref<GameObject> go;  // the pulse
  Ref<ParticleSystem> lightning;  // sparks kept at `end` each physics step

  void Start() override;

 protected:
  void DetectHit() override;

 private:
  std::vector<Vector3> path_;  // the drawn points after the muzzle; the last is `end`
};

class GundamBeam : public ShotBehaviorPlayer {
 public:
  std::vector<Ref<Collider>> coldrs;  // hit boxes already struck

 protected:
  void OnRayCastHit(const RaycastHit& hit) override;
};

}  // namespace zeph
