// Physics: the queries and settings of the current World's PhysicsWorld, for game code
// (Physics::Raycast(origin, dir, hit, 50, mask)). Outside a running World every query finds
// nothing (with a warning). Arguments and results are those of PhysicsWorld.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/physics/physics_world.h"

namespace zeph {

class World;

namespace Physics {

// The current World's physics (created on first use), or null outside a World.
PhysicsWorld* Current();

// hit is written only when the result is true; on a miss it keeps what the caller had in it. The
// default mask clears bit 2 alone (0xFFFFFFFB), so colliders on layer 2 need an explicit mask.
bool Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit,
             float maxDistance = Scalar::Infinity, uint32_t layerMask = LayerMasks::DefaultRaycast,
             QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
// The third argument is the distance, not the mask. An integer mask passed there converts silently
// to float, so give maxDistance whenever a mask is given.
bool Raycast(Vector3 origin, Vector3 direction, float maxDistance = Scalar::Infinity,
             uint32_t layerMask = LayerMasks::DefaultRaycast,
             QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
std::vector<RaycastHit> RaycastAll(Vector3 origin, Vector3 direction,
                                   float maxDistance = Scalar::Infinity,
                                   uint32_t layerMask = LayerMasks::DefaultRaycast,
                                   QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
// The segment's own length is the limit, so there is no maxDistance and the mask comes right after
// hit.
bool Linecast(Vector3 start, Vector3 end, RaycastHit& hit,
              uint32_t layerMask = LayerMasks::DefaultRaycast,
              QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
bool Linecast(Vector3 start, Vector3 end, uint32_t layerMask = LayerMasks::DefaultRaycast,
              QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
// The default mask here is All, unlike the other queries. With default arguments a collider on
// layer 2 is listed by OverlapSphere but does not make CheckSphere true.
std::vector<Ref<Collider>> OverlapSphere(Vector3 center, float radius,
                                         uint32_t layerMask = LayerMasks::All,
                                         QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
bool CheckSphere(Vector3 center, float radius, uint32_t layerMask = LayerMasks::DefaultRaycast,
                 QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
// A radius of 0 is accepted; a negative, non-finite or too large one logs a warning and hits
// nothing.
bool SphereCast(Vector3 origin, float radius, Vector3 direction, RaycastHit& hit,
                float maxDistance = Scalar::Infinity, uint32_t layerMask = LayerMasks::DefaultRaycast,
                QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
std::vector<RaycastHit> SphereCastAll(Vector3 origin, float radius, Vector3 direction,
                                      float maxDistance = Scalar::Infinity,
                                      uint32_t layerMask = LayerMasks::DefaultRaycast,
                                      QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);

Vector3 gravity();
void SetGravity(Vector3 g);
// Passing false for ignore turns both collisions and trigger reports back on, whatever each was
// set to before.
void IgnoreLayerCollision(int a, int b, bool ignore = true);
bool GetIgnoreLayerCollision(int a, int b);
// Call this after moving transforms when a query must see the new positions before the next step.
void SyncTransforms();

}  // namespace Physics
}  // namespace zeph
