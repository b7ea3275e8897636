/*
 * Lets game code use physics without holding a World: each function looks up the current
 * PhysicsWorld afresh and forwards its arguments unchanged. The lookup goes through Get(), which
 * reports a missing World as null, and each caller turns that null into a harmless result such as
 * false, an empty vector or a dropped setting. No physics state is kept here, so after the current
 * World changes, the next call reads and writes the new one's settings.
 */
#include "platform/physics/physics.h"

#include <atomic>

#include "platform/core/log.h"
#include "platform/engine/world.h"

namespace zeph::Physics {
namespace {

// Warns once per process, not once per World or call: exchange() returns the old flag, so only the
// first caller sees false and logs, even if several threads arrive together. Later calls outside a
// World return null silently.
PhysicsWorld* Get() {
  if (PhysicsWorld* p = Current()) return p;
  static std::atomic<bool> warned{false};
  if (!warned.exchange(true)) Log::Warning("Physics used outside a running World; nothing hit");
  return nullptr;
}

}  // namespace

PhysicsWorld* Current() {
  World* w = World::Current();
  return w ? &w->ctx<PhysicsWorld>() : nullptr;
}

bool Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance,
             uint32_t layerMask, QueryTriggerInteraction triggers) {
  PhysicsWorld* p = Get();
  return p && p->Raycast(origin, direction, hit, maxDistance, layerMask, triggers);
}

bool Raycast(Vector3 origin, Vector3 direction, float maxDistance, uint32_t layerMask,
             QueryTriggerInteraction triggers) {
  RaycastHit hit;
  // The named hit selects the overload that takes a RaycastHit&, so this does not call itself; the
  // details are thrown away.
  return Raycast(origin, direction, hit, maxDistance, layerMask, triggers);
}

std::vector<RaycastHit> RaycastAll(Vector3 origin, Vector3 direction, float maxDistance,
                                   uint32_t layerMask, QueryTriggerInteraction triggers) {
  PhysicsWorld* p = Get();
  return p ? p->RaycastAll(origin, direction, maxDistance, layerMask, triggers)
           : std::vector<RaycastHit>{};
}

bool Linecast(Vector3 start, Vector3 end, RaycastHit& hit, uint32_t layerMask,
              QueryTriggerInteraction triggers) {
  PhysicsWorld* p = Get();
  return p && p->Linecast(start, end, hit, layerMask, triggers);
}

bool Linecast(Vector3 start, Vector3 end, uint32_t layerMask, QueryTriggerInteraction triggers) {
  RaycastHit hit;
  return Linecast(start, end, hit, layerMask, triggers);
}

std::vector<Ref<Collider>> OverlapSphere(Vector3 center, float radius, uint32_t layerMask,
                                         QueryTriggerInteraction triggers) {
  PhysicsWorld* p = Get();
  return p ? p->OverlapSphere(center, radius, layerMask, triggers) : std::vector<Ref<Collider>>{};
}

bool CheckSphere(Vector3 center, float radius, uint32_t layerMask, QueryTriggerInteraction triggers) {
  PhysicsWorld* p = Get();
  return p && p->CheckSphere(center, radius, layerMask, triggers);
}

bool SphereCast(Vector3 origin, float radius, Vector3 direction, RaycastHit& hit, float maxDistance,
                uint32_t layerMask, QueryTriggerInteraction triggers) {
  PhysicsWorld* p = Get();
  return p && p->SphereCast(origin, radius, direction, hit, maxDistance, layerMask, triggers);
}

std::vector<RaycastHit> SphereCastAll(Vector3 origin, float radius, Vector3 direction,
                                      float maxDistance, uint32_t layerMask,
                                      QueryTriggerInteraction triggers) {
  PhysicsWorld* p = Get();
  return p ? p->SphereCastAll(origin, radius, direction, maxDistance, layerMask, triggers)
           : std::vector<RaycastHit>{};
}

Vector3 gravity() {
  PhysicsWorld* p = Get();
  // Without a World this is a fixed fallback, not a value set earlier through SetGravity, which is
  // dropped in that case.
  return p ? p->gravity() : Vector3(0, -9.81f, 0);
}

void SetGravity(Vector3 g) {
  if (PhysicsWorld* p = Get()) p->SetGravity(g);
}

void IgnoreLayerCollision(int a, int b, bool ignore) {
  if (PhysicsWorld* p = Get()) p->IgnoreLayerCollision(a, b, ignore);
}

// Outside a World this answers false, the same as for a pair that is not ignored. Inside one, an
// out-of-range pair answers true, because the matrix reports that it does not collide.
bool GetIgnoreLayerCollision(int a, int b) {
  PhysicsWorld* p = Get();
  return p && p->GetIgnoreLayerCollision(a, b);
}

void SyncTransforms() {
  if (PhysicsWorld* p = Get()) p->SyncTransforms();
}

}  // namespace zeph::Physics
