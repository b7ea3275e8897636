// The projectile family. ShotBehavior is the base of every shot: it moves the shot straight
// along its forward axis each physics step and then calls the hit test of its kind.
// ShotBehaviorPlayer is the ordinary weapon shot: each step it tests the whole segment flown
// since the previous step (the first step: 4 units backwards, then the 8 units behind the shot
// forwards), so a fast shot never passes through a thin hit box, and applies the hit rule by
// the tags of shot, collider and target. BulletLifeTime limits a shot's range and lifetime.
//
// Shots are local objects on every client; only the damage call is filtered by authority.
//
// Sections: base · player shot · lifetime.
#pragma once

#include <cstdint>

#include "platform/core/math.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/reflect.h"
#include "platform/engine/routine.h"
#include "platform/physics/physics_types.h"

namespace zeph {

class PopulationHooks;
class Rigidbody;

// ---------------------------------------------------------------- base
class ShotBehavior : public Component {
 public:
  static constexpr float kRemoveOnHit = 0.01f;
  static constexpr float kEffectSeconds = 1;
  static constexpr int kBombMin = 8915384;   // population lost by a bomb, inclusive
  static constexpr int kBombMax = 28915384;  // exclusive

  float bulletSpeed = 30;
  TemplateRef impactEFX;
  TemplateRef impactDamage;
  int damageMin = 0, damageMax = 0;
  uint32_t ownerId = 0;
  bool destroyOnHit = true;
  bool attach = false;
  float scale = 3;
  Vector3 tmpContactPoint;
  Vector3 tmpDirection;
  Ref<GameObject> tmpGamob, tmpGamob1, tmpGamob2;
  RaycastHit hit;
  bool stopmoving = false;
  Ref<Rigidbody> rb;

  void Start() override;
  void Update() override;
  void FixedUpdate() override;

  // Destroys the object after seconds (the engine's delayed destruction and a routine).
  void RemoveAfter(float seconds);
  // A whole number from damageMin inclusive to damageMax exclusive (damageMin when equal).
  int RollDamage();
  PopulationHooks* earthPop() const;
  // Effects and damage dealt by this shot on this client (for tests and the bot's report).
  int hitsDealt() const { return hitsDealt_; }

 protected:
  virtual void OnStart() {}
  virtual void OnUpdate() {}
  virtual void DetectHit() {}
  virtual void OnRayCastHit(const RaycastHit& /*hit*/) {}
  // The straight move of one physics step (none when stopmoving).
  void Move(float dt);
  // Spawns template at position (with rotation) and destroys it after seconds; null if empty.
  GameObject* SpawnEffect(const TemplateRef& effect, Vector3 position, Quaternion rotation,
                          float seconds = kEffectSeconds);
  // The layer mask of the opposing team's hit boxes: "Team1Target" for a "Team2AntiAir" shot,
  // else "Team2Target".
  uint32_t OpposingTargetMask() const;
  uint32_t LayerMask(const char* layer) const;
  // Deals the rolled damage with ownerId to the ShipHealth of target (if any).
  void DealDamage(GameObject* target, int amount);
  bool baseStarted_ = false;
  bool removing_ = false;  // a removal is scheduled
  int hitsDealt_ = 0;

 private:
  Ref<Component> earthPop_;
};

// ---------------------------------------------------------------- player shot
class ShotBehaviorPlayer : public ShotBehavior {
 public:
  static constexpr float kBackCast = 4;   // first step: backwards from the shot
  static constexpr float kFirstCast = 8;  // first step: the units behind the shot, forwards

  Vector3 lastpos;
  bool has2pos = false;

 protected:
  void DetectHit() override;
  void OnRayCastHit(const RaycastHit& hit) override;
  // A step's hit test on mask: the segment since the last step, or the first step's casts
  // (the second one only when second is set).
  void LinecastSinceLastStep(uint32_t mask, bool second);
  // The first step's casts; the second cast starts this far behind.
  void FirstStepCasts(uint32_t mask, float secondLength, bool second = true);
  // Casts from a to b (a segment), acting on a trigger hit.
  bool CastSegment(Vector3 from, Vector3 direction, float length, uint32_t mask);
  // The standard hit rule's cases; returns whether the damage step follows.
  bool StandardCases(const RaycastHit& hit);
  // The standard damage step: effect at the hit point (rotation given), then damage.
  void DamageStep(const RaycastHit& hit, Quaternion effectRotation);
  // A team-1 hit on an opponent switches the shot's own collider off unless this is set.
  bool keepsColliderOnHit_ = false;
};

// ---------------------------------------------------------------- lifetime
class BulletLifeTime : public Component {
 public:
  float bulletLifeTime = 2;
  float bulletRange = 50;
  Vector3 startPos;

  void Start() override;
  void Update() override;

 private:
  bool ending_ = false;
};

// True when the hit names a trigger collider.
bool IsTriggerHit(const RaycastHit& hit);

}  // namespace zeph
