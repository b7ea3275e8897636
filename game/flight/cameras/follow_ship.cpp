/*
 * Places a camera behind its target, then aims it; the position is set first because LookAt turns
 * from there.
 */
#include "game/flight/cameras/follow_ship.h"

namespace zeph {

ZEPH_REFLECT(FollowShip, Component, target, planet, backDistance)
ZEPH_REFLECT(CustomFollowShip, FollowShip)

void FollowShip::LateUpdate() {
  if (!target) return;
  transform().SetPosition(target->position() - target->forward() * backDistance);
  if (planet) transform().LookAt(planet->position(), Vector3::up());
}

}  // namespace zeph
