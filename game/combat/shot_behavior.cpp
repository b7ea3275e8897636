// The shot family's base, the player shot and the lifetime limiter.
#include "game/combat/shot_behavior.h"

#include "game/combat/combat_hooks.h"
#include "game/combat/ship_health.h"
#include "platform/engine/world.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics.h"
#include "platform/physics/rigidbody.h"

namespace zeph {

// Moves shots on the fixed physics step, finds what they passed through and turns hits into
// effects and damage. FixedUpdate() moves first and then calls DetectHit(), where the player shot
// casts along the path since its last step and passes trigger hits to OnRayCastHit(). Tags decide
// there whether DamageStep() follows, which rolls the amount and hands it to the target's
// ShipHealth with the shot's ownerId. RemoveAfter() sets the shared removing_ flag, which ends hit
// tests while the delayed removal is pending. BulletLifeTime works on its own and ends an object
// by age or distance.
ZEPH_REFLECT(ShotBehavior, Component, bulletSpeed, impactEFX, impactDamage, damageMin, damageMax, ownerId,
             destroyOnHit, attach, scale, stopmoving)
ZEPH_REFLECT(ShotBehaviorPlayer, ShotBehavior)
ZEPH_REFLECT(BulletLifeTime, Component, bulletLifeTime, bulletRange)

bool IsTriggerHit(const RaycastHit& hit) { return hit.collider && hit.collider->isTrigger; }

// ---------------------------------------------------------------- base

void ShotBehavior::Start() {
  if (GameObject* planet = world().FindWithTag("World"))
    earthPop_ = dynamic_cast<Component*>(planet->GetComponent<PopulationHooks>());
  rb = GetComponent<Rigidbody>();
  baseStarted_ = true;
  // Called last, so a derived shot can already use rb and the planet's population hooks.
  OnStart();
}

void ShotBehavior::Update() { OnUpdate(); }

void ShotBehavior::FixedUpdate() {
  Move(world().time().fixedDeltaTime);
  // A shot on its way out tests no more hits, so one hit counts once.
  if (!removing_) DetectHit();
}

void ShotBehavior::Move(float dt) {
  if (stopmoving) return;
  const Vector3 step = transform().forward() * (bulletSpeed * dt);
  // Shots with these two tags are moved through their rigidbody, and one without a rigidbody stays
  // where it is. Other shots have their transform set directly.
  if ((CompareTag("Team1") || CompareTag("Team2"))) {
    if (rb) rb->MovePosition(transform().position() + step);
    return;
  }
  transform().SetPosition(transform().position() + step);
}

void ShotBehavior::RemoveAfter(float seconds) {
  removing_ = true;
  world().Destroy(&gameObject(), seconds);
}

int ShotBehavior::RollDamage() { return world().random().Range(damageMin, damageMax); }

PopulationHooks* ShotBehavior::earthPop() const { return dynamic_cast<PopulationHooks*>(earthPop_.get()); }

GameObject* ShotBehavior::SpawnEffect(const TemplateRef& effect, Vector3 position, Quaternion rotation,
                                      float seconds) {
  if (effect.empty()) return nullptr;
  GameObject* fx = world().Instantiate(effect.name, position, rotation);
  // The effect removes itself, so callers need not keep the pointer. They must expect null for an
  // empty or unknown template.
  if (fx) world().Destroy(fx, seconds);
  return fx;
}

uint32_t ShotBehavior::LayerMask(const char* layer) const {
  const int l = world().layers().NameToLayer(layer);
  // Shifting by a negative number is undefined, so an unknown layer gives an empty mask that
  // matches nothing. Layer 9 gives 1 << 9, or 512.
  return l < 0 ? 0u : (1u << l);
}

uint32_t ShotBehavior::OpposingTargetMask() const {
  return LayerMask(CompareTag("Team2AntiAir") ? "Team1Target" : "Team2Target");
}

void ShotBehavior::DealDamage(GameObject* target, int amount) {
  if (!target) return;
  auto* health = target->GetComponent<ShipHealth>();
  if (!health) return;
  // Counts hits on anything with a ShipHealth, including those TakeDamage() then ignores because
  // this client has no damage authority.
  ++hitsDealt_;
  health->TakeDamage(amount, ownerId);
}

// ---------------------------------------------------------------- player shot

bool ShotBehaviorPlayer::CastSegment(Vector3 from, Vector3 direction, float length, uint32_t mask) {
  RaycastHit h;
  if (!Physics::Raycast(from, direction, h, length, mask, QueryTriggerInteraction::Collide)) return false;
  if (!IsTriggerHit(h)) return false;
  hit = h;
  OnRayCastHit(h);
  return true;
}

// Stands in for the missing last position on the first step: one cast looks back from the shot,
// the second runs forward over the stretch behind it and ends at the shot.
void ShotBehaviorPlayer::FirstStepCasts(uint32_t mask, float secondLength, bool second) {
  const Vector3 p = transform().position();
  const Vector3 f = transform().forward();
  CastSegment(p, -f, kBackCast, mask);
  // A shot the first cast removed reports nothing more.
  if (second && !removing_) CastSegment(p - f * secondLength, f, secondLength, mask);
}

void ShotBehaviorPlayer::DetectHit() { LinecastSinceLastStep(OpposingTargetMask(), /*second=*/true); }

void ShotBehaviorPlayer::LinecastSinceLastStep(uint32_t mask, bool second) {
  const Vector3 p = transform().position();
  // Testing the whole path keeps a fast shot from jumping over a thin target: at 300 units per
  // second and a step of 0.02 s it moves 6 units at once.
  if (has2pos) {
    RaycastHit h;
    if (Physics::Linecast(lastpos, p, h, mask, QueryTriggerInteraction::Collide) && IsTriggerHit(h)) {
      hit = h;
      OnRayCastHit(h);
    }
  } else {
    FirstStepCasts(mask, kFirstCast, second);
  }
  // Stored after a hit as well, so a shot that survives its hit continues from here and does not
  // test the same stretch twice.
  lastpos = p;
  has2pos = true;
}

// Handles removal and bomb effects itself and returns true just when damage should follow. The
// tests run in order and the first match decides.
bool ShotBehaviorPlayer::StandardCases(const RaycastHit& h) {
  const Collider* col = h.collider.get();
  const std::string& C = col->gameObject().tag();
  // The collider's object and the hit transform can be different objects with different tags, so
  // both are kept. A missing transform gives an empty tag.
  const std::string T = h.transform ? h.transform->gameObject().tag() : std::string();
  tmpContactPoint = h.point;
  const bool team1Shot = CompareTag("Team1AntiAir");
  const bool team2Shot = CompareTag("Team2AntiAir");
  // 1. A bomb on the planet.
  if (C == "World" && CompareTag("AntiGround")) {
    if (destroyOnHit) RemoveAfter(kRemoveOnHit);
    if (impactEFX.empty()) return false;
    if (GameObject* fx = SpawnEffect(impactEFX, transform().position(), transform().rotation())) {
      scale = 3;
      fx->transform().SetLocalScale({3, 3, 3});
    }
    if (!impactDamage.empty()) (void)world().Instantiate(impactDamage.name, transform().position(), Quaternion::identity());
    if (PopulationHooks* pop = earthPop()) pop->BombHit(world().random().Range(kBombMin, kBombMax));
    return false;
  }
  // 2. An air shot into the ground.
  if (C == "World" && (team1Shot || team2Shot)) {
    if (destroyOnHit) RemoveAfter(kRemoveOnHit);
    return false;
  }
  // 3. A team-1 shot on an opponent: gone from sight at once.
  const bool opponentOf1 = C == "Team2" || C == "EnemyFighter" || C == "EnemyBomber" || T == "EnemyBomber" ||
                           T == "Team2" || T == "EnemyFighter";
  if (opponentOf1 && team1Shot) {
    if (destroyOnHit) {
      RemoveAfter(kRemoveOnHit);
      // Removal is delayed, so the shot's own collider is switched off now unless the shot asks to
      // keep it.
      if (!keepsColliderOnHit_)
        if (auto* own = GetComponent<Collider>()) own->SetEnabled(false);
      int n = 0;
      for (Transform* child : transform().children()) {
        // Only the first two children are hidden; later ones stay visible until the shot is
        // removed.
        if (n++ >= 2) break;
        child->gameObject().SetActive(false);
      }
    }
    return true;
  }
  // 4. A team-2 shot on an opponent.
  if ((C == "Team1" || C == "VIP") && team2Shot) {
    if (destroyOnHit) RemoveAfter(kRemoveOnHit);
    return true;
  }
  return false;
}

void ShotBehaviorPlayer::DamageStep(const RaycastHit& h, Quaternion effectRotation) {
  if (impactEFX.empty()) return;
  (void)SpawnEffect(impactEFX, h.point, effectRotation);
  GameObject* target = h.transform ? &h.transform->gameObject() : nullptr;
  // The health is looked up on the hit transform's object, not on the collider's, so a collider on
  // a child part does not need its own.
  if (!target || !target->GetComponent<ShipHealth>()) return;
  DealDamage(target, RollDamage());
}

void ShotBehaviorPlayer::OnRayCastHit(const RaycastHit& h) {
  if (!h.collider) return;
  if (StandardCases(h)) DamageStep(h, transform().rotation());
}

// ---------------------------------------------------------------- lifetime

void BulletLifeTime::Start() {
  startPos = transform().position();
  // The age limit is set at once and applies even if the shot never reaches its range.
  world().Destroy(&gameObject(), bulletLifeTime);
}

void BulletLifeTime::Update() {
  if (ending_) return;
  // Measures the straight line from the start, not the path flown, so a curving shot can travel
  // further than bulletRange. ending_ then prevents a new request each frame.
  if (Vector3::Distance(startPos, transform().position()) >= bulletRange) {
    ending_ = true;
    world().Destroy(&gameObject(), 0.001f);
  }
}

}  // namespace zeph
