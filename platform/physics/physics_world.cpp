/*
 * Implements the public queries and settings on top of PhysicsScene, which does the simulating and
 * searching. A query checks its input, turns the mask and trigger choice into a Filter, asks the
 * scene, and converts the internal records into RaycastHit or Ref<Collider> values. Unusable input
 * ends in false or an empty vector before the scene is reached. Layer settings go to matrix_,
 * while stepping, gravity and counts are passed straight to scene_.
 */
#include "platform/physics/physics_world.h"

#include <cmath>

#include "platform/core/log.h"
#include "platform/engine/transform.h"
#include "platform/physics/collider.h"
#include "platform/physics/internal/physics_scene.h"
#include "platform/physics/rigidbody.h"

namespace zeph {
namespace {

using detail::PhysicsScene;

// Unit direction and usable length for a cast; false when there is nothing to cast.
bool PrepareCast(const char* what, Vector3 origin, Vector3 direction, float maxDistance,
                 Vector3& dir, float& maxT) {
  // Infinity is a legal maxDistance, so only NaN is refused. The test must come before fmin, which
  // returns its other argument when one is NaN and would turn a NaN distance into the longest ray.
  if (!origin.isFinite() || !direction.isFinite() || std::isnan(maxDistance)) {
    Log::Warning("Physics.{0}: origin, direction or distance is not a number; nothing hit", what);
    return false;
  }
  const float len = direction.magnitude();
  // A zero or nearly zero direction is an ordinary miss without a warning; it also must not reach
  // the division below.
  if (!(len > 1e-12f)) return false;
  dir = direction / len;
  maxT = std::fmin(maxDistance, detail::kMaxRayDistance);
  // A zero or negative maxDistance ends here, also silently.
  return maxT > 0;
}

// isfinite rejects NaN and infinity; 0 passes, as does kMaxSize itself.
bool RadiusUsable(const char* what, float radius) {
  if (std::isfinite(radius) && radius >= 0 && radius <= detail::kMaxSize) return true;
  Log::Warning("Physics.{0}: radius {1} is not usable; nothing hit", what, radius);
  return false;
}

// queriesHitTriggers is read for each query, so changing it affects the next UseGlobal query at
// once. Ignore matches neither test and gives false; Collide gives true whatever the setting.
PhysicsScene::Filter MakeFilter(const PhysicsWorld& w, uint32_t mask, QueryTriggerInteraction q) {
  const bool triggers = q == QueryTriggerInteraction::Collide ||
                        (q == QueryTriggerInteraction::UseGlobal && w.queriesHitTriggers);
  return {mask, triggers};
}

// hit.t serves directly as the distance because the casts pass a unit direction. A collider
// without a body leaves rigidbody null and reports its own transform; otherwise the transform is
// the body's, which may sit on a different object than the collider.
RaycastHit ToHit(const PhysicsScene::Found& f) {
  RaycastHit h;
  h.point = f.hit.point;
  h.normal = f.hit.normal;
  h.distance = f.hit.t;
  h.collider = f.rec->collider;
  Rigidbody* rb = f.rec->body ? f.rec->body->rb : nullptr;
  h.rigidbody = rb;
  h.transform = rb ? &rb->transform() : &f.rec->collider->transform();
  return h;
}

}  // namespace

// The scene receives *this while this object is still being constructed. Members declared before
// scene_ are already initialised by then, so a new member the scene's constructor reads must also
// be declared above it.
PhysicsWorld::PhysicsWorld(World& world)
    : scene_(std::make_unique<detail::PhysicsScene>(world, *this)) {}

// Defined here because the header only forward-declares PhysicsScene, and unique_ptr needs the
// complete type to delete it.
PhysicsWorld::~PhysicsWorld() = default;

void PhysicsWorld::OnFixedStep(World&, float dt) { scene_->Step(dt); }
void PhysicsWorld::Step(float dt) { scene_->Step(dt); }
void PhysicsWorld::SyncTransforms() { scene_->SyncTransforms(); }

Vector3 PhysicsWorld::gravity() const { return scene_->gravity(); }
void PhysicsWorld::SetGravity(Vector3 g) { scene_->SetGravity(g); }

LayerMatrix& PhysicsWorld::layerMatrix() { return matrix_; }

// The flag is inverted because the matrix stores what is allowed. Each setter checks and counts on
// its own, so a valid pair advances the matrix version by 2 and an invalid one logs two warnings.
void PhysicsWorld::IgnoreLayerCollision(int a, int b, bool ignore) {
  matrix_.SetCollides(a, b, !ignore);
  matrix_.SetReportsTriggers(a, b, !ignore);
}

// Looks at the collision table alone: a pair whose trigger reports were turned off through
// layerMatrix() still reads as not ignored.
bool PhysicsWorld::GetIgnoreLayerCollision(int a, int b) const { return !matrix_.Collides(a, b); }

bool PhysicsWorld::Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance,
                           uint32_t layerMask, QueryTriggerInteraction triggers) {
  Vector3 dir;
  float maxT;
  if (!PrepareCast("Raycast", origin, direction, maxDistance, dir, maxT)) return false;
  PhysicsScene::Found f;
  // The 0 is the sweep radius; SphereCast makes the same call with its own radius there.
  if (!scene_->CastClosest(origin, dir, maxT, 0, MakeFilter(*this, layerMask, triggers), f))
    return false;
  hit = ToHit(f);
  return true;
}

std::vector<RaycastHit> PhysicsWorld::RaycastAll(Vector3 origin, Vector3 direction,
                                                 float maxDistance, uint32_t layerMask,
                                                 QueryTriggerInteraction triggers) {
  std::vector<RaycastHit> out;
  Vector3 dir;
  float maxT;
  if (!PrepareCast("RaycastAll", origin, direction, maxDistance, dir, maxT)) return out;
  std::vector<PhysicsScene::Found> found;
  scene_->CastAll(origin, dir, maxT, 0, MakeFilter(*this, layerMask, triggers), found);
  out.reserve(found.size());
  // Converts in the order CastAll delivered, so the nearest-first promise rests on the scene and
  // this loop must not reorder.
  for (const auto& f : found) out.push_back(ToHit(f));
  return out;
}

bool PhysicsWorld::Linecast(Vector3 start, Vector3 end, RaycastHit& hit, uint32_t layerMask,
                            QueryTriggerInteraction triggers) {
  // The shots' test, run thousands of times a step: straight to the scene.
  const Vector3 d = end - start;
  // Normalises here instead of calling PrepareCast. From (0, 0, 0) to (0, 3, 4), len is 5 and the
  // direction (0, 0.6, 0.8), so hits lie within 5 units of start. Checking len alone covers both
  // points, since a NaN or infinite coordinate makes it non-finite.
  const float len = d.magnitude();
  if (!std::isfinite(len)) {
    Log::Warning("Physics.Linecast: start or end is not a number; nothing hit");
    return false;
  }
  // Equal end points give no segment and no warning; this also keeps d / len from dividing by
  // zero.
  if (!(len > 0)) return false;
  PhysicsScene::Found f;
  // A segment longer than kMaxRayDistance is searched only up to that distance from start.
  if (!scene_->CastClosest(start, d / len, std::fmin(len, detail::kMaxRayDistance), 0,
                           MakeFilter(*this, layerMask, triggers), f))
    return false;
  hit = ToHit(f);
  return true;
}

std::vector<Ref<Collider>> PhysicsWorld::OverlapSphere(Vector3 center, float radius,
                                                       uint32_t layerMask,
                                                       QueryTriggerInteraction triggers) {
  std::vector<Ref<Collider>> out;
  if (!center.isFinite()) {
    Log::Warning("Physics.OverlapSphere: center is not a number; nothing found");
    return out;
  }
  if (!RadiusUsable("OverlapSphere", radius)) return out;
  std::vector<detail::ColliderRec*> found;
  scene_->Overlap(center, radius, MakeFilter(*this, layerMask, triggers), found, false);
  out.reserve(found.size());
  // Hands out weak references, so the caller may keep the list after a collider is destroyed.
  for (auto* r : found) out.emplace_back(r->collider);
  return out;
}

bool PhysicsWorld::CheckSphere(Vector3 center, float radius, uint32_t layerMask,
                               QueryTriggerInteraction triggers) {
  if (!center.isFinite()) {
    Log::Warning("Physics.CheckSphere: center is not a number; nothing found");
    return false;
  }
  if (!RadiusUsable("CheckSphere", radius)) return false;
  std::vector<detail::ColliderRec*> found;
  scene_->Overlap(center, radius, MakeFilter(*this, layerMask, triggers), found, true);
  // Only whether something was found matters, so no reference list is built as in OverlapSphere.
  return !found.empty();
}

bool PhysicsWorld::SphereCast(Vector3 origin, float radius, Vector3 direction, RaycastHit& hit,
                              float maxDistance, uint32_t layerMask,
                              QueryTriggerInteraction triggers) {
  Vector3 dir;
  float maxT;
  // The radius is checked first, so a bad one is reported even when the direction is zero, and a
  // call logs at most one of the two warnings.
  if (!RadiusUsable("SphereCast", radius)) return false;
  if (!PrepareCast("SphereCast", origin, direction, maxDistance, dir, maxT)) return false;
  PhysicsScene::Found f;
  if (!scene_->CastClosest(origin, dir, maxT, radius, MakeFilter(*this, layerMask, triggers), f))
    return false;
  hit = ToHit(f);
  return true;
}

std::vector<RaycastHit> PhysicsWorld::SphereCastAll(Vector3 origin, float radius,
                                                    Vector3 direction, float maxDistance,
                                                    uint32_t layerMask,
                                                    QueryTriggerInteraction triggers) {
  std::vector<RaycastHit> out;
  Vector3 dir;
  float maxT;
  if (!RadiusUsable("SphereCastAll", radius)) return out;
  if (!PrepareCast("SphereCastAll", origin, direction, maxDistance, dir, maxT)) return out;
  std::vector<PhysicsScene::Found> found;
  // Same path as RaycastAll but with a real radius, so a change to how results are gathered or
  // converted belongs in both.
  scene_->CastAll(origin, dir, maxT, radius, MakeFilter(*this, layerMask, triggers), found);
  out.reserve(found.size());
  for (const auto& f : found) out.push_back(ToHit(f));
  return out;
}

int PhysicsWorld::bodyCount() const { return scene_->bodyCount(); }
int PhysicsWorld::colliderCount() const { return scene_->colliderCount(); }
uint64_t PhysicsWorld::stepCount() const { return scene_->stepCount(); }

}  // namespace zeph
