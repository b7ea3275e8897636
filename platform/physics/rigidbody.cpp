/*
 * Reads and writes go to one of two stores: the Bullet body once its record is marked created,
 * otherwise the component's own fields or the object's transform. Forces, torques and Move targets
 * only collect in the component, whether or not a body exists. Enabling hands the component to the
 * PhysicsWorld's scene and disabling takes it out, while destruction first sets a flag that turns
 * later enables away. Vectors and rotations are tested for finite values before they change any
 * state.
 */
#include "platform/physics/rigidbody.h"

#include <cmath>

#include "platform/core/log.h"
#include "platform/engine/reflect.h"
#include "platform/engine/world.h"
#include "platform/physics/internal/physics_scene.h"
#include "platform/physics/physics_world.h"

namespace zeph {

ZEPH_REFLECT(Rigidbody, Component, mass, drag, angularDrag, useGravity, isKinematic,
             freezeRotation, freezeRotationX, freezeRotationY, freezeRotationZ, freezePositionX,
             freezePositionY, freezePositionZ)

namespace {

// A record may exist before its body does, so both are tested. The accessors below rely on this
// before they touch rec_->body.
bool Simulated(const detail::BodyRec* rec) { return rec && rec->created; }

// Keeps a finite but absurd force from overflowing the integration.
// The length in double: a float square of 1e30 overflows, which would scale the force to zero.
Vector3 Limited(Vector3 v, const Rigidbody& rb, const char* what) {
  // Callers have already refused non-finite vectors; a NaN length would fail the comparison below
  // and go on to the scaling.
  const double len = std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
  if (len <= detail::kMaxForce) return v;
  Log::Warning("Rigidbody on '{0}': {1} of {2} clamped to {3}", rb.gameObject().name(), what, len,
               detail::kMaxForce);
  // One factor for all three components keeps the direction. A vector twice kMaxForce long gets k
  // = 0.5.
  const double k = detail::kMaxForce / len;
  return {static_cast<float>(v.x * k), static_cast<float>(v.y * k), static_cast<float>(v.z * k)};
}

}  // namespace

bool Rigidbody::RefuseBad(Vector3 v, const char* what) const {
  if (v.isFinite()) return false;
  Log::Warning("Rigidbody on '{0}': {1} is not finite; ignored", gameObject().name(), what);
  return true;
}

Vector3 Rigidbody::velocity() const {
  return Simulated(rec_) ? detail::FromBt(rec_->body->getLinearVelocity()) : velocity_;
}

// Only one store is written, and velocity() picks its store by the same test, so a value set here
// can be read back at once.
void Rigidbody::SetVelocity(Vector3 v) {
  if (RefuseBad(v, "velocity")) return;
  if (Simulated(rec_))
    rec_->body->setLinearVelocity(detail::ToBt(v));
  else
    velocity_ = v;
}

Vector3 Rigidbody::angularVelocity() const {
  return Simulated(rec_) ? detail::FromBt(rec_->body->getAngularVelocity()) : angularVelocity_;
}

void Rigidbody::SetAngularVelocity(Vector3 w) {
  if (RefuseBad(w, "angular velocity")) return;
  if (Simulated(rec_))
    rec_->body->setAngularVelocity(detail::ToBt(w));
  else
    angularVelocity_ = w;
}

Vector3 Rigidbody::position() const {
  return Simulated(rec_) ? detail::FromBt(rec_->body->getWorldTransform().getOrigin())
                         : transform().position();
}

Quaternion Rigidbody::rotation() const {
  return Simulated(rec_) ? detail::FromBt(rec_->body->getWorldTransform().getRotation())
                         : transform().rotation();
}

void Rigidbody::SetPosition(Vector3 p) {
  if (RefuseBad(p, "position")) return;
  // Only the position is new, so the identity rotation fills the other half of the pose test.
  if (!detail::PoseUsable(p, Quaternion::identity())) {
    Log::Warning("Rigidbody on '{0}': position too far out; ignored", gameObject().name());
    return;
  }
  if (Simulated(rec_)) {
    detail::PhysicsScene& scene = world().ctx<PhysicsWorld>().scene();
    // Must come before rotation() is read for the teleport, or the body's older rotation would be
    // written over that turn.
    scene.TakeTransformMove(*rec_);  // keeps a turn made through the transform this frame
    scene.Teleport(*rec_, p, rotation());
  } else {
    transform().SetPosition(p);
  }
}

void Rigidbody::SetRotation(Quaternion q) {
  if (!q.isFinite()) {
    Log::Warning("Rigidbody on '{0}': rotation is not finite; ignored", gameObject().name());
    return;
  }
  if (Simulated(rec_)) {
    detail::PhysicsScene& scene = world().ctx<PhysicsWorld>().scene();
    scene.TakeTransformMove(*rec_);  // keeps a slide made through the transform this frame
    scene.Teleport(*rec_, position(), q);
  } else {
    transform().SetRotation(q);
  }
}

// Only the last target before the step survives. The flag is needed because a zero vector is a
// valid target.
void Rigidbody::MovePosition(Vector3 p) {
  if (RefuseBad(p, "MovePosition target")) return;
  hasMovePosition_ = true;
  movePosition_ = p;
}

void Rigidbody::MoveRotation(Quaternion q) {
  if (!q.isFinite()) {
    Log::Warning("Rigidbody on '{0}': MoveRotation target is not finite; ignored",
                 gameObject().name());
    return;
  }
  hasMoveRotation_ = true;
  moveRotation_ = q;
}

void Rigidbody::AddForce(Vector3 force, ForceMode mode) {
  if (RefuseBad(force, "force")) return;
  force = Limited(force, *this, "force");
  // Each mode has its own sum: (1, 0, 0) and then (2, 0, 0) in one mode leave (3, 0, 0). The limit
  // above applies per call, not to the sum.
  switch (mode) {
    case ForceMode::Force: force_ += force; break;
    case ForceMode::Acceleration: acceleration_ += force; break;
    case ForceMode::Impulse: impulse_ += force; break;
    case ForceMode::VelocityChange: velocityChange_ += force; break;
  }
}

// The turn to world axes uses the rotation at the time of the call; rotating the body afterwards
// does not turn the stored force.
void Rigidbody::AddRelativeForce(Vector3 localForce, ForceMode mode) {
  AddForce(rotation() * localForce, mode);
}

void Rigidbody::AddForceAtPosition(Vector3 force, Vector3 worldPoint, ForceMode mode) {
  if (RefuseBad(force, "force") || RefuseBad(worldPoint, "force position")) return;
  // Limited before the cross product, so the torque comes from the same clamped force that is
  // added.
  force = Limited(force, *this, "force");
  AddForce(force, mode);
  // The lever arm runs from the body's origin to the point. A force of (0, 0, 10) applied 2 units
  // along +x gives a torque of (0, -20, 0); applied at the origin it gives none.
  AddTorque(Vector3::Cross(worldPoint - position(), force), mode);
}

void Rigidbody::AddTorque(Vector3 torque, ForceMode mode) {
  if (RefuseBad(torque, "torque")) return;
  torque = Limited(torque, *this, "torque");
  switch (mode) {
    case ForceMode::Force: torque_ += torque; break;
    case ForceMode::Acceleration: angularAcceleration_ += torque; break;
    case ForceMode::Impulse: torqueImpulse_ += torque; break;
    case ForceMode::VelocityChange: angularVelocityChange_ += torque; break;
  }
}

void Rigidbody::AddRelativeTorque(Vector3 localTorque, ForceMode mode) {
  AddTorque(rotation() * localTorque, mode);
}

void Rigidbody::OnEnable() {
  if (!dying_) world().ctx<PhysicsWorld>().scene().AddBody(*this);
}

void Rigidbody::OnDisable() {
  if (!rec_) return;
  // findCtx may return null, so a world without its PhysicsWorld is tolerated here.
  if (PhysicsWorld* physics = world().findCtx<PhysicsWorld>()) physics->scene().RemoveBody(*this);
}

void Rigidbody::OnDestroy() {
  // Set before the removal, so an enable that arrives during or after it adds no body.
  dying_ = true;
  OnDisable();
}

}  // namespace zeph
