// The shot variants besides the player and enemy shots: each repeats the player shot's fields,
// movement and tags and differs by one rule.
//
// - ShotBehaviorGround: no casts; its own trigger contacts hit (team-2 shots on team 1 always
//   deal 2..4, whatever their range), through the one-argument TakeDamage.
// - ShotBehaviorBeamPlayer: a beam fixed to its muzzle, drawn along a curved 60-unit cast; once
//   it hits it follows that target while it fades (2.5 width per second).
// - ShotBehaviorThermalPlayer: the same beam, fading at 0.5 per second, with an effect on the
//   locked target; its line's far end is not pulled back to the muzzle each step.
// - ShotgunBehaviour: bursts into six pellets with a sixth of its damage each; tests no hits.
// - StunBulletBehaviour: locks onto an opposing ship within 3 units, homes, then stuns it
//   (flight, weapons, skills, AI, cannons off for StunDuration); deals no damage.
// - SwordBehaviour: two 8-unit casts every step; each collider is cut once.
// - ExplosionBehavior: everything within 10 units, each networked object once.
// - FlareBehavior (a decoy) and BeamResizer (keeps a line's width) are not shots.
//
// A variant with its own start-up (shotgun, stun bullet, sword, explosion) skips the base one:
// no population or rigid-body reference.
#pragma once

#include <cstdint>
#include <vector>

#include "game/combat/shot_behavior.h"
#include "platform/engine/routine.h"

namespace zeph {

class Collider;
class LineRenderer;
class NetView;
class ParticleSystem;

// ---------------------------------------------------------------- trigger-based shot
class ShotBehaviorGround : public ShotBehavior {
 public:
  static constexpr float kAirHitDelay = 0.5f;
  static constexpr float kMissileHitDelay = 1.2f;
  void OnTriggerEnter(Collider& other) override;
};

// ---------------------------------------------------------------- curved beams
class ShotBehaviorBeamPlayer : public ShotBehavior {
 public:
  static constexpr float kReach = 60;
  float lwidth = 1.1f;
  Ref<LineRenderer> lr;
  Vector3 end;
  bool RaycastBullseye = false;
  Ref<Transform> target;

  // Makes the shot a child of attachTo at its pose, when attach is set (cannons).
  void attachToObject(Transform& attachTo);

 protected:
  void OnStart() override;
  void OnUpdate() override;
  void DetectHit() override;
  void OnRayCastHit(const RaycastHit& hit) override;
  virtual float FadeRate() const { return 2.5f; }
  virtual bool ResetsFarEnd() const { return true; }
  Vector3 ParentPosition() const;
};

class ShotBehaviorThermalPlayer : public ShotBehaviorBeamPlayer {
 public:
  Ref<GameObject> HitVFX;

 protected:
  void OnUpdate() override;
  float FadeRate() const override { return 0.5f; }
  bool ResetsFarEnd() const override { return false; }
};

// ---------------------------------------------------------------- shotgun shell
class ShotgunBehaviour : public ShotBehavior {
 public:
  static constexpr int kPellets = 6;
  std::vector<Ref<GameObject>> spawnpoints;
  TemplateRef MissilePrefab;

  void Start() override;
};

// ---------------------------------------------------------------- stun bullet
class StunBulletBehaviour : public ShotBehavior {
 public:
  static constexpr float kLockRadius = 3;
  Ref<Transform> target;
  bool targetLocked = false;
  std::vector<Ref<Collider>> hitColliders;
  bool exploded = false;
  float MissileLifeTime = 4;
  float StunDuration = 3;
  TemplateRef m_impactPrefab;
  Ref<ParticleSystem> trail1, trail2;

  void Start() override;
  void FixedUpdate() override;
  // Stuns the ship whose NetView has viewId: effect over it, its parts off for duration.
  void StunObject(int viewId, Vector3 at, float duration);
  void StunShip(GameObject& ship, Vector3 at, float duration);

 private:
  void TestHit();
  void StopTrails();
  Routine Expire();
  Ref<NetView> view_;
};

// ---------------------------------------------------------------- sword cut
class SwordBehaviour : public ShotBehaviorPlayer {
 public:
  static constexpr float kReach = 8;
  std::vector<Ref<Collider>> colliders;  // already cut

  void Start() override;

 protected:
  void DetectHit() override;
  void OnRayCastHit(const RaycastHit& hit) override;
};

// ---------------------------------------------------------------- area explosion
class ExplosionBehavior : public ShotBehavior {
 public:
  static constexpr float kRadius = 10;
  std::vector<Ref<Collider>> hitColliders;
  std::vector<int> damaged;  // view ids already damaged

  void Start() override;

 protected:
  void DetectHit() override;
};

// ---------------------------------------------------------------- decoy flare, beam width
class FlareBehavior : public Component {
 public:
  static constexpr float kTouchedRadius = 2;
  // A "Team2AntiAir" flare becomes "Team2Decoy" on "Team2Target" (team 1 likewise).
  void Arm();
  void OnTriggerEnter(Collider& other) override;
};

class BeamResizer : public Component {
 public:
  Ref<LineRenderer> lr;
  float lwidth = 0.5f;
  void Start() override;
  void Update() override;
};

}  // namespace zeph
