// Colliders: sphere, capsule and box shapes on a GameObject.
//
// A collider belongs to the nearest enabled Rigidbody on its object or an ancestor (colliders
// on children join that body as one compound); without one it is static, and moving its
// transform moves it. Sizes follow the transform's scale. Field changes (radius, size, centre,
// isTrigger) and the object's layer are read again at every physics step, so they take effect
// at the next step. Disabling or destroying the component removes it at once and raises the
// OnTriggerExit / OnCollisionExit of every contact it had.
//
// Bad sizes (zero, negative or not finite) leave the collider out of the simulation and the
// queries with a warning, until they are fixed.
#pragma once

#include "platform/core/math.h"
#include "platform/engine/component.h"

namespace zeph {

class Rigidbody;
class PhysicsWorld;
namespace detail {
struct ShapeDesc;
struct ColliderRec;
class PhysicsScene;
}  // namespace detail

class Collider : public Component {
 public:
  // Offset of the shape in the object's local space.
  Vector3 center;
  // Triggers take no part in collisions; they report OnTriggerEnter/Stay/Exit instead.
  bool isTrigger = false;

  // The body this collider belongs to, or null when it is static.
  Rigidbody* attachedRigidbody() const;

  void OnEnable() override;
  void OnDisable() override;
  // Leaves the simulation for good, even if a callback of its own exits enabled it again.
  void OnDestroy() override;

 protected:
  friend class detail::PhysicsScene;
  // The shape as the game set it (sizes in local units; the scene applies the scale).
  virtual void Describe(detail::ShapeDesc& out) const = 0;

 private:
  detail::ColliderRec* rec_ = nullptr;
  bool dying_ = false;
};

class SphereCollider : public Collider {
 public:
  float radius = 0.5f;

 protected:
  void Describe(detail::ShapeDesc& out) const override;
};

enum class CapsuleDirection { X, Y, Z };

class CapsuleCollider : public Collider {
 public:
  float radius = 0.5f;
  float height = 2.0f;  // end to end, caps included; below 2 * radius it is a sphere
  CapsuleDirection direction = CapsuleDirection::Y;

 protected:
  void Describe(detail::ShapeDesc& out) const override;
};

class BoxCollider : public Collider {
 public:
  Vector3 size = Vector3::one();

 protected:
  void Describe(detail::ShapeDesc& out) const override;
};

}  // namespace zeph
