// Internal: the two Bullet hooks of the scene — the pair filter and the dispatcher that knows
// which pass (solid step or trigger pass) it is running.
#pragma once

#include <btBulletDynamicsCommon.h>

#include "platform/physics/internal/physics_scene.h"

namespace zeph::detail {

class SceneDispatcher : public btCollisionDispatcher {
 public:
  SceneDispatcher(btCollisionConfiguration* config, PhysicsScene* scene)
      : btCollisionDispatcher(config), scene(scene) {}
  // The scene's filter already decided; this only skips two sleeping objects, as Bullet does.
  bool needsCollision(const btCollisionObject* a, const btCollisionObject* b) override {
    return a->isActive() || b->isActive();
  }
  PhysicsScene* scene;
};

// Bullet's world, told when the scene has already brought every bound up to date (it does so
// after each step for the trigger pass, and whenever it moves something), so the step does not
// recompute them all a second time.
class SceneWorld : public btDiscreteDynamicsWorld {
 public:
  using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
  bool boundsCurrent = false;
  void performDiscreteCollisionDetection() override {
    if (!boundsCurrent) {
      btDiscreteDynamicsWorld::performDiscreteCollisionDetection();
      return;
    }
    computeOverlappingPairs();
    if (btDispatcher* d = getDispatcher())
      d->dispatchAllCollisionPairs(m_broadphasePairCache->getOverlappingPairCache(),
                                   getDispatchInfo(), d);
  }
};

class PairFilter : public btOverlapFilterCallback {
 public:
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
    auto* o0 = static_cast<const btCollisionObject*>(p0->m_clientObject);
    auto* o1 = static_cast<const btCollisionObject*>(p1->m_clientObject);
    auto* t0 = static_cast<const ObjectTag*>(o0->getUserPointer());
    auto* t1 = static_cast<const ObjectTag*>(o1->getUserPointer());
    return t0 && t1 && PhysicsScene::PairAllowed(*t0, *t1);
  }
};

}  // namespace zeph::detail
