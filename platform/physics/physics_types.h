// Values the physics layer hands to game code: query hits, contact points and the collision
// record of OnCollisionEnter/Stay/Exit. References are weak (Ref<T>), so a record kept past
// the destruction of what it names reads null instead of dangling.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/math.h"
#include "platform/engine/object.h"

namespace zeph {

class Collider;
class Rigidbody;
class Transform;
class GameObject;

// How AddForce / AddTorque change the body.
enum class ForceMode {
  Force,          // mass-scaled, over the step (newtons)
  Acceleration,   // over the step, mass ignored
  Impulse,        // at once, mass-scaled
  VelocityChange  // at once, mass ignored
};

// Whether a query sees trigger colliders. UseGlobal follows PhysicsWorld::queriesHitTriggers
// (true unless the game changes it).
enum class QueryTriggerInteraction { UseGlobal, Ignore, Collide };

// Layer masks: bit i stands for layer i.
namespace LayerMasks {
inline constexpr uint32_t All = 0xFFFFFFFFu;
inline constexpr uint32_t IgnoreRaycast = 1u << 2;
// What a query sees when no mask is given: everything but "Ignore Raycast".
inline constexpr uint32_t DefaultRaycast = All & ~IgnoreRaycast;
}  // namespace LayerMasks

// One query result.
struct RaycastHit {
  Vector3 point;         // where the ray (or swept sphere) touches the collider's surface
  Vector3 normal;        // surface normal there, pointing out of the collider
  float distance = 0;    // along the cast, from its origin
  Ref<Collider> collider;
  Ref<Rigidbody> rigidbody;  // the body the collider belongs to; null for a static collider
  Ref<Transform> transform;  // the body's transform, else the collider's own
};

struct ContactPoint {
  Vector3 point;
  Vector3 normal;          // points from the other collider towards this one
  float separation = 0;    // negative while penetrating
  Ref<Collider> thisCollider;
  Ref<Collider> otherCollider;
};

// What OnCollisionEnter/Stay/Exit receive; everything is about the other side of the contact.
struct Collision {
  Ref<Collider> collider;      // the other collider
  Ref<Rigidbody> rigidbody;    // its body (null when static)
  Ref<Transform> transform;    // its body's transform, else its collider's
  Ref<GameObject> gameObject;  // the object holding the other collider
  // Velocity of the other side minus this side's, taken before the step that found the contact.
  Vector3 relativeVelocity;
  Vector3 impulse;  // total impulse the solver applied on this side during the step
  std::vector<ContactPoint> contacts;  // empty in OnCollisionExit

  int contactCount() const { return static_cast<int>(contacts.size()); }
  const ContactPoint& GetContact(int index) const { return contacts.at(index); }
};

}  // namespace zeph
