// Animator: a tiny state machine driven by bool and trigger parameters, as the game's
// animators are ("BankLeft", "BankRight", "RollLeft", "RollRight", "Shake", …). Each state
// holds a pose — a rotation and offset of the object's model, and for timed states a spin and
// a shake — that the front-end applies on top of the object's transform when drawing it and
// its children, so the game logic and physics never see the animation.
//
// The table is data: parameters, states and transitions are fields (a template may spell them
// out); a preset fills an empty table with the ship's or the camera's.
//
// Each frame after LateUpdate (RenderRegistry): transitions are tried in list order; the first
// whose source matches (empty = any state, except into the current one and except out of an
// unfinished state that is not interruptible) and whose parameter holds fires. A trigger that
// fires a transition is consumed. A timed state goes to its `next` state when its duration is
// over. Poses blend over blendTime seconds.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/math.h"
#include "platform/engine/component.h"

namespace zeph {

enum class AnimatorParameterType { Bool, Trigger };
enum class AnimatorCondition {
  If,     // the bool is true / the trigger is set
  IfNot,  // the bool is false (triggers: never)
};
enum class AnimatorPreset {
  None,
  Ship,    // Idle, BankLeft/BankRight (bools), RollLeft/RollRight (triggers, 0.8 s) and short
           // kicks for the attack triggers ("SwordSlash", "SwordDash", "ShootGunLong",
           // "ShootMainGun", "ShurikenThrow")
  Camera,  // Idle and Shake (trigger, 0.5 s)
};

struct AnimatorParameter {
  using ZephStructTag = AnimatorParameter;
  std::string name;
  AnimatorParameterType type = AnimatorParameterType::Bool;
  bool defaultValue = false;  // bools
};

struct AnimatorState {
  using ZephStructTag = AnimatorState;
  std::string name;
  Vector3 rotation;      // Euler degrees of the model in this state
  Vector3 position;      // offset of the model, local units
  Vector3 spin;          // Euler degrees added over the duration (a roll: {0, 0, 360})
  float shake = 0;       // amplitude of a position jitter, local units
  float duration = 0;    // seconds; 0 holds until a transition leaves
  std::string next;      // where a timed state goes when its duration is over (empty: stays)
  bool interruptible = true;  // any-state transitions may leave it before its duration is over
};

struct AnimatorTransition {
  using ZephStructTag = AnimatorTransition;
  std::string from;      // empty: any state
  std::string to;
  std::string parameter;
  AnimatorCondition condition = AnimatorCondition::If;
};

class Animator : public Component {
 public:
  AnimatorPreset preset = AnimatorPreset::None;
  std::vector<AnimatorParameter> parameters;
  std::vector<AnimatorState> states;
  std::vector<AnimatorTransition> transitions;
  std::string defaultState;  // empty: the first state
  float blendTime = 0.25f;   // seconds from one pose to the next
  float speed = 1;           // playback speed

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

  // An unknown name warns once per name and animator and changes nothing.
  void SetBool(std::string_view name, bool value);
  bool GetBool(std::string_view name) const;
  void SetTrigger(std::string_view name);
  void ResetTrigger(std::string_view name);
  bool IsTriggerSet(std::string_view name) const;
  bool HasParameter(std::string_view name) const;

  const std::string& currentState() const;
  bool IsInState(std::string_view name) const { return currentState() == name; }
  float stateTime() const { return stateTime_; }  // seconds in the current state
  // Back to the default state, parameters to their defaults.
  void Rebind();

  // Advances by dt seconds of game time (the registry calls this once per frame).
  void Step(float dt);

  // The pose now, in the object's local space (identity in a state without a pose).
  Vector3 posePosition() const { return posePosition_; }
  Quaternion poseRotation() const { return poseRotation_; }

 private:
  struct Value {
    bool value = false;
  };
  int FindParameter(std::string_view name) const;
  int FindState(std::string_view name) const;
  bool Warn(std::string_view name) const;
  void Enter(int state);
  void TargetPose(Vector3& pos, Quaternion& rot) const;
  void EnsureTable();

  std::vector<Value> values_;  // parallel to parameters
  int current_ = -1;
  float stateTime_ = 0;
  float blend_ = 1;  // 0..1 from the pose at the last switch to the state's pose
  Vector3 fromPosition_;
  Quaternion fromRotation_;
  Vector3 posePosition_;
  Quaternion poseRotation_;
  mutable std::vector<std::string> warned_;
};

}  // namespace zeph
