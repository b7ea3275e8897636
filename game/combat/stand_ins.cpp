/*
 * Applies one per-frame turn about the origin to both position and rotation, so the object keeps
 * its distance from the origin and its heading along the circle.
 */
#include "game/combat/stand_ins.h"

#include "platform/engine/world.h"

namespace zeph {

ZEPH_REFLECT(OrbitPatrol, Component, axis, degreesPerSecond)

void OrbitPatrol::Update() {
  const Quaternion turn = Quaternion::AngleAxis(degreesPerSecond * world().time().deltaTime, axis.normalized());
  transform().SetPositionAndRotation(turn * transform().position(), turn * transform().rotation());
}

}  // namespace zeph
