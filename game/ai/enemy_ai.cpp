/*
 * Splits one ship's behaviour between the copy that drives it and the copies that watch it. On the
 * driver, Update picks the target, then advances the cloak, then moves and attacks, so the last
 * step sees this frame's target and cloak amount. Anything that takes time, such as volleys,
 * salvoes, fleeing and cloak timeouts, runs in coroutines that report back through shared flags
 * like cloakEffectOff, fleeing and disableControls. Watching copies hold their velocity at zero
 * and take cloak and aim from OnNetSerializeView.
 */
#include "game/ai/enemy_ai.h"

#include <algorithm>

#include "game/combat/stealth_controller.h"
#include "game/combat/trail_handler.h"
#include "platform/engine/game_object.h"
#include "platform/engine/transform.h"
#include "platform/engine/world.h"
#include "platform/net/client/net_view.h"
#include "platform/net/client/rpc.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/render/components/mesh_renderer.h"

namespace zeph {

ZEPH_REFLECT(EnemyAI, Component, cannon, cannons, target, Player, VIP, ProgressionGrowth, moveSpeed, maxSpeed,
             repelRange, isStealth, isScout, isBomber, isShooter, isInterceptor, strafeDistance, shootDistance,
             bombDistance, bulletPrefab, firePoint, fireRate1, fireRate2, nextTimeToFire, healthSlider)

namespace {
// Registration is a side effect of initialising this constant, so it happens once per program and
// not per ship. The strings must match the names used when sending, as in DropBomb.
const bool kRpcsRegistered = [] {
  NetRpc<EnemyAI>::Register("VeskRpcCannonFire", &EnemyAI::VeskRpcCannonFire, RpcSender::Owner);
  NetRpc<EnemyAI>::Register("VeskRpcDropBombs", &EnemyAI::VeskRpcDropBombs, RpcSender::Owner);
  return true;
}();
}  // namespace

void EnemyAI::Start() {
  if (auto* renderer = GetComponentInChildren<MeshRenderer>()) material_ = &renderer->instanceMaterial();
  SetAmount(cloaking);
  if (auto* trails = GetComponentInChildren<TrailHandler>()) trails->Cloaking();
  // References already set in the template win; the tag search only fills empty ones.
  if (!target) target = world().FindWithTag("Team1");
  if (!Player) Player = world().FindWithTag("Team1");
  if (Player) stealthPlayer_ = Player->GetComponent<StealthController>();
  if (!VIP) VIP = world().FindWithTag("VIP");
  rb_ = GetComponent<Rigidbody>();
  if (!healthSlider)
    if (Transform* canvas = transform().Find("HpSpCanvas")) healthSlider = &canvas->gameObject();
  if (cannon) cannonController_ = cannon->GetComponent<AICannonBehavior>();
  cloaking = 0;
  // Half of the growth above 1 goes into speed: growth 2 and moveSpeed 10 give 10 * 1.5 = 15.
  moveSpeed = moveSpeed * (1 + (ProgressionGrowth - 1) * 0.5f);
  // With several triggers the last one becomes the hitbox, and without one a plain collider
  // serves. This has to precede SetVisible, which switches the hitbox.
  for (Collider* c : gameObject().GetComponents<Collider>())
    if (c->isTrigger) hitbox_ = c;
  if (!hitbox_) hitbox_ = GetComponent<Collider>();
  SetVisible(true);
  latDir = transform().right();
  Invoke("strafe", [this] { ChangeStrafeDirection(); }, 3);
}

void EnemyAI::ChangeStrafeDirection() {
  // latDir is a world direction taken from the ship's heading now; it stays fixed while the ship
  // turns, until the next call in 3 to 7 seconds.
  latDir = world().random().Range(-1, 1) == -1 ? -transform().right() : transform().right();
  Invoke("strafe", [this] { ChangeStrafeDirection(); }, world().random().Range(3.0f, 7.0f));
}

void EnemyAI::Update() {
  const bool driving = DrivesHere(*this);
  if (drive_.TookOver(driving)) TakeOver();
  if (!driving) {
    Follow();
    return;
  }
  // Skipping the steps below also pauses a cloak fade, because CloakStep is what advances it.
  if (disableControls) {
    if (rb_) rb_->SetVelocity(Vector3::zero());
    return;
  }
  ChooseTarget();
  CloakStep(world().time().deltaTime);
  MoveAndAttack();
}

void EnemyAI::ChooseTarget() {
  if (VIP) {
    const Vector3 p = transform().position();
    if (!Player) {
      target = VIP;
      return;
    }
    const float toVip = Vector3::Distance(p, VIP->transform().position());
    const float toPlayer = Vector3::Distance(p, Player->transform().position());
    // A tie goes to the player. The player's cloak plays no part while a VIP exists.
    target = toVip < toPlayer ? VIP : Player;
    return;
  }
  const bool cloaked = stealthPlayer_ && stealthPlayer_->isCloaked;
  // An empty target is a normal state: MoveAndAttack then just flies ahead and Shoot ends early.
  target = cloaked ? Ref<GameObject>() : Player;
}

// Runs the cloak as a small state machine. cloakOn is a request that waits until the ship is fully
// faded in; cloakEffectOn then raises the amount to 1 in about 3.1 s (1 / 0.32), Uncloak waits 18
// s, and cloakEffectOff lowers it again in 4 s (1 / 0.25).
void EnemyAI::CloakStep(float dt) {
  if (cloaking == 0 && cloakOn) {
    cloakOn = false;
    CloakStart();
  }
  if (cloakEffectOn && cloaking < 1) {
    cloaking += kFadeOutRate * dt;
    SetAmount(cloaking);
    if (cloaking >= 1) {
      SetVisible(false);
      StopCoroutine(volley_);
      cloaking = 1;
      cloakEffectOn = false;
      (void)StartCoroutine(Uncloak());
    }
  }
  if (cloakEffectOff && cloaking > 0) {
    cloaking -= kFadeInRate * dt;
    SetAmount(cloaking);
    if (cloaking <= 0) {
      SetVisible(true);
      // The exact 0 matters, since a new request is accepted only when cloaking == 0.
      cloaking = 0;
      cloakEffectOff = false;
    }
  }
}

// Hitbox and health bar go at once, before the fade has begun. While canCloak is false the request
// is used up without effect.
void EnemyAI::CloakStart() {
  if (!canCloak) return;
  SetVisible(false);
  cloakEffectOn = true;
}

Routine EnemyAI::Uncloak() {
  co_await WaitForSeconds(kCloakedTime);
  cloakEffectOff = true;
}

void EnemyAI::SetVisible(bool visible) {
  visible_ = visible;
  if (hitbox_) hitbox_->SetEnabled(visible);
  if (healthSlider) healthSlider->SetActive(visible);
}

void EnemyAI::SetAmount(float amount) {
  if (material_) material_->SetFloat("_Amount", amount);
}

// Replaces the velocity instead of adding to it, and leaves it alone at maxSpeed or above. With
// moveSpeed 15 and a step of 0.02 s the result is 15 * 57 * 0.02 = 17.1 units per second.
void EnemyAI::Thrust() {
  if (!rb_) return;
  if (rb_->velocity().magnitude() < maxSpeed)
    rb_->SetVelocity(transform().forward() * (moveSpeed * kThrustFactor * world().time().fixedDeltaTime));
}

void EnemyAI::Strafe() {
  if (rb_) rb_->SetVelocity(latDir * (kStrafeFactor * world().time().fixedDeltaTime));
}

// Only the direction of aim counts, as it is normalised. Each call covers a share of the remaining
// angle, 0.16 for a 0.016 s frame; the cap at 1 stops frames longer than 0.1 s from overshooting.
// Body and transform both get the result so that they agree.
void EnemyAI::Turn(Vector3 aim) {
  const Quaternion rotation = transform().rotation();
  targetRotation = Quaternion::FromToRotation(transform().forward(), aim.normalized()) * rotation;
  const float t = std::min(kTurnRate * world().time().deltaTime, 1.0f);
  const Quaternion next = Quaternion::Slerp(rotation, targetRotation, t);
  if (rb_) rb_->SetRotation(next);
  transform().SetRotation(next);
}

void EnemyAI::MoveAndAttack() {
  if (!target) {
    Thrust();
    return;
  }
  const Vector3 own = transform().position();
  const Vector3 at = target->transform().position();
  const float d = Vector3::Distance(own, at);
  // Tested before isShooter, so a bomber without guns still drops bombs. DropBomb moves
  // nextTimeToFire ahead, which holds back the next salvo.
  if (isBomber && d <= bombDistance && world().time().time >= nextTimeToFire) (void)StartCoroutine(DropBomb());
  if (!isShooter) {
    Thrust();
    return;
  }
  if (d > shootDistance) {
    Thrust();
  } else {
    // No new volley starts from the first moment of a fade until the ship is fully back.
    if (cloaking <= 0) {
      volley_ = StartCoroutine(Shoot());
      ++volleys_;
    }
    if (isBomber || isScout) {
      if (!fleeing) Turn(own * 2 - at);
      Thrust();
    }
    if (!isInterceptor) return;
    // With the default ranges an interceptor slides sideways up to 15 units from the target and
    // flies ahead beyond that.
    if (d <= strafeDistance) {
      if (rb_) rb_->SetVelocity(Vector3::zero());
      Strafe();
    } else {
      Thrust();
    }
  }
  if (isInterceptor) Turn(at * 2 - own);
}

Routine EnemyAI::Shoot() {
  if (!target) co_await NextFrame{};
  co_await WaitForSeconds(world().random().Range(0.1f, 2.0f));
  // The target can vanish during any wait, so it is tested again before each use.
  if (!target) co_return;
  if (cannonController_) {
    cannonController_->LookAtTarget(target->transform());
    FireTurret(0);
  }
  for (size_t i = 0; i < cannons.size(); ++i) {
    if (!target) {
      co_await NextFrame{};
      if (!target) co_return;
    }
    if (cannons[i]) {
      cannons[i]->LookAtTarget(target->transform());
      // Index 0 is the main turret, so cannons[i] is i + 1, the order turrets() builds.
      FireTurret(static_cast<int>(i) + 1);
    }
    co_await WaitForSeconds(world().random().Range(0.5f, 1.2f));
  }
}

Routine EnemyAI::DropBomb() {
  // This routine also runs on copies that were told of the salvo; only the driver announces it, so
  // the call is not echoed.
  if (NetView* view = DrivesHere(*this) ? AnnouncingView(*this) : nullptr) view->RPC("VeskRpcDropBombs", NetTarget::Others);
  nextTimeToFire = world().time().time + world().random().Range(fireRate1, fireRate2);
  for (int i = 0; i < kSalvoBombs; ++i) {
    if (!bulletPrefab.empty()) {
      // Read anew for each bomb, so the salvo follows the moving ship. Bombs live 0.7 s and come
      // 0.4 s apart, so at most two of a salvo exist together.
      const Transform& from = firePoint ? *firePoint : transform();
      if (GameObject* bomb = world().Instantiate(bulletPrefab.name, from.position(), from.rotation())) {
        ++bombs_;
        world().Destroy(bomb, kBombLife);
      }
    }
    co_await WaitForSeconds(kBombInterval);
  }
}

void EnemyAI::OnTriggerEnter(Collider& other) {
  if (!DrivesHere(*this)) return;
  const GameObject& go = other.gameObject();
  if ((go.CompareTag("Team1AntiAir") || go.CompareTag("PlayerMissile")) && (isBomber || isScout) && !fleeing)
    (void)StartCoroutine(Flee());
  if (isInterceptor && (go.CompareTag("Team2") || go.CompareTag("EnemyFighter") || go.CompareTag("EnemyBomber") ||
                        go.CompareTag("Team1")))
    (void)StartCoroutine(SpreadOut(Ref<Collider>(&other)));
}

Routine EnemyAI::Flee() {
  fleeing = true;
  co_await WaitForSeconds(kFleeTime);
  fleeing = false;
}

Routine EnemyAI::SpreadOut(Ref<Collider> other) {
  const float distance = Vector3::Distance(other->transform().position(), transform().position());
  const float speed = world().random().Range(0.0f, 1.2f);
  const Vector3 direction = world().random().Range(0, 2) == 0 ? transform().right() : -transform().right();
  // Measured between object positions, not surfaces; beyond repelRange the ship does not slide.
  if (distance > repelRange) co_return;
  while (other) {
    transform().SetPosition(transform().position() + direction * (speed * world().time().deltaTime));
    co_await NextFrame{};
  }
  co_await NextFrame{};
}

void EnemyAI::Disable(float seconds) {
  disableControls = true;
  (void)StartCoroutine(Restore(seconds));
}

Routine EnemyAI::Restore(float seconds) {
  co_await WaitForSeconds(seconds);
  disableControls = false;
}

void EnemyAI::PullToLocation(Vector3 location, float delay) { (void)StartCoroutine(Pull(location, delay)); }

Routine EnemyAI::Pull(Vector3 location, float delay) {
  co_await WaitForSeconds(delay);
  transform().SetPosition(location);
  if (rb_) rb_->SetPosition(location);
}

void EnemyAI::preventCloaking() {
  (void)StartCoroutine(Debuff());
  (void)StartCoroutine(Safety());
}

Routine EnemyAI::Debuff() {
  cloakEffectOn = false;
  canCloak = false;
  // When the ship is not faded at all, CloakStep never clears this flag; Safety does so after 4 s,
  // the length of a full fade in. Cloaking stays barred for 12 s.
  cloakEffectOff = true;
  co_await WaitForSeconds(12);
  canCloak = true;
}

Routine EnemyAI::Safety() {
  co_await WaitForSeconds(4);
  SetVisible(true);
  cloaking = 0;
  cloakEffectOff = false;
}


// ---------------------------------------------------------------- online
std::vector<AICannonBehavior*> EnemyAI::turrets() const {
  // The main turret's entry is added even when null, which keeps the indices of the others stable
  // on every copy.
  std::vector<AICannonBehavior*> all{cannonController_.get()};
  for (const Ref<AICannonBehavior>& c : cannons) all.push_back(c.get());
  return all;
}

void EnemyAI::FireTurret(int index) {
  const std::vector<AICannonBehavior*> all = turrets();
  if (AICannonBehavior* c = all[static_cast<size_t>(index)]) FireAndAnnounce(*this, *c, index);
}

void EnemyAI::Follow() {
  // The pose comes from the stream: the body keeps no speed of its own.
  if (rb_) rb_->SetVelocity(Vector3::zero());
}

void EnemyAI::TakeOver() {
  // The new driver starts from the last streamed pose; a cloak it only saw fades back in.
  if (rb_) rb_->SetVelocity(Vector3::zero());
  // A half-finished fade out is dropped, not continued: an amount of 0.6 returns to 0 in 2.4 s.
  cloakEffectOn = false;
  if (cloaking > 0) {
    cloakEffectOff = true;
  } else {
    SetVisible(true);
  }
}

void EnemyAI::VeskRpcCannonFire(int turret, Quaternion aim, const NetMessageInfo& info) {
  HearCannonFire(*this, turrets(), turret, aim, info);
}

void EnemyAI::VeskRpcDropBombs() {
  // The driver has already started this salvo itself.
  if (DrivesHere(*this)) return;
  (void)StartCoroutine(DropBomb());
}

void EnemyAI::OnNetSerializeView(NetStream& stream, const NetMessageInfo&) {
  // Cloak goes before aim in the stream; writer and reader share this function, so the order stays
  // matched.
  const StreamedCloak heard = SerializeCloak(stream, {cloaking, visible_});
  if (heard.amount != cloaking) SetAmount(cloaking = heard.amount);
  if (heard.visible != visible_) SetVisible(heard.visible);
  SerializeAim(stream, turrets());
}

}  // namespace zeph
