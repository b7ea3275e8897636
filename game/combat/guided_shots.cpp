// Mines, homing and salvo missiles, the wide beam and its pulse.
// Sections: mine · homing missile · salvo missile · wide beam · pulse.
#include "game/combat/guided_shots.h"

#include <algorithm>

#include "game/combat/combat_rules.h"
#include "game/combat/curve_cast.h"
#include "game/combat/payload_rules.h"
#include "game/combat/ship_health.h"
#include "platform/engine/game_object.h"
#include "platform/engine/transform.h"
#include "platform/engine/world.h"
#include "platform/net/client/net_view.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics.h"
#include "platform/physics/rigidbody.h"
#include "platform/render/components/line_renderer.h"
#include "platform/render/components/particle_system.h"

namespace zeph {

// The fields named here are the ones exposed through reflection; runtime state such as target,
// startPos and hitColliders is left out.
ZEPH_REFLECT(MineBehavior, ShotBehavior, targetLocked, exploded, projectileRange, trail)
ZEPH_REFLECT(MissileBehavior, ShotBehavior, targetLocked, exploded, MissileLifeTime, trail)
ZEPH_REFLECT(SalvoBehavior, Component, trail, exploded, targetLocked, destroyOnHit, bulletSpeed, impactEFX,
             controller, MissileLifeTime)
ZEPH_REFLECT(BeamGundam, ShotBehavior, lwidth, lr, m_pulsePrefab, lightning)
ZEPH_REFLECT(GundamBeam, ShotBehaviorPlayer)

namespace {
// The explosion of a mine or missile: the projectile's owner; a team-2 one is an enemy missile.
GameObject* SpawnBlast(World& world, const ShotBehavior& shot, Vector3 at, float life) {
  if (shot.impactEFX.empty()) return nullptr;
  GameObject* fx = world.Instantiate(shot.impactEFX.name, at, Quaternion::identity());
  if (!fx) return nullptr;
  // Only a shot tagged "Team2AntiAir" relabels its blast. Other blasts keep the tag and layer of
  // their template.
  if (shot.CompareTag("Team2AntiAir")) {
    fx->SetTag("EnemyMissile");
    fx->SetLayer(world.layers().NameToLayer("Team2Fire"));
  }
  // The blast may be a shot itself, so it inherits the owner id of the projectile that caused it.
  if (auto* sb = fx->GetComponent<ShotBehavior>()) sb->ownerId = shot.ownerId;
  world.Destroy(fx, life);
  return fx;
}

// One homing step: turn towards the target by a slerp of factor dt and close in by speed x dt.
void Home(Transform& self, const Transform& target, float speed, float dt) {
  // Position and rotation are independent: the missile closes in along the straight line to the
  // target whatever way it faces. With speed 30 and dt 0.02 it moves at most 0.6 units and turns
  // 2% of the remaining angle, 1.8 of 90 degrees. MoveTowards stops at the target instead of
  // passing it.
  const Vector3 to = target.position() - self.position();
  // On top of the target there is no direction to look along, so the rotation stays as it is.
  if (to.sqrMagnitude() > 1e-8f)
    self.SetRotation(Quaternion::Slerp(self.rotation(), Quaternion::LookRotation(to, self.up()), dt));
  self.SetPosition(Vector3::MoveTowards(self.position(), target.position(), speed * dt));
}

// The points of the curved path the beam's cast follows (every few segments, and its end), so
// the drawn line bends with it instead of cutting through the planet.
void CurvePoints(std::vector<Vector3>& out, Vector3 origin, Vector3 direction, Vector3 gravity, float reach, float dt,
                 Vector3 end) {
  // Segments start one unit long and lengthen as gravity * dt adds up. Without gravity, a reach of
  // 95 ends the loop at n = 95, giving points at 8, 16 and so on to 88, which is 11, plus the end.
  // The loop needs a nonzero direction to be sure of reaching its exit.
  constexpr int kEvery = 8;
  out.clear();
  Vector3 step = direction.normalized();
  Vector3 p = origin;
  float travelled = 0;
  for (int n = 1;; ++n) {
    step = step + gravity * dt;
    travelled += step.magnitude();
    if (travelled >= reach) break;
    p = p + step;
    if (n % kEvery == 0) out.push_back(p);
  }
  out.push_back(end);
}

// A target counts as gone as soon as its destruction is requested or it is switched off, not only
// once the reference is empty.
bool TargetGone(const Ref<Transform>& target) {
  return !target || target->gameObject().destroyRequested() || !target->gameObject().activeInHierarchy();
}
}  // namespace

// ---------------------------------------------------------------- mine

void MineBehavior::Start() {
  view_ = NetView::Get(*this);
  startPos = transform().position();
}

void MineBehavior::FixedUpdate() {
  // The second flag covers the short delay between asking for destruction and the object going, so
  // the mine neither flies on nor locks in that time.
  if (exploded || ending_) return;
  // A locked mine does not move here; LateUpdate places it on its orbit.
  if (targetLocked) {
    stopmoving = true;
    if (TargetGone(target)) {
      // Back to flying: a mine left standing would never reach its range and never end.
      target.reset();
      targetLocked = false;
      stopmoving = false;
    }
    return;
  }
  Move(world().time().fixedDeltaTime);
  TestHit();
  // TestHit may have locked on in this very step, so the lock is checked again: a mine that finds
  // a ship at the edge of its range stays. The distance is the straight line from startPos, not
  // the path flown.
  if (!targetLocked && Vector3::Distance(startPos, transform().position()) >= projectileRange) {
    ending_ = true;
    world().Destroy(&gameObject(), 0.001f);
  }
}

void MineBehavior::TestHit() {
  CollectOverlaps(hitColliders, transform().position(), kLockRadius, OpposingTargetMask());
  if (hitColliders.empty()) return;
  // Overlaps come nearest first, and only the nearest is considered. If its tag does not match,
  // the mine waits for the next step.
  Collider& first = *hitColliders.front();
  if (!LocksOnto(first.gameObject().tag(), gameObject())) return;
  // Setting the lock makes FixedUpdate return before TestHit, so later steps of the same lock do
  // not start another fuse.
  targetLocked = true;
  // The body's object is followed rather than the hit box, so the orbit is centred on the ship.
  target = &HitObject(first).transform();
  (void)StartCoroutine(Detonate());
}

void MineBehavior::LateUpdate() {
  if (!target || exploded) return;
  const Vector3 centre = target->position();
  Vector3 away = transform().position() - centre;
  // A mine exactly at the centre has no outward direction. The target's right axis is
  // perpendicular to the orbit's axis, so the mine starts on the circle.
  if (away.sqrMagnitude() < 1e-8f) away = target->right();
  // The distance is restored every frame because the target moves: a mine 3 units away is pushed
  // out to 7, one at 10 is pulled in. The turn then follows at bulletSpeed * 10 per second, 300
  // for a speed of 30.
  transform().SetPosition(centre + away.normalized() * kOrbitRadius);
  transform().RotateAround(centre, target->up(), bulletSpeed * 10 * world().time().deltaTime);
}

Routine MineBehavior::Detonate() {
  co_await WaitForSeconds(kFuse);
  // The query is made afresh at the end of the fuse, so the damage goes to the nearest hit box at
  // that moment, which need not belong to the ship being circled. With nobody in reach only the
  // effect plays.
  CollectOverlaps(hitColliders, transform().position(), kBlastRadius, OpposingTargetMask());
  if (hitColliders.empty()) {
    BlowUp();
    co_return;
  }
  if (exploded) co_return;
  BlowUp();
  if (Collider* first = hitColliders.front().get()) DealDamage(&HitObject(*first), RollDamage());
  exploded = true;
}

void MineBehavior::BlowUp() {
  (void)SpawnBlast(world(), *this, transform().position(), kEffectLife);
  // Without destroyOnHit the blast is only an effect and the mine's motion is left alone.
  // Otherwise clearing the target below also ends the orbit in LateUpdate.
  if (!destroyOnHit) return;
  RemoveAfter(kRemoveOnHit);
  bulletSpeed = 0;
  target.reset();
  if (trail) trail->Stop();
}

// ---------------------------------------------------------------- homing missile

void MissileBehavior::Start() {
  RegisterNetTemplate(world(), impactEFX);
  view_ = NetView::Get(*this);
  (void)StartCoroutine(Expire());
}

Routine MissileBehavior::Expire() {
  // The lifetime counts from Start, not from the lock. With the default of 6 seconds, removal is
  // requested after 6 + 4 = 10 seconds.
  co_await WaitForSeconds(MissileLifeTime);
  bulletSpeed = 0;
  if (trail) trail->Stop();
  co_await WaitForSeconds(kStopTime);
  RemoveAfter(kRemoveOnHit);
}

void MissileBehavior::RemoveTarget() {
  // The next physics step flies straight and searches again, so a new target can be locked at
  // once.
  target.reset();
  targetLocked = false;
}

void MissileBehavior::FixedUpdate() {
  if (exploded) return;
  const float dt = world().time().fixedDeltaTime;
  if (!targetLocked) {
    Move(dt);
    TestHit();
    return;
  }
  // Only the master client tests the close range, so a hit counts once.
  if (HasDamageAuthority(world())) TestHit();
  // TestHit may just have exploded the missile; without this check it would still take a homing
  // step.
  if (exploded) return;
  if (TargetGone(target)) {
    RemoveTarget();
    return;
  }
  Home(transform(), *target, bulletSpeed, dt);
}

void MissileBehavior::TestHit() {
  const uint32_t mask = OpposingTargetMask();
  // One method serves both phases. A hit box 12 units away gives a lock, but the explosion waits
  // until one is within 3 units, and that may be any opposing hit box, not just the locked
  // target's.
  if (!targetLocked) {
    CollectOverlaps(hitColliders, transform().position(), kLockRadius, mask);
    if (hitColliders.empty()) return;
    Collider& first = *hitColliders.front();
    if (!LocksOnto(first.gameObject().tag(), gameObject())) return;
    target = &HitObject(first).transform();
    targetLocked = true;
    return;
  }
  CollectOverlaps(hitColliders, transform().position(), kHitRadius, mask);
  if (hitColliders.empty() || exploded) return;
  exploded = true;
  if (destroyOnHit) {
    RemoveAfter(3);
    bulletSpeed = 0;
    if (trail) trail->Stop();
  }
  Collider& first = *hitColliders.front();
  // The blast is placed at the hit box's own position, not at a point on its surface.
  tmpContactPoint = first.transform().position();
  // An existing blast means the damage was already dealt. If no effect could be spawned the
  // reference stays empty, and the damage below is dealt all the same.
  if (tmpGamob2) return;
  tmpGamob2 = SpawnBlast(world(), *this, tmpContactPoint, kEffectLife);
  DealDamage(&HitObject(first), RollDamage());
}

// ---------------------------------------------------------------- salvo missile

void SalvoBehavior::Start() {
  rb_ = GetComponent<Rigidbody>();
  (void)StartCoroutine(Expire());
}

Routine SalvoBehavior::Expire() {
  co_await WaitForSeconds(MissileLifeTime);
  bulletSpeed = 0;
  if (trail) trail->Stop();
  co_await WaitForSeconds(kStopTime);
  // This class is a plain Component, not a ShotBehavior, so it destroys its object directly.
  world().Destroy(&gameObject());
}

void SalvoBehavior::FixedUpdate() {
  if (exploded) return;
  const float dt = world().time().fixedDeltaTime;
  if (targetLocked) {
    // No method of this class sets the lock, so homing depends on it being set from outside. When
    // the target goes, the code falls through and flies straight in the same step, where
    // MissileBehavior waits for the next.
    if (TargetGone(target)) {
      target.reset();
      targetLocked = false;
    } else {
      Home(transform(), *target, bulletSpeed, dt);
      return;
    }
  }
  const Vector3 step = transform().forward() * (bulletSpeed * dt);
  // Missiles with one of these tags are moved through their rigid body, which they need to move
  // here. Others are placed directly.
  if (CompareTag("Team1") || CompareTag("Team2") || CompareTag("Team")) {
    if (rb_) rb_->MovePosition(transform().position() + step);
    return;
  }
  transform().SetPosition(transform().position() + step);
}

// ---------------------------------------------------------------- wide beam

void BeamGundam::Start() {
  if (!lr) lr = GetComponentInChildren<LineRenderer>();
  if (lr) {
    // Both ends start at the muzzle, so the line has no length until the first DetectHit.
    if (lr->positionCount() < 2) lr->SetPositionCount(2);
    lr->SetPosition(0, transform().position());
    lr->SetPosition(1, transform().position());
  }
  if (m_pulsePrefab.empty()) return;
  go = world().Instantiate(m_pulsePrefab.name, transform().position(), transform().rotation());
  if (!go) return;
  // The pulse takes over the beam's team tag and layer; otherwise it would keep those of its
  // prefab.
  go->SetTag(gameObject().tag());
  go->SetLayer(gameObject().layer());
  ArmShot(*go, damageMin, damageMax, ownerId);
}

// The cast's result is ignored and only `end` is used, so the beam deals no damage here; hits are
// the pulse's work.
void BeamGundam::DetectHit() {
  const Transform* parent = transform().parent();
  const Vector3 from = transform().position();
  RaycastHit h;
  (void)ExtensionMethods::CurveCastFull(from, transform().forward(), -transform().up(), 1, h, kReach,
                                        OpposingTargetMask(), end);
  if (lr) {
    lr->SetWidth(lwidth, lwidth);
    CurvePoints(path_, from, transform().forward(), -transform().up(), kReach, world().time().fixedDeltaTime, end);
    // One position more than the path has points, for the muzzle: 12 points need 13 positions,
    // with the path at 1 to 12.
    lr->SetPositionCount(static_cast<int>(path_.size()) + 1);
    if (parent) lr->SetPosition(0, parent->position());
    for (size_t i = 0; i < path_.size(); ++i) lr->SetPosition(static_cast<int>(i) + 1, path_[i]);
  }
  // The cast above started from the position before this move, while the line's first point is
  // already at the parent.
  if (parent) transform().SetPosition(parent->position());
  // The sparks play where the beam strikes (or ends), after the beam itself has moved.
  if (ParticleSystem* sparks = lightning.get()) sparks->transform().SetPosition(end);
}

// ---------------------------------------------------------------- pulse

void GundamBeam::OnRayCastHit(const RaycastHit& h) {
  if (!h.collider) return;
  if (std::find(coldrs.begin(), coldrs.end(), h.collider) != coldrs.end()) return;
  // Recorded before the cases are tested, so a hit box they turn down is not tried again either.
  coldrs.push_back(h.collider);
  keepsColliderOnHit_ = true;
  if (StandardCases(h)) DamageStep(h, transform().rotation());
}

}  // namespace zeph
