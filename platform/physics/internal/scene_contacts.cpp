// Contacts: which pairs Bullet may test, the trigger pass, and the enter/stay/exit callbacks.
#include <algorithm>
#include <exception>

#include "platform/core/log.h"
#include "platform/engine/game_object.h"
#include "platform/engine/reflection.h"
#include "platform/engine/transform.h"
#include "platform/engine/world.h"
#include "platform/physics/collider.h"
#include "platform/physics/internal/physics_scene.h"
#include "platform/physics/internal/scene_bullet.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"

namespace zeph::detail {
namespace {

// An exit event; it owns the pair's references, the pair having left the table.
template <class Event, class State, class Key>
Event ExitOf(State& st, const Key& key) {
  Event e;
  e.kind = decltype(e.kind)::Exit;
  e.trigger = st.trigger;
  e.key = key;
  // The state is emptied here, so the caller must erase the entry or fill it again. The sweep in
  // DiffAndDispatch and ExtractPairsOf erase it; the isTrigger change refills it as a new pair.
  e.a = std::move(st.a);
  e.b = std::move(st.b);
  return e;
}

const ObjectTag* TagOf(const btCollisionObject* o) {
  return static_cast<const ObjectTag*>(o->getUserPointer());
}

// Drops the points but keeps the algorithm and its manifolds, so the next narrow phase can refill
// them. A pair that has not been through the narrow phase has no algorithm, hence the early
// return.
void ClearManifolds(btBroadphasePair& pair, btManifoldArray& scratch) {
  if (!pair.m_algorithm) return;
  // getAllContactManifolds appends, so the shared scratch array has to be emptied first.
  scratch.resize(0);
  pair.m_algorithm->getAllContactManifolds(scratch);
  for (int i = 0; i < scratch.size(); ++i) scratch[i]->clearManifold();
}

}  // namespace

// Solid pairs need a dynamic body and layers that collide; trigger pairs need a body on either
// side and layers that report. Nothing pairs with itself or with its own body.
bool PhysicsScene::PairAllowed(const ObjectTag& a, const ObjectTag& b) {
  if (!a.live || !b.live) return false;
  if (a.body && a.body == b.body) return false;
  if (!a.trigger && !b.trigger) {
    if (!a.dynamic && !b.dynamic) return false;
    // The masks of a compound are unions over its colliders, so this can let too much through.
    // With solids on layers 1 and 2, an object that collides with layer 2 alone still passes;
    // CollidersAllowed later sorts out the layer 1 child.
    return (a.collideMask & b.layerBits) != 0;
  }
  // Unlike solids, triggers do not ask for a dynamic side: a kinematic body is enough, and two
  // statics are refused.
  if (!a.body && !b.body) return false;
  return (a.triggerMask & b.layerBits) != 0;
}

// The per-collider version of PairAllowed, using exact layers instead of unions. It does not check
// live or dynamic, so callers rely on PairAllowed having passed the two objects first.
bool PhysicsScene::CollidersAllowed(const ColliderRec& a, const ColliderRec& b) const {
  const LayerMatrix& m = owner_.layerMatrix();
  if (a.body && a.body == b.body) return false;
  if (a.desc.trigger || b.desc.trigger) return m.ReportsTriggers(a.layer, b.layer);
  return m.Collides(a.layer, b.layer);
}

ColliderRec* PhysicsScene::ColliderOf(const btCollisionObject* o, int index) const {
  const ObjectTag* t = TagOf(o);
  if (!t) return nullptr;
  if (t->single) return t->single;
  BodyRec* b = t->body;
  if (!b || b->solids.empty()) return nullptr;
  // Without a compound the body has one solid, and the index from the contact point means nothing,
  // so it is ignored. With a compound the index is the child slot, which must stay in step with
  // solids.
  if (!b->compound) return b->solids[0];
  if (index < 0 || index >= static_cast<int>(b->solids.size())) return nullptr;
  return b->solids[index];
}

void PhysicsScene::NearCallback(btBroadphasePair& pair, btCollisionDispatcher& d,
                                const btDispatcherInfo& info) {
  // Bullet hands a plain dispatcher to this static callback, so the cast holds only while the
  // scene dispatches through a SceneDispatcher.
  PhysicsScene& s = *static_cast<SceneDispatcher&>(d).scene;
  auto* o0 = static_cast<btCollisionObject*>(pair.m_pProxy0->m_clientObject);
  auto* o1 = static_cast<btCollisionObject*>(pair.m_pProxy1->m_clientObject);
  const ObjectTag* t0 = TagOf(o0);
  const ObjectTag* t1 = TagOf(o1);
  if (!t0 || !t1) return;
  const bool trigger = t0->trigger || t1->trigger;
  if (s.phase_ == Phase::Trigger) {
    // PairAllowed is asked again although the broadphase filter has asked it, because a cached
    // pair outlives changes to layers or tags.
    if (!trigger || !PairAllowed(*t0, *t1)) return;
    // Fresh points only: overlap is what the shapes do now, not what the manifold remembers.
    ClearManifolds(pair, s.scratch_);
    btCollisionDispatcher::defaultNearCallback(pair, d, info);
    s.ReadTriggerManifolds(pair);
    return;
  }
  // Outside the trigger pass, trigger pairs are left alone; TriggerPass tests them after the step.
  if (trigger) return;
  if (!PairAllowed(*t0, *t1)) {
    ClearManifolds(pair, s.scratch_);  // a layer change made it stale
    return;
  }
  btCollisionDispatcher::defaultNearCallback(pair, d, info);
  // Pruning has to follow the default callback, which adds the points, and it happens before the
  // solver sees them. Objects with one layer skip it, since their masks are already exact.
  if (t0->mixedLayers || t1->mixedLayers) s.PruneChildPairs(pair);
}

void PhysicsScene::ReadTriggerManifolds(btBroadphasePair& pair) {
  if (!pair.m_algorithm) return;
  scratch_.resize(0);
  pair.m_algorithm->getAllContactManifolds(scratch_);
  for (int i = 0; i < scratch_.size(); ++i) {
    btPersistentManifold* m = scratch_[i];
    // One manifold per shape pair: the first touching point settles it.
    for (int j = 0; j < m->getNumContacts(); ++j) {
      const btManifoldPoint& pt = m->getContactPoint(j);
      // Bullet keeps points for shapes that are close but apart. A distance of 0.01 is no overlap,
      // while 0 or -0.002 is.
      if (pt.getDistance() > 0) continue;
      ColliderRec* a = ColliderOf(m->getBody0(), pt.m_index0);
      ColliderRec* b = ColliderOf(m->getBody1(), pt.m_index1);
      // Break rather than continue: the other points of this manifold belong to the same two
      // shapes and would get the same answer.
      if (!a || !b || a == b || !CollidersAllowed(*a, *b)) break;
      // The lower id goes first, so a pair has one key whichever way round Bullet reports it. The
      // duplicate removal in CollectSolids depends on this.
      if (a->id > b->id) std::swap(a, b);
      triggerHits_.emplace_back(a, b);
      break;
    }
  }
}

void PhysicsScene::PruneChildPairs(btBroadphasePair& pair) {
  if (!pair.m_algorithm) return;
  scratch_.resize(0);
  pair.m_algorithm->getAllContactManifolds(scratch_);
  for (int i = 0; i < scratch_.size(); ++i) {
    btPersistentManifold* m = scratch_[i];
    // Runs backwards because removeContactPoint moves the last point into the freed slot. Removing
    // point 1 of 4 puts point 3 there, which has already been checked.
    for (int j = m->getNumContacts() - 1; j >= 0; --j) {
      const btManifoldPoint& pt = m->getContactPoint(j);
      ColliderRec* a = ColliderOf(m->getBody0(), pt.m_index0);
      ColliderRec* b = ColliderOf(m->getBody1(), pt.m_index1);
      if (!a || !b || !CollidersAllowed(*a, *b)) m->removeContactPoint(j);
    }
  }
}

void PhysicsScene::TriggerPass() {
  triggerHits_.clear();
  phase_ = Phase::Trigger;
  // Bounds and pairs where the step left things, then only the pairs with a trigger.
  dynamics_->updateAabbs();
  dynamics_->computeOverlappingPairs();
  dispatcher_->dispatchAllCollisionPairs(broadphase_->getOverlappingPairCache(),
                                         dynamics_->getDispatchInfo(), dispatcher_.get());
  // If the phase stayed at Trigger, NearCallback would skip every solid pair in the next step. The
  // hits wait in triggerHits_ until CollectSolids merges them.
  phase_ = Phase::Idle;
}

// Gathers the step's touching pairs, solids and the hits left by TriggerPass, into current_, one
// entry per pair in key order. It must run after TriggerPass and before DiffAndDispatch.
void PhysicsScene::CollectSolids() {
  current_.clear();
  samples_.clear();
  struct Point {
    PairKey key;
    ColliderRec* a;
    ColliderRec* b;
    Sample s;
  };
  std::vector<Point> points;
  const int n = dispatcher_->getNumManifolds();
  for (int i = 0; i < n; ++i) {
    btPersistentManifold* m = dispatcher_->getManifoldByIndexInternal(i);
    if (m->getNumContacts() == 0) continue;
    const ObjectTag* t0 = TagOf(m->getBody0());
    const ObjectTag* t1 = TagOf(m->getBody1());
    if (!t0 || !t1 || t0->trigger || t1->trigger || !PairAllowed(*t0, *t1)) continue;
    for (int j = 0; j < m->getNumContacts(); ++j) {
      const btManifoldPoint& pt = m->getContactPoint(j);
      // Solids count as touching up to kContactOffset apart, where triggers need a distance of
      // zero or less.
      if (pt.getDistance() > kContactOffset) continue;
      ColliderRec* a = ColliderOf(m->getBody0(), pt.m_index0);
      ColliderRec* b = ColliderOf(m->getBody1(), pt.m_index1);
      if (!a || !b || a == b || !CollidersAllowed(*a, *b)) continue;
      Sample s;
      // The midpoint of the two surface points: at a separation of -0.02 it lies 0.01 inside each
      // surface.
      s.point = FromBt((pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * 0.5f);
      s.normal = FromBt(pt.m_normalWorldOnB);  // from body1 towards body0
      s.separation = pt.getDistance();
      s.impulse = pt.getAppliedImpulse();
      // After this the normal points from b towards a. If body0 has id 9 and body1 id 4, a normal
      // of (0,1,0) becomes (0,-1,0), from 9 towards 4. Deliver relies on this direction.
      if (a->id > b->id) {
        std::swap(a, b);
        s.normal = -s.normal;
      }
      points.push_back({PairKey{a->id, b->id}, a, b, s});
    }
  }
  // Brings the points of one pair together even when they come from several manifolds. Being
  // stable, it keeps the order Bullet gave them within the pair.
  std::stable_sort(points.begin(), points.end(),
                   [](const Point& x, const Point& y) { return x.key < y.key; });
  // Uses the velocity from before the step, as the solver has already changed the current one.
  // Statics have no body and count as still.
  auto velocityOf = [](const ColliderRec* r) {
    return r->body ? r->body->preVelocity : Vector3::zero();
  };
  // The inner loop advances i. Keys K1, K1, K1, K2 give one entry with first 0 and count 3, then
  // one with first 3 and count 1.
  for (size_t i = 0; i < points.size();) {
    Current c;
    c.key = points[i].key;
    c.a = points[i].a;
    c.b = points[i].b;
    c.trigger = false;
    c.first = static_cast<int>(samples_.size());
    for (; i < points.size() && points[i].key == c.key; ++i) samples_.push_back(points[i].s);
    c.count = static_cast<int>(samples_.size()) - c.first;
    c.velA = velocityOf(c.a);
    c.velB = velocityOf(c.b);
    current_.push_back(c);
  }
  std::sort(triggerHits_.begin(), triggerHits_.end(), [](const auto& x, const auto& y) {
    return PairKey{x.first->id, x.second->id} < PairKey{y.first->id, y.second->id};
  });
  // A pair can be hit through more than one manifold; unique removes neighbours only, so the sort
  // above is required.
  triggerHits_.erase(std::unique(triggerHits_.begin(), triggerHits_.end()), triggerHits_.end());
  for (auto& [a, b] : triggerHits_) {
    Current c;
    c.key = PairKey{a->id, b->id};
    c.a = a;
    c.b = b;
    c.trigger = true;
    current_.push_back(c);
  }
  std::sort(current_.begin(), current_.end(),
            [](const Current& x, const Current& y) { return x.key < y.key; });
}

// Compares current_ with the pair table, updates the table completely, and only then runs
// callbacks, so game code sees the table as it stands after this step.
void PhysicsScene::DiffAndDispatch() {
  std::vector<Event> exits, events;
  events.reserve(current_.size());
  for (const Current& c : current_) {
    auto [it, inserted] = pairs_.try_emplace(c.key);
    PairState& st = it->second;
    if (!inserted && st.trigger != c.trigger) {
      // isTrigger changed under a touching pair: the old kind ends, the new begins.
      exits.push_back(ExitOf<Event>(st, c.key));
      // From here the pair is handled as new: it gets an Enter, fresh references and a new
      // generation.
      inserted = true;
    }
    // The stamp is what the sweep below looks for; an entry without this step's number was not
    // touching and gets its exit.
    st.seen = step_;
    Event e;
    e.kind = inserted ? EventKind::Enter : EventKind::Stay;
    e.trigger = c.trigger;
    e.key = c.key;
    if (inserted) {
      st.a = c.a->collider;
      st.b = c.b->collider;
      st.trigger = c.trigger;
      // Each Enter takes a new number. If a callback ends a pair and the same key comes back,
      // events queued under the old number no longer match in DispatchOne.
      st.gen = ++pairGen_;
    }
    e.gen = st.gen;
    e.first = c.first;
    e.count = c.count;
    e.velA = c.velA;
    e.velB = c.velB;
    events.push_back(std::move(e));
  }
  for (auto it = pairs_.begin(); it != pairs_.end();) {
    if (it->second.seen == step_) {
      ++it;
      continue;
    }
    exits.push_back(ExitOf<Event>(it->second, it->first));
    it = pairs_.erase(it);
  }
  std::sort(exits.begin(), exits.end(), [](const Event& x, const Event& y) { return x.key < y.key; });
  // Exits, then enters, then stays: a component sees a pair end before a new one begins, and
  // every enter of the step before any stay.
  std::stable_partition(events.begin(), events.end(),
                        [](const Event& e) { return e.kind == EventKind::Enter; });
  // Callbacks may run any game code (even another query); keep this step's samples aside.
  std::vector<Sample> samples;
  samples.swap(samples_);
  Dispatch(exits, samples);
  Dispatch(events, samples);
  samples.clear();
  // Hands the emptied buffer back so its capacity is reused, and discards whatever a callback may
  // have left in samples_.
  samples_.swap(samples);
}

// Takes the pairs of one collider out of the table and returns their exits in key order without
// dispatching them. Enter or Stay events still queued for these pairs are then dropped by
// DispatchOne.
std::vector<PhysicsScene::Event> PhysicsScene::ExtractPairsOf(uint64_t id) {
  std::vector<Event> out;
  for (auto it = pairs_.begin(); it != pairs_.end();) {
    if (it->first.a != id && it->first.b != id) {
      ++it;
      continue;
    }
    out.push_back(ExitOf<Event>(it->second, it->first));
    it = pairs_.erase(it);
  }
  std::sort(out.begin(), out.end(), [](const Event& x, const Event& y) { return x.key < y.key; });
  return out;
}

void PhysicsScene::Dispatch(const std::vector<Event>& events, const std::vector<Sample>& samples) {
  for (const Event& e : events) DispatchOne(e, samples);
}

void PhysicsScene::DispatchOne(const Event& e, const std::vector<Sample>& samples) {
  // Looked up afresh at each use, since a callback may change the table and leave an older pointer
  // dangling.
  auto live = [&]() -> const PairState* {
    auto it = pairs_.find(e.key);
    return (it != pairs_.end() && it->second.gen == e.gen) ? &it->second : nullptr;
  };
  Ref<Collider> a, b;
  if (e.kind == EventKind::Exit) {
    a = e.a;
    b = e.b;
  } else {
    const PairState* st = live();
    if (!st) return;  // ended by a callback earlier in this dispatch
    a = st->a;
    b = st->b;
  }
  if (!a || !b) return;
  Deliver(*a, *b, e, samples, true);
  if (!a || !b) return;
  // Exits skip this check because their pair has already left the table. For the others, a
  // callback on the first side may have ended the pair, and then the second side hears nothing.
  if (e.kind != EventKind::Exit && !live()) return;
  Deliver(*b, *a, e, samples, false);
}

// Calls the hook on the collider's own object first, then on its body's object when that is a
// different one, as with a collider on a child of the body.
void PhysicsScene::Deliver(Collider& self, Collider& other, const Event& e,
                           const std::vector<Sample>& samples, bool selfIsA) {
  Ref<Collider> otherRef(&other);
  Ref<GameObject> first(&self.gameObject());
  Rigidbody* body = BodyOf(self);
  Ref<GameObject> second(body && &body->gameObject() != &self.gameObject() ? &body->gameObject()
                                                                           : nullptr);
  Collision col;
  if (!e.trigger) {
    Rigidbody* ob = BodyOf(other);
    col.collider = &other;
    col.rigidbody = ob;
    col.transform = ob ? &ob->transform() : &other.transform();
    col.gameObject = &other.gameObject();
    // The other side's velocity as seen from self. With velA (2,0,0) and velB zero, a gets
    // (-2,0,0) and b gets (2,0,0).
    col.relativeVelocity = selfIsA ? e.velB - e.velA : e.velA - e.velB;
    if (e.kind != EventKind::Exit) {
      for (int i = e.first; i < e.first + e.count && i < static_cast<int>(samples.size()); ++i) {
        const Sample& s = samples[i];
        ContactPoint cp;
        cp.point = s.point;
        // Flipped for b, so the normal points towards self on both sides, and the impulse sum
        // below is the push on self: impulses 3 and 2 along (0,1,0) add up to (0,5,0).
        cp.normal = selfIsA ? s.normal : -s.normal;
        cp.separation = s.separation;
        cp.thisCollider = &self;
        cp.otherCollider = &other;
        col.impulse += cp.normal * s.impulse;
        col.contacts.push_back(std::move(cp));
      }
    }
  }
  const char* hook = nullptr;
  switch (e.kind) {
    case EventKind::Enter: hook = e.trigger ? "OnTriggerEnter" : "OnCollisionEnter"; break;
    case EventKind::Stay: hook = e.trigger ? "OnTriggerStay" : "OnCollisionStay"; break;
    case EventKind::Exit: hook = e.trigger ? "OnTriggerExit" : "OnCollisionExit"; break;
  }
  std::vector<Ref<Component>> comps;
  for (const Ref<GameObject>& target : {first, second}) {
    GameObject* g = target.get();
    if (!g || !g->activeInHierarchy()) continue;
    comps.clear();
    // Works on a copy of references, because a callback may add or remove components while the
    // loop runs. Each one is checked again just before its call.
    for (auto& c : g->components()) comps.emplace_back(c.get());
    for (const Ref<Component>& ref : comps) {
      Component* c = ref.get();
      if (!c || !c->isActiveAndEnabled()) continue;
      Collider* o = otherRef.get();
      if (!o) return;  // destroyed by an earlier callback
      // Fetched before the call, as the component may be gone by the time an exception is logged.
      const TypeInfo& type = c->typeInfo();
      try {
        switch (e.kind) {
          case EventKind::Enter:
            if (e.trigger) c->OnTriggerEnter(*o); else c->OnCollisionEnter(col);
            break;
          case EventKind::Stay:
            if (e.trigger) c->OnTriggerStay(*o); else c->OnCollisionStay(col);
            break;
          case EventKind::Exit:
            if (e.trigger) c->OnTriggerExit(*o); else c->OnCollisionExit(col);
            break;
        }
      } catch (const std::exception& ex) {
        // The exception ends here, so the remaining components and pairs still get their
        // callbacks.
        Log::Error("Exception in {0}.{1} on '{2}': {3}", type.name(), hook,
                   target ? target->name() : std::string("?"), ex.what());
      } catch (...) {
        Log::Error("Exception in {0}.{1} on '{2}': unknown exception", type.name(), hook,
                   target ? target->name() : std::string("?"));
      }
      if (!target) break;  // the object went away
    }
  }
}

}  // namespace zeph::detail
