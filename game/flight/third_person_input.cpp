// ThirdPersonInput. Sections: registration · statics · lifecycle · frame input · physics step ·
// operations · routines · remote calls.
#include "game/flight/third_person_input.h"

#include "game/flight/pilot_sticks.h"

#include <cmath>

#include "game/flight/faux_gravity_body.h"
#include "game/common/ship_hooks.h"
#include "game/flight/zeph_input.h"
#include "game/common/game_statics.h"
#include "game/ui/player_gui_ref.h"
#include "platform/engine/world.h"
#include "platform/net/client/net_service.h"
#include "platform/net/client/net_view.h"
#include "platform/net/client/rpc.h"
#include "platform/physics/rigidbody.h"
#include "platform/render/components/animator.h"
#include "platform/engine/event_codec.h"
#include "platform/ui/text.h"

namespace zeph {

// ---------------------------------------------------------------- registration

ZEPH_REFLECT(ThirdPersonInput, Component, vert, hori, rotationSpeed, forward_speed, forward_max_speed,
             normal_max_speed, afterburner_max_speed, afterburner_energy_cost, forward_acceleration,
             stopVelocity, afterBurnCooldown, nextBurn, burn, burnActive, rollCooldown, nextRoll,
             rollLeft, rollRight, disableControls, activeAI, isEngineActive, isIdleAnimation,
             isbankLAnimation, isbankRAnimation, animator, engines, afterBurner, shiprb, Fired,
             playername, team, index, spacecraftindex, spacecrafttype, nameText, playerModel,
             SPModel, cameraTarget)
// The burn and roll in progress belong to the flying ship; a copy of it starts without them.
ZEPH_REFLECT_RUNTIME(ThirdPersonInput, nextBurn, burn, burnActive, nextRoll, rollLeft, rollRight)

namespace {
// The lambda runs once during static initialisation, for its side effect. Announce passes these
// names as plain strings, so renaming a handler means changing both places.
const bool kRpcsRegistered = [] {
  using T = ThirdPersonInput;
  NetRpc<T>::Register("VeskRpcActivateEngine", &T::VeskRpcActivateEngine, RpcSender::Owner);
  NetRpc<T>::Register("VeskRpcActivateABEngine", &T::VeskRpcActivateABEngine, RpcSender::Owner);
  NetRpc<T>::Register("VeskRpcAnimateIdle", &T::VeskRpcAnimateIdle, RpcSender::Owner);
  NetRpc<T>::Register("VeskRpcAnimateBankRight", &T::VeskRpcAnimateBankRight, RpcSender::Owner);
  NetRpc<T>::Register("VeskRpcAnimateBankLeft", &T::VeskRpcAnimateBankLeft, RpcSender::Owner);
  NetRpc<T>::Register("VeskRpcAnimateRollRight", &T::VeskRpcAnimateRollRight, RpcSender::Owner);
  NetRpc<T>::Register("VeskRpcAnimateRollLeft", &T::VeskRpcAnimateRollLeft, RpcSender::Owner);
  return true;
}();

// The clamp where the lower bound wins when the bounds cross (a body moving faster than the
// limit keeps its speed for the step).
float ClampSpeed(float value, float lo, float hi) {
  // The lower bound is tested first: value 5 with lo 30 and hi 20 gives 30. std::clamp has
  // undefined behaviour when lo is above hi.
  if (value < lo) return lo;
  if (value > hi) return hi;
  return value;
}
}  // namespace

// ---------------------------------------------------------------- statics

ThirdPersonInputStatics& ThirdPersonInput::statics(World& world) {
  return world.ctx<ThirdPersonInputStatics>();
}

GameObject* ThirdPersonInput::LocalPlayerInstance(World& world) {
  return statics(world).LocalPlayerInstance.get();
}

// Without a current world the answer is null, so callers have to test it.
GameObject* ThirdPersonInput::LocalPlayerInstance() {
  World* w = World::Current();
  return w ? LocalPlayerInstance(*w) : nullptr;
}

// ---------------------------------------------------------------- lifecycle

void ThirdPersonInput::Awake() {
  view_ = NetView::Get(*this);
  // Slot bots leave before the registration below. The master owns them, so IsMine would hold
  // there and a bot could replace the pilot's ship as LocalPlayerInstance, which the thrust bar in
  // FlyStep and the local-team fallback in ShipSetup read.
  if (IsSlotBot(gameObject())) {
    if (!GetComponent<PilotSticks>()) gameObject().AddComponent<PilotSticks>();
    return;
  }
  if (view_ && view_->IsMine()) statics(world()).LocalPlayerInstance = &gameObject();
}

void ThirdPersonInput::Start() {
  if (!shiprb) shiprb = GetComponent<Rigidbody>();
  if (IsOnlineGame()) {
    forward_speed = kOnlineStartSpeed;
    // An online ship starts with speed and is halted after the delay, whatever the throttle is
    // doing; only a burn in progress spares it. Single-player ships get no such stop.
    Invoke("EngineStop", [this] {
      if (!burnActive) TurnOffEngine();
    }, kOnlineEngineStopDelay);
  } else {
    forward_speed = kSinglePlayerStartSpeed;
  }
  vert = hori = 0;
  forward_acceleration = kNormalAcceleration;
  Invoke("EnableGravity", [this] {
    if (auto* body = GetComponent<FauxGravityBody>()) body->SetEnabled(true);
  }, kGravityDelay);
  // ShipSetup may have set the animator already. This search serves family 0 only; a model built
  // after this point gets its animator in ShipSetup::BuildModel.
  if (spacecrafttype == 0 && !animator) animator = GetComponentInChildren<Animator>();
}

void ThirdPersonInput::Update() {
  // Input is sampled once per frame and left in vert and hori; FlyStep uses the latest values at
  // the physics rate.
  if (activeAI || disableControls || !IsOwnedHere()) return;
  ReadControls();
}

void ThirdPersonInput::FixedUpdate() {
  if (activeAI || disableControls) return;
  if (IsOnlineGame() && !IsOwnedHere()) return;
  FlyStep(world().time().fixedDeltaTime);
}

void ThirdPersonInput::LateUpdate() {
  // There is no ownership check: the roll calls raise these flags on each copy they reach, and
  // that copy slides itself while they are up. With both up the two moves cancel.
  if (!rollLeft && !rollRight) return;
  const float dx = kRollSlide * world().time().deltaTime;
  if (rollLeft) transform().Translate({-dx, 0, 0});
  if (rollRight) transform().Translate({dx, 0, 0});
}

void ThirdPersonInput::OnDisable() {
  if (engines) engines->SetActive(false);
}

// A ship without a network view counts as ours, which covers play without a network.
bool ThirdPersonInput::IsOwnedHere() const { return !view_ || view_->IsMine(); }

bool ThirdPersonInput::IsOnlineGame() const {
  // findCtx allows for a world that has no such statics, which then counts as single player.
  const auto* flags = world().findCtx<GameManagerStatics>();
  return flags && flags->multiplayer;
}

float ThirdPersonInput::TurnFactor(float v) {
  // Steering is on or off, not proportional: a deflection of exactly kTurnDeflection still gives
  // 0, and anything past it gives the full factor.
  if (std::fabs(v) <= kTurnDeflection) return 0;
  return v > 0 ? kTurnFactor : -kTurnFactor;
}

// ---------------------------------------------------------------- frame input

void ThirdPersonInput::ReadControls() {
  World& w = world();
  if (const PilotSticks* sticks = GetComponent<PilotSticks>()) {
    // vert takes the horizontal axis and steers, while hori takes the negated vertical axis and
    // sets the throttle. A positive vertical reading makes hori negative, the side FlyStep treats
    // as speeding up.
    vert = sticks->leftH;
    hori = -sticks->leftV;
    AnnounceBank();  // the afterburner and rolls are the HUD's buttons: not a bot's
    return;
  }
  vert = ZephInput::GetAxis1H(w);
  hori = -ZephInput::GetAxis1V(w);
  burn = ZephInput::AfterBurnerButtonDown(w);
  FireAfterburner();
  StartRolls();
  AnnounceBank();
}

void ThirdPersonInput::FireAfterburner() {
  World& w = world();
  const float now = w.time().time;
  // The time test is strict: firing at 10 s with a cooldown of 5 sets nextBurn to 15, and a press
  // at exactly 15 is still refused.
  if (!burn || now <= nextBurn) return;
  // Energy must exceed the cost: at a cost of 50, a reading of 50 is refused and 51 goes through.
  ShipHealthHooks* health = GetComponent<ShipHealthHooks>();
  // Without a health component there is no energy to pay with.
  if (!health || health->GetEnergy() <= afterburner_energy_cost) return;
  health->VeskDischarge(afterburner_energy_cost);
  // Energy is read again after the discharge, so the button reflects what is left.
  if (FixedButton* button = ZephInput::GetAfterBurnerButton(w))
    button->NoEnergy(health->GetEnergy() < afterburner_energy_cost);
  Announce("VeskRpcActivateABEngine", &ThirdPersonInput::VeskRpcActivateABEngine, true);
  // The announced call only switches the trail. burnActive and the raised limits are set here, on
  // the client that flies the ship, and SpeedRestore takes them back.
  burnActive = true;
  burn = false;
  Fired.Invoke();
  ZephInput::AfterBurnCoolDown(w, afterBurnCooldown);
  forward_acceleration = kBurnAcceleration;
  forward_max_speed = afterburner_max_speed;
  nextBurn = now + afterBurnCooldown;
  (void)StartCoroutine(SpeedRestore(kBurnSeconds));
}

void ThirdPersonInput::StartRolls() {
  World& w = world();
  const float now = w.time().time;
  if (now <= nextRoll) return;
  // The roll-left button slides the ship left, which the animation calls "RollRight".
  if (ZephInput::RLButtonDown(w))
    Announce("VeskRpcAnimateRollRight", &ThirdPersonInput::VeskRpcAnimateRollRight);
  if (ZephInput::RRButtonDown(w))
    Announce("VeskRpcAnimateRollLeft", &ThirdPersonInput::VeskRpcAnimateRollLeft);
  // The cooldown starts once a roll handler has raised a flag, so it is tied to a roll under way
  // rather than to the button press.
  if (rollLeft || rollRight) {
    nextRoll = now + rollCooldown;
    ZephInput::RollCooldown(w, rollCooldown);
  }
}

void ThirdPersonInput::AnnounceBank() {
  // Each branch compares the stick with the last state the handlers recorded, so a bank already
  // shown is not announced again. This relies on each handler setting its own flag and clearing
  // the other two. A deflection of exactly kBankDeflection counts as centred.
  if (vert > kBankDeflection) {
    if (!isbankLAnimation)
      Announce("VeskRpcAnimateBankLeft", &ThirdPersonInput::VeskRpcAnimateBankLeft);
  } else if (vert < -kBankDeflection) {
    if (!isbankRAnimation)
      Announce("VeskRpcAnimateBankRight", &ThirdPersonInput::VeskRpcAnimateBankRight);
  } else if (!isIdleAnimation) {
    Announce("VeskRpcAnimateIdle", &ThirdPersonInput::VeskRpcAnimateIdle);
  }
}

// ---------------------------------------------------------------- physics step

void ThirdPersonInput::FlyStep(float dt) {
  Rigidbody* rb = shiprb.get();
  if (!rb) return;

  // 1. Turn about the ship's own up axis.
  const float factor = TurnFactor(vert);
  if (factor != 0) {
    // The turn made is the full angle times the slerp fraction, and both scale with dt. While the
    // fraction stays below 1, halving dt quarters the turn per step, so a different fixed timestep
    // changes the handling, not just the smoothness.
    const Quaternion current = rb->rotation();
    const Quaternion turned =
        current * Quaternion::AngleAxis(factor * rotationSpeed * dt, Vector3::up());
    rb->MoveRotation(Quaternion::Slerp(current, turned, kTurnSlerpRate * dt));
  }

  // 2. Level the model when the stick is near the centre.
  if (std::fabs(vert) <= kBankDeflection && animator) {
    animator->SetBool("BankRight", false);
    animator->SetBool("BankLeft", false);
  }

  // 3./4. Speed along the forward axis, or the glide to a stop.
  if (forward_speed > 0) {
    // The limit is applied here, so throttle added at the end of one step is cut at the start of
    // the next. The body's velocity is forward_speed times dt: with dt 0.02, a forward_speed of
    // 1000 gives 20, and 20 is what stopVelocity keeps.
    forward_speed = ClampSpeed(forward_speed, rb->velocity().magnitude(), forward_max_speed);
    const Vector3 velocity = (rb->rotation() * Vector3::forward()) * (forward_speed * dt);
    rb->SetVelocity(velocity);
    if (!isEngineActive)
      Announce("VeskRpcActivateEngine", &ThirdPersonInput::VeskRpcActivateEngine, true);
    stopVelocity = velocity.magnitude();
  } else {
    if (isEngineActive)
      Announce("VeskRpcActivateEngine", &ThirdPersonInput::VeskRpcActivateEngine, false);
    if (stopVelocity != 0) {
      rb->SetVelocity(Vector3::ClampMagnitude(rb->velocity(), stopVelocity));
      stopVelocity = std::max(0.0f, stopVelocity - kGlideDecay * dt);
    }
    // Braking can leave forward_speed below zero; replacing it here keeps that negative value from
    // carrying over.
    forward_speed = stopVelocity;
  }

  // 5. Throttle.
  if (hori < -kThrottleDeflection) {
    // forward_acceleration is added per physics step and is not scaled by dt. Below
    // kJumpStartSpeed a push skips the ramp. During a burn the same amount is added again further
    // down, so a push from above that speed gains it twice in a step.
    if (forward_speed < kJumpStartSpeed)
      forward_speed = kJumpStartSpeed;
    else
      forward_speed += forward_acceleration;
  } else if (hori > kThrottleDeflection) {
    forward_speed -= forward_acceleration;
    // A full pull back also queues the return to the normal limits, which ends a burn in progress.
    if (hori > kFullPullBack) (void)StartCoroutine(SpeedRestore(kPullBackRestoreSeconds));
  }

  // 6. The afterburner pushes on top.
  if (burnActive) forward_speed += forward_acceleration;

  // 7. Only the local player's ship drives the HUD's thrust bar.
  if (&gameObject() == LocalPlayerInstance(world()))
    if (PlayerGUIRef* hud = PlayerGUIRef::Instance(world()))
      hud->UpdateThrustUI(forward_speed, forward_max_speed);
}

// ---------------------------------------------------------------- operations

void ThirdPersonInput::ResetAxes() { vert = hori = 0; }

void ThirdPersonInput::TurnOffEngine() {
  // stopVelocity is cleared along with forward_speed, or FlyStep would take it as the new
  // forward_speed on its next step.
  stopVelocity = forward_speed = vert = hori = 0;
  if (shiprb) shiprb->SetVelocity(Vector3::zero());
}

void ThirdPersonInput::Disable(float seconds) {
  (void)StartCoroutine(DisableControls());
  (void)StartCoroutine(RestoreControls(seconds));
}

void ThirdPersonInput::ResetAbilities() {
  World& w = world();
  ZephInput::RollReset(w);
  if (auto* skills = GetComponent<AbilityManagerHooks>()) skills->ResetAbilities();
  // Zeroed ready times pass both cooldown tests at any time above 0. Clearing burnActive stops the
  // extra push, but the raised speed limit stays until the pending SpeedRestore runs out.
  nextBurn = 0;
  burnActive = false;
  ZephInput::AfterBurnReset(w);
  nextRoll = 0;
}

void ThirdPersonInput::PullToLocation(Vector3 location, float delay) {
  (void)StartCoroutine(PullTo(location, delay));
}

void ThirdPersonInput::SetHitCapsule(bool enabled) {
  if (auto* health = GetComponent<ShipHealthHooks>()) health->SetHitCapsuleEnabled(enabled);
}

template <class... A>
void ThirdPersonInput::Announce(const char* method, void (ThirdPersonInput::*local)(A...),
                                A... args) {
  // A successful send skips the local call because NetTarget::All covers this client too; doing
  // both would start a roll's routine twice. With no view, no room or a failed send, the handler
  // runs directly, so callers need no offline branch.
  NetService* net = world().findCtx<NetService>();
  if (view_ && net && net->InRoom() && view_->RPC(method, NetTarget::All, args...)) return;
  (this->*local)(args...);
}

// ---------------------------------------------------------------- routines

Routine ThirdPersonInput::SpeedRestore(float seconds) {
  // The wait is split so that trail and push stop before the limits drop: for 5 seconds with a
  // fade of 1, they stop at 4 and the limits return at 5. When no burn is active, only the limits
  // are reset.
  co_await WaitForSeconds(seconds - kBurnFadeSeconds);
  if (burnActive)
    Announce("VeskRpcActivateABEngine", &ThirdPersonInput::VeskRpcActivateABEngine, false);
  burnActive = false;
  co_await WaitForSeconds(kBurnFadeSeconds);
  forward_max_speed = normal_max_speed;
  forward_acceleration = kNormalAcceleration;
}

Routine ThirdPersonInput::RollEnd() {
  // The handlers raise their flag after starting this routine, which works because it waits here
  // before clearing anything. Both flags are cleared together, whichever roll began it.
  co_await WaitForSeconds(kRollSeconds);
  if (animator) {
    animator->ResetTrigger("RollRight");
    animator->ResetTrigger("RollLeft");
  }
  rollLeft = rollRight = false;
  SetHitCapsule(true);
}

Routine ThirdPersonInput::DisableControls() {
  // This flag stops ReadControls and FlyStep, so neither would put out the flame or level the ship
  // afterwards; the three calls below do that instead.
  disableControls = true;
  Announce("VeskRpcActivateEngine", &ThirdPersonInput::VeskRpcActivateEngine, false);
  Announce("VeskRpcActivateABEngine", &ThirdPersonInput::VeskRpcActivateABEngine, false);
  Announce("VeskRpcAnimateIdle", &ThirdPersonInput::VeskRpcAnimateIdle);
  co_await NextFrame();
}

Routine ThirdPersonInput::RestoreControls(float seconds) {
  co_await WaitForSeconds(seconds);
  disableControls = false;
}

Routine ThirdPersonInput::PullTo(Vector3 location, float delay) {
  co_await WaitForSeconds(delay);
  // With a body present the move goes through it, so the physics state takes the new position and
  // not just the transform.
  if (shiprb)
    shiprb->SetPosition(location);
  else
    transform().SetPosition(location);
}

// ---------------------------------------------------------------- remote calls

void ThirdPersonInput::VeskRpcActivateEngine(bool activate) {
  if (engines) engines->SetActive(activate);
  // Recorded even when there is no flame object; otherwise FlyStep would see a mismatch and
  // announce the engine again at each physics step.
  isEngineActive = activate;
}

void ThirdPersonInput::VeskRpcActivateABEngine(bool active) {
  // ShipSetup stores the trail as a plain Component, so the interface is recovered by a cast. A
  // model without a trail gives null and the call does nothing.
  auto* trail = dynamic_cast<AfterburnerTrail*>(afterBurner.get());
  if (!trail) return;
  if (active)
    trail->Activate();
  else
    trail->Deactivate();
}

// The bank flags follow the announced state whether or not this copy has an animator to show
// it, so the owner announces each change once.
void ThirdPersonInput::VeskRpcAnimateIdle() {
  if (animator) {
    animator->SetBool("BankRight", false);
    animator->SetBool("BankLeft", false);
  }
  isIdleAnimation = true;
  isbankLAnimation = isbankRAnimation = false;
}

void ThirdPersonInput::VeskRpcAnimateBankRight() {
  if (animator) {
    animator->SetBool("BankRight", true);
    animator->SetBool("BankLeft", false);
  }
  isbankRAnimation = true;
  isbankLAnimation = false;
  isIdleAnimation = false;
}

void ThirdPersonInput::VeskRpcAnimateBankLeft() {
  // Family-1 models have no left bank of their own.
  if (animator && spacecrafttype == 0) {
    animator->SetBool("BankRight", false);
    animator->SetBool("BankLeft", true);
  }
  // These are set for family 1 too, although its animator was left alone, so AnnounceBank does not
  // repeat the call while the stick is held.
  isbankLAnimation = true;
  isbankRAnimation = false;
  isIdleAnimation = false;
}

void ThirdPersonInput::VeskRpcAnimateRollRight() {
  if (animator) animator->SetTrigger("RollRight");
  (void)StartCoroutine(RollEnd());
  // The hit capsule stays off for the length of the roll, until RollEnd turns it back on.
  SetHitCapsule(false);
  // The flag names the direction of the slide, not the animation: LateUpdate moves a rollLeft ship
  // along its negative x axis.
  rollLeft = true;
}

void ThirdPersonInput::VeskRpcAnimateRollLeft() {
  if (animator) animator->SetTrigger("RollLeft");
  (void)StartCoroutine(RollEnd());
  SetHitCapsule(false);
  rollRight = true;
}

}  // namespace zeph
