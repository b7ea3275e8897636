// ControlBindings: keyboard and gamepad drive the same on-screen controls a finger does, so the
// game reads only its joysticks and buttons. An axis ("Move", "Aim") is bound to a joystick and
// an action ("Afterburner", "Skill1", "RollLeft", …) to a button, each found by object name or
// path ("HUD/LeftJoystick") the first time the control is used, and again after it is destroyed.
//
// Driving goes through the controls' own pointer handlers with a virtual pointer per binding
// (ids kFirstVirtualPointer, kFirstVirtualPointer - 1, …; never a mouse or finger id): an axis
// presses its joystick at the centre and drags the knob to the axis value (compensating the
// joystick's dead zone, so a half-tilted stick reads half); a held action presses its button
// and releases it — with a click, so plain buttons fire — when let go. A control a finger or
// the mouse already holds is left to it, and one that presses a held joystick takes it over. Runs at frame start after the UI routed this frame's
// pointers (order 60), headless as well: a test or a bot sets the input and steps the World.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/frame_order.h"
#include "platform/core/math.h"
#include "platform/engine/object.h"
#include "platform/engine/world_system.h"

namespace zeph {

class GameObject;
class Joystick;
class World;

// What keys and pads hold this frame (the front-end fills it from its input mapping).
struct ControlInput {
  std::map<std::string, bool, std::less<>> held;  // action → held
  Vector2 move;  // -1..1 per axis
  Vector2 aim;
  bool pad = false;  // a gamepad was used this frame
  bool Held(std::string_view action) const;
  // The axis by name: "Move" or "Aim" (zero for others).
  Vector2 Axis(std::string_view axis) const;
};

class ControlBindings : public WorldSystem {
 public:
  static constexpr int kFirstVirtualPointer = -100;

  explicit ControlBindings(World& world);
  ~ControlBindings() override;

  int order() const override { return frame_order::kControlBindings; }
  void OnFrameStart(World& world) override;

  // ---- binding (by name or path, resolved with World::Find when first needed) ----
  void BindAxis(std::string axis, std::string joystickPath);
  void BindButton(std::string action, std::string objectPath);
  // Binds a live object directly (kept by weak reference).
  void BindAxis(std::string axis, GameObject& joystick);
  void BindButton(std::string action, GameObject& object);
  // Releases what the binding holds and forgets it.
  void Unbind(std::string_view name);
  void Clear();
  std::vector<std::string> bound() const;

  // ---- input ----
  // This frame's keys and pads; applied at the next frame start (or now, by Apply).
  void SetInput(const ControlInput& input) {
    input_ = input;
    padSeen_ = padSeen_ || input.pad;
  }
  // A gamepad has been used in this World: its player keeps the on-screen stick layout shown.
  bool padSeen() const { return padSeen_; }
  const ControlInput& input() const { return input_; }
  // Drives the controls from the current input at once.
  void Apply();

  // The bound control is live (found, active and enabled in the hierarchy).
  bool IsLive(std::string_view name);
  // The object a binding drives now (null when not found).
  GameObject* Target(std::string_view name);
  // Whether the binding is holding its control down.
  bool IsHolding(std::string_view name) const;

 private:
  struct Binding {
    std::string name;
    bool axis = false;
    std::string path;
    Ref<GameObject> target;
    int pointerId = 0;
    bool holding = false;
    Vector2 pressPosition;
  };
  Binding* Find(std::string_view name);
  const Binding* Find(std::string_view name) const;
  Binding& Add(std::string name, bool axis);
  GameObject* Resolve(Binding& b);
  void Drive(Binding& b);
  void Release(Binding& b);

  World& world_;
  std::vector<Binding> bindings_;
  ControlInput input_;
  bool padSeen_ = false;
  int nextPointer_ = kFirstVirtualPointer;
};

}  // namespace zeph
