/*
 * Follows a bending path by casting one short ray after another, adding a little gravity to the
 * step each time. Both public functions share this loop and differ only in whether a hit ends it.
 */
#include "game/combat/curve_cast.h"

#include <cmath>

#include "platform/engine/world.h"
#include "platform/physics/physics.h"

namespace zeph {

namespace {
constexpr float kInfiniteReach = 500;

bool Cast(Vector3 origin, Vector3 direction, Vector3 gravity, float smoothness, RaycastHit& hitInfo,
          float maxDistance, uint32_t mask, Vector3& end, bool stopAtHit) {
  const float limit = std::isinf(maxDistance) ? kInfiniteReach : maxDistance;
  World* world = World::Current();
  const float dt = world ? world->time().fixedDeltaTime : 0.02f;
  // Written as negated comparisons so that NaN is rejected too; hitInfo and end are then left
  // untouched.
  if (!(smoothness > 0) || !(limit > 0)) return false;
  Vector3 step = direction.normalized() / smoothness;
  float travelled = 0;
  Vector3 p = origin;
  bool hit = false;
  // Each segment is at least 1/smoothness long, so the loop ends after limit x smoothness turns.
  for (;;) {
    // With smoothness 2 and a 0.02 s time step, each turn adds 0.005 x gravity.
    step = step + gravity * (dt / (smoothness * smoothness));
    RaycastHit h;
    hit = Physics::Raycast(p, step, h, step.magnitude(), mask, QueryTriggerInteraction::Collide);
    // Overwritten on every turn, so in the full-length cast a later miss discards an earlier hit.
    hitInfo = h;
    travelled += step.magnitude();
    // Leaves before p advances, which is why end is the start of the last segment.
    if ((hit && stopAtHit) || travelled >= limit) break;
    p = p + step;
  }
  end = p;
  return hit;
}
}  // namespace

bool ExtensionMethods::CurveCast(Vector3 origin, Vector3 direction, Vector3 gravityDirection, float smoothness,
                                 RaycastHit& hitInfo, float maxDistance, uint32_t mask, Vector3& end) {
  return Cast(origin, direction, gravityDirection, smoothness, hitInfo, maxDistance, mask, end, true);
}

bool ExtensionMethods::CurveCastFull(Vector3 origin, Vector3 direction, Vector3 gravityDirection,
                                     float smoothness, RaycastHit& hitInfo, float maxDistance, uint32_t mask,
                                     Vector3& end) {
  return Cast(origin, direction, gravityDirection, smoothness, hitInfo, maxDistance, mask, end, false);
}

}  // namespace zeph
