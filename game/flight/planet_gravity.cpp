/*
 * Pulls a body toward a target transform while it is in range. Start clears gravity for the whole
 * physics world, so other bodies there lose it too.
 */
#include "game/flight/planet_gravity.h"

#include "platform/engine/world.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"

namespace zeph {

ZEPH_REFLECT(PlanetGravity, Component, planetTarget, forceAmount, gravityRadius, targetDirection)

void PlanetGravity::Start() {
  world().ctx<PhysicsWorld>().SetGravity(Vector3::zero());
  body_ = GetComponent<Rigidbody>();
}

void PlanetGravity::Update() {
  if (!planetTarget) return;
  targetDirection = planetTarget->position() - transform().position();
  // The direction is not normalised, so the pull grows with distance: at 60 units it is twice that
  // at 30.
  if (targetDirection.magnitude() < gravityRadius && body_)
    body_->AddForce(targetDirection * forceAmount * world().time().deltaTime);
}

}  // namespace zeph
