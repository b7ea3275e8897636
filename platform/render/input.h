// Input mapping: SDL events (mouse, touch, keyboard, game controller, window focus) turned into
// one InputFrame per frame. Keys and pad controls map to action names through a remappable
// table; the game reads only the on-screen controls, which the adapter drives from this frame.
//
// Sources are named "key:<SDL scancode name>" ("key:W", "key:Up", "key:Space", "key:1",
// "key:Escape") and "pad:<SDL controller name>" ("pad:a", "pad:back", "pad:rightshoulder",
// "pad:lefttrigger"). Sticks always drive the axes: left stick → Move, right stick → Aim.
//
// Actions of the default table:
//   MoveLeft MoveRight MoveUp MoveDown   (A D W S, arrows)        → InputFrame::move
//   AimLeft AimRight AimUp AimDown       (J L I K)                → InputFrame::aim
//   Skill1 Skill2 Skill3                 (1 2 3; pad a b x)
//   Bag1 … Bag6                          (4 … 9: the online bag's six skill buttons)
//   Afterburner                          (Space; pad rightshoulder)
//   RollLeft RollRight                   (Q E; pad lefttrigger righttrigger)
//   Repair Recharge                      (R F; pad y leftshoulder)
//   Back                                 (Escape; pad back)
//   Submit                               (Return, keypad Enter; pad start)
//   Options                              (F10)
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/math.h"

union SDL_Event;

namespace zeph::render {

// Pointer id of the mouse; touch fingers get 0, 1, 2, … in the order they go down (a lifted
// finger's id is reused by the next one), like the engine's touch ids.
inline constexpr int kMousePointerId = -1;

struct InputPointer {
  int id = kMousePointerId;
  Vector2 position;       // window pixels, origin bottom-left, y up
  Vector2 delta;          // movement this frame, pixels
  bool down = false;      // held (mouse: left button)
  bool pressed = false;   // went down this frame
  bool released = false;  // went up this frame (the pointer is then gone next frame)
  bool touch = false;
};

struct ActionState {
  bool held = false;
  bool pressed = false;   // went down this frame
  bool released = false;  // went up this frame
};

struct InputFrame {
  // The mouse (always, once it has moved into the window) and every finger down or lifted this frame.
  std::vector<InputPointer> pointers;
  std::map<std::string, ActionState, std::less<>> actions;  // only actions touched so far
  Vector2 move;  // -1..1 per axis: keys and left stick, dead zone and sensitivity applied
  Vector2 aim;   // -1..1 per axis: keys and right stick
  float scroll = 0;
  std::string text;                      // typed this frame (UTF-8), for text fields
  std::vector<std::string> keysPressed;  // key sources that went down this frame, repeats too
  bool focusLost = false;    // the window lost focus this frame: pause the application
  bool focusGained = false;  // regained: resume
  bool focused = true;       // focus after this frame's events (both edges can come in one frame)
  bool quit = false;         // the window was closed
  bool resized = false;
  bool padUsed = false;      // a gamepad button or stick moved this frame

  bool Held(std::string_view action) const;
  bool Pressed(std::string_view action) const;
  bool Released(std::string_view action) const;
  const InputPointer* Pointer(int id) const;  // nullptr when absent
};

// Source → action table.
class InputBindings {
 public:
  static InputBindings Defaults();

  // False (and no change) when the source name is not a known key or pad control.
  bool Bind(std::string_view source, std::string_view action);
  void Unbind(std::string_view source);
  // Empty when unbound.
  std::string ActionFor(std::string_view source) const;
  // Every source bound to action, sorted.
  std::vector<std::string> SourcesFor(std::string_view action) const;
  const std::map<std::string, std::string, std::less<>>& table() const { return table_; }

  // Settings text: one "source = action" per line; '#' starts a comment; "source =" unbinds.
  // Applies lines over the current table; a bad line is skipped and described in errors
  // ("line 3: unknown key \"key:Wat\""); a line naming an action the game does not have leaves
  // that key's binding as it was.
  void Apply(std::string_view text, std::vector<std::string>* errors = nullptr);
  // The actions the game has: every action of the default table.
  static bool KnownAction(std::string_view action);
  std::string ToText() const;

  // Canonical source name for an SDL scancode / controller button or axis.
  static std::string KeySource(int scancode);
  static std::string PadButtonSource(int button);
  static std::string PadAxisSource(int axis);

 private:
  std::map<std::string, std::string, std::less<>> table_;
};

struct InputSettings {
  float deadZone = 0.15f;        // stick radius below which it reads zero; the rest rescales to 0..1
  float moveSensitivity = 1;     // multiplies move (result clamped to -1..1)
  float aimSensitivity = 1;      // multiplies aim
  float triggerThreshold = 0.5f; // a trigger past this counts as its button held
};

class InputMapper {
 public:
  explicit InputMapper(InputBindings bindings = InputBindings::Defaults(), InputSettings settings = {});

  // Window size in pixels, to turn SDL's top-left mouse and normalised finger positions into
  // bottom-left pixels. Also updated by resize events.
  void SetWindowSize(int width, int height);
  void SetBindings(InputBindings bindings);
  void SetSettings(const InputSettings& settings);
  const InputBindings& bindings() const { return bindings_; }

  // Starts a frame: clears this-frame edges, drops lifted fingers.
  void BeginFrame();
  // Feeds one event; events of other kinds are ignored.
  void Handle(const SDL_Event& event);
  // Drains SDL's queue into Handle (BeginFrame first).
  void PollAll();
  // The frame so far, axes recomputed.
  const InputFrame& frame();

 private:
  void SetAction(const std::string& action, bool down);
  void ReleaseAll();
  InputPointer& Finger(int64_t fingerId, bool create);
  InputBindings bindings_;
  InputSettings settings_;
  InputFrame frame_;
  int width_ = 1, height_ = 1;
  bool mouseSeen_ = false;
  std::map<int64_t, int> fingerIds_;                 // SDL finger id → pointer id
  std::map<std::string, int, std::less<>> actionHolds_;  // action → number of its sources held
  std::set<std::string> downSources_;
  Vector2 leftStick_, rightStick_;
  std::map<int, void*> controllers_;                 // joystick instance id → SDL_GameController
};

}  // namespace zeph::render
