// Queries: Bullet's broadphase finds the candidates, exact shape tests decide.
#include <algorithm>
#include <limits>

#include "platform/physics/internal/geometry.h"
#include "platform/physics/internal/physics_scene.h"

namespace zeph::detail {
namespace {

bool Passes(const ColliderRec& r, const PhysicsScene::Filter& f) {
  return r.valid && (f.mask >> r.layer & 1u) && (f.triggers || !r.desc.trigger);
}

template <class Fn>
void ForEachCollider(const btBroadphaseProxy* proxy, Fn&& fn) {
  auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
  auto* t = static_cast<const ObjectTag*>(o->getUserPointer());
  if (!t || !t->live) return;
  if (t->single) {
    fn(*t->single);
  } else if (t->body) {
    for (ColliderRec* r : t->body->solids) fn(*r);
  }
}

struct CastCallback : btBroadphaseRayCallback {
  Vector3 origin, dir;
  float maxT = 0, radius = 0;
  PhysicsScene::Filter filter{};
  std::vector<PhysicsScene::Found>* all = nullptr;  // null: closest only
  PhysicsScene::Found best{};
  bool found = false;

  bool process(const btBroadphaseProxy* proxy) override {
    ForEachCollider(proxy, [&](ColliderRec& r) { Test(r); });
    return true;
  }
  void Test(ColliderRec& r) {
    if (!Passes(r, filter)) return;
    const float limit = (all || !found) ? maxT : best.hit.t;
    CastHit h;
    const bool hit = radius > 0 ? SweepSphereGeom(r.geom, origin, dir, radius, limit, h)
                                : RayGeom(r.geom, origin, dir, limit, h);
    if (!hit) return;
    if (all) {
      all->push_back({h, &r});
    } else if (!found || h.t < best.hit.t || (h.t == best.hit.t && r.id < best.rec->id)) {
      best = {h, &r};
      found = true;
    }
  }
};

void RunCast(btBroadphaseInterface& bp, CastCallback& cb) {
  const btVector3 from = ToBt(cb.origin);
  const btVector3 to = ToBt(cb.origin + cb.dir * cb.maxT);
  for (int i = 0; i < 3; ++i) {
    cb.m_rayDirectionInverse[i] = cb.dir[i] == 0 ? BT_LARGE_FLOAT : 1.0f / cb.dir[i];
    cb.m_signs[i] = cb.m_rayDirectionInverse[i] < 0;
  }
  cb.m_lambda_max = cb.maxT;
  const btVector3 grow(cb.radius, cb.radius, cb.radius);
  bp.rayTest(from, to, cb, -grow, grow);
}

struct OverlapCallback : btBroadphaseAabbCallback {
  Vector3 center;
  float radius = 0;
  PhysicsScene::Filter filter{};
  std::vector<ColliderRec*>* out = nullptr;
  bool process(const btBroadphaseProxy* proxy) override {
    ForEachCollider(proxy, [&](ColliderRec& r) {
      if (Passes(r, filter) && SphereOverlapsGeom(r.geom, center, radius)) out->push_back(&r);
    });
    return true;
  }
};

}  // namespace

bool PhysicsScene::CastClosest(Vector3 origin, Vector3 dir, float maxT, float radius, Filter f,
                               Found& out) {
  Flush();
  CastCallback cb;
  cb.origin = origin;
  cb.dir = dir;
  cb.maxT = maxT;
  cb.radius = radius;
  cb.filter = f;
  RunCast(*broadphase_, cb);
  if (!cb.found) return false;
  out = cb.best;
  return true;
}

void PhysicsScene::CastAll(Vector3 origin, Vector3 dir, float maxT, float radius, Filter f,
                           std::vector<Found>& out) {
  Flush();
  CastCallback cb;
  cb.origin = origin;
  cb.dir = dir;
  cb.maxT = maxT;
  cb.radius = radius;
  cb.filter = f;
  cb.all = &out;
  RunCast(*broadphase_, cb);
  std::sort(out.begin(), out.end(), [](const Found& a, const Found& b) {
    return a.hit.t != b.hit.t ? a.hit.t < b.hit.t : a.rec->id < b.rec->id;
  });
}

void PhysicsScene::Overlap(Vector3 center, float radius, Filter f, std::vector<ColliderRec*>& out,
                           bool firstOnly) {
  Flush();
  OverlapCallback cb;
  cb.center = center;
  cb.radius = radius;
  cb.filter = f;
  cb.out = &out;
  const Vector3 e(radius, radius, radius);
  broadphase_->aabbTest(ToBt(center - e), ToBt(center + e), cb);
  if (firstOnly) return;
  std::sort(out.begin(), out.end(), [&](const ColliderRec* a, const ColliderRec* b) {
    const float da = (a->geom.center - center).sqrMagnitude();
    const float db = (b->geom.center - center).sqrMagnitude();
    return da != db ? da < db : a->id < b->id;
  });
}

}  // namespace zeph::detail
