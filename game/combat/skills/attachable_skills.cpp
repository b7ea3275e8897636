/*
 * Runs the ship skills from trigger contacts, timers and curved casts on the skill's own object.
 * Contacts are mostly filtered by IsOpposingShip, and the skill then acts on the root of what it
 * touched: stunning, pulling, blocking skills or ending a cloak. Skills that fire shots spawn
 * them, arm them with damage and owner, and tag them by their ship's team. Shield, magnet and
 * laser ask for their ship as soon as they start, so mounting or ownerId must be settled by then.
 */
#include "game/combat/skills/attachable_skills.h"

#include <algorithm>
#include <cmath>

#include "game/combat/curve_cast.h"
#include "game/combat/payload_rules.h"
#include "game/combat/ship_health.h"
#include "game/combat/shot_behavior.h"
#include "game/combat/stealth_controller.h"
#include "game/common/ship_hooks.h"
#include "game/flight/third_person_input.h"
#include "platform/engine/game_object.h"
#include "platform/engine/templates.h"
#include "platform/engine/transform.h"
#include "platform/engine/world.h"
#include "platform/net/client/net_service.h"
#include "platform/net/client/net_view.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/render/components/line_renderer.h"

namespace zeph {

ZEPH_REFLECT(AttachableSkill, Component, attach, attachTo, shieldModifier, damageMin, damageMax, ownerId)
ZEPH_REFLECT(ShieldBehavior, AttachableSkill)
ZEPH_REFLECT(CloakBehaviour, AttachableSkill)
ZEPH_REFLECT(EMPBehaviour, AttachableSkill, m_impactPrefab, duration)
ZEPH_REFLECT(EMagnetBehavior, AttachableSkill, m_impactPrefab, VFX, duration)
ZEPH_REFLECT(HackBehavior, AttachableSkill, startTime)
ZEPH_REFLECT(LaserBehavior, AttachableSkill, m_impactPrefab, m_pulsePrefab, duration)
ZEPH_REFLECT(ScannerBehavior, AttachableSkill)
ZEPH_REFLECT(SnipeBehavior, AttachableSkill, m_bulletPrefab, range, lwidth, sight, pointend)
ZEPH_REFLECT(WarpBehavior, AttachableSkill, m_effectPrefab)

namespace {
// Registers a template once: a second skill with the same one finds it present. A name the world
// does not know is left unregistered.
void RegisterTemplate(World& world, const TemplateRef& ref) {
  if (ref.empty()) return;
  NetService& net = world.ctx<NetService>();
  if (!net.HasTemplate(ref.name))
    if (Template* t = world.templates().Find(ref.name)) net.RegisterTemplate(ref.name, t->root());
}

// Gives the single bit of a layer, so layer 9 becomes 512. An empty or unknown name gives 0, a
// mask that selects no layer.
uint32_t MaskOf(World& world, const std::string& layer) {
  const int l = layer.empty() ? -1 : world.layers().NameToLayer(layer);
  return l < 0 ? 0u : (1u << l);
}

// Tag and layer of a shot fired by a skill: by the team of the skill's ship.
void TagByShip(const GameObject& ship, GameObject& shot, World& world) {
  // For a ship of neither team the shot keeps the tag and layer it was spawned with.
  if (ship.CompareTag("Team2")) {
    shot.SetTag("Team2AntiAir");
    shot.SetLayer(world.layers().NameToLayer("Team2Fire"));
  } else if (ship.CompareTag("Team1")) {
    shot.SetTag("Team1AntiAir");
    shot.SetLayer(world.layers().NameToLayer("Team1Fire"));
  }
}

// A life of zero or less sets no removal. Callers must expect null, which is what an empty
// template gives.
GameObject* Effect(World& world, const TemplateRef& ref, Vector3 at, Quaternion rotation, float life) {
  if (ref.empty()) return nullptr;
  GameObject* fx = world.Instantiate(ref.name, at, rotation);
  if (fx && life > 0) world.Destroy(fx, life);
  return fx;
}
}  // namespace

void StunShip(GameObject& ship, float seconds) {
  if (auto* flight = ship.GetComponent<ThirdPersonInput>()) flight->Disable(seconds);
  if (auto* skills = ship.GetComponent<AbilityManagerHooks>()) skills->Disable(seconds);
  for (DisableHooks* part : ship.GetComponentsInChildren<DisableHooks>(true)) part->Disable(seconds);
}

// ---------------------------------------------------------------- shield

void ShieldBehavior::Start() {
  health_ = Ship().GetComponent<ShipHealth>();
  if (!health_) return;
  health_->shieldActive = true;
  health_->shield = this;
}

void ShieldBehavior::Unregister() {
  // Clears the entry only while it is still this shield's. If a second shield has registered
  // since, the first one's removal must not switch that one off.
  if (health_ && health_->shield.get() == this) {
    health_->shieldActive = false;
    health_->shield = nullptr;
  }
}

// Covers removal by other means than damage. After TakeDamage has unregistered the shield, this
// second call finds another entry and does nothing.
void ShieldBehavior::OnDestroy() { Unregister(); }

// A positive result is the strength left. Otherwise the shield is broken and the result shows the
// excess: 50 against a hit of 70 returns -20. It unregisters at once rather than waiting for the
// object's destruction.
int ShieldBehavior::TakeDamage(int amount) {
  shieldModifier -= amount;
  if (shieldModifier > 0) return shieldModifier;
  Unregister();
  world().Destroy(&gameObject());
  return shieldModifier;
}

// ---------------------------------------------------------------- cloak

void CloakBehaviour::Start() {
  // The ship is looked up when the delay ends, not at the start. If the skill goes before that,
  // stc_ is still empty and OnDestroy has no cloak to end.
  Invoke("cloak", [this] {
    stc_ = Ship().GetComponent<StealthController>();
    if (stc_) stc_->ActivateCloak();
  }, 0.1f);
}

void CloakBehaviour::OnDestroy() {
  if (stc_) stc_->DeactivateCloak();
}

// ---------------------------------------------------------------- pulse

void EMPBehaviour::Start() { myCollider_ = GetComponent<SphereCollider>(); }

void EMPBehaviour::Update() {
  if (!myCollider_ || !myCollider_->enabled()) return;
  // The update that reaches kMaxRadius leaves the trigger on, and the next one switches it off, so
  // the full-sized pulse lasts until the following update. After that this method returns at its
  // first line.
  if (myCollider_->radius < kMaxRadius) {
    myCollider_->radius = std::min(kMaxRadius, myCollider_->radius + kGrowth * world().time().deltaTime);
  } else {
    myCollider_->SetEnabled(false);
  }
  // The ring drawn is the trigger's sphere.
  for (Transform* child : transform().children())
    if (child->gameObject().name() == "Ring") child->SetLocalScale(Vector3::one() * (myCollider_->radius * 2));
}

void EMPBehaviour::OnTriggerEnter(Collider& other) {
  if (!IsOpposingShip(other.gameObject())) return;
  GameObject& ship = other.transform().root().gameObject();
  // Parented to the ship so that it moves along, and removed when the stun ends.
  if (GameObject* fx = Effect(world(), m_impactPrefab, ship.transform().position(), Quaternion::identity(), duration))
    fx->transform().SetParent(&ship.transform(), true);
  StunShip(ship, duration);
  ++stunned_;
}

// ---------------------------------------------------------------- magnet

void EMagnetBehavior::Start() {
  myCollider_ = GetComponent<SphereCollider>();
  if (auto* flight = Ship().GetComponent<ThirdPersonInput>()) {
    // The caster pays as well: its own flight is off for kCasterStun seconds.
    flight->Disable(kCasterStun);
    flight->ResetAxes();
    flight->TurnOffEngine();
  }
}

void EMagnetBehavior::Update() {
  // Any radius below kRadius + 1 is brought to kRadius, whatever the template set; a larger one is
  // left alone.
  if (myCollider_ && myCollider_->radius < kRadius + 1) myCollider_->radius = kRadius;
}

void EMagnetBehavior::OnTriggerEnter(Collider& other) {
  if (!IsOpposingShip(other.gameObject())) return;
  GameObject& ship = other.transform().root().gameObject();
  const Vector3 at = ship.transform().position();
  if (GameObject* fx = Effect(world(), m_impactPrefab, at, Quaternion::identity(), duration))
    fx->transform().SetParent(&ship.transform(), true);
  // This second effect belongs to the magnet, not the victim: it starts at the magnet, faces the
  // ship and lasts 2 s.
  if (GameObject* fx = Effect(world(), VFX, transform().position(),
                              Quaternion::LookRotation(at - transform().position(), Vector3::up()), 2))
    fx->transform().SetParent(&transform(), true);
  // Read once at the contact, so both pulls get the place where the caster was then.
  const Vector3 caster = Ship().transform().position();
  StunShip(ship, duration);
  if (auto* flight = ship.GetComponent<ThirdPersonInput>()) flight->PullToLocation(caster, kPullDelay);
  if (auto* pull = ship.GetComponent<PullHooks>()) pull->PullToLocation(caster, kPullDelay);
}

// ---------------------------------------------------------------- hack

void HackBehavior::OnTriggerEnter(Collider& other) {
  if (!IsOpposingShip(other.gameObject())) return;
  // One start time serves all running loops, so a later contact also renews the window for ships
  // already being hacked.
  startTime = world().time().time;
  (void)StartCoroutine(HackLoop(&other.transform().root().gameObject()));
}

Routine HackBehavior::HackLoop(Ref<GameObject> ship) {
  // The ship may be destroyed during the wait, so the reference is tested again before each use.
  while (ship && world().time().time - startTime < kWindow) {
    if (Sees(*ship)) {
      if (auto* skills = ship->GetComponent<AbilityManagerHooks>()) skills->Disable(kBlock);
      ++hacks_;
    }
    co_await WaitForSeconds(kInterval);
  }
}

// Close and nearly ahead, a ship is seen without a cast. Outside kFarAngle it is not seen. In
// between, a curved cast must reach it. The angle's sign is dropped, so 30 degrees left and right
// count alike.
bool HackBehavior::Sees(const GameObject& ship) const {
  const Vector3 origin = transform().position() + Vector3::up() * 1.5f;
  const Vector3 to = ship.transform().position() - transform().position();
  const float theta = std::fabs(Vector3::SignedAngle(transform().forward(), to, Vector3::up()));
  if (theta < kNearAngle && Vector3::Distance(ship.transform().position(), origin) <= kNearRange) return true;
  if (theta > kFarAngle) return false;
  RaycastHit hit;
  Vector3 end;
  const Vector3 dir = (ship.transform().position() - origin).normalized();
  if (!ExtensionMethods::CurveCast(origin, dir, -transform().up(), 1, hit, kFarRange,
                                   MaskOf(world(), OpposingTargetLayer()), end))
    return false;
  // Another ship in the way has a different root and so blocks the view.
  return hit.collider && &hit.collider->transform().root().gameObject() == &ship;
}

// ---------------------------------------------------------------- laser

void LaserBehavior::Start() {
  RegisterTemplate(world(), m_pulsePrefab);
  Pulse();
  // The first pulse was fired just above, so the timer starts one interval later: pulses come at
  // 0, 1 and 2 intervals, and so on.
  InvokeRepeating("pulse", [this] { Pulse(); }, kPulseInterval, kPulseInterval);
}

void LaserBehavior::Pulse() {
  if (m_pulsePrefab.empty()) return;
  GameObject* pulse = world().Instantiate(m_pulsePrefab.name, transform().position(), transform().rotation());
  if (!pulse) return;
  ++pulses_;
  // Each pulse carries a tenth, rounded down: 95 becomes 9, and a value below 10 becomes 0.
  ArmShot(*pulse, damageMin / 10, damageMax / 10, ownerId);
  TagByShip(Ship(), *pulse, world());
}

// ---------------------------------------------------------------- scanner

void ScannerBehavior::OnTriggerEnter(Collider& other) {
  GameObject& go = other.gameObject();
  if (IsOpposingShip(go)) {
    GameObject& ship = go.transform().root().gameObject();
    // Destroying the cloak's object is what uncovers the ship, since CloakBehaviour::OnDestroy
    // deactivates the cloak.
    for (CloakBehaviour* cloak : ship.GetComponentsInChildren<CloakBehaviour>(true))
      world().Destroy(&cloak->gameObject());
  }
  // Independent of the team test above. The walk goes from the touched object up to its root,
  // because the hooks may sit on any level.
  if (go.CompareTag("ScannerTarget"))
    for (Transform* t = &go.transform(); t; t = t->parent())
      for (CloakCancelHooks* ai : t->gameObject().GetComponents<CloakCancelHooks>()) ai->preventCloaking();
}

// ---------------------------------------------------------------- sniper sight

void SnipeBehavior::FixedUpdate() {
  // Turns the fired bullet towards the target on each physics step, for as long as this sight
  // object exists.
  if (go_ && target) go_->transform().SetRotation(
      Quaternion::LookRotation(target->transform().position() - go_->transform().position(), Vector3::up()));
  LineRenderer* lr = GetComponent<LineRenderer>();
  // After the shot the line shrinks to a point at the sight and no more casts are made.
  if (firedbullet) {
    end_ = transform().position();
  } else {
    RaycastHit hit;
    if (ExtensionMethods::CurveCast(transform().position(), transform().forward(), -transform().up(), 1, hit, range,
                                    MaskOf(world(), OpposingTargetLayer()), end_) &&
        hit.collider && hit.collider->isTrigger) {
      RaycastBullseye = true;
      GameObject& hitObject = hit.collider->gameObject();
      const bool counts = (hitObject.CompareTag("Team1") && gameObject().CompareTag("Team2AntiAir")) ||
                          (hitObject.CompareTag("Team2") && gameObject().CompareTag("Team1AntiAir"));
      // The target may still change during the fire delay, and FireLater shoots at the latest one.
      // The lock flag starts that delay only once.
      if (counts) target = &hitObject;
      if (counts && !lockedOnTarget) {
        lockedOnTarget = true;
        (void)StartCoroutine(FireLater());
      }
    } else {
      // Losing the aim clears neither target nor lock, so a shot already pending still goes off.
      RaycastBullseye = false;
    }
  }
  if (sight) {
    sight->SetActive(static_cast<bool>(target));
    sight->transform().SetPosition(target ? target->transform().position() : transform().position());
  }
  if (pointend) pointend->transform().SetPosition(end_);
  if (lr) {
    lr->SetWidth(lwidth, lwidth);
    lr->SetPositionCount(2);
    lr->SetPosition(0, transform().position());
    lr->SetPosition(1, end_);
  }
}

Routine SnipeBehavior::FireLater() {
  co_await WaitForSeconds(kFireDelay);
  // The target may have been destroyed during the delay.
  if (firedbullet || !target) co_return;
  firedbullet = true;
  // Scheduled before the bullet is checked, so the sight goes even when there is no bullet to
  // spawn.
  world().Destroy(&gameObject(), kRemoveAfterFire);
  if (m_bulletPrefab.empty()) co_return;
  const Vector3 at = transform().position();
  go_ = world().Instantiate(m_bulletPrefab.name, at,
                            Quaternion::LookRotation(target->transform().position() - at, Vector3::up()));
  if (!go_) co_return;
  ArmShot(*go_, damageMin, damageMax, ownerId);
  TagByShip(Ship(), *go_, world());
}

// ---------------------------------------------------------------- warp

void WarpBehavior::Start() { (void)StartCoroutine(WarpLater()); }

// Returns the forward distance in x and the climb in y. A base ahead sets the distance, without
// climb; one at kMinBaseDistance or nearer gives (0, 0), which WarpLater takes as no jump. With a
// clear way the fixed free jump applies.
Vector2 WarpBehavior::JumpFrom(Vector3 position, Quaternion rotation) const {
  RaycastHit hit;
  Vector3 end;
  const Vector3 forward = rotation * Vector3::forward();
  const Vector3 up = rotation * Vector3::up();
  if (ExtensionMethods::CurveCast(position, forward, -up, 1, hit, kReach, MaskOf(world(), "Base"), end)) {
    const float d = Vector3::Distance(position, hit.point);
    return d > kMinBaseDistance ? Vector2{d, 0} : Vector2{0, 0};
  }
  return {kFreeDistance, kFreeElevation};
}

Routine WarpBehavior::WarpLater() {
  co_await WaitForSeconds(kDelay);
  const Vector2 jump = JumpFrom(transform().position(), transform().rotation());
  if (jump.x == 0 && jump.y == 0) co_return;
  // Spawned before the move, so the effect stays where the ship left.
  Effect(world(), m_effectPrefab, transform().position(), transform().rotation(), 2);
  Transform& ship = Ship().transform();
  // x runs along the ship's forward axis and y along its up axis: a jump of (100, 20) from the
  // origin, unrotated, ends at (0, 20, 100).
  const Vector3 moved = ship.position() + ship.rotation() * Vector3{0, jump.y, jump.x};
  ship.SetPosition(moved);
  // The body gets the same position as the transform, so the two do not disagree after the jump.
  if (auto* rb = Ship().GetComponent<Rigidbody>()) rb->SetPosition(moved);
  // The camera anchor moves by the forward distance only, along its own axis, and does not take
  // the climb.
  if (GameObject* anchor = world().Find("CameraAnchor"))
    anchor->transform().SetPosition(anchor->transform().position() + anchor->transform().rotation() * Vector3{0, 0, jump.x});
  world().Destroy(&gameObject(), kDelay);
}

}  // namespace zeph
