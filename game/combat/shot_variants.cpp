// The shot variants. Sections: trigger-based shot · curved beams · shotgun · stun bullet ·
// sword · explosion · flare and beam width.
#include "game/combat/shot_variants.h"

#include <algorithm>

#include "game/combat/combat_hooks.h"
#include "game/combat/curve_cast.h"
#include "game/combat/payload_rules.h"
#include "game/combat/ship_health.h"
#include "game/common/ship_hooks.h"
#include "game/flight/third_person_input.h"
#include "platform/core/log.h"
#include "platform/engine/world.h"
#include "platform/net/client/net_view.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics.h"
#include "platform/physics/rigidbody.h"
#include "platform/render/components/line_renderer.h"
#include "platform/render/components/particle_system.h"

namespace zeph {

ZEPH_REFLECT(ShotBehaviorGround, ShotBehavior)
ZEPH_REFLECT(ShotBehaviorBeamPlayer, ShotBehavior, lwidth, lr, end, RaycastBullseye, target)
ZEPH_REFLECT(ShotBehaviorThermalPlayer, ShotBehaviorBeamPlayer, HitVFX)
ZEPH_REFLECT(ShotgunBehaviour, ShotBehavior, spawnpoints, MissilePrefab)
ZEPH_REFLECT(StunBulletBehaviour, ShotBehavior, targetLocked, exploded, MissileLifeTime, StunDuration,
             m_impactPrefab, trail1, trail2)
ZEPH_REFLECT(SwordBehaviour, ShotBehaviorPlayer)
ZEPH_REFLECT(ExplosionBehavior, ShotBehavior)
ZEPH_REFLECT(FlareBehavior, Component)
ZEPH_REFLECT(BeamResizer, Component, lr, lwidth)

namespace {
// The first two children go off for a count of 2: n is 0 and 1 for them, and the third breaks the
// loop. An object with fewer children simply has them all switched off.
void SwitchOffFirstChildren(Transform& t, int count) {
  int n = 0;
  for (Transform* child : t.children()) {
    if (n++ >= count) break;
    child->gameObject().SetActive(false);
  }
}
}  // namespace

// ---------------------------------------------------------------- trigger-based shot

void ShotBehaviorGround::OnTriggerEnter(Collider& C) {
  // The callback brings a collider and no hit point, so the other collider's own position stands
  // in for the contact.
  const Vector3 contact = C.transform().position();
  const std::string& tag = C.gameObject().tag();
  // Without destroyOnHit the shot lives on after a contact. The tmpGamob slots below then keep the
  // same case from running again while its effect is held.
  auto destroy = [this](float t) {
    if (destroyOnHit) world().Destroy(&gameObject(), t);
  };
  if (tag == "World" && CompareTag("AntiGround")) {
    destroy(kRemoveOnHit);
    // A filled slot means the ground effect was already spawned, so a second ground contact before
    // the removal neither spawns again nor costs more population.
    if (tmpGamob) return;
    tmpGamob = SpawnEffect(impactEFX, transform().position(), Quaternion::identity());
    if (tmpGamob) tmpGamob->transform().SetLocalScale({scale, scale, scale});
    if (!impactDamage.empty()) (void)world().Instantiate(impactDamage.name, transform().position(), Quaternion::identity());
    if (PopulationHooks* pop = earthPop()) pop->BombHit(world().random().Range(kBombMin, kBombMax));
    return;
  }
  if (tag == "World" && (CompareTag("Team2AntiAir") || CompareTag("Team1AntiAir"))) {
    destroy(kRemoveOnHit);
    return;
  }
  if ((tag == "Team2" || tag == "EnemyFighter" || tag == "EnemyBomber") &&
      (CompareTag("Team1AntiAir") || CompareTag("PlayerMissile"))) {
    // A "PlayerMissile" keeps its collider and children and goes after 1.2 s. An anti-air shot
    // goes after 0.5 s, but its collider and first two children are switched off at once, so it
    // cannot touch anything else while it waits.
    float delay = kMissileHitDelay;
    if (!CompareTag("PlayerMissile")) {
      if (auto* own = GetComponent<Collider>()) own->SetEnabled(false);
      SwitchOffFirstChildren(transform(), 2);
      delay = kAirHitDelay;
    }
    destroy(delay);
    // This return also stands before the damage, so further hit boxes touched while the effect is
    // held cost the target nothing more.
    if (tmpGamob2) return;
    tmpGamob2 = SpawnEffect(impactEFX, contact, Quaternion::identity());
    // Damage goes straight to TakeDamage without ownerId instead of through DealDamage, so the hit
    // is counted here. A target without ShipHealth still gets the effect.
    if (auto* h = HitObject(C).GetComponent<ShipHealth>()) {
      ++hitsDealt_;
      h->TakeDamage(RollDamage());
    }
    return;
  }
  if ((tag == "Team1" || tag == "VIP") && CompareTag("Team2AntiAir")) {
    destroy(kRemoveOnHit);
    if (tmpGamob1) return;
    tmpGamob1 = SpawnEffect(impactEFX, contact, Quaternion::identity());
    if (auto* h = HitObject(C).GetComponent<ShipHealth>()) {
      ++hitsDealt_;
      h->TakeDamage(world().random().Range(2, 5));  // ground fire: 2..4 whatever the range
    }
  }
}

// ---------------------------------------------------------------- curved beams

void ShotBehaviorBeamPlayer::attachToObject(Transform& attachTo) {
  if (!attach) return;
  transform().SetParent(&attachTo, false);
  // Setting the world pose after parenting puts the shot exactly on attachTo, whatever local
  // offset it had.
  transform().SetPositionAndRotation(attachTo.position(), attachTo.rotation());
}

void ShotBehaviorBeamPlayer::OnStart() {
  if (!lr) lr = GetComponentInChildren<LineRenderer>();
  // DetectHit and OnUpdate write points 0 and 1, so the line needs at least two.
  if (lr && lr->positionCount() < 2) lr->SetPositionCount(2);
}

// Without a parent this is the shot's own position, and the snap back at the end of DetectHit then
// changes nothing.
Vector3 ShotBehaviorBeamPlayer::ParentPosition() const {
  const Transform* parent = transform().parent();
  return parent ? parent->position() : transform().position();
}

void ShotBehaviorBeamPlayer::OnUpdate() {
  // The default width of 1.1 is gone after 0.44 s at 2.5 per second, or after 2.2 s at the thermal
  // beam's 0.5. The clamp keeps the width from turning negative. DetectHit hands the value to the
  // line.
  lwidth = std::max(0.0f, lwidth - FadeRate() * world().time().deltaTime);
  // DetectHit may pull point 1 back to the muzzle on each physics step, so the far end has to be
  // put on the target again here.
  if (target && lr) lr->SetPosition(1, target->position());
}

void ShotBehaviorBeamPlayer::DetectHit() {
  const uint32_t mask = OpposingTargetMask();
  // Width and near end are set before the early return below, so a beam that has already hit keeps
  // fading and stays tied to its muzzle.
  if (lr) {
    lr->SetWidth(lwidth, lwidth);
    lr->SetPosition(0, ParentPosition());
    if (ResetsFarEnd()) lr->SetPosition(1, ParentPosition());
  }
  if (RaycastBullseye) return;
  RaycastHit h;
  Vector3 reached;
  // A hit on a collider that is not a trigger counts as a miss: the line is drawn to the point
  // reached and the next step casts again.
  if (ExtensionMethods::CurveCast(transform().position(), transform().forward(), -transform().up(), 1, h, kReach,
                                  mask, reached) &&
      IsTriggerHit(h)) {
    // Set before the tags are looked at, so the first trigger hit ends the casting even when no
    // case in OnRayCastHit applies to it.
    RaycastBullseye = true;
    hit = h;
    OnRayCastHit(h);
  } else {
    end = reached;
    if (lr) lr->SetPosition(1, end);
  }
  // Undoes the forward step the base class made before this test, so a mounted beam stays at its
  // muzzle instead of flying off.
  transform().SetPosition(ParentPosition());
}

void ShotBehaviorBeamPlayer::OnRayCastHit(const RaycastHit& h) {
  if (!h.collider) return;
  GameObject& obj = h.transform ? h.transform->gameObject() : h.collider->gameObject();
  // Only x and y come from the hit point. A hit at (3, 4, 50) on an object whose z is 58 gives the
  // contact (3, 4, 58).
  const Vector3 contact{h.point.x, h.point.y, obj.transform().position().z};
  const std::string& C = h.collider->gameObject().tag();
  const std::string& T = obj.tag();
  tmpContactPoint = contact;
  if (C == "World" && CompareTag("AntiGround")) {
    if (destroyOnHit) world().Destroy(&gameObject(), kRemoveOnHit);
    if (tmpGamob) return;
    tmpGamob = SpawnEffect(impactEFX, transform().position(), Quaternion::identity());
    if (tmpGamob) tmpGamob->transform().SetLocalScale({3, 3, 3});
    if (!impactDamage.empty()) (void)world().Instantiate(impactDamage.name, transform().position(), Quaternion::identity());
    if (PopulationHooks* pop = earthPop()) pop->BombHit(world().random().Range(kBombMin, kBombMax));
    return;
  }
  if (C == "World" && (CompareTag("Team1AntiAir") || CompareTag("Team2AntiAir"))) {
    if (destroyOnHit) world().Destroy(&gameObject(), kRemoveOnHit);
    return;
  }
  // Shared by both teams' hits, each with its own slot so that one beam strikes once while the
  // effect is held. With destroyOnHit the beam goes 0.01 s later; without it, the target set here
  // makes OnUpdate follow the ship while the width fades.
  auto strike = [&](Ref<GameObject>& slot, bool setEnd) {
    if (destroyOnHit) world().Destroy(&gameObject(), kRemoveOnHit);
    if (slot) return;
    if (lr) lr->SetPosition(1, obj.transform().position());
    target = &obj.transform();
    if (setEnd) end = obj.transform().position();
    slot = SpawnEffect(impactEFX, contact, Quaternion::identity());
    if (obj.GetComponent<ShipHealth>()) DealDamage(&obj, RollDamage());
  };
  const auto enemyOf1 = [](const std::string& t) { return t == "Team2" || t == "EnemyFighter" || t == "EnemyBomber"; };
  // Either the collider's tag or that of the object it belongs to is enough, so a hit box with
  // another tag on a "Team2" ship still counts.
  if ((enemyOf1(C) || enemyOf1(T)) && CompareTag("Team1AntiAir")) {
    strike(tmpGamob2, false);
    return;
  }
  if ((C == "Team1" || C == "VIP") && CompareTag("Team2AntiAir")) strike(tmpGamob1, true);
}

void ShotBehaviorThermalPlayer::OnUpdate() {
  ShotBehaviorBeamPlayer::OnUpdate();
  if (!HitVFX) return;
  if (target) {
    HitVFX->SetActive(true);
    // The offset is along the world's z axis, not the target's: a target at z 100 has the effect
    // at z 96 whichever way it faces.
    HitVFX->transform().SetPosition(target->position() + Vector3{0, 0, -4});
  }
}

// ---------------------------------------------------------------- shotgun

void ShotgunBehaviour::Start() {
  // A shorter list of spawn points fires fewer pellets, and each still carries only a sixth of the
  // damage. Points beyond the sixth are ignored.
  const int n = std::min<int>(kPellets, static_cast<int>(spawnpoints.size()));
  for (int i = 0; i < n; ++i) {
    GameObject* point = spawnpoints[i].get();
    if (!point || MissilePrefab.empty()) continue;
    GameObject* pellet = world().Instantiate(MissilePrefab.name, point->transform().position(), point->transform().rotation());
    if (!pellet) continue;
    // The hit rules tell the teams apart by tag, so a pellet must carry the shell's tag and layer
    // to hit the same side.
    pellet->SetTag(gameObject().tag());
    pellet->SetLayer(gameObject().layer());
    // Whole-number division drops the remainder: a range of 100 to 200 becomes 16 to 33 for each
    // pellet, and a bound below 6 becomes 0.
    ArmShot(*pellet, damageMin / kPellets, damageMax / kPellets, ownerId);
  }
}

// ---------------------------------------------------------------- stun bullet

void StunBulletBehaviour::Start() {
  view_ = NetView::Get(*this);
  (void)StartCoroutine(Expire());
}

Routine StunBulletBehaviour::Expire() {
  co_await WaitForSeconds(MissileLifeTime);
  // Speed zero ends the flight but not the hit test in FixedUpdate, so a ship that comes within
  // reach during the last 4 s can still be stunned.
  bulletSpeed = 0;
  StopTrails();
  co_await WaitForSeconds(4);
  world().Destroy(&gameObject(), kRemoveOnHit);
}

void StunBulletBehaviour::StopTrails() {
  if (trail1) trail1->Stop();
  if (trail2) trail2->Stop();
}

// Replaces the base step. Locking and stunning take two physics steps: the one that finds a ship
// sets target, and the next one's TestHit stuns it.
void StunBulletBehaviour::FixedUpdate() {
  if (exploded) return;
  const float dt = world().time().fixedDeltaTime;
  if (!targetLocked) {
    Move(dt);
    TestHit();
    return;
  }
  TestHit();
  if (exploded) return;
  // The target was lost between lock and stun. Dropping the lock lets the next step fly straight
  // and search again.
  if (!target) {
    targetLocked = false;
    return;
  }
  transform().SetPosition(Vector3::MoveTowards(transform().position(), target->position(), bulletSpeed * dt));
}

void StunBulletBehaviour::TestHit() {
  const uint32_t mask = OpposingTargetMask();
  if (!targetLocked) {
    CollectOverlaps(hitColliders, transform().position(), kLockRadius, mask);
    if (hitColliders.empty()) return;
    // Only the first overlap is considered. If it does not qualify, nothing is locked and the next
    // step collects afresh.
    Collider& first = *hitColliders.front();
    if (LocksOnto(first.gameObject().tag(), gameObject())) {
      target = &HitObject(first).transform();
      targetLocked = true;
    }
    return;
  }
  if (exploded || !target) return;
  // Set first, since FixedUpdate and this test both return on it: one bullet stuns once.
  exploded = true;
  // The list still holds the overlaps of the locking step, so its front is the collider that gave
  // the target. If it is gone, the target's own object is stunned.
  Collider* first = hitColliders.empty() ? nullptr : hitColliders.front().get();
  GameObject& root = first ? HitObject(*first) : target->gameObject();
  const Vector3 at = target->position();
  StunShip(root, at, StunDuration);
  if (destroyOnHit) {
    // The bullet object stays for 3 s after the stun, so speed, velocity and trails are all
    // stopped to leave it standing still.
    world().Destroy(&gameObject(), 3);
    bulletSpeed = 0;
    if (rb) rb->SetVelocity(Vector3::zero());
    StopTrails();
    SetEnabled(false);
    int n = 0;
    for (Transform* child : transform().children()) {
      // Counting starts at 0, so the second and third children are switched off and the first
      // stays.
      if (n == 1 || n == 2) child->gameObject().SetActive(false);
      ++n;
    }
  }
  if (!tmpGamob2) {
    Log::Info("ShowingEffext");
    tmpGamob2 = SpawnEffect(impactEFX, at, Quaternion::identity());
  }
}

void StunBulletBehaviour::StunObject(int viewId, Vector3 at, float duration) {
  if (NetView* v = NetView::Find(viewId)) StunShip(v->gameObject(), at, duration);
}

void StunBulletBehaviour::StunShip(GameObject& ship, Vector3 at, float duration) {
  Log::Info("RpcStunObject");
  if (!m_impactPrefab.empty()) {
    const Vector3 up = ship.transform().up();
    // The effect sits 10 units along the ship's own up axis, so for an upright ship and at = (0,
    // 50, 0) it appears at (0, 60, 0). As a child of the ship it moves along, and it goes when the
    // stun ends.
    if (GameObject* fx = world().Instantiate(m_impactPrefab.name, at + up * 10, ship.transform().rotation())) {
      fx->transform().SetParent(&ship.transform(), true);
      world().Destroy(fx, duration);
    }
  }
  // Each part is optional: a ship without flight input or skills is still stunned in whatever else
  // it has.
  if (auto* flight = ship.GetComponent<ThirdPersonInput>()) flight->Disable(duration);
  if (auto* skills = ship.GetComponent<AbilityManagerHooks>()) skills->Disable(duration);
  // Weapons, AI and every cannon below the ship.
  for (DisableHooks* part : ship.GetComponentsInChildren<DisableHooks>(true)) part->Disable(duration);
}

// ---------------------------------------------------------------- sword

void SwordBehaviour::Start() {}

// Both casts cover the same 8 units, out from the hilt and back from the tip, so the blade is
// tested from both ends. Unlike the ordinary shot, nothing depends on the previous step's
// position.
void SwordBehaviour::DetectHit() {
  const uint32_t mask = OpposingTargetMask();
  const Vector3 p = transform().position();
  const Vector3 f = transform().forward();
  CastSegment(p, f, kReach, mask);
  CastSegment(p + f * kReach, -f, kReach, mask);
}

void SwordBehaviour::OnRayCastHit(const RaycastHit& h) {
  if (!h.collider) return;
  for (const Ref<Collider>& c : colliders)
    if (c.get() == h.collider.get()) return;
  // Noted before the hit rule runs, so a collider the rule rejects is not tried again either. The
  // list holds colliders, not ships: two hit boxes of one ship can each be cut.
  colliders.push_back(h.collider);
  if (StandardCases(h)) DamageStep(h, transform().rotation());
}

// ---------------------------------------------------------------- explosion

void ExplosionBehavior::Start() { DetectHit(); }

void ExplosionBehavior::DetectHit() {
  // Only an "EnemyMissile" explosion searches team 1's hit boxes; any other tag searches team 2's.
  const uint32_t mask = LayerMask(CompareTag("EnemyMissile") ? "Team1Target" : "Team2Target");
  CollectOverlaps(hitColliders, transform().position(), kRadius, mask);
  for (const Ref<Collider>& ref : hitColliders) {
    Collider* c = ref.get();
    if (!c) continue;
    GameObject& obj = HitObject(*c);
    // A ship with several hit boxes in the sphere turns up several times, and its view id lets
    // only the first one count. The list is a field, so a later call skips those ships too.
    // Objects without a NetView are not recorded.
    if (const auto* v = obj.GetComponent<NetView>()) {
      if (std::find(damaged.begin(), damaged.end(), v->ViewID()) != damaged.end()) continue;
      damaged.push_back(v->ViewID());
    }
    if (obj.GetComponent<ShipHealth>()) DealDamage(&obj, RollDamage());
  }
}

// ---------------------------------------------------------------- flare and beam width

void FlareBehavior::Arm() {
  // The new layer is the one the other side's shots search, so their casts can find the decoy. A
  // flare with neither tag is left as it is.
  Layers& layers = world().layers();
  if (CompareTag("Team2AntiAir")) {
    gameObject().SetTag("Team2Decoy");
    gameObject().SetLayer(layers.NameToLayer("Team2Target"));
  } else if (CompareTag("Team1AntiAir")) {
    gameObject().SetTag("Team1Decoy");
    gameObject().SetLayer(layers.NameToLayer("Team1Target"));
  }
}

// The first opposing shot to touch a decoy turns it into a plain team member: a "Team1AntiAir"
// shot makes "Team2Decoy" into "Team2", which the hit rules accept as a target. The decoy tag is
// then gone, so later contacts change nothing.
void FlareBehavior::OnTriggerEnter(Collider& other) {
  const std::string& t = other.gameObject().tag();
  std::string becomes;
  if (t == "Team1AntiAir" && CompareTag("Team2Decoy")) becomes = "Team2";
  if (t == "Team2AntiAir" && CompareTag("Team1Decoy")) becomes = "Team1";
  if (becomes.empty()) return;
  if (auto* sphere = GetComponent<SphereCollider>()) sphere->radius = kTouchedRadius;
  gameObject().SetTag(becomes);
  if (auto* missile = other.gameObject().GetComponentInChildren<MissileHooks>()) missile->RemoveTarget();
}

void BeamResizer::Start() {
  if (!lr) lr = GetComponentInChildren<LineRenderer>();
}

void BeamResizer::Update() {
  // Written again on each update, so a change to lwidth shows without any further call.
  if (lr) lr->SetWidth(lwidth, lwidth);
}

}  // namespace zeph
