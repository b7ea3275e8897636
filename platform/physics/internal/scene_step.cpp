// One physics step: bring game changes in, step Bullet, give the poses back.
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
namespace {

// Bullet damps by (1 - d)^dt; the game's drag means v /= 1 + drag * dt each step.
float DampingFor(float drag, float dt) {
  // The test also sends NaN to 0. With drag 1 and dt 0.5 the speed should be kept at 1 / 1.5 =
  // 0.667 a step; to the power 1 / 0.5 that is 0.444, so d is 0.556, and Bullet's 0.444^0.5 gives
  // 0.667 again.
  if (!(drag > 0) || !(dt > 0)) return 0;
  const double keep = std::pow(1.0 / (1.0 + static_cast<double>(drag) * dt), 1.0 / dt);
  return static_cast<float>(std::clamp(1.0 - keep, 0.0, 1.0));
}

// The caller passes warn when this drag value itself is new, so a mere change of dt does not
// repeat the message.
float CleanDrag(float v, const char* what, const Rigidbody& rb, bool warn) {
  if (std::isfinite(v) && v >= 0) return v;
  if (warn)
    Log::Warning("Rigidbody on '{0}': {1} {2} is not a non-negative number; 0 is used",
                 rb.gameObject().name(), what, v);
  return 0;
}

// In double: the float square of a finite but huge speed overflows, and scaling by
// limit / inf would stop the body instead of clamping it.
void ClampSpeed(btVector3& v, float limit, bool& warned, const Rigidbody& rb, const char* what) {
  // Keeps the direction: (30, 40, 0) with limit 10 has length 50, so k is 0.2 and the result is
  // (6, 8, 0). NaN passes through unchanged, so callers test for finite values first. Linear and
  // angular speed share one warned flag.
  const double x = v.x(), y = v.y(), z = v.z();
  const double len = std::sqrt(x * x + y * y + z * z);
  if (!(len > limit)) return;
  const double k = limit / len;
  v.setValue(static_cast<float>(x * k), static_cast<float>(y * k), static_cast<float>(z * k));
  if (!warned)
    Log::Warning("Rigidbody on '{0}': {1} {2} clamped to {3}", rb.gameObject().name(), what, len,
                 limit);
  warned = true;
}

}  // namespace

// The written test turns away zero, negative and NaN steps, which later divisions by dt could not
// take.
void PhysicsScene::Step(float dt) {
  if (!(dt > 0) || !std::isfinite(dt)) return;
  // The flag stays set until DiffAndDispatch has returned, so a Step called during the dispatch is
  // turned away too.
  if (stepping_) {
    Log::Warning("PhysicsWorld.Step called from inside a physics step; ignored");
    return;
  }
  stepping_ = true;
  ++step_;
  Flush();
  // The tags hold copies of the matrix masks, so a new version means they are out of date.
  if (owner_.layerMatrix().version() != matrixVersion_) {
    matrixVersion_ = owner_.layerMatrix().version();
    RefilterAll();
  }
  CheckColliders();
  for (auto& b : bodies_)
    if (b->created) ApplySettings(*b, dt);
  // The checks above may have marked bodies dirty, which takes them out of the world. They have to
  // be back, with shape and mass, before poses and forces are pushed.
  Flush();
  RebuildDirtyBodies();
  PushBodies(dt, true);

  phase_ = Phase::Solid;
  // With 0 substeps Bullet takes one step of exactly dt, without saving up time or interpolating.
  dynamics_->stepSimulation(dt, 0, dt);
  phase_ = Phase::Idle;
  StepFreeBodies(dt);

  // Poses come back before the trigger pass, so triggers are tested where things ended up in this
  // step.
  PullBodies();
  TriggerPass();
  dynamics_->boundsCurrent = true;
  CollectSolids();
  DiffAndDispatch();
  stepping_ = false;
}

// Brings transform and collider changes into the scene without advancing time. Forces and
// MovePosition targets stay stored for the next Step, and the body settings are not compared here.
void PhysicsScene::SyncTransforms() {
  Flush();
  CheckColliders();
  Flush();
  RebuildDirtyBodies();
  PushBodies(0, false);
}

// ---------------------------------------------------------------- colliders

void PhysicsScene::CheckColliders() {
  // Changes are found by polling, the far-reaching ones first: a new parent chain or trigger flag
  // homes the collider afresh, which makes the finer checks below it needless for this round.
  for (size_t i = 0; i < colliders_.size(); ++i) {
    ColliderRec& r = *colliders_[i];
    if (!r.homed) continue;
    Collider& c = *r.collider;
    // Reparenting anywhere above the collider may change which body it belongs to. Each
    // link checked is alive because the one below it still points to it.
    bool intact = true;
    for (size_t k = 0; k + 1 < r.ancestry.size(); ++k)
      if (r.ancestry[k]->parent() != r.ancestry[k + 1]) {
        intact = false;
        break;
      }
    // The links can all hold while the old root has been put under a new parent, so the top must
    // still have none.
    if (intact && r.ancestry.back()->parent() != nullptr) intact = false;
    if (!intact) {
      Rehome(r);
      continue;
    }
    Transform& t = c.transform();
    ShapeDesc d;
    c.Describe(d);
    d.scale = t.lossyScale();
    // The flag decides whether the collider is part of the body's shape or has its own object, so
    // a reshape is not enough.
    if (d.trigger != r.desc.trigger) {
      Rehome(r);
      continue;
    }
    if (!d.SameAs(r.desc)) UpdateShape(r, d);
    const int layer = c.gameObject().layer();
    if (layer != r.layer) {
      r.layer = layer;
      // A solid member is filtered through its body's tag. If UpdateShape has just marked the body
      // dirty it is out of the world, and the rebuild adds it with the new layer.
      if (r.body && !r.desc.trigger) {
        RefreshBodyTag(*r.body);
        if (r.body->inWorld) Readd(r.body->body.get());
      } else {
        RefreshTag(r);
        Readd(r.object.get());
      }
    }
    if (r.body) {
      Vector3 p;
      Quaternion q;
      ComputeLocal(r, p, q);
      // This is the pose relative to the body, so moving the body alone does not count as a change
      // here.
      if (!Same(p, r.localPos) || !Same(q, r.localRot)) {
        r.localPos = p;
        r.localRot = q;
        ApplyLocal(r);
      }
    } else {
      UpdateStatic(r);
    }
  }
}

// The new pose is stored before it is judged, so a collider left too far out is not reported again
// while it stays there. One that has no object yet gets it once it moves to a usable pose.
void PhysicsScene::UpdateStatic(ColliderRec& r) {
  Transform& t = r.collider->transform();
  const Vector3 wp = t.TransformPoint(r.desc.center);
  const Quaternion wr = t.rotation();
  const bool changed = !Same(wp, r.worldPos) || !Same(wr, r.worldRot);
  if (!changed) return;
  r.worldPos = wp;
  r.worldRot = wr;
  if (!r.valid) return;
  if (!PoseUsable(wp, wr)) {
    if (r.object)
      Log::Warning("{0} on '{1}': moved to a position that is not finite or too far out; kept "
                   "where it was",
                   r.collider->typeInfo().name(), r.collider->gameObject().name());
    return;
  }
  if (!r.object) {
    CreateSingle(r);
    return;
  }
  PoseSingle(r);
}

// ---------------------------------------------------------------- bodies

void PhysicsScene::ApplySettings(BodyRec& b, float dt) {
  // Each setting is compared with the value last applied, and first forces them through for a new
  // body.
  Rigidbody& rb = *b.rb;
  btRigidBody& body = *b.body;
  const bool first = !b.settingsApplied;
  b.settingsApplied = true;
  // Only marks the body: b.kinematic changes in RebuildBody, which also redoes mass and gravity.
  // The lines below still work with the old flag.
  if (rb.isKinematic != b.kinematic) MarkBodyDirty(b);
  if (first || !Same(rb.mass, b.massIn)) {
    // massIn keeps what the game set and mass what is used. Comparing with the corrected value
    // would see a change, and warn, in each step for a mass of 0.
    b.massIn = rb.mass;
    float m = rb.mass;
    if (!std::isfinite(m) || m < kMinMass) {
      Log::Warning("Rigidbody on '{0}': mass {1} is not a positive number; {2} is used",
                   rb.gameObject().name(), rb.mass, kMinMass);
      m = kMinMass;
    }
    b.mass = m;
    if (!b.kinematic && body.getCollisionShape()) UpdateMass(b);
  }
  // dt belongs in the test because the damping is worked out for one step length.
  if (first || !Same(rb.drag, b.dragIn) || !Same(rb.angularDrag, b.angularDragIn) ||
      !Same(dt, b.dampingDt)) {
    const bool warnLinear = first || !Same(rb.drag, b.dragIn);
    const bool warnAngular = first || !Same(rb.angularDrag, b.angularDragIn);
    b.dragIn = rb.drag;
    b.angularDragIn = rb.angularDrag;
    b.dampingDt = dt;
    body.setDamping(DampingFor(CleanDrag(rb.drag, "drag", rb, warnLinear), dt),
                    DampingFor(CleanDrag(rb.angularDrag, "angularDrag", rb, warnAngular), dt));
  }
  // Bullet multiplies by these factors, so 0 locks an axis and 1 frees it. freezeRotation
  // overrides the three single flags.
  const btVector3 lin(rb.freezePositionX ? 0 : 1, rb.freezePositionY ? 0 : 1,
                      rb.freezePositionZ ? 0 : 1);
  const bool all = rb.freezeRotation;
  const btVector3 ang(all || rb.freezeRotationX ? 0 : 1, all || rb.freezeRotationY ? 0 : 1,
                      all || rb.freezeRotationZ ? 0 : 1);
  if (first || lin != b.linearFactor) {
    b.linearFactor = lin;
    body.setLinearFactor(lin);
  }
  if (first || ang != b.angularFactor) {
    b.angularFactor = ang;
    body.setAngularFactor(ang);
  }
  const Vector3 g = (rb.useGravity && !b.kinematic) ? gravity_ : Vector3::zero();
  if (first || !Same(g, b.gravityApplied)) ApplyGravity(b);
}

void PhysicsScene::PushBodies(float dt, bool withForces) {
  const float maxSpeed = owner_.maxLinearSpeed, maxSpin = owner_.maxAngularSpeed;
  for (auto& bp : bodies_) {
    BodyRec& b = *bp;
    if (!Simulated(b)) continue;
    Rigidbody& rb = *b.rb;
    btRigidBody& body = *b.body;
    Transform& t = rb.transform();
    // Game code moved the transform: the body goes there (velocity kept).
    if (FollowTransform(b)) {
      b.poseWarned = false;
    } else {
      // Put back; under a parent that is itself broken the transform may stay unusable.
      if (!b.poseWarned)
        Log::Warning("Rigidbody on '{0}': its transform was moved to a position that is not "
                     "finite or too far out; kept where it was",
                     rb.gameObject().name());
      b.poseWarned = true;
      t.SetPositionAndRotation(FromBt(b.bulletPose.getOrigin()), FromBt(b.bulletPose.getRotation()));
      b.syncedPos = t.position();
      b.syncedRot = t.rotation();
    }
    // SyncTransforms ends here, so move targets and forces are still there for the next Step.
    if (!withForces) {
      if (b.moved) PlaceMembers(b, true);
      continue;
    }

    if (rb.hasMovePosition_ || rb.hasMoveRotation_) {
      // Starts from the present pose, so that setting just the position keeps the rotation, and
      // the other way round.
      btTransform tr = body.getWorldTransform();
      if (rb.hasMovePosition_) tr.setOrigin(ToBt(rb.movePosition_));
      if (rb.hasMoveRotation_) tr.setRotation(ToBt(rb.moveRotation_.normalized()));
      const bool turn = rb.hasMoveRotation_;
      // Cleared before the target is checked, so a refused one is dropped rather than tried again
      // in each step.
      rb.hasMovePosition_ = rb.hasMoveRotation_ = false;
      if (PoseUsable(FromBt(tr.getOrigin()), FromBt(tr.getRotation()))) {
        // A kinematic body sweeps there (Bullet derives its velocity); a dynamic one is placed.
        body.setWorldTransform(tr);
        if (!b.kinematic) {
          body.setInterpolationWorldTransform(tr);
          b.bulletPose = tr;  // a frozen rotation keeps the one it was turned to
          b.placed = true;
          b.placedTurn = turn;
        }
        b.moved = true;
      } else {
        Log::Warning("Rigidbody on '{0}': MovePosition / MoveRotation target too far out; ignored",
                     rb.gameObject().name());
      }
    }

    // A move target leaves the interpolation pose where the body was, so the difference is this
    // step's travel: 0.2 in a dt of 0.02 gives 10. A move through the transform sets both poses
    // and gives 0. dt is positive here, since Step refuses anything else.
    if (b.kinematic) {
      const btVector3 from = body.getInterpolationWorldTransform().getOrigin();
      b.preVelocity = FromBt((body.getWorldTransform().getOrigin() - from) / dt);
    } else {
      // Forces and accelerations act over the step, impulses and velocity changes at once. With
      // mass 2, dt 0.02, force 10 and impulse 4, the change is 5 * 0.02 + 2 = 2.1.
      const float m = b.mass;
      const Vector3 dv = (rb.force_ / m + rb.acceleration_) * dt + rb.impulse_ / m + rb.velocityChange_;
      const btVector3 dw =
          body.getInvInertiaTensorWorld() * ToBt(rb.torque_ * dt + rb.torqueImpulse_) +
          ToBt(rb.angularAcceleration_ * dt + rb.angularVelocityChange_);
      btVector3 v = (body.getLinearVelocity() + ToBt(dv)) * b.linearFactor;
      btVector3 w = (body.getAngularVelocity() + dw) * b.angularFactor;
      // This has to come before ClampSpeed, where an infinite length makes k zero, and infinity
      // times zero is NaN.
      if (!Finite(v) || !Finite(w)) {
        Log::Warning("Rigidbody on '{0}': forces gave a velocity that is not finite; stopped",
                     rb.gameObject().name());
        v = w = btVector3(0, 0, 0);
      }
      ClampSpeed(v, maxSpeed, b.speedWarned, rb, "speed");
      ClampSpeed(w, maxSpin, b.speedWarned, rb, "angular speed");
      body.setLinearVelocity(v);
      body.setAngularVelocity(w);
      b.preVelocity = FromBt(v);
    }
    // Emptied for kinematic bodies too, so forces do not pile up and burst out when the body turns
    // dynamic.
    rb.force_ = rb.acceleration_ = rb.impulse_ = rb.velocityChange_ = Vector3::zero();
    rb.torque_ = rb.angularAcceleration_ = rb.torqueImpulse_ = rb.angularVelocityChange_ =
        Vector3::zero();
    // Bounds follow at once, so the step need not recompute every one.
    if (b.moved) PlaceMembers(b, true);
  }
}

// What Bullet's step does to a body that touches nothing: damping, gravity, then motion.
void PhysicsScene::StepFreeBodies(float dt) {
  // Bodies without solids are not in the Bullet world, so stepSimulation does not move them.
  // Kinematic ones are skipped, as their pose was set in PushBodies.
  for (auto& bp : bodies_) {
    BodyRec& b = *bp;
    if (!b.created || !b.free || b.kinematic) continue;
    btRigidBody& body = *b.body;
    body.applyDamping(dt);
    // getGravity returns an acceleration, so mass plays no part. The velocity changes before the
    // pose does: from rest with gravity -10 and dt 0.02, the speed becomes -0.2 and the body moves
    // by -0.004.
    body.setLinearVelocity(body.getLinearVelocity() + body.getGravity() * dt * b.linearFactor);
    btTransform next;
    body.predictIntegratedTransform(dt, next);
    body.setWorldTransform(next);
    body.setInterpolationWorldTransform(next);
  }
}

// Returns false only for an unusable pose, and then changes nothing. True covers both an unmoved
// transform and one that was followed. The members are not placed here: moved is set, and the
// caller decides when to call PlaceMembers.
bool PhysicsScene::FollowTransform(BodyRec& b) {
  Transform& t = b.rb->transform();
  const Vector3 tp = t.position();
  const Quaternion tq = t.rotation();
  if (Same(tp, b.syncedPos) && Same(tq, b.syncedRot)) return true;
  if (!PoseUsable(tp, tq)) return false;
  btRigidBody& body = *b.body;
  const btTransform tr = ToBt(tp, tq.normalized());
  body.setWorldTransform(tr);
  body.setInterpolationWorldTransform(tr);
  b.bulletPose = tr;
  b.syncedPos = tp;
  b.syncedRot = tq;
  b.moved = true;
  return true;
}

void PhysicsScene::PullBodies() {
  // Parents first, so that a body under another body ends at its own simulated pose; then a
  // body carried by its parent's move (a kinematic skill on a ship) follows it at once, so the
  // trigger pass and the queries see it where its transform now is.
  pullOrder_.clear();
  bool nested = false;
  for (auto& bp : bodies_) {
    if (!Simulated(*bp)) continue;
    // Depth counts parent transforms, whether or not they carry a body, which is enough to put a
    // parent before its children.
    int depth = 0;
    for (const Transform* t = bp->rb->transform().parent(); t; t = t->parent()) ++depth;
    nested = nested || depth > 0;
    pullOrder_.emplace_back(depth, bp.get());
  }
  // Without parents the order does not matter and the sort is skipped. A stable sort keeps bodies
  // of equal depth in their registered order.
  if (nested)
    std::stable_sort(pullOrder_.begin(), pullOrder_.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
  for (auto& [depth, b] : pullOrder_) PullBody(*b);
  if (!nested) return;
  for (auto& [depth, b] : pullOrder_)
    if (depth > 0 && FollowTransform(*b) && b->moved) PlaceMembers(*b, false);
}

void PhysicsScene::PullBody(BodyRec& b) {
  const float maxSpeed = owner_.maxLinearSpeed, maxSpin = owner_.maxAngularSpeed;
  Rigidbody& rb = *b.rb;
  btRigidBody& body = *b.body;
  btTransform tr = body.getWorldTransform();
  // All rotation frozen: keep the rotation bit for bit (Bullet renormalises it each step).
  if (!b.kinematic && b.angularFactor.isZero()) tr.setBasis(b.bulletPose.getBasis());
  btVector3 v = body.getLinearVelocity(), w = body.getAngularVelocity();
  // bulletPose is the last pose known to be usable, so the body can be put back there.
  if (!PoseUsable(FromBt(tr.getOrigin()), FromBt(tr.getRotation())) || !Finite(v) || !Finite(w)) {
    Log::Warning("Rigidbody on '{0}': the step took it to a position that is not finite or too "
                 "far out; put back and stopped",
                 rb.gameObject().name());
    tr = b.bulletPose;
    v = w = btVector3(0, 0, 0);
  }
  // Warnings come back only after the speed has dropped below half the limit, so a body hovering
  // around the limit does not fill the log.
  if (b.speedWarned && v.length() < maxSpeed * 0.5f) b.speedWarned = false;
  ClampSpeed(v, maxSpeed, b.speedWarned, rb, "speed");
  ClampSpeed(w, maxSpin, b.speedWarned, rb, "angular speed");
  body.setLinearVelocity(v);
  body.setAngularVelocity(w);
  body.setWorldTransform(tr);
  // Also the starting point from which PushBodies measures a kinematic body's next travel.
  body.setInterpolationWorldTransform(tr);
  // Bullet keeps a rotation matrix: compare that, not quaternions converted back from it.
  if (b.placed || !(tr.getOrigin() == b.bulletPose.getOrigin()) ||
      !(tr.getBasis() == b.bulletPose.getBasis())) {
    const bool turned = b.placedTurn || !(tr.getBasis() == b.bulletPose.getBasis());
    b.placed = b.placedTurn = false;
    b.bulletPose = tr;
    Transform& t = rb.transform();
    // Position only when it did not turn, so the transform's rotation stays bit for bit.
    if (turned)
      t.SetPositionAndRotation(FromBt(tr.getOrigin()), FromBt(tr.getRotation()));
    else
      t.SetPosition(FromBt(tr.getOrigin()));
    // Read back after the write, so FollowTransform does not take the scene's own move for one by
    // the game.
    b.syncedPos = t.position();
    b.syncedRot = t.rotation();
    b.moved = true;
  }
  // moved may also still be set from before the step. Bounds are not refreshed here, since false
  // is passed.
  if (b.moved) PlaceMembers(b, false);
}

}  // namespace zeph::detail
