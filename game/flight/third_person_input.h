// ThirdPersonInput: the flight controller of every player ship, in single-player and online.
//
// On the client that owns the ship it reads the left joystick and the afterburner and roll
// buttons each frame (Update), and each physics step (FixedUpdate) turns the ship about its own
// up axis and sets its velocity along its forward axis; the planet's gravity keeps the up axis
// pointing away from the centre. What the other clients must see (engine flame, afterburner
// trail, bank and roll animations) travels as the seven "VeskRpc..." calls on the ship's NetView,
// each sent only when the state it shows changes.
//
// The identity fields (name, team, slot, hero) live here too; the ship set-up fills them and
// builds the model, then hands the hero's MaxSpeed to normal_max_speed and the model's engine
// flame, trail and animator to the fields below.
//
// Sections: constants · flight fields · identity fields · operations · remote calls · hooks.
#pragma once

#include <string>

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/reflect.h"
#include "platform/engine/routine.h"
#include "platform/engine/event.h"

namespace zeph {

class Animator;
class NetView;
class Rigidbody;
class Text;
class World;

// The process-wide statics of the flight controller, kept per World.
struct ThirdPersonInputStatics {
  Ref<GameObject> LocalPlayerInstance;  // the ship owned by this client
};

class ThirdPersonInput : public Component {
 public:
  // ---------------------------------------------------------------- constants
  static constexpr float kBankDeflection = 0.2f;      // |vert| above this banks the model
  static constexpr float kThrottleDeflection = 0.5f;  // |hori| above this pushes or pulls speed
  static constexpr float kTurnDeflection = 0.6f;      // |vert| above this turns the ship
  static constexpr float kFullPullBack = 0.9f;        // hori above this ends a burn
  static constexpr float kTurnFactor = 0.4f;          // share of rotationSpeed when turning
  static constexpr float kTurnSlerpRate = 50;         // per second, of the way to the turned pose
  static constexpr float kJumpStartSpeed = 350;       // forward_speed a push starts from
  static constexpr float kNormalAcceleration = 9.9f;  // per physics step
  static constexpr float kBurnAcceleration = 22.9f;   // per physics step while burning
  static constexpr float kGlideDecay = 8;             // stopVelocity lost per second of gliding
  static constexpr float kBurnSeconds = 7;            // length of an afterburner burn
  static constexpr float kBurnFadeSeconds = 0.8f;     // from the burn's end to the normal limit
  static constexpr float kPullBackRestoreSeconds = 1; // a full pull back ends the burn this soon
  static constexpr float kRollSeconds = 0.8f;
  static constexpr float kRollSlide = 19;             // units per second sideways while rolling
  static constexpr float kSinglePlayerStartSpeed = 470;
  static constexpr float kOnlineStartSpeed = 10;
  static constexpr float kOnlineEngineStopDelay = 2;  // seconds after start
  static constexpr float kGravityDelay = 1;           // the gravity body is enabled this late

  // ---------------------------------------------------------------- flight fields
  float vert = 0;                 // steering: left joystick horizontal, -1..1
  float hori = 0;                 // throttle: left joystick vertical negated (forward < 0)
  float rotationSpeed = 80;       // degrees per second at a turn factor of 1
  // Speed command: the velocity is forward x forward_speed x step length, so the speed in
  // units per second is forward_speed x 0.02.
  float forward_speed = 0;
  float forward_max_speed = 870;  // limit of forward_speed; afterburner_max_speed while burning
  float normal_max_speed = 870;   // the hero's MaxSpeed
  float afterburner_max_speed = 1400;
  int afterburner_energy_cost = 30;
  float forward_acceleration = kNormalAcceleration;  // per physics step under throttle
  float stopVelocity = 0;         // speed kept while gliding to a stop, units per second
  float afterBurnCooldown = 60;   // seconds between afterburner uses
  float nextBurn = 0;             // game time from which the afterburner may fire again
  bool burn = false;              // the afterburner button is held this frame
  bool burnActive = false;        // the afterburner is burning
  float rollCooldown = 5;         // seconds between rolls
  float nextRoll = 0;             // game time from which a roll may start again
  bool rollLeft = false;          // sliding left (-x) in a roll
  bool rollRight = false;         // sliding right (+x) in a roll
  bool disableControls = false;   // input and flight suspended
  bool activeAI = false;          // this controller does not drive the ship at all
  bool isEngineActive = false;    // the engine flame is shown
  bool isIdleAnimation = true;    // the bank state last announced
  bool isbankLAnimation = false;
  bool isbankRAnimation = false;
  Ref<Animator> animator;         // the model's animator
  Ref<GameObject> engines;        // the model's engine flame
  Ref<Component> afterBurner;     // the model's trail handler (an AfterburnerTrail)
  Ref<Rigidbody> shiprb;          // taken at start when empty
  Event<> Fired;                  // the afterburner fired

  // ---------------------------------------------------------------- identity fields
  std::string playername;         // shown above the ship
  int team = 1;                   // 1 or 2
  int index = 0;                  // slot within the team
  int spacecraftindex = 0;        // position in the hero catalog
  int spacecrafttype = 0;         // the hero's model family, 0 or 1
  Ref<Text> nameText;             // the name label over the ship
  Ref<Transform> playerModel;     // the template's placeholder model
  TemplateRef SPModel;            // the single-player model
  Ref<Transform> cameraTarget;    // the point the chase camera follows

  // The World's ship owned by this client (null while there is none).
  static ThirdPersonInputStatics& statics(World& world);
  static GameObject* LocalPlayerInstance(World& world);
  static GameObject* LocalPlayerInstance();  // of World::Current()

  // ---------------------------------------------------------------- lifecycle
  // Registers the ship as LocalPlayerInstance when this client owns it.
  void Awake() override;
  // Start-up speeds (470 single-player; 10 online, engine off 2 s later unless burning), the
  // gravity body switched on 1 s later, the animator of a family-0 model.
  void Start() override;
  // The owner's input: axes, afterburner, rolls, bank animation.
  void Update() override;
  // Turn and speed rules.
  void FixedUpdate() override;
  // Roll slide.
  void LateUpdate() override;
  // Hides the engine flame.
  void OnDisable() override;

  // ---------------------------------------------------------------- operations
  void ResetAxes();
  // Speed, glide, axes and the body's velocity to zero.
  void TurnOffEngine();
  // Controls off now (engine, trail and bank announced off), on again after seconds.
  void Disable(float seconds);
  // Roll and afterburner cooldowns, their buttons and the ship's skills.
  void ResetAbilities();
  // After delay seconds the ship is put at location.
  void PullToLocation(Vector3 location, float delay);

  // This client drives the ship: it owns it, or the ship has no NetView (a local object).
  bool IsOwnedHere() const;
  // The World plays an online match.
  bool IsOnlineGame() const;
  // The turn factor for a steering deflection: sign(vert) x 0.4 beyond 0.6, else 0.
  static float TurnFactor(float vert);

  // ---------------------------------------------------------------- remote calls (to All)
  void VeskRpcActivateEngine(bool activate);
  void VeskRpcActivateABEngine(bool burnActive);
  void VeskRpcAnimateIdle();
  void VeskRpcAnimateBankRight();
  void VeskRpcAnimateBankLeft();
  void VeskRpcAnimateRollRight();  // rolls to the left (rollLeft)
  void VeskRpcAnimateRollLeft();   // rolls to the right (rollRight)

 private:
  void ReadControls();
  void FireAfterburner();
  void StartRolls();
  void AnnounceBank();
  void FlyStep(float dt);
  // Sends the call to All, or runs it here when there is no room to send it through.
  template <class... A>
  void Announce(const char* method, void (ThirdPersonInput::*local)(A...), A... args);

  Routine SpeedRestore(float seconds);
  Routine RollEnd();
  Routine DisableControls();
  Routine RestoreControls(float seconds);
  Routine PullTo(Vector3 location, float delay);
  void SetHitCapsule(bool enabled);

  Ref<NetView> view_;
};

}  // namespace zeph
