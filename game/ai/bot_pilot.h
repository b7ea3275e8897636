// The bot pilot: flies a player-type ship (one with the flight controller) without a person.
//
// ZephBot, on the ship, owns a StateMachine holding one IState and forwards the per-frame and
// per-physics-step calls to it. The one state, TestState, picks as its target the nearer of the
// nearest "Beacon" and the nearest "WarpGate" (the beacon on a tie; none while either is
// missing) and, while it has one, drives the ship straight ahead at the flight controller's top
// speed by the controller's own speed rule; the planet's gravity curves the path. The flight
// controller of a bot's ship is marked activeAI, so it reads no sticks and leaves the drive to
// the bot.
#pragma once

#include <memory>
#include <string_view>

#include "platform/engine/component.h"
#include "platform/engine/object.h"

namespace zeph {

class Rigidbody;
class ThirdPersonInput;
class ZephBot;

class IState {
 public:
  virtual ~IState() = default;
  virtual void Enter() = 0;         // becomes current
  virtual void Execute() = 0;       // each frame
  virtual void FixedExecute() = 0;  // each physics step
  virtual void Exit() = 0;          // replaced by another state
};

class StateMachine {
 public:
  // Exit() of the current state (if any), then newState becomes current and Enter() runs.
  void ChangeState(std::unique_ptr<IState> newState);
  void Update();
  void FixedUpdate();
  IState* currentState() const { return currentState_.get(); }

 private:
  std::unique_ptr<IState> currentState_;
};

class TestState : public IState {
 public:
  static constexpr float kGlideDecay = 8;  // stopVelocity lost per second while gliding

  explicit TestState(ZephBot& owner) : owner(owner) {}
  void Enter() override;
  void Execute() override;
  void FixedExecute() override;
  void Exit() override;

  // The nearest object with the tag, by squared distance from the ship; the first of equally
  // near ones; null when there is none.
  GameObject* FindClosestObject(std::string_view tag) const;

  ZephBot& owner;
  Ref<GameObject> target;
  Ref<GameObject> target1;  // nearest "Beacon"
  Ref<GameObject> target2;  // nearest "WarpGate"
  Ref<Rigidbody> shiprb;
  Ref<ThirdPersonInput> tpi;
  float moveSpeed = 0;      // as the flight controller's forward_speed
  float stopVelocity = 0;
  float rotationSpeed = 80;
};

class ZephBot : public Component {
 public:
  StateMachine stateMachine;

  // Hands the ship's drive over from the sticks, and starts TestState.
  void Start() override;
  void Update() override;
  void FixedUpdate() override;
};

}  // namespace zeph
