// Queries: Bullet's broadphase finds the candidates, exact shape tests decide.
#include <algorithm>
#include <limits>

#include "platform/physics/internal/geometry.h"
#include "platform/physics/internal/physics_scene.h"
#include "platform/physics/internal/scene_bullet.h"

namespace zeph::detail {
namespace {

bool Passes(const ColliderRec& r, const PhysicsScene::Filter& f) {
  // The shift binds tighter than the &. With mask 0b1010, layer 3 gives 1 and passes, layer 2
  // gives 0 and does not.
  return r.valid && (f.mask >> r.layer & 1u) && (f.triggers || !r.desc.trigger);
}

// A leaf of the broadphase stands for a whole Bullet object, so a body yields all its solids, even
// those far from the query. The caller must test each one exactly.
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

// Bullet's own broadphase queries allocate a stack per call in this build; these walks reuse
// one, and a closest-hit cast shrinks its reach as it finds nearer hits.
template <class Visit>
void WalkRay(const btDbvt& tree, Vector3 o, Vector3 inv, const float& maxT, float grow,
             std::vector<const btDbvtNode*>& stack, Visit&& visit) {
  if (!tree.m_root) return;
  // Slab test of a node's box (grown by the swept radius) against the ray's remaining reach.
  auto hits = [&](const btDbvtNode* n) {
    const btVector3& lo = n->volume.Mins();
    const btVector3& hi = n->volume.Maxs();
    // maxT is a reference to the cast's reach, so each test uses the value as shortened by the
    // hits found so far.
    float t0 = 0, t1 = maxT;
    for (int i = 0; i < 3; ++i) {
      // For a box from 4 to 6 on one axis, grow 1, origin 0 and inv 1, this gives 3 and 7. With a
      // reach of 2, t0 is 3 and t1 is 2, so the node is skipped. The min and max handle rays
      // running the negative way.
      const float a = (lo[i] - grow - o[i]) * inv[i];
      const float b = (hi[i] + grow - o[i]) * inv[i];
      t0 = std::max(t0, std::min(a, b));
      t1 = std::min(t1, std::max(a, b));
    }
    return t0 <= t1;
  };
  if (!hits(tree.m_root)) return;
  // The stack is shared between walks, so visit must not start another one on it.
  stack.clear();
  stack.push_back(tree.m_root);
  while (!stack.empty()) {
    const btDbvtNode* n = stack.back();
    stack.pop_back();
    if (n->isleaf()) {
      if (hits(n)) visit(static_cast<const btBroadphaseProxy*>(n->data));
      continue;
    }
    // Leaves go on the stack untested because they are tested when popped, by which time the reach
    // may be shorter.
    for (const btDbvtNode* c : n->childs)
      if (c->isleaf() || hits(c)) stack.push_back(c);
  }
}

template <class Visit>
void WalkBox(const btDbvt& tree, const btVector3& lo, const btVector3& hi,
             std::vector<const btDbvtNode*>& stack, Visit&& visit) {
  if (!tree.m_root) return;
  stack.clear();
  stack.push_back(tree.m_root);
  while (!stack.empty()) {
    const btDbvtNode* n = stack.back();
    stack.pop_back();
    const btVector3& a = n->volume.Mins();
    const btVector3& b = n->volume.Maxs();
    // Strict comparisons, so boxes that just touch the query box are kept for the exact test.
    if (a.x() > hi.x() || b.x() < lo.x() || a.y() > hi.y() || b.y() < lo.y() || a.z() > hi.z() ||
        b.z() < lo.z())
      continue;
    if (n->isinternal()) {
      stack.push_back(n->childs[0]);
      stack.push_back(n->childs[1]);
    } else {
      visit(static_cast<const btBroadphaseProxy*>(n->data));
    }
  }
}

// The state of one cast. The callers fill it with a brace list, so the order of the leading fields
// matters.
struct Cast {
  Vector3 origin, dir;
  float maxT = 0, radius = 0;
  PhysicsScene::Filter filter{};
  std::vector<PhysicsScene::Found>* all = nullptr;  // null: closest only
  PhysicsScene::Found best{};
  bool found = false;
  float reach = 0;  // how far the walk still has to look

  void Test(ColliderRec& r) {
    if (!Passes(r, filter)) return;
    CastHit h;
    const bool hit = radius > 0 ? SweepSphereGeom(r.geom, origin, dir, radius, reach, h)
                                : RayGeom(r.geom, origin, dir, reach, h);
    if (!hit) return;
    if (all) {
      // The reach is not shortened here, so hits behind the nearest one are still found.
      all->push_back({h, &r});
    } else if (!found || h.t < best.hit.t || (h.t == best.hit.t && r.id < best.rec->id)) {
      // On equal distance the lower id wins, which keeps the result independent of the order in
      // which the trees are walked.
      best = {h, &r};
      found = true;
      // After a hit at 5 and then one at 3, a box that the ray enters at 4 is no longer visited.
      reach = h.t;
    }
  }
};

void RunCast(btDbvtBroadphase& bp, Cast& c, std::vector<const btDbvtNode*>& stack) {
  Vector3 inv;
  // A large finite number instead of infinity, because infinity times zero would be NaN when the
  // origin lies exactly on a slab's face. An origin inside the slab then sets no practical limit,
  // and one outside it misses.
  for (int i = 0; i < 3; ++i) inv[i] = c.dir[i] == 0 ? BT_LARGE_FLOAT : 1.0f / c.dir[i];
  c.reach = c.maxT;
  auto visit = [&](const btBroadphaseProxy* p) { ForEachCollider(p, [&](ColliderRec& r) { c.Test(r); }); };
  // Bullet keeps its proxies in two trees, one for moving and one for settled ones, so both are
  // walked. The reach found in the first carries over to the second.
  for (const btDbvt& tree : bp.m_sets) WalkRay(tree, c.origin, inv, c.reach, c.radius, stack, visit);
}

}  // namespace

bool PhysicsScene::CastClosest(Vector3 origin, Vector3 dir, float maxT, float radius, Filter f,
                               Found& out) {
  Flush();
  Cast c{origin, dir, maxT, radius, f};
  RunCast(*broadphase_, c, queryStack_);
  if (!c.found) return false;
  out = c.best;
  return true;
}

void PhysicsScene::CastAll(Vector3 origin, Vector3 dir, float maxT, float radius, Filter f,
                           std::vector<Found>& out) {
  Flush();
  Cast c{origin, dir, maxT, radius, f, &out};
  RunCast(*broadphase_, c, queryStack_);
  // Nearest first, with the id deciding ties. The whole of out is sorted, including anything the
  // caller had in it.
  std::sort(out.begin(), out.end(), [](const Found& a, const Found& b) {
    return a.hit.t != b.hit.t ? a.hit.t < b.hit.t : a.rec->id < b.rec->id;
  });
}

void PhysicsScene::Overlap(Vector3 center, float radius, Filter f, std::vector<ColliderRec*>& out,
                           bool firstOnly) {
  Flush();
  const Vector3 e(radius, radius, radius);
  const btVector3 lo = ToBt(center - e), hi = ToBt(center + e);
  auto visit = [&](const btBroadphaseProxy* p) {
    ForEachCollider(p, [&](ColliderRec& r) {
      // The walk used the cube around the sphere, so colliders near its corners can get this far
      // and are rejected here.
      if (Passes(r, f) && SphereOverlapsGeom(r.geom, center, radius)) out.push_back(&r);
    });
  };
  for (const btDbvt& tree : broadphase_->m_sets) WalkBox(tree, lo, hi, queryStack_, visit);
  if (firstOnly) return;
  std::sort(out.begin(), out.end(), [&](const ColliderRec* a, const ColliderRec* b) {
    // Ordered by distance to the collider's centre, not its surface, so a big box that reaches the
    // sphere can come after a small one. Squares keep the order without a root.
    const float da = (a->geom.center - center).sqrMagnitude();
    const float db = (b->geom.center - center).sqrMagnitude();
    return da != db ? da < db : a->id < b->id;
  });
}

}  // namespace zeph::detail
