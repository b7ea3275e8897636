// PhysicsWorld: a World's simulation, on Bullet. Lives in the World's context
// (world.ctx<PhysicsWorld>(), created by the first collider or body) and steps in OnFixedStep.
//
// One step (see docs/physics.md):
//   1. bodies and colliders created, changed or moved by game code since the last step are
//      brought into the simulation (sizes, layers, hierarchy, transforms, MovePosition, forces);
//   2. Bullet steps fixedDeltaTime;
//   3. body poses go back to the transforms, so transform and rigidbody agree;
//   4. trigger and collision contacts are compared with the previous step's and the callbacks
//      run on the components of both objects: all exits, then enters, then stays.
// Queries see the world as of the last step (plus colliders added since); SyncTransforms()
// brings in transform moves made after it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/math.h"
#include "platform/engine/frame_order.h"
#include "platform/engine/world_system.h"
#include "platform/physics/layer_matrix.h"
#include "platform/physics/physics_types.h"

namespace zeph {

namespace detail {
class PhysicsScene;
}

class PhysicsWorld : public WorldSystem {
 public:
  explicit PhysicsWorld(World& world);
  ~PhysicsWorld() override;
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  int order() const override { return frame_order::kPhysicsWorld; }
  void OnFixedStep(World& world, float dt) override;
  // One step of dt seconds (what OnFixedStep runs); dt <= 0 does nothing.
  void Step(float dt);
  // Brings transform moves and collider changes made since the last step into the queries.
  void SyncTransforms();

  // ---- settings
  Vector3 gravity() const;
  void SetGravity(Vector3 g);
  // What QueryTriggerInteraction::UseGlobal means.
  bool queriesHitTriggers = true;
  // Clamps for runaway input (units per second, radians per second).
  float maxLinearSpeed = 10000.0f;
  float maxAngularSpeed = 100.0f;

  // ---- layers
  LayerMatrix& layerMatrix();
  // Both collisions and trigger reports between layers a and b.
  void IgnoreLayerCollision(int a, int b, bool ignore = true);
  bool GetIgnoreLayerCollision(int a, int b) const;

  // ---- queries (direction need not be unit length; masks select layers)
  bool Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit,
               float maxDistance = Scalar::Infinity, uint32_t layerMask = LayerMasks::DefaultRaycast,
               QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  // Every collider on the ray, nearest first.
  std::vector<RaycastHit> RaycastAll(Vector3 origin, Vector3 direction,
                                     float maxDistance = Scalar::Infinity,
                                     uint32_t layerMask = LayerMasks::DefaultRaycast,
                                     QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  bool Linecast(Vector3 start, Vector3 end, RaycastHit& hit,
                uint32_t layerMask = LayerMasks::DefaultRaycast,
                QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  // Colliders touching or inside the sphere, nearest (by shape centre) first.
  std::vector<Ref<Collider>> OverlapSphere(Vector3 center, float radius,
                                           uint32_t layerMask = LayerMasks::All,
                                           QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  bool CheckSphere(Vector3 center, float radius, uint32_t layerMask = LayerMasks::DefaultRaycast,
                   QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  // A sphere swept along the ray; colliders it overlaps at its start are not reported.
  bool SphereCast(Vector3 origin, float radius, Vector3 direction, RaycastHit& hit,
                  float maxDistance = Scalar::Infinity, uint32_t layerMask = LayerMasks::DefaultRaycast,
                  QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  std::vector<RaycastHit> SphereCastAll(Vector3 origin, float radius, Vector3 direction,
                                        float maxDistance = Scalar::Infinity,
                                        uint32_t layerMask = LayerMasks::DefaultRaycast,
                                        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);

  // ---- counts (tests, benchmarks, diagnostics)
  int bodyCount() const;
  int colliderCount() const;
  uint64_t stepCount() const;

  // Engine-internal: the simulation behind this facade.
  detail::PhysicsScene& scene() { return *scene_; }

 private:
  LayerMatrix matrix_;  // before scene_, which reads it when built
  std::unique_ptr<detail::PhysicsScene> scene_;
};

}  // namespace zeph
