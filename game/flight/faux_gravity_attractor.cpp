/*
 * Pulls bodies toward this object's position and keeps their up axis pointing away from it.
 * Attract does the per-frame work and returns escaped bodies to the surface, while PlaceOnSurface
 * moves a body there on request and RotateBody turns it gradually.
 */
#include "game/flight/faux_gravity_attractor.h"

#include "platform/engine/world.h"
#include "platform/physics/rigidbody.h"

namespace zeph {

ZEPH_REFLECT(FauxGravityAttractor, Component, gravity, gravityenabled, preventescape)

Quaternion FauxGravityAttractor::Upright(Vector3 up, Quaternion rotation) {
  // The arc is multiplied on the left, so it applies in world space after the existing rotation
  // and adds no spin about the new up axis.
  return Quaternion::FromToRotation(rotation * Vector3::up(), up) * rotation;
}

bool FauxGravityAttractor::IsTeleporting(const GameObject& object) {
  for (TeleportingBody* t : object.GetComponents<TeleportingBody>())
    if (t->isTeleporting()) return true;
  return false;
}

Vector3 FauxGravityAttractor::PullAt(Vector3 position) const {
  const Vector3 offset = position - transform().position();
  const float d = offset.magnitude();
  if (d <= kPullBandStart || d > kOuterLimit) return Vector3::zero();
  // With the default gravity of -9.81 this is 245.25 units of force toward the centre, the same at
  // any distance within the band. Attract computes the same force itself, so change both together.
  return offset.normalized() * gravity * kForceScale;
}

void FauxGravityAttractor::Attract(Rigidbody* body) {
  if (!gravityenabled || !body) return;
  const Vector3 center = transform().position();
  const Vector3 offset = body->position() - center;
  const float d = offset.magnitude();
  if (d <= kOuterLimit) {
    const Vector3 up = offset.normalized();
    if (d > kPullBandStart) body->AddForce(up * gravity * kForceScale);
    // At the very centre there is no up to turn to.
    if (up != Vector3::zero()) body->SetRotation(Upright(up, body->rotation()));
    return;
  }
  // A body teleporting on purpose is far out by design, so it is not brought back.
  if (!preventescape || IsTeleporting(body->gameObject())) return;
  body->SetPosition(center + world().random().onUnitSphere() * kSurfaceDistance);
}

void FauxGravityAttractor::PlaceOnSurface(Rigidbody* body, float distance) {
  // The distance only decides whether to act; the body lands at kSurfaceDistance whatever its
  // value.
  if (!body || distance <= kPlacementMinimum) return;
  body->SetPosition(transform().position() + world().random().onUnitSphere() * kSurfaceDistance);
  RotateBody(body);
}

void FauxGravityAttractor::RotateBody(Rigidbody* body) {
  if (!body) return;
  const Vector3 up = (body->position() - transform().position()).normalized();
  if (up == Vector3::zero()) return;
  const Quaternion current = body->rotation();
  const Quaternion target = Upright(up, current);
  // The fraction follows frame time: a 0.01 s frame turns the body half of the remaining way.
  body->MoveRotation(Quaternion::Slerp(current, target, kTurnRate * world().time().deltaTime));
}

}  // namespace zeph
