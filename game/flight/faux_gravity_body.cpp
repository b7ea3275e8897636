/*
 * Ties a rigid body to the nearest attractor and hands it over once per frame. Start looks for the
 * attractor and takes physics rotation and engine gravity off the body, Update repeats the search
 * while none is held, and LateUpdate either places or attracts.
 */
#include "game/flight/faux_gravity_body.h"

#include "platform/engine/world.h"
#include "platform/physics/rigidbody.h"

namespace zeph {

ZEPH_REFLECT(FauxGravityBody, Component, attractor, bodyrb, placeOnSurface, distanceFromCenter,
             stopPlacingOnSurface)

FauxGravityAttractor* FauxGravityBody::FindNearestAttractor(const World& world, Vector3 position) {
  FauxGravityAttractor* best = nullptr;
  float bestDistance = kSearchDistance;
  for (FauxGravityAttractor* a : world.FindObjectsOfType<FauxGravityAttractor>()) {
    const float d = Vector3::Distance(a->transform().position(), position);
    // The strict comparison keeps the first of two equally near attractors and excludes one
    // exactly at kSearchDistance.
    if (d < bestDistance) {
      bestDistance = d;
      best = a;
    }
  }
  return best;
}

void FauxGravityBody::Start() {
  if (!attractor) attractor = FindNearestAttractor(world(), transform().position());
  bodyrb = GetComponent<Rigidbody>();
  if (bodyrb) {
    // Only the attractor turns the body.
    bodyrb->freezeRotation = true;
    bodyrb->useGravity = false;
  }
}

void FauxGravityBody::Update() {
  if (!attractor) attractor = FindNearestAttractor(world(), transform().position());
}

void FauxGravityBody::LateUpdate() {
  if (!attractor) return;
  if (placeOnSurface) {
    attractor->PlaceOnSurface(bodyrb.get(), distanceFromCenter);
    // With stopPlacingOnSurface set, placement is requested for one frame and attraction takes
    // over on the next; otherwise it is requested every frame.
    placeOnSurface = !stopPlacingOnSurface;
  } else {
    attractor->Attract(bodyrb.get());
  }
}

}  // namespace zeph
