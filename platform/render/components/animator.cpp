/*
 * Runs a small table-driven state machine and turns its current state into a pose. The table comes
 * from the component's fields or, when those are empty, from a preset; parameter values live in a
 * separate array that must stay as long as the parameter list. Setters only change those values,
 * and the next Step reads them, picks at most one transition, and blends from the pose shown at
 * the switch to the new state's pose. Enabled animators are listed in the world's RenderRegistry.
 */
#include "platform/render/components/animator.h"

#include <algorithm>
#include <cmath>

#include "platform/core/log.h"
#include "platform/engine/reflect.h"
#include "platform/engine/world.h"
#include "platform/render/components/render_registry.h"

namespace zeph {

ZEPH_ENUM(AnimatorParameterType, Bool, Trigger)
ZEPH_ENUM(AnimatorCondition, If, IfNot)
ZEPH_ENUM(AnimatorPreset, None, Ship, Camera)
ZEPH_REFLECT_STRUCT(AnimatorParameter, name, type, defaultValue)
ZEPH_REFLECT_STRUCT(AnimatorState, name, rotation, position, spin, shake, duration, next, interruptible)
ZEPH_REFLECT_STRUCT(AnimatorTransition, from, to, parameter, condition)
ZEPH_REFLECT(Animator, Component, preset, parameters, states, transitions, defaultState, blendTime, speed)

// ---------------------------------------------------------------- presets
namespace {
AnimatorState MakeState(std::string name, Vector3 rotation = {}, Vector3 position = {}, Vector3 spin = {},
                        float shake = 0, float duration = 0, std::string next = {}, bool interruptible = true) {
  AnimatorState s;
  s.name = std::move(name);
  s.rotation = rotation;
  s.position = position;
  s.spin = spin;
  s.shake = shake;
  s.duration = duration;
  s.next = std::move(next);
  s.interruptible = interruptible;
  return s;
}

void FillShip(Animator& a) {
  using P = AnimatorParameterType;
  a.parameters = {{"BankLeft", P::Bool, false},     {"BankRight", P::Bool, false},
                  {"RollLeft", P::Trigger, false},  {"RollRight", P::Trigger, false},
                  {"SwordSlash", P::Trigger, false}, {"SwordDash", P::Trigger, false},
                  {"ShootGunLong", P::Trigger, false}, {"ShootMainGun", P::Trigger, false},
                  {"ShurikenThrow", P::Trigger, false}};
  AnimatorState idle = MakeState("Idle");
  AnimatorState bankLeft = MakeState("BankLeft", {0, 0, 30});
  AnimatorState bankRight = MakeState("BankRight", {0, 0, -30});
  // A roll spins by progress: 0.4 s into 0.8 s it has turned 180 degrees. The full 360 ends in
  // Idle's orientation, so the return shows no jump.
  AnimatorState rollLeft = MakeState("RollLeft", {}, {}, {0, 0, 360}, 0, 0.8f, "Idle", false);
  AnimatorState rollRight = MakeState("RollRight", {}, {}, {0, 0, -360}, 0, 0.8f, "Idle", false);
  AnimatorState attack = MakeState("Attack", {-8, 0, 0}, {0, 0, -0.3f}, {}, 0, 0.25f, "Idle");
  a.states = {idle, bankLeft, bankRight, rollLeft, rollRight, attack};
  // List order is priority: with a roll trigger set and a bank bool held, the roll is tried first.
  // Each bank returns to Idle when its own bool goes false.
  a.transitions = {{"", "RollLeft", "RollLeft"},      {"", "RollRight", "RollRight"},
                   {"", "BankLeft", "BankLeft"},      {"", "BankRight", "BankRight"},
                   {"BankLeft", "Idle", "BankLeft", AnimatorCondition::IfNot},
                   {"BankRight", "Idle", "BankRight", AnimatorCondition::IfNot}};
  for (const char* t : {"SwordSlash", "SwordDash", "ShootGunLong", "ShootMainGun", "ShurikenThrow"})
    a.transitions.push_back({"", "Attack", t});
  a.defaultState = "Idle";
}

void FillCamera(Animator& a) {
  a.parameters = {{"Shake", AnimatorParameterType::Trigger, false}};
  AnimatorState idle = MakeState("Idle");
  AnimatorState shake = MakeState("Shake", {}, {}, {}, 0.6f, 0.5f, "Idle", false);
  a.states = {idle, shake};
  a.transitions = {{"", "Shake", "Shake"}};
  a.defaultState = "Idle";
  a.blendTime = 0.05f;
}
}  // namespace

// ---------------------------------------------------------------- lifecycle
void Animator::EnsureTable() {
  // A table with any state or parameter of its own is left alone; otherwise the preset also
  // replaces the transitions and the default state.
  if (states.empty() && parameters.empty()) {
    if (preset == AnimatorPreset::Ship) FillShip(*this);
    else if (preset == AnimatorPreset::Camera) FillCamera(*this);
  }
  // Runs only when the counts differ, so repeated calls keep the current values. A resize puts
  // every value back to its default, and triggers always start unset.
  if (values_.size() != parameters.size()) {
    values_.resize(parameters.size());
    for (size_t i = 0; i < parameters.size(); ++i)
      values_[i].value = parameters[i].type == AnimatorParameterType::Bool && parameters[i].defaultValue;
  }
}

void Animator::Awake() {
  EnsureTable();
  Rebind();
}

void Animator::OnEnable() { world().ctx<RenderRegistry>().animators.Add(this); }
void Animator::OnDisable() {
  if (RenderRegistry* r = FindRegistry(world())) r->animators.Remove(this);
}

// Snaps without a blend: blend_ is 1 and the pose is taken straight from the start state.
void Animator::Rebind() {
  EnsureTable();
  for (size_t i = 0; i < parameters.size(); ++i)
    values_[i].value = parameters[i].type == AnimatorParameterType::Bool && parameters[i].defaultValue;
  // An unknown default name falls back to the first state; -1 remains only when there are no
  // states.
  int start = defaultState.empty() ? (states.empty() ? -1 : 0) : FindState(defaultState);
  if (start < 0 && !states.empty()) start = 0;
  current_ = start;
  stateTime_ = 0;
  blend_ = 1;
  TargetPose(posePosition_, poseRotation_);
}

// ---------------------------------------------------------------- parameters
int Animator::FindParameter(std::string_view name) const {
  for (size_t i = 0; i < parameters.size(); ++i)
    if (parameters[i].name == name) return static_cast<int>(i);
  return -1;
}

int Animator::FindState(std::string_view name) const {
  for (size_t i = 0; i < states.size(); ++i)
    if (states[i].name == name) return static_cast<int>(i);
  return -1;
}

// Always returns false, so GetBool can return it directly as the value of an unknown parameter.
bool Animator::Warn(std::string_view name) const {
  if (std::find(warned_.begin(), warned_.end(), name) == warned_.end()) {
    warned_.emplace_back(name);
    Log::Warning("Animator on {0}: parameter '{1}' does not exist", gameObject().name(), name);
  }
  return false;
}

bool Animator::HasParameter(std::string_view name) const { return FindParameter(name) >= 0; }

void Animator::SetBool(std::string_view name, bool value) {
  EnsureTable();
  int i = FindParameter(name);
  if (i < 0) return void(Warn(name));
  values_[i].value = value;
}

bool Animator::GetBool(std::string_view name) const {
  int i = FindParameter(name);
  // A const method cannot call EnsureTable, so values_ may still be shorter than the parameter
  // list.
  if (i < 0 || i >= static_cast<int>(values_.size())) return Warn(name);
  return values_[i].value;
}

void Animator::SetTrigger(std::string_view name) {
  EnsureTable();
  int i = FindParameter(name);
  if (i < 0) return void(Warn(name));
  values_[i].value = true;
}

void Animator::ResetTrigger(std::string_view name) {
  EnsureTable();
  int i = FindParameter(name);
  if (i < 0) return void(Warn(name));
  values_[i].value = false;
}

bool Animator::IsTriggerSet(std::string_view name) const {
  int i = FindParameter(name);
  return i >= 0 && i < static_cast<int>(values_.size()) &&
         parameters[i].type == AnimatorParameterType::Trigger && values_[i].value;
}

const std::string& Animator::currentState() const {
  // The result is a reference, so the empty name needs storage that outlives the call.
  static const std::string none;
  return current_ >= 0 && current_ < static_cast<int>(states.size()) ? states[current_].name : none;
}

// ---------------------------------------------------------------- stepping
void Animator::Enter(int state) {
  // Starts from the pose last shown, not the old state's target, so a switch in the middle of a
  // blend does not jump.
  fromPosition_ = posePosition_;
  fromRotation_ = poseRotation_;
  current_ = state;
  stateTime_ = 0;
  blend_ = blendTime > 0 ? 0 : 1;
}

void Animator::TargetPose(Vector3& pos, Quaternion& rot) const {
  pos = Vector3::zero();
  rot = Quaternion::identity();
  if (current_ < 0 || current_ >= static_cast<int>(states.size())) return;
  const AnimatorState& s = states[current_];
  // Without a duration progress stays 0, so spin has no effect on an untimed state.
  float progress = s.duration > 0 ? std::clamp(stateTime_ / s.duration, 0.0f, 1.0f) : 0;
  rot = Quaternion::Euler(s.rotation + s.spin * progress);
  pos = s.position;
  if (s.shake > 0) {
    // A deterministic jitter that dies out over the state's duration.
    float fade = s.duration > 0 ? 1 - progress : 1;
    // The three sines differ in rate and phase, so the axes do not move together. With shake 0.6
    // and duration 0.5, the amplitude per axis is down to 0.3 at 0.25 s.
    float t = stateTime_ * 40;
    pos += Vector3(std::sin(t * 1.3f), std::sin(t * 1.7f + 1.1f), std::sin(t * 2.3f + 2.3f)) * (s.shake * fade);
  }
}

void Animator::Step(float dt) {
  EnsureTable();
  if (states.empty()) return;
  // The state list is a public field and may have shrunk since the last step; the index must be
  // valid before it is used below.
  if (current_ < 0 || current_ >= static_cast<int>(states.size())) Rebind();
  // A negative speed counts as 0, which holds both the state time and the blend.
  dt *= std::max(0.0f, speed);
  stateTime_ += dt;

  const AnimatorState* s = &states[current_];
  bool finished = s->duration > 0 && stateTime_ >= s->duration;
  int target = -1;
  for (const AnimatorTransition& t : transitions) {
    bool any = t.from.empty();
    if (!any && t.from != s->name) continue;
    int to = FindState(t.to);
    if (to < 0) continue;
    // Skipping the current state keeps a held bool from restarting it on each step. The
    // interruptible lock covers only any-state transitions; those with a named source can still
    // leave early.
    if (any && (to == current_ || (!s->interruptible && !finished))) continue;
    int p = FindParameter(t.parameter);
    if (p < 0) continue;
    bool trigger = parameters[p].type == AnimatorParameterType::Trigger;
    // A trigger under IfNot never holds, whatever its value.
    bool holds = t.condition == AnimatorCondition::If ? values_[p].value : (!trigger && !values_[p].value);
    if (!holds) continue;
    // Only the transition that fires consumes its trigger. One that was skipped above stays set
    // and can fire in a later step.
    if (trigger) values_[p].value = false;
    target = to;
    break;
  }
  // A transition found above wins over the timed exit. An unknown next name gives -1, so the state
  // simply stays.
  if (target < 0 && finished && !s->next.empty()) target = FindState(s->next);
  if (target >= 0) Enter(target);

  Vector3 pos;
  Quaternion rot;
  TargetPose(pos, rot);
  if (blend_ < 1) {
    // The blend moves on in the same step as the switch: dt 0.05 with blendTime 0.25 adds 0.2. The
    // floor on blendTime avoids a division by zero.
    blend_ = std::min(1.0f, blend_ + dt / std::max(1e-4f, blendTime));
    pos = Vector3::Lerp(fromPosition_, pos, blend_);
    rot = Quaternion::Slerp(fromRotation_, rot, blend_);
  }
  posePosition_ = pos;
  poseRotation_ = rot;
}

}  // namespace zeph
