// The scene's records: colliders and bodies joining and leaving, their Bullet shapes and objects.
#include <algorithm>
#include <cmath>

#include "platform/core/log.h"
#include "platform/engine/game_object.h"
#include "platform/engine/transform.h"
#include "platform/engine/world.h"
#include "platform/physics/collider.h"
#include "platform/physics/internal/geometry.h"
#include "platform/physics/internal/physics_scene.h"
#include "platform/physics/internal/scene_bullet.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"

namespace zeph::detail {

// CheckColliders reshapes a collider when this returns false, so a field left out here would let a
// change to it go unnoticed. Kind, trigger and axis must match exactly; the measured values go
// through Same.
bool ShapeDesc::SameAs(const ShapeDesc& o) const {
  return kind == o.kind && trigger == o.trigger && axis == o.axis && Same(radius, o.radius) &&
         Same(height, o.height) && Same(size, o.size) && Same(center, o.center) &&
         Same(scale, o.scale);
}

// The last test wants a quaternion that can be normalised, not one that already is: (0, 0, 0, 2)
// passes with a squared length of 4, while all zeros fails. Callers normalise before handing the
// rotation to Bullet, and a zero length would make that a division by zero.
bool PoseUsable(Vector3 p, Quaternion q) {
  return p.isFinite() && q.isFinite() && std::fabs(p.x) <= kMaxCoordinate &&
         std::fabs(p.y) <= kMaxCoordinate && std::fabs(p.z) <= kMaxCoordinate &&
         (q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w) > 1e-12f;
}

// The order matters: the dispatcher takes the configuration, and the world takes raw pointers to
// the dispatcher, broadphase, solver and configuration. The pair filter is installed before the
// first object can be added, so no pair is formed without it.
PhysicsScene::PhysicsScene(World& world, PhysicsWorld& owner) : world_(world), owner_(owner) {
  config_ = std::make_unique<btDefaultCollisionConfiguration>();
  dispatcher_ = std::make_unique<SceneDispatcher>(config_.get(), this);
  dispatcher_->setNearCallback(&PhysicsScene::NearCallback);
  filter_ = std::make_unique<PairFilter>();
  broadphase_ = std::make_unique<btDbvtBroadphase>();
  broadphase_->getOverlappingPairCache()->setOverlapFilterCallback(filter_.get());
  solver_ = std::make_unique<btSequentialImpulseConstraintSolver>();
  dynamics_ = std::make_unique<SceneWorld>(dispatcher_.get(), broadphase_.get(), solver_.get(),
                                           config_.get());
  // Gravity is set per body (useGravity); static objects only move when we say so.
  dynamics_->setGravity(btVector3(0, 0, 0));
  dynamics_->setForceUpdateAllAabbs(false);
  // Starting from the current version keeps the first Step from refiltering objects that were
  // tagged with this same matrix.
  matrixVersion_ = owner_.layerMatrix().version();
}

// Objects leave the Bullet world while it still exists, because it holds raw pointers to them.
// Clearing rec_ tells components that outlive the scene that they have no record here.
PhysicsScene::~PhysicsScene() {
  for (auto& r : colliders_) {
    if (r->object) dynamics_->removeCollisionObject(r->object.get());
    r->object.reset();
    r->collider->rec_ = nullptr;
  }
  for (auto& b : bodies_) {
    if (b->inWorld) dynamics_->removeRigidBody(b->body.get());
    b->rb->rec_ = nullptr;
  }
  // The world goes first because it uses the other parts, then they go in the reverse of the order
  // they were made.
  dynamics_.reset();
  solver_.reset();
  broadphase_.reset();
  filter_.reset();
  dispatcher_.reset();
  config_.reset();
}

// ---------------------------------------------------------------- registration

namespace {
// Records sit in one vector each and know their slot, so adding and removing are O(1).
template <class Rec>
Rec* AddRecord(std::vector<std::unique_ptr<Rec>>& recs) {
  // Each record is allocated on its own, so its address holds when the vector grows or slots are
  // swapped. The raw pointers in rec_, members and the queues rely on that.
  auto& r = recs.emplace_back(std::make_unique<Rec>());
  r->index = recs.size() - 1;
  return r.get();
}

// Frees the record: the last one moves into its slot.
template <class Rec>
void RemoveRecord(std::vector<std::unique_ptr<Rec>>& recs, const Rec& r) {
  // The index is copied first because moving the last record into the slot frees r. Removing slot
  // 1 of 4 moves slot 3 there and sets its index to 1; removing the last slot just pops it.
  const size_t i = r.index;
  if (i + 1 != recs.size()) {
    recs[i] = std::move(recs.back());
    recs[i]->index = i;
  }
  recs.pop_back();
}
}  // namespace

// Just makes the record and queues it. The shape and the owning body wait for Flush, so a body
// added after its collider is still found. Adding the same collider twice does nothing.
void PhysicsScene::AddCollider(Collider& c) {
  if (c.rec_) return;
  ColliderRec* r = AddRecord(colliders_);
  r->collider = &c;
  r->id = c.instanceId();
  c.rec_ = r;
  unhomed_.push_back(r);
  pending_ = true;
}

void PhysicsScene::RemoveCollider(Collider& c) {
  ColliderRec* r = c.rec_;
  if (!r) return;
  // Records first, callbacks last: the exits may run any game code.
  std::vector<Event> exits = ExtractPairsOf(r->id);
  Unhome(*r);
  // A collider removed before it was ever homed is still queued here, and Flush would follow a
  // freed pointer.
  std::erase(unhomed_, r);
  c.rec_ = nullptr;
  RemoveRecord(colliders_, *r);
  // While the world is being torn down the exits are dropped, so no game code is called then.
  if (!exits.empty() && !world_.tearingDown()) Dispatch(exits, {});
}

// The Bullet body is made later, in CreateBody. Until then created is false and FindOwner passes
// over this record.
void PhysicsScene::AddBody(Rigidbody& rb) {
  if (rb.rec_) return;
  BodyRec* b = AddRecord(bodies_);
  b->rb = &rb;
  b->id = rb.instanceId();
  rb.rec_ = b;
  unbuilt_.push_back(b);
  pending_ = true;
}

void PhysicsScene::RemoveBody(Rigidbody& rb) {
  BodyRec* b = rb.rec_;
  if (!b) return;
  // The simulated velocities go back to the component, and CreateBody starts from them, so a body
  // that is removed and added again carries on at the same speed.
  if (b->created) {
    rb.velocity_ = FromBt(b->body->getLinearVelocity());
    rb.angularVelocity_ = FromBt(b->body->getAngularVelocity());
  }
  // Its colliders become static, or join a body further up.
  std::vector<ColliderRec*> members = b->members;
  // This walks a copy, because Unhome erases the collider from b->members.
  for (ColliderRec* m : members) {
    Unhome(*m);
    unhomed_.push_back(m);
  }
  if (b->inWorld) dynamics_->removeRigidBody(b->body.get());
  b->inWorld = false;
  // Both queues hold raw pointers, and Unhome above may have just put this body in the dirty one.
  // It must be out of both before its record is freed.
  std::erase(unbuilt_, b);
  std::erase(dirtyBodies_, b);
  rb.rec_ = nullptr;
  RemoveRecord(bodies_, *b);
  pending_ = true;
}

// Creating a body can pull colliders away from a body further up and queue them again, so the loop
// runs until both queues are empty. Each pass swaps a queue into a local vector, which leaves the
// member free to take new entries meanwhile.
void PhysicsScene::Flush() {
  if (!pending_) return;
  pending_ = false;
  // Bodies first, so the colliders find them.
  while (!unbuilt_.empty() || !unhomed_.empty()) {
    std::vector<BodyRec*> bodies;
    bodies.swap(unbuilt_);
    for (BodyRec* b : bodies) CreateBody(*b);
    std::vector<ColliderRec*> cols;
    cols.swap(unhomed_);
    for (ColliderRec* r : cols) Home(*r);
  }
  // Done once the colliders are placed, so ten solids joining one body cost a single rebuild.
  RebuildDirtyBodies();
}

// Unlike FindOwner, the walk up the hierarchy accepts a body that is registered but not yet
// created, so the answer is useful before the next Flush. Returns null when there is none.
Rigidbody* PhysicsScene::BodyOf(const Collider& c) {
  if (c.rec_ && c.rec_->body) return c.rec_->body->rb;
  // Not placed (yet, or any more): the nearest enabled body up the hierarchy.
  for (const Transform* t = &c.transform(); t; t = t->parent())
    for (auto& comp : t->gameObject().components())
      if (auto* rb = dynamic_cast<Rigidbody*>(comp.get()); rb && rb->rec_) return rb;
  return nullptr;
}

// ---------------------------------------------------------------- homing colliders

BodyRec* PhysicsScene::FindOwner(const ColliderRec& r) const {
  // The ancestry starts at the collider's own transform and goes up, so the nearest body wins. It
  // must be created, because the callers go on to read its Bullet pose.
  for (Transform* t : r.ancestry)
    for (auto& comp : t->gameObject().components())
      if (auto* rb = dynamic_cast<Rigidbody*>(comp.get()); rb && rb->rec_ && rb->rec_->created)
        return rb->rec_;
  return nullptr;
}

// Solid colliders with a body become part of that body's shape and get no Bullet object of their
// own; triggers and colliders without a body get one from CreateSingle. The steps depend on each
// other: FindOwner reads the ancestry, and ComputeLocal reads the body and the description stored
// by BuildShape.
void PhysicsScene::Home(ColliderRec& r) {
  if (r.homed) return;
  Collider& c = *r.collider;
  Transform& t = c.transform();
  r.ancestry.clear();
  for (Transform* a = &t; a; a = a->parent()) r.ancestry.push_back(a);
  r.body = FindOwner(r);
  r.layer = c.gameObject().layer();
  ShapeDesc d;
  c.Describe(d);
  d.scale = t.lossyScale();
  BuildShape(r, d);
  // Set even when BuildShape refused the values. CheckColliders skips colliders that are not
  // homed, so a refused one could not come back after being corrected.
  r.homed = true;
  if (r.body) {
    r.body->members.push_back(&r);
    ComputeLocal(r, r.localPos, r.localRot);
    if (!d.trigger) {
      MarkBodyDirty(*r.body);
      return;
    }
  } else {
    r.worldPos = t.TransformPoint(d.center);
    r.worldRot = t.rotation();
  }
  CreateSingle(r);
}

// Undoes Home and may be called twice. It goes by the stored description, not the component's
// present trigger flag, because the stored one tells how the collider was homed. The shape is kept
// until BuildShape replaces it.
void PhysicsScene::Unhome(ColliderRec& r) {
  if (!r.homed) return;
  DestroySingle(r);
  if (BodyRec* b = r.body) {
    std::erase(b->members, &r);
    if (!r.desc.trigger) MarkBodyDirty(*b);
  }
  r.body = nullptr;
  r.child = -1;
  r.homed = false;
}

// For a changed parent chain or trigger flag, which decide the owning body and whether the
// collider has its own Bullet object.
void PhysicsScene::Rehome(ColliderRec& r) {
  Unhome(r);
  Home(r);
}

// Gives the collider's pose in the body's frame. Bullet's body pose carries no scale, so the
// body's world scale is multiplied in at the end. With center (1, 0, 0), a child at (3, 0, 0)
// scaled by 2 and a body scaled by 2, P becomes 3 + 2 * 1 = 5 and p.x is 10. A collider on the
// body itself skips the loop and gets its scaled center and no rotation. Without a body the
// outputs are left untouched.
bool PhysicsScene::ComputeLocal(const ColliderRec& r, Vector3& p, Quaternion& q) const {
  if (!r.body) return false;
  const Transform* bodyT = &r.body->rb->transform();
  // Up the hierarchy from the collider's own space to the body's.
  Vector3 P = r.desc.center;
  Quaternion R = Quaternion::identity();
  for (const Transform* t : r.ancestry) {
    if (t == bodyT) break;
    P = t->localPosition() + t->localRotation() * Vector3::Scale(t->localScale(), P);
    R = t->localRotation() * R;
  }
  p = Vector3::Scale(bodyT->lossyScale(), P);
  q = R;
  return true;
}

// Frees the old shape at once, so the caller must first have taken it out of use by an object or a
// compound. The description is stored even when it is refused, so that later checks compare
// against what was last tried.
bool PhysicsScene::BuildShape(ColliderRec& r, const ShapeDesc& d) {
  r.desc = d;
  r.shape.reset();
  r.valid = false;
  Dims dims;
  dims.kind = d.kind;
  dims.axis = std::clamp(d.axis, 0, 2);
  // A mirrored object has a negative scale but the same size, so -2 counts as 2 here.
  const Vector3 s{std::fabs(d.scale.x), std::fabs(d.scale.y), std::fabs(d.scale.z)};
  // NaN fails the comparison with 0 as well. The sizes are tested both raw and scaled: the raw
  // test names the value the game set, the scaled one catches a zero or huge scale.
  auto usable = [](float v) { return std::isfinite(v) && v > 0 && v <= kMaxSize; };
  std::string problem;
  if (!d.center.isFinite()) problem = "center is not finite";
  if (!d.scale.isFinite()) problem = "scale is not finite";
  if (problem.empty()) {
    switch (d.kind) {
      case ShapeKind::Sphere:
        // A sphere cannot be stretched, so the largest axis decides: radius 0.5 under scale (1, 2,
        // 3) becomes 1.5.
        dims.radius = d.radius * std::max({s.x, s.y, s.z});
        if (!usable(d.radius))
          problem = Format("radius {0} is not a positive size", d.radius);
        else if (!usable(dims.radius))
          problem = "its scaled radius is not a positive size";
        break;
      case ShapeKind::Capsule: {
        // Height runs from tip to tip, while halfHeight covers just the straight part. Along y
        // with radius 0.5, height 2 and scale (1, 3, 2), the wider cross axis gives radius 1, the
        // height becomes 6 and halfHeight is 3 - 1 = 2. A height shorter than the two caps gives
        // 0.
        const int a = dims.axis;
        const float across = std::max(s[(a + 1) % 3], s[(a + 2) % 3]);
        dims.radius = d.radius * across;
        const float h = d.height * s[a];
        dims.halfHeight = std::max(0.0f, h * 0.5f - dims.radius);
        if (!usable(d.radius))
          problem = Format("radius {0} is not a positive size", d.radius);
        else if (!std::isfinite(d.height) || d.height < 0 || d.height > kMaxSize)
          problem = Format("height {0} is not a size", d.height);
        else if (!usable(dims.radius))
          problem = "its scaled radius is not a positive size";
        break;
      }
      case ShapeKind::Box:
        dims.halfExtents = Vector3::Scale(d.size, s) * 0.5f;
        if (!usable(d.size.x) || !usable(d.size.y) || !usable(d.size.z))
          problem = Format("size ({0}, {1}, {2}) is not a positive size", d.size.x, d.size.y,
                           d.size.z);
        else if (!usable(dims.halfExtents.x) || !usable(dims.halfExtents.y) ||
                 !usable(dims.halfExtents.z))
          problem = "its scaled size is not a positive size";
        break;
    }
  }
  r.dims = dims;
  if (!problem.empty()) {
    Log::Warning("{0} on '{1}': {2}; left out of the physics until fixed",
                 r.collider->typeInfo().name(), r.collider->gameObject().name(), problem);
    return false;
  }
  switch (d.kind) {
    case ShapeKind::Sphere:
      r.shape = std::make_unique<btSphereShape>(dims.radius);
      break;
    // Bullet's capsules take the length between the cap centres, hence halfHeight * 2. With no
    // straight part left a sphere is the same solid. The plain btCapsuleShape is the one along y.
    case ShapeKind::Capsule:
      if (dims.halfHeight <= 0)
        r.shape = std::make_unique<btSphereShape>(dims.radius);
      else if (dims.axis == 0)
        r.shape = std::make_unique<btCapsuleShapeX>(dims.radius, dims.halfHeight * 2);
      else if (dims.axis == 2)
        r.shape = std::make_unique<btCapsuleShapeZ>(dims.radius, dims.halfHeight * 2);
      else
        r.shape = std::make_unique<btCapsuleShape>(dims.radius, dims.halfHeight * 2);
      break;
    case ShapeKind::Box: {
      auto box = std::make_unique<btBoxShape>(ToBt(dims.halfExtents));
      // Bullet keeps its margin inside the box; thin boxes need a thinner one.
      const float smallest = std::min({dims.halfExtents.x, dims.halfExtents.y, dims.halfExtents.z});
      // A smallest half extent of 0.05 gives a margin of 0.0125; from 0.16 upwards it is 0.04.
      box->setMargin(std::min(0.04f, smallest * 0.25f));
      r.shape = std::move(box);
      break;
    }
  }
  r.valid = true;
  return true;
}

// The trigger flag must be the one the collider was homed with; CheckColliders rehomes it when
// that changes. Spheres with their own object keep both object and shape and only change radius,
// which spares leaving and rejoining the Bullet world. Other changes, and radii the quick path
// refuses, go through BuildShape, which also gives the warning.
void PhysicsScene::UpdateShape(ColliderRec& r, const ShapeDesc& d) {
  const bool solidMember = r.body && !d.trigger;
  // A growing trigger sphere (pulse, magnet) is resized in place.
  if (!solidMember && r.object && r.valid && r.desc.kind == ShapeKind::Sphere &&
      d.kind == ShapeKind::Sphere && d.center.isFinite() && d.scale.isFinite()) {
    const float radius =
        d.radius * std::max({std::fabs(d.scale.x), std::fabs(d.scale.y), std::fabs(d.scale.z)});
    if (std::isfinite(d.radius) && d.radius > 0 && std::isfinite(radius) && radius > 0 &&
        radius <= kMaxSize) {
      static_cast<btSphereShape*>(r.shape.get())->setUnscaledRadius(radius);
      r.desc = d;
      r.dims.radius = radius;
      if (r.body)
        ComputeLocal(r, r.localPos, r.localRot);
      else
        r.worldPos = r.collider->transform().TransformPoint(d.center);
      PoseSingle(r);
      return;
    }
  }
  // The body lets go of the old shape here, before BuildShape frees it.
  if (solidMember) MarkBodyDirty(*r.body);
  DestroySingle(r);
  BuildShape(r, d);
  if (r.body) {
    ComputeLocal(r, r.localPos, r.localRot);
    if (solidMember) return;
  } else {
    r.worldPos = r.collider->transform().TransformPoint(d.center);
    r.worldRot = r.collider->transform().rotation();
  }
  CreateSingle(r);
}

// ---------------------------------------------------------------- singles

void PhysicsScene::RefreshTag(ColliderRec& r) {
  // The tag holds copies of the layer bit and the matrix masks. After a layer or matrix change it
  // has to be refreshed before the object is added again, or the old masks would still apply.
  const LayerMatrix& m = owner_.layerMatrix();
  ObjectTag& t = r.tag;
  t.single = &r;
  t.body = r.body;
  t.trigger = r.desc.trigger;
  t.dynamic = false;
  t.mixedLayers = false;
  t.layerBits = 1u << r.layer;
  t.collideMask = m.collideMask(r.layer);
  t.triggerMask = m.triggerMask(r.layer);
  t.live = r.valid && r.object != nullptr;
}

// Gives the collider its own Bullet object, replacing one it had. A member's pose comes from the
// body's Bullet pose rather than its transform. With an unusable pose the shape stays but no
// object is made; for a collider without a body, UpdateStatic tries again when it moves.
void PhysicsScene::CreateSingle(ColliderRec& r) {
  DestroySingle(r);
  RefreshTag(r);
  if (!r.valid) return;
  Vector3 wc;
  Quaternion wr;
  if (r.body) {
    const btTransform& bt = r.body->body->getWorldTransform();
    const Vector3 p = FromBt(bt.getOrigin());
    const Quaternion q = FromBt(bt.getRotation());
    wc = p + q * r.localPos;
    wr = q * r.localRot;
  } else {
    wc = r.worldPos;
    wr = r.worldRot;
  }
  r.geom = MakeGeom(r.dims, wc, wr);
  if (!PoseUsable(wc, wr)) {
    Log::Warning("{0} on '{1}': its position is not finite or too far out; left out of the "
                 "physics until moved back",
                 r.collider->typeInfo().name(), r.collider->gameObject().name());
    return;
  }
  r.object = std::make_unique<btCollisionObject>();
  r.object->setCollisionShape(r.shape.get());
  r.object->setUserPointer(&r.tag);
  // Followers are kinematic because their body carries them about. Without contact response a
  // trigger still overlaps other objects but pushes nothing.
  int flags = r.body ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
  if (r.desc.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  r.object->setCollisionFlags(flags);
  r.object->setWorldTransform(ToBt(wc, wr.normalized()));
  // RefreshTag ran before the object existed and so left this false.
  r.tag.live = true;
  dynamics_->addCollisionObject(r.object.get());
  // Statics sleep (Bullet skips their bounds until we move them); followers never do.
  r.object->forceActivationState(r.body ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
}

// The object leaves the world before it is freed, since the world keeps a raw pointer to it.
// Calling this without an object is fine.
void PhysicsScene::DestroySingle(ColliderRec& r) {
  if (r.object) {
    dynamics_->removeCollisionObject(r.object.get());
    r.object.reset();
  }
  r.tag.live = false;
}

// The geometry is updated even when there is no Bullet object. The bounds are refreshed by hand,
// because Bullet skips those of sleeping statics.
void PhysicsScene::PoseSingle(ColliderRec& r) {
  Vector3 wc;
  Quaternion wr;
  if (r.body) {
    const btTransform& bt = r.body->body->getWorldTransform();
    const Vector3 p = FromBt(bt.getOrigin());
    const Quaternion q = FromBt(bt.getRotation());
    wc = p + q * r.localPos;
    wr = q * r.localRot;
  } else {
    wc = r.worldPos;
    wr = r.worldRot;
  }
  r.geom = MakeGeom(r.dims, wc, wr);
  if (!r.object) return;
  r.object->setWorldTransform(ToBt(wc, wr.normalized()));
  dynamics_->updateSingleAabb(r.object.get());
}

// Taking an object out and adding it again drops its old pairs and puts new ones through the
// filter. Adding can change the activation state, so the earlier one is forced back. Null is
// accepted for colliders that have no object.
void PhysicsScene::Readd(btCollisionObject* o) {
  if (!o) return;
  const int state = o->getActivationState();
  if (auto* rb = btRigidBody::upcast(o)) {
    dynamics_->removeRigidBody(rb);
    dynamics_->addRigidBody(rb);
  } else {
    dynamics_->removeCollisionObject(o);
    dynamics_->addCollisionObject(o);
  }
  o->forceActivationState(state);
}

// Tags are refreshed before the objects are added again, so the filter sees the new masks. Solid
// members have no object and are covered by their body's tag.
void PhysicsScene::RefilterAll() {
  for (auto& r : colliders_) {
    if (!r->homed) continue;
    if (r->object) {
      RefreshTag(*r);
      Readd(r->object.get());
    }
  }
  for (auto& b : bodies_) {
    if (!b->inWorld) continue;
    RefreshBodyTag(*b);
    Readd(b->body.get());
  }
}

// ---------------------------------------------------------------- bodies

void PhysicsScene::CreateBody(BodyRec& b) {
  if (b.created) return;
  Rigidbody& rb = *b.rb;
  Transform& t = rb.transform();
  Vector3 p = t.position();
  Quaternion q = t.rotation();
  if (!PoseUsable(p, q)) {
    Log::Warning("Rigidbody on '{0}': its position is not finite or too far out; placed at the "
                 "origin",
                 rb.gameObject().name());
    p = Vector3::zero();
    q = Quaternion::identity();
    t.SetPositionAndRotation(p, q);
  }
  // Mass, inertia and shape here are placeholders: ApplySettings sets the real mass and
  // RebuildBody the real shape.
  btRigidBody::btRigidBodyConstructionInfo ci(1, nullptr, &emptyShape_, btVector3(0.1f, 0.1f, 0.1f));
  b.body = std::make_unique<btRigidBody>(ci);
  b.body->setUserPointer(&b.tag);
  // No world gravity (useGravity sets the body's), no gyroscopic term: a set angular velocity
  // stays what the game set.
  b.body->setFlags(BT_DISABLE_WORLD_GRAVITY);
  // With zero thresholds and deactivation disabled, Bullet does not put a resting body to sleep.
  b.body->setSleepingThresholds(0, 0);
  b.body->forceActivationState(DISABLE_DEACTIVATION);
  const btTransform tr = ToBt(p, q.normalized());
  b.body->setWorldTransform(tr);
  b.body->setInterpolationWorldTransform(tr);
  b.bulletPose = tr;
  // Read back from the transform because FollowTransform compares with what it returns. Under a
  // parent, p may come back slightly rounded and would look like a move by the game.
  b.syncedPos = t.position();
  b.syncedRot = t.rotation();
  b.body->setLinearVelocity(ToBt(rb.velocity_));
  b.body->setAngularVelocity(ToBt(rb.angularVelocity_));
  b.created = true;
  b.tag.body = &b;
  // Needs created and the Bullet body in place. Damping depends on the step length, so a Step with
  // another dt works it out again.
  ApplySettings(b, world_.time().fixedDeltaTime);
  AdoptColliders(b);
  MarkBodyDirty(b);
}

// Takes over colliders that sit below the new body but belong to one further up, or to none. In a
// chain of collider, arm, ship, a new body on the arm is at index 1 and wins over the ship at 2; a
// new one on the ship loses to the arm. They are queued rather than homed here, and Flush places
// them in its next pass.
void PhysicsScene::AdoptColliders(BodyRec& b) {
  Transform* bt = &b.rb->transform();
  for (auto& rp : colliders_) {
    ColliderRec& r = *rp;
    if (!r.homed || r.body == &b) continue;
    auto at = std::find(r.ancestry.begin(), r.ancestry.end(), bt);
    if (at == r.ancestry.end()) continue;
    // A body nearer to the collider keeps it.
    if (r.body) {
      auto own = std::find(r.ancestry.begin(), r.ancestry.end(), &r.body->rb->transform());
      if (own < at) continue;
    }
    Unhome(r);
    unhomed_.push_back(&r);
  }
}

// Takes the body out of the world, with an empty shape, until RebuildBody puts it back.
// dirtyQueued keeps it to one entry in the queue however many colliders change.
void PhysicsScene::MarkBodyDirty(BodyRec& b) {
  if (b.inWorld) {
    dynamics_->removeRigidBody(b.body.get());
    b.inWorld = false;
  }
  b.free = false;
  // The compound points at the members' shapes: drop it before any of them changes.
  if (b.body) b.body->setCollisionShape(&emptyShape_);
  b.compound.reset();
  if (!b.dirtyQueued) {
    b.dirtyQueued = true;
    dirtyBodies_.push_back(&b);
  }
  pending_ = true;
}

void PhysicsScene::RebuildDirtyBodies() {
  std::vector<BodyRec*> list;
  list.swap(dirtyBodies_);
  for (BodyRec* b : list) {
    // Cleared before the rebuild, so that a later change can queue the body again.
    b->dirtyQueued = false;
    RebuildBody(*b);
  }
}

// The order matters: mass needs the chosen shape, gravity needs the kinematic flag, and the tag
// needs the list of solids. The body joins the world after that, so the filter meets a finished
// tag.
void PhysicsScene::RebuildBody(BodyRec& b) {
  if (!b.created) return;
  if (b.inWorld) {
    dynamics_->removeRigidBody(b.body.get());
    b.inWorld = false;
  }
  b.free = false;
  b.body->setCollisionShape(&emptyShape_);
  b.compound.reset();
  b.solids.clear();
  for (ColliderRec* m : b.members) {
    m->child = -1;
    if (m->desc.trigger || !m->valid) continue;
    // The place in solids is also the child's index in the compound, which ApplyLocal uses to move
    // it.
    m->child = static_cast<int>(b.solids.size());
    b.solids.push_back(m);
  }
  btCollisionShape* shape = &emptyShape_;
  // A single shape with no offset can serve the body directly. If it later moves off centre,
  // ApplyLocal finds no compound and marks the body for a rebuild.
  if (b.solids.size() == 1 && Same(b.solids[0]->localPos, Vector3::zero()) &&
      Same(b.solids[0]->localRot, Quaternion::identity())) {
    shape = b.solids[0]->shape.get();
  } else if (!b.solids.empty()) {
    b.compound = std::make_unique<btCompoundShape>(true, static_cast<int>(b.solids.size()));
    for (ColliderRec* m : b.solids)
      b.compound->addChildShape(ToBt(m->localPos, m->localRot.normalized()), m->shape.get());
    shape = b.compound.get();
  }
  b.body->setCollisionShape(shape);
  b.kinematic = b.rb->isKinematic;
  UpdateMass(b);
  ApplyGravity(b);
  RefreshBodyTag(b);
  if (b.solids.empty()) {
    // Nothing to collide with: no Bullet proxy to slow the broadphase, the scene moves it.
    b.free = true;
  } else {
    dynamics_->addRigidBody(b.body.get());
    b.body->forceActivationState(DISABLE_DEACTIVATION);
    b.inWorld = true;
  }
  PlaceMembers(b, true);
}

// Zero mass is how Bullet is told that forces cannot move a body, as a kinematic one needs.
void PhysicsScene::UpdateMass(BodyRec& b) {
  btRigidBody& body = *b.body;
  if (b.kinematic) {
    body.setMassProps(0, btVector3(0, 0, 0));
  } else {
    btVector3 inertia(0, 0, 0);
    btCollisionShape* shape = body.getCollisionShape();
    if (shape != &emptyShape_) shape->calculateLocalInertia(b.mass, inertia);
    // Written as !(x > 0) so that NaN is caught too. The fallback is 0.4 * m * r * r with r = 0.5,
    // so mass 2 gives 0.2 on each axis.
    if (!Finite(inertia) || !(inertia.x() > 0) || !(inertia.y() > 0) || !(inertia.z() > 0))
      inertia = btVector3(1, 1, 1) * (0.1f * b.mass);  // a sphere of radius 0.5
    body.setMassProps(b.mass, inertia);
  }
  // PushBodies turns torque into spin with the world inertia, which would otherwise still be that
  // of the old mass.
  body.updateInertiaTensor();
  // setMassProps(0) marks the body static; it is kinematic.
  int flags = body.getCollisionFlags() &
              ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT);
  if (b.kinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
  body.setCollisionFlags(flags);
}

// Recording the value lets ApplySettings set gravity again only when it differs.
void PhysicsScene::ApplyGravity(BodyRec& b) {
  const Vector3 g = (b.rb->useGravity && !b.kinematic) ? gravity_ : Vector3::zero();
  b.body->setGravity(ToBt(g));
  b.gravityApplied = g;
}

// The tag covers the layers of the body's solids together. Solids on layers 3 and 5 give layerBits
// 8 + 32 = 40, and two set bits make mixedLayers true, which marks that the masks are a union and
// not those of one collider.
void PhysicsScene::RefreshBodyTag(BodyRec& b) {
  const LayerMatrix& m = owner_.layerMatrix();
  ObjectTag& t = b.tag;
  t.body = &b;
  t.single = nullptr;
  t.trigger = false;
  t.dynamic = !b.kinematic;
  t.layerBits = t.collideMask = t.triggerMask = 0;
  for (ColliderRec* s : b.solids) {
    t.layerBits |= 1u << s->layer;
    t.collideMask |= m.collideMask(s->layer);
    t.triggerMask |= m.triggerMask(s->layer);
  }
  t.mixedLayers = std::popcount(t.layerBits) > 1;
  t.live = !b.solids.empty();
}

// Carries the members along after the body's pose changed: solids get just their geometry,
// triggers also their object's pose. Bounds can be left for later by passing false. Clears moved,
// so set that flag before calling this, not after.
void PhysicsScene::PlaceMembers(BodyRec& b, bool updateBounds) {
  const btTransform& bt = b.body->getWorldTransform();
  const Vector3 p = FromBt(bt.getOrigin());
  const Quaternion q = FromBt(bt.getRotation());
  for (ColliderRec* m : b.members) {
    const Vector3 wc = p + q * m->localPos;
    const Quaternion wr = q * m->localRot;
    m->geom = MakeGeom(m->dims, wc, wr);
    if (m->object) {
      m->object->setWorldTransform(ToBt(wc, wr.normalized()));
      if (updateBounds) dynamics_->updateSingleAabb(m->object.get());
    }
  }
  if (updateBounds && b.inWorld) dynamics_->updateSingleAabb(b.body.get());
  b.moved = false;
}

// Triggers, and colliders without a usable shape, have no part in the body's shape, so they wait
// for the next PlaceMembers. A child of a compound is moved in place, which avoids a rebuild.
void PhysicsScene::ApplyLocal(ColliderRec& r) {
  BodyRec& b = *r.body;
  if (r.desc.trigger || !r.valid) {
    b.moved = true;
    return;
  }
  if (b.compound && r.child >= 0) {
    b.compound->updateChildTransform(r.child, ToBt(r.localPos, r.localRot.normalized()), true);
    if (b.inWorld) dynamics_->updateSingleAabb(b.body.get());
    b.moved = true;
  } else {
    MarkBodyDirty(b);  // from a lone centred shape to a compound
  }
}

// Before the body is created, moving the transform is enough, since CreateBody starts from it.
// Afterwards the Bullet pose, the transform and the synced copies change together, so that the
// next FollowTransform sees no move. Velocities are left alone.
void PhysicsScene::Teleport(BodyRec& b, Vector3 p, Quaternion q) {
  Transform& t = b.rb->transform();
  if (!b.created) {
    t.SetPositionAndRotation(p, q);
    return;
  }
  const btTransform tr = ToBt(p, q.normalized());
  b.body->setWorldTransform(tr);
  b.body->setInterpolationWorldTransform(tr);
  b.bulletPose = tr;
  t.SetPositionAndRotation(p, q);
  b.syncedPos = t.position();
  b.syncedRot = t.rotation();
  PlaceMembers(b, true);
}

// When FollowTransform refuses the pose, the synced copies keep their old values, so PushBodies
// meets the same difference again.
void PhysicsScene::TakeTransformMove(BodyRec& b) {
  // An unusable transform is left for the step, which warns and puts it back.
  if (b.created) FollowTransform(b);
}

// Bodies are not touched here. ApplySettings compares this with the gravity each one last got and
// updates it in the next step.
void PhysicsScene::SetGravity(Vector3 g) {
  if (!g.isFinite()) {
    Log::Warning("Physics gravity must be finite; kept as it was");
    return;
  }
  gravity_ = g;
}

}  // namespace zeph::detail
