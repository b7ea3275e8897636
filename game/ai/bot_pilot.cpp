/*
 * Lets a ship fly itself by passing the engine's callbacks through a state machine to one active
 * state. The state picks a target in the frame update and sets the body's velocity in the physics
 * step, which does nothing until a target exists. Start must run first, since it marks the flight
 * controller and installs the state.
 */
#include "game/ai/bot_pilot.h"

#include <limits>

#include "game/flight/third_person_input.h"
#include "platform/core/log.h"
#include "platform/engine/game_object.h"
#include "platform/engine/reflect.h"
#include "platform/engine/world.h"
#include "platform/physics/rigidbody.h"

namespace zeph {

ZEPH_REFLECT(ZephBot, Component)

// ---------------------------------------------------------------- state machine

void StateMachine::ChangeState(std::unique_ptr<IState> newState) {
  if (currentState_) currentState_->Exit();
  // The assignment destroys the old state, so a state that replaces itself from Execute must not
  // touch its members afterwards. A null newState leaves the machine idle, and the null checks in
  // the update calls allow for that.
  currentState_ = std::move(newState);
  if (currentState_) currentState_->Enter();
}

void StateMachine::Update() {
  if (currentState_) currentState_->Execute();
}

void StateMachine::FixedUpdate() {
  if (currentState_) currentState_->FixedExecute();
}

// ---------------------------------------------------------------- the bot

void ZephBot::Start() {
  if (auto* input = GetComponent<ThirdPersonInput>()) input->activeAI = true;
  stateMachine.ChangeState(std::make_unique<TestState>(*this));
}

void ZephBot::Update() { stateMachine.Update(); }
void ZephBot::FixedUpdate() { stateMachine.FixedUpdate(); }

// ---------------------------------------------------------------- TestState

void TestState::Enter() {
  Log::Info("entering test state");
  shiprb = owner.GetComponent<Rigidbody>();
  tpi = owner.GetComponent<ThirdPersonInput>();
  // Without a flight controller moveSpeed stays 0 and the bot does not thrust.
  if (tpi) moveSpeed = tpi->forward_max_speed;
}

void TestState::Exit() { Log::Info("exiting test state"); }

GameObject* TestState::FindClosestObject(std::string_view tag) const {
  Log::Info("FindClosestObject");
  const Vector3 from = owner.transform().position();
  GameObject* closest = nullptr;
  // Starting from infinity lets the first object found win, and the strict comparison below keeps
  // it on a tie.
  float best = std::numeric_limits<float>::infinity();
  for (GameObject* g : owner.world().FindGameObjectsWithTag(tag)) {
    const float d = (g->transform().position() - from).sqrMagnitude();
    if (d < best) {
      best = d;
      closest = g;
    }
  }
  return closest;
}

void TestState::Execute() {
  // The search runs only while the reference is empty, so this is the beacon nearest at that
  // moment and is not replaced when another becomes nearer.
  if (!target1) target1 = FindClosestObject("Beacon");
  if (!target2) target2 = FindClosestObject("WarpGate");
  if (!target1 || !target2) return;
  const Vector3 at = owner.transform().position();
  const float d1 = (target1->transform().position() - at).sqrMagnitude();
  const float d2 = (target2->transform().position() - at).sqrMagnitude();
  // Both distances are squared, which keeps their order and saves the roots.
  target = d2 < d1 ? target2 : target1;
}

void TestState::FixedExecute() {
  if (!target || !shiprb) return;
  const float dt = owner.world().time().fixedDeltaTime;
  const float maxSpeed = tpi ? tpi->forward_max_speed : 0.0f;
  Rigidbody& rb = *shiprb;
  if (moveSpeed > 0) {
    // The flight controller's rule: the speed command is bounded by the body's speed below (it
    // wins when the bounds cross) and the top speed above.
    const float current = rb.velocity().magnitude();
    // Speed 35 with a command of 20 and a top speed of 30 gives 35, because the lower bound is
    // tested first.
    moveSpeed = moveSpeed < current ? current : (moveSpeed > maxSpeed ? maxSpeed : moveSpeed);
    const Vector3 velocity = (rb.rotation() * Vector3::forward()) * (moveSpeed * dt);
    rb.SetVelocity(velocity);
    // Remembers the speed just set as the starting cap for a glide.
    stopVelocity = velocity.magnitude();
  } else if (stopVelocity != 0) {
    rb.SetVelocity(Vector3::ClampMagnitude(rb.velocity(), stopVelocity));
    // At a 0.02 s step the cap falls by 8 * 0.02 = 0.16.
    stopVelocity -= kGlideDecay * dt;
    if (stopVelocity < 0) stopVelocity = 0;
    moveSpeed = stopVelocity;
  } else {
    moveSpeed = 0;
  }
}

}  // namespace zeph
