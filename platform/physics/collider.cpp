/*
 * Registers colliders with the physics scene as they are enabled, takes them out when disabled or
 * destroyed, and lets each shape copy its current fields into a description for the scene.
 */
#include "platform/physics/collider.h"

#include "platform/engine/reflect.h"
#include "platform/engine/world.h"
#include "platform/physics/internal/physics_scene.h"
#include "platform/physics/physics_world.h"

namespace zeph {

ZEPH_ENUM(CapsuleDirection, X, Y, Z)

ZEPH_REFLECT(Collider, Component, center, isTrigger)
ZEPH_REFLECT(SphereCollider, Collider, radius)
ZEPH_REFLECT(CapsuleCollider, Collider, radius, height, direction)
ZEPH_REFLECT(BoxCollider, Collider, size)

Rigidbody* Collider::attachedRigidbody() const { return detail::PhysicsScene::BodyOf(*this); }

void Collider::OnEnable() {
  if (!dying_) world().ctx<PhysicsWorld>().scene().AddCollider(*this);
}

void Collider::OnDisable() {
  // A null rec_ means there is no registration to undo.
  if (!rec_) return;
  if (PhysicsWorld* physics = world().findCtx<PhysicsWorld>()) physics->scene().RemoveCollider(*this);
}

void Collider::OnDestroy() {
  // Set before the removal, whose exit callbacks may enable this collider again; OnEnable then
  // refuses to register it.
  dying_ = true;
  OnDisable();
}

void SphereCollider::Describe(detail::ShapeDesc& d) const {
  d.kind = detail::ShapeKind::Sphere;
  d.trigger = isTrigger;
  d.center = center;
  d.radius = radius;
}

void CapsuleCollider::Describe(detail::ShapeDesc& d) const {
  d.kind = detail::ShapeKind::Capsule;
  d.trigger = isTrigger;
  d.center = center;
  d.radius = radius;
  d.height = height;
  // The enumerator order matters: X, Y, Z become 0, 1, 2.
  d.axis = static_cast<int>(direction);
}

void BoxCollider::Describe(detail::ShapeDesc& d) const {
  d.kind = detail::ShapeKind::Box;
  d.trigger = isTrigger;
  d.center = center;
  d.size = size;
}

}  // namespace zeph
