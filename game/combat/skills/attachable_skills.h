// The attachable skills: each a component on a skill object that the ability manager spawns on
// every client (AttachableSkill carries the shared fields). Numbers are those each skill states.
//
// ShieldBehavior  absorbs the ship's hits until shieldModifier is used up, then goes away
// CloakBehaviour  cloaks the ship 0.1 s after it appears, uncloaks when removed
// EMPBehaviour    a sphere growing 22/s to radius 41 that stuns opposing ships it touches
// EMagnetBehavior a fixed sphere of 40 that stuns opposing ships and pulls them to the caster
// HackBehavior    blocks the skills of opposing ships it sees, every 1 s for 4 s after a contact
// LaserBehavior   a pulse shot every 0.1 s carrying a tenth of the damage
// ScannerBehavior removes the cloak skills of opposing ships and stops AI cloaks it touches
// SnipeBehavior   a sight that locks onto the first opposing ship on its curve and fires 3 s later
// WarpBehavior    jumps the ship forward: up to a base ahead, else 55 ahead and 40 down
#pragma once

#include <vector>

#include "game/combat/combat_hooks.h"
#include "game/combat/skills/attachable_skill.h"
#include "platform/core/math.h"
#include "platform/engine/routine.h"

namespace zeph {

class ShipHealth;
class SphereCollider;
class StealthController;

class ShieldBehavior : public AttachableSkill, public ShieldHooks {
 public:
  void Start() override;
  void OnDestroy() override;
  // shieldModifier -= amount; above 0 returns it, else the shield goes and the overshoot returns.
  int TakeDamage(int amount);
  int Absorb(int amount) override { return TakeDamage(amount); }

 private:
  void Unregister();
  Ref<ShipHealth> health_;
};

class CloakBehaviour : public AttachableSkill {
 public:
  bool IsCloak() const override { return true; }
  void Start() override;
  void OnDestroy() override;

 private:
  Ref<StealthController> stc_;
};

// Stuns an opposing ship for seconds: flight, weapons, skills, AI and every turret below it.
void StunShip(GameObject& ship, float seconds);

class EMPBehaviour : public AttachableSkill {
 public:
  static constexpr float kGrowth = 22, kMaxRadius = 41;
  TemplateRef m_impactPrefab;
  float duration = 3;
  void Start() override;
  void Update() override;
  void OnTriggerEnter(Collider& other) override;
  int shipsStunned() const { return stunned_; }

 private:
  Ref<SphereCollider> myCollider_;
  int stunned_ = 0;
};

class EMagnetBehavior : public AttachableSkill {
 public:
  static constexpr float kRadius = 40, kPullDelay = 2, kCasterStun = 5;
  TemplateRef m_impactPrefab, VFX;
  float duration = 3;
  void Start() override;
  void Update() override;
  void OnTriggerEnter(Collider& other) override;

 private:
  Ref<SphereCollider> myCollider_;
};

class HackBehavior : public AttachableSkill {
 public:
  static constexpr float kWindow = 4, kInterval = 1, kBlock = 12;
  static constexpr float kNearAngle = 110, kNearRange = 10, kFarAngle = 30, kFarRange = 50;
  float startTime = 0;
  void OnTriggerEnter(Collider& other) override;
  // Whether the field sees the ship: close and within 110°, or within 30° and first on its curve.
  bool Sees(const GameObject& ship) const;
  int hacks() const { return hacks_; }

 private:
  Routine HackLoop(Ref<GameObject> ship);
  int hacks_ = 0;
};

class LaserBehavior : public AttachableSkill {
 public:
  static constexpr float kPulseInterval = 0.1f;
  TemplateRef m_impactPrefab, m_pulsePrefab;
  float duration = 3;
  void Start() override;
  int pulses() const { return pulses_; }

 private:
  void Pulse();
  int pulses_ = 0;
};

class ScannerBehavior : public AttachableSkill {
 public:
  bool IsScanner() const override { return true; }
  void OnTriggerEnter(Collider& other) override;
};

class SnipeBehavior : public AttachableSkill {
 public:
  static constexpr float kFireDelay = 3, kRemoveAfterFire = 2;
  TemplateRef m_bulletPrefab;
  float range = 70;
  float lwidth = 0.3f;
  Ref<GameObject> sight, pointend;
  Ref<GameObject> target;
  bool RaycastBullseye = false, firedbullet = false, lockedOnTarget = false;
  void FixedUpdate() override;

 private:
  Routine FireLater();
  Ref<GameObject> go_;
  Vector3 end_;
};

class WarpBehavior : public AttachableSkill {
 public:
  static constexpr float kDelay = 0.5f, kReach = 60, kMinBaseDistance = 10;
  static constexpr float kFreeDistance = 55, kFreeElevation = -40;
  TemplateRef m_effectPrefab;
  void Start() override;
  // (distance, elevation) of the jump from here: to a base ahead, or the free jump.
  Vector2 JumpFrom(Vector3 position, Quaternion rotation) const;

 private:
  Routine WarpLater();
};

}  // namespace zeph
