// Internal: what the scene keeps per collider and per body, next to their Bullet objects.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "platform/core/math.h"
#include "platform/engine/object.h"

namespace zeph {
class Collider;
class Rigidbody;
class Transform;
}  // namespace zeph

namespace zeph::detail {

enum class ShapeKind : uint8_t { Sphere, Capsule, Box };

// A collider's shape as its fields describe it, plus the scale it sees.
struct ShapeDesc {
  ShapeKind kind = ShapeKind::Sphere;
  bool trigger = false;
  int axis = 1;       // capsule direction
  float radius = 0;   // sphere, capsule
  float height = 0;   // capsule, end to end
  Vector3 size;       // box
  Vector3 center;
  Vector3 scale{1, 1, 1};
  // Bitwise, so a NaN compares equal to itself and warns once instead of every step.
  bool SameAs(const ShapeDesc& o) const;
};

// World-space geometry the queries test against (exact shapes, no margins).
struct Geom {
  ShapeKind kind = ShapeKind::Sphere;
  Vector3 center;
  Quaternion rotation;
  float radius = 0;      // sphere, capsule
  float halfHeight = 0;  // capsule: half the segment between the cap centres
  Vector3 axis{0, 1, 0}; // capsule: world direction of the segment
  Vector3 halfExtents;   // box
};

// Scaled sizes, from which Geom and the Bullet shape are made.
struct Dims {
  ShapeKind kind = ShapeKind::Sphere;
  int axis = 1;
  float radius = 0, halfHeight = 0;
  Vector3 halfExtents;
};

struct BodyRec;
struct ColliderRec;

// Bullet's user pointer on every collision object: what the object stands for, and the bits
// the pair filter reads.
struct ObjectTag {
  BodyRec* body = nullptr;        // the body (compound object) or the body a single follows
  ColliderRec* single = nullptr;  // set for a collider with its own object
  bool trigger = false;
  bool dynamic = false;           // a non-kinematic body takes part
  bool live = false;              // has a shape in the simulation
  bool mixedLayers = false;       // compound whose solids sit on several layers
  uint32_t layerBits = 0;         // layers of the colliders in this object
  uint32_t collideMask = 0;       // layers those colliders collide with
  uint32_t triggerMask = 0;       // layers they report triggers with
};

struct ColliderRec {
  Collider* collider = nullptr;
  uint64_t id = 0;                // the component's instance id (pair keys, ordering)
  size_t index = 0;               // slot in the scene's list
  BodyRec* body = nullptr;        // owner; null when static
  int child = -1;                 // slot among body->solids for a solid member
  bool homed = false;             // placed in the simulation (as a single or a member)
  bool valid = false;             // sizes usable
  int layer = 0;
  ShapeDesc desc;                 // as last built
  Dims dims;
  std::unique_ptr<btCollisionShape> shape;
  std::unique_ptr<btCollisionObject> object;  // singles: statics and triggers
  ObjectTag tag;                  // singles
  // Pose in the body frame (members), or in the world as last pushed (statics).
  Vector3 localPos;
  Quaternion localRot;
  Vector3 worldPos;
  Quaternion worldRot;
  Geom geom;
  std::vector<Transform*> ancestry;  // own transform, then each parent up to the root
};

struct BodyRec {
  Rigidbody* rb = nullptr;
  uint64_t id = 0;
  size_t index = 0;
  std::unique_ptr<btRigidBody> body;
  std::unique_ptr<btCompoundShape> compound;
  ObjectTag tag;
  std::vector<ColliderRec*> solids;   // child index -> collider
  std::vector<ColliderRec*> members;  // every collider of the body
  bool created = false;               // Bullet body built
  bool inWorld = false;               // in Bullet's world (it has solid colliders)
  bool free = false;                  // no solids: kept out of Bullet's world, moved by the scene
  bool dirtyQueued = false;           // waiting for RebuildBody
  bool settingsApplied = false;
  // Settings as the game gave them (to notice changes) and as applied.
  float massIn = 0, dragIn = 0, angularDragIn = 0, dampingDt = 0;
  float mass = 1;
  bool kinematic = false;
  btVector3 linearFactor{1, 1, 1}, angularFactor{1, 1, 1};
  Vector3 gravityApplied;
  // The transform's pose when physics and transform last agreed, and Bullet's at that time.
  Vector3 syncedPos;
  Quaternion syncedRot;
  btTransform bulletPose = btTransform::getIdentity();
  Vector3 preVelocity;  // before the step, for relative velocities of contacts
  bool moved = true;    // pose changed since the members were last placed
  bool speedWarned = false;
  bool poseWarned = false;
  // Placed by MovePosition / MoveRotation this step: the transform follows at the pull even
  // when the step itself leaves the body where it was put.
  bool placed = false, placedTurn = false;  // its transform is unusable (once per episode, not every step)
};

// Simulated this step, in Bullet's world or on its own.
inline bool Simulated(const BodyRec& b) { return b.created && (b.inWorld || b.free); }

inline btVector3 ToBt(Vector3 v) { return btVector3(v.x, v.y, v.z); }
inline Vector3 FromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion ToBt(Quaternion q) { return btQuaternion(q.x, q.y, q.z, q.w); }
inline Quaternion FromBt(const btQuaternion& q) { return {q.x(), q.y(), q.z(), q.w()}; }
inline btTransform ToBt(Vector3 p, Quaternion q) { return btTransform(ToBt(q), ToBt(p)); }

// Bitwise equality, for "did game code change this since we last looked" (a NaN left in
// place is no change, so it warns once).
inline bool Same(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }
inline bool Same(Vector3 a, Vector3 b) { return Same(a.x, b.x) && Same(a.y, b.y) && Same(a.z, b.z); }
inline bool Same(Quaternion a, Quaternion b) {
  return Same(a.x, b.x) && Same(a.y, b.y) && Same(a.z, b.z) && Same(a.w, b.w);
}
inline bool Finite(const btVector3& v) {
  return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z());
}
// A pose the simulation can take: finite and within kMaxCoordinate of the origin.
bool PoseUsable(Vector3 p, Quaternion q);

}  // namespace zeph::detail
