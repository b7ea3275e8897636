// Rigidbody: makes its object (and the colliders on it and on its children) a simulated body.
//
// The body's origin is the object's position (its centre of mass). Bodies never sleep. Drag 0
// means no damping at all, so a velocity set every step moves the body by exactly
// velocity * fixedDeltaTime per step. The public fields are read at every step. Velocities
// and positions set here take effect at once; AddForce / AddTorque (any mode) at the next step.
// Non-finite input is refused with a warning and the body keeps its state; speeds above
// PhysicsWorld::maxLinearSpeed / maxAngularSpeed are clamped.
#pragma once

#include "platform/core/math.h"
#include "platform/engine/component.h"
#include "platform/physics/physics_types.h"

namespace zeph {

namespace detail {
struct BodyRec;
class PhysicsScene;
}  // namespace detail

class Rigidbody : public Component {
 public:
  float mass = 1;            // kilograms; non-positive values are clamped (with a warning)
  float drag = 0;            // linear damping per second, as v /= 1 + drag * dt
  float angularDrag = 0.05f;
  bool useGravity = true;    // PhysicsWorld gravity, (0, -9.81, 0) unless set
  bool isKinematic = false;  // moved only by its transform and MovePosition/MoveRotation
  // Rotation frozen on every axis, or per world axis; likewise translation.
  bool freezeRotation = false;
  bool freezeRotationX = false, freezeRotationY = false, freezeRotationZ = false;
  bool freezePositionX = false, freezePositionY = false, freezePositionZ = false;

  Vector3 velocity() const;
  void SetVelocity(Vector3 v);
  // Radians per second about world axes.
  Vector3 angularVelocity() const;
  void SetAngularVelocity(Vector3 w);

  // The body's pose in the simulation (the transform's after each step).
  Vector3 position() const;
  Quaternion rotation() const;
  // Teleports the body and its transform now.
  void SetPosition(Vector3 p);
  void SetRotation(Quaternion q);
  // Moves to the pose at the next step: a kinematic body sweeps there (pushing what it meets),
  // a dynamic one is placed there with its velocity kept.
  void MovePosition(Vector3 p);
  void MoveRotation(Quaternion q);

  void AddForce(Vector3 force, ForceMode mode = ForceMode::Force);
  void AddRelativeForce(Vector3 localForce, ForceMode mode = ForceMode::Force);
  void AddForceAtPosition(Vector3 force, Vector3 worldPoint, ForceMode mode = ForceMode::Force);
  void AddTorque(Vector3 torque, ForceMode mode = ForceMode::Force);
  void AddRelativeTorque(Vector3 localTorque, ForceMode mode = ForceMode::Force);

  // Game bodies never sleep.
  bool IsSleeping() const { return false; }

  void OnEnable() override;
  void OnDisable() override;
  // Leaves the simulation for good, even if a contact callback enabled it again meanwhile.
  void OnDestroy() override;

 private:
  friend class detail::PhysicsScene;
  bool RefuseBad(Vector3 v, const char* what) const;

  detail::BodyRec* rec_ = nullptr;
  bool dying_ = false;
  // Held here while the body is not simulated (before its first step, or while disabled).
  Vector3 velocity_;
  Vector3 angularVelocity_;
  // Accumulated until the next step, one per ForceMode.
  Vector3 force_, acceleration_, impulse_, velocityChange_;
  Vector3 torque_, angularAcceleration_, torqueImpulse_, angularVelocityChange_;
  bool hasMovePosition_ = false;
  bool hasMoveRotation_ = false;
  Vector3 movePosition_;
  Quaternion moveRotation_;
};

}  // namespace zeph
