/*
 * Turns SDL events into a snapshot of named actions, pointers, typed text and two direction
 * vectors. A key, pad button or trigger becomes a source string, the bindings map it to an action,
 * and a count per action lets several sources hold it together. For each frame call BeginFrame to
 * clear the one-frame flags, feed events through PollAll or Handle, then call frame to get the
 * result. Held actions, stick positions and live pointers carry over from frame to frame. Focus
 * loss, new bindings or the removal of an opened pad release whatever is held.
 */
#include "platform/render/input.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <sstream>

// Sections: frame look-ups · bindings · mapper (events, axes)

namespace zeph::render {

// ---------------------------------------------------------------- frame look-ups
bool InputFrame::Held(std::string_view a) const {
  // An action that has not fired yet has no entry and reads as false; the same holds for the two
  // look-ups below.
  auto it = actions.find(a);
  return it != actions.end() && it->second.held;
}
bool InputFrame::Pressed(std::string_view a) const {
  auto it = actions.find(a);
  // A key that goes down and up between two BeginFrame calls sets both pressed and released while
  // held is already false, so test this and not Held to catch short taps.
  return it != actions.end() && it->second.pressed;
}
bool InputFrame::Released(std::string_view a) const {
  auto it = actions.find(a);
  return it != actions.end() && it->second.released;
}
// The result points into the frame's pointer list, so do not keep it past the next event or
// BeginFrame, which may move or remove entries.
const InputPointer* InputFrame::Pointer(int id) const {
  for (const InputPointer& p : pointers)
    if (p.id == id) return &p;
  return nullptr;
}

// ---------------------------------------------------------------- bindings
namespace {
// The carriage return is stripped at the end only, which lets text with Windows line endings parse
// like any other. The result is a view into the caller's text.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Canonical spelling of a source, or empty when it names no key or pad control.
std::string Canonical(std::string_view source) {
  // The min keeps substr from throwing on a source shorter than the four-character prefix; such a
  // source then matches neither prefix and gives an empty result.
  std::string name(source.substr(std::min<size_t>(4, source.size())));
  if (source.substr(0, 4) == "key:") {
    // SDL ignores case in key names, and the spelling is rebuilt from the scancode, so "key:a" and
    // "key:A" become the same table key.
    SDL_Scancode sc = SDL_GetScancodeFromName(name.c_str());
    return sc == SDL_SCANCODE_UNKNOWN ? std::string() : InputBindings::KeySource(sc);
  }
  if (source.substr(0, 4) == "pad:") {
    SDL_GameControllerButton b = SDL_GameControllerGetButtonFromString(name.c_str());
    if (b != SDL_CONTROLLER_BUTTON_INVALID) return InputBindings::PadButtonSource(b);
    // Of the axes, the two triggers alone can be bound. The sticks bypass the bindings and feed
    // move and aim directly.
    SDL_GameControllerAxis a = SDL_GameControllerGetAxisFromString(name.c_str());
    if (a == SDL_CONTROLLER_AXIS_TRIGGERLEFT || a == SDL_CONTROLLER_AXIS_TRIGGERRIGHT)
      return InputBindings::PadAxisSource(a);
  }
  return {};
}
}  // namespace

// SDL returns an empty name for a scancode it cannot name. The source is then a bare "key:", which
// Bind rejects, so such a key has no action.
std::string InputBindings::KeySource(int scancode) {
  return std::string("key:") + SDL_GetScancodeName(static_cast<SDL_Scancode>(scancode));
}
std::string InputBindings::PadButtonSource(int button) {
  // SDL gives null for a value it does not know, and a null must not reach the string
  // concatenation.
  const char* n = SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(button));
  return std::string("pad:") + (n ? n : "?");
}
std::string InputBindings::PadAxisSource(int axis) {
  const char* n = SDL_GameControllerGetStringForAxis(static_cast<SDL_GameControllerAxis>(axis));
  return std::string("pad:") + (n ? n : "?");
}

InputBindings InputBindings::Defaults() {
  InputBindings b;
  const char* table[][2] = {
      {"key:A", "MoveLeft"},         {"key:D", "MoveRight"},       {"key:W", "MoveUp"},
      {"key:S", "MoveDown"},         {"key:Left", "MoveLeft"},     {"key:Right", "MoveRight"},
      {"key:Up", "MoveUp"},          {"key:Down", "MoveDown"},     {"key:J", "AimLeft"},
      {"key:L", "AimRight"},         {"key:I", "AimUp"},           {"key:K", "AimDown"},
      {"key:1", "Skill1"},           {"key:2", "Skill2"},          {"key:3", "Skill3"},
      {"key:4", "Bag1"},             {"key:5", "Bag2"},            {"key:6", "Bag3"},
      {"key:7", "Bag4"},             {"key:8", "Bag5"},            {"key:9", "Bag6"},
      {"key:Space", "Afterburner"},  {"key:Q", "RollLeft"},        {"key:E", "RollRight"},
      {"key:R", "Repair"},           {"key:F", "Recharge"},        {"key:Escape", "Back"},
      {"pad:a", "Skill1"},           {"pad:b", "Skill2"},          {"pad:x", "Skill3"},
      {"pad:y", "Repair"},           {"pad:leftshoulder", "Recharge"},
      {"pad:rightshoulder", "Afterburner"},
      {"pad:lefttrigger", "RollLeft"}, {"pad:righttrigger", "RollRight"},
      {"pad:back", "Back"},          {"key:Return", "Submit"},     {"key:Keypad Enter", "Submit"},
      {"pad:start", "Submit"},       {"key:F10", "Options"},       {"key:F1", "Help"},
      {"key:F3", "Fps"},             {"key:Left Ctrl", "Fire"},
  };
  // Going through Bind gives the rows the same canonical spelling that events produce, without
  // which look-ups could miss. These rows also define which action names KnownAction accepts.
  for (auto& row : table) b.Bind(row[0], row[1]);
  return b;
}

// A source has one action, so a second Bind replaces the first, while an action may have many
// sources. An empty action removes the binding and still counts as success; false means that the
// source was not recognised.
bool InputBindings::Bind(std::string_view source, std::string_view action) {
  std::string c = Canonical(source);
  if (c.empty()) return false;
  if (action.empty()) {
    table_.erase(c);
  } else {
    table_[c] = std::string(action);
  }
  return true;
}

void InputBindings::Unbind(std::string_view source) {
  std::string c = Canonical(source);
  if (!c.empty()) table_.erase(c);
}

// The source is looked up as spelled, so pass the canonical form made by the Source functions. An
// unbound source gives an empty string.
std::string InputBindings::ActionFor(std::string_view source) const {
  auto it = table_.find(source);
  return it == table_.end() ? std::string() : it->second;
}

std::vector<std::string> InputBindings::SourcesFor(std::string_view action) const {
  std::vector<std::string> out;
  for (const auto& [s, a] : table_)
    if (a == action) out.push_back(s);
  return out;
}

// Changes the present bindings line by line, so sources that the text does not mention keep their
// action. A bad line is reported, if errors is given, and skipped, and the lines after it still
// apply.
void InputBindings::Apply(std::string_view text, std::vector<std::string>* errors) {
  int lineNo = 0;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // The rest is cut off before the line is examined, so every continue below moves on to the
    // next line. A last line without a newline leaves an empty rest, which ends the loop.
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    ++lineNo;
    if (size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    line = Trim(line);
    if (line.empty()) continue;
    size_t eq = line.find('=');
    auto err = [&](const std::string& what) {
      if (errors) errors->push_back("line " + std::to_string(lineNo) + ": " + what);
    };
    if (eq == std::string_view::npos) {
      err("expected \"source = action\"");
      continue;
    }
    std::string_view source = Trim(line.substr(0, eq)), action = Trim(line.substr(eq + 1));
    // An empty action is let through because it unbinds: "key:F1 =" leaves F1 without an action.
    if (!action.empty() && !KnownAction(action)) {
      err("unknown action \"" + std::string(action) + "\"; \"" + std::string(source) + "\" keeps its binding");
      continue;
    }
    if (!Bind(source, action)) err("unknown key \"" + std::string(source) + "\"");
  }
}

// The known names are those that the default bindings use, gathered once on the first call. A new
// action therefore needs a row in Defaults before text can bind it.
bool InputBindings::KnownAction(std::string_view action) {
  static const std::set<std::string, std::less<>> known = [] {
    std::set<std::string, std::less<>> names;
    const InputBindings defaults = Defaults();
    for (const auto& [source, name] : defaults.table()) names.insert(name);
    return names;
  }();
  return known.count(action) > 0;
}

// Writes the form that Apply reads. An unbound source gets no line.
std::string InputBindings::ToText() const {
  std::ostringstream out;
  for (const auto& [s, a] : table_) out << s << " = " << a << "\n";
  return out.str();
}

// ---------------------------------------------------------------- mapper
InputMapper::InputMapper(InputBindings bindings, InputSettings settings)
    : bindings_(std::move(bindings)), settings_(settings) {}

// Finger positions are scaled by this size and the height flips y, so a size of 0 is raised to 1.
void InputMapper::SetWindowSize(int width, int height) {
  width_ = std::max(1, width);
  height_ = std::max(1, height);
}

void InputMapper::SetBindings(InputBindings bindings) {
  // Must come before the swap: a key held across it would look up its new action on key-up, and
  // the old action would stay held.
  ReleaseAll();
  bindings_ = std::move(bindings);
}

void InputMapper::SetSettings(const InputSettings& settings) { settings_ = settings; }

void InputMapper::BeginFrame() {
  auto& ps = frame_.pointers;
  // A lifted finger stays listed for the frame that reports its release and is removed here. The
  // mouse pointer is not a touch and stays.
  ps.erase(std::remove_if(ps.begin(), ps.end(), [](const InputPointer& p) { return p.touch && p.released; }),
           ps.end());
  for (InputPointer& p : ps) {
    p.pressed = p.released = false;
    p.delta = Vector2::zero();
  }
  for (auto& [name, state] : frame_.actions) state.pressed = state.released = false;
  frame_.scroll = 0;
  frame_.text.clear();
  frame_.keysPressed.clear();
  frame_.focusLost = frame_.focusGained = frame_.quit = frame_.resized = frame_.padUsed = false;
}

void InputMapper::SetAction(const std::string& action, bool down) {
  ActionState& s = frame_.actions[action];
  // Setting the state it already has makes no edge, so pressed and released mark real changes.
  if (s.held == down) return;
  s.held = down;
  if (down) s.pressed = true;
  else s.released = true;
}

namespace {
// Held sources per action, so W and Up both holding MoveUp release it only when both are up.
void SourceEdge(std::map<std::string, int, std::less<>>& downCount, std::set<std::string>& down,
                const std::string& source, bool isDown, const std::string& action,
                const std::function<void(const std::string&, bool)>& set) {
  if (action.empty()) return;
  if (isDown) {
    // A source already down is not counted twice; a trigger past its threshold sends many motion
    // events but adds one.
    if (!down.insert(source).second) return;
    // With W and then Up pressed, the count goes from 0 to 1 to 2 and only the first step sets the
    // action; letting go goes back through 1 to 0, where it is released.
    if (downCount[action]++ == 0) set(action, true);
  } else {
    // A release with no recorded press, as after ReleaseAll, is ignored so that it cannot lower
    // the count of another source.
    if (down.erase(source) == 0) return;
    if (--downCount[action] <= 0) {
      downCount.erase(action);
      set(action, false);
    }
  }
}
}  // namespace

// Drops all held input and marks it released in this frame, so code waiting for a release still
// gets one. With the records cleared, late key-ups do nothing, and a finger still on the screen is
// ignored until it goes down anew. A key still held needs a fresh press, as repeats do not reach
// the actions.
void InputMapper::ReleaseAll() {
  for (auto& [name, state] : frame_.actions) {
    if (state.held) {
      state.held = false;
      state.released = true;
    }
  }
  actionHolds_.clear();
  downSources_.clear();
  fingerIds_.clear();
  leftStick_ = rightStick_ = Vector2::zero();
  for (InputPointer& p : frame_.pointers) {
    if (p.down) {
      p.down = false;
      p.released = true;
    }
  }
}

// Maps SDL's finger id to the smallest free number: with 0 and 2 in use, a new finger becomes 1.
// The returned reference points into the pointer list and lasts until that list changes.
InputPointer& InputMapper::Finger(int64_t fingerId, bool create) {
  auto it = fingerIds_.find(fingerId);
  if (it == fingerIds_.end() && create) {
    std::set<int> used;
    for (auto& [f, id] : fingerIds_) used.insert(id);
    int id = 0;
    while (used.count(id)) ++id;
    it = fingerIds_.emplace(fingerId, id).first;
    InputPointer p;
    p.id = id;
    p.touch = true;
    frame_.pointers.push_back(p);
  }
  // A shared blank stands for an unknown finger; the caller recognises it by touch being false. It
  // is reset before each return so that nothing written earlier shows through.
  static InputPointer none;
  if (it == fingerIds_.end()) {
    none = {};
    return none;
  }
  // An id is free again as soon as its finger lifts, while the lifted pointer stays listed until
  // the next BeginFrame. Skipping released entries finds the new finger when both share an id in
  // one frame.
  for (InputPointer& p : frame_.pointers)
    if (p.touch && p.id == it->second && !p.released) return p;
  none = {};
  return none;
}

void InputMapper::Handle(const SDL_Event& e) {
  auto set = [this](const std::string& a, bool d) { SetAction(a, d); };
  auto source = [&](const std::string& src, bool down) {
    SourceEdge(actionHolds_, downSources_, src, down, bindings_.ActionFor(src), set);
  };
  auto mouse = [&]() -> InputPointer& {
    for (InputPointer& p : frame_.pointers)
      if (p.id == kMousePointerId) return p;
    // The new entry keeps its default id, which has to equal kMousePointerId, or the search above
    // would miss it and each mouse event would add another pointer.
    frame_.pointers.push_back({});
    return frame_.pointers.back();
  };
  switch (e.type) {
    case SDL_TEXTINPUT:
      frame_.text += e.text.text;
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      // Recorded before the repeat test, so keysPressed also contains auto-repeats, while actions
      // see the first press only.
      if (e.type == SDL_KEYDOWN) frame_.keysPressed.push_back(InputBindings::KeySource(e.key.keysym.scancode));
      if (e.key.repeat) break;
      source(InputBindings::KeySource(e.key.keysym.scancode), e.type == SDL_KEYDOWN);
      break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
      source(InputBindings::PadButtonSource(e.cbutton.button), e.type == SDL_CONTROLLERBUTTONDOWN);
      frame_.padUsed = true;
      break;
    case SDL_CONTROLLERAXISMOTION: {
      // SDL's axis range is -32768 to 32767, so the lowest value divides to slightly under -1 and
      // is clamped.
      float v = std::max(-1.0f, e.caxis.value / 32767.0f);
      if (std::fabs(v) > settings_.deadZone) frame_.padUsed = true;
      switch (e.caxis.axis) {
        case SDL_CONTROLLER_AXIS_LEFTX: leftStick_.x = v; break;
        case SDL_CONTROLLER_AXIS_LEFTY: leftStick_.y = -v; break;  // SDL's y points down
        case SDL_CONTROLLER_AXIS_RIGHTX: rightStick_.x = v; break;
        case SDL_CONTROLLER_AXIS_RIGHTY: rightStick_.y = -v; break;
        case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
        case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
          // The trigger acts as a button that is down above the threshold. This runs on each
          // motion event, and SourceEdge lets only the crossings through.
          source(InputBindings::PadAxisSource(e.caxis.axis), v > settings_.triggerThreshold);
          break;
        default: break;
      }
      break;
    }
    case SDL_CONTROLLERDEVICEADDED:
      if (SDL_WasInit(SDL_INIT_GAMECONTROLLER)) {
        // SDL sends button and axis events for opened controllers only. Here which is a device
        // index, but on removal it is an instance id, so the map is keyed by the instance id.
        if (SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which)) {
          controllers_[SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c))] = c;
        }
      }
      break;
    case SDL_CONTROLLERDEVICEREMOVED:
      if (auto it = controllers_.find(e.cdevice.which); it != controllers_.end()) {
        SDL_GameControllerClose(static_cast<SDL_GameController*>(it->second));
        controllers_.erase(it);
        // The pad can no longer report its buttons going up, so everything held is let go, keys
        // and pointers included.
        ReleaseAll();
      }
      break;
    case SDL_MOUSEMOTION: {
      if (e.motion.which == SDL_TOUCH_MOUSEID) break;  // fingers arrive as finger events
      InputPointer& m = mouse();
      // SDL counts y from the top and the frame counts it from the bottom: in a window 600 high,
      // 100 becomes 500.
      Vector2 p(static_cast<float>(e.motion.x), static_cast<float>(height_ - e.motion.y));
      // The first position has nothing to be compared with and gives no movement. Later ones add
      // up, since several motions can arrive in one frame.
      if (mouseSeen_) m.delta += p - m.position;
      m.position = p;
      mouseSeen_ = true;
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
      InputPointer& m = mouse();
      m.position = {static_cast<float>(e.button.x), static_cast<float>(height_ - e.button.y)};
      mouseSeen_ = true;
      bool down = e.type == SDL_MOUSEBUTTONDOWN;
      if (down && !m.down) m.pressed = true;
      if (!down && m.down) m.released = true;
      m.down = down;
      break;
    }
    case SDL_MOUSEWHEEL:
      frame_.scroll += e.wheel.preciseY;
      break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      InputPointer& f = Finger(e.tfinger.fingerId, e.type == SDL_FINGERDOWN);
      if (!f.touch) break;  // motion of an unknown finger
      // Finger coordinates are fractions of the window with y down: (0.25, 0.25) in 800 by 600
      // becomes (200, 450).
      Vector2 p(e.tfinger.x * width_, (1.0f - e.tfinger.y) * height_);
      if (e.type == SDL_FINGERDOWN) {
        f.down = f.pressed = true;
      } else {
        f.delta += p - f.position;
      }
      f.position = p;
      if (e.type == SDL_FINGERUP) {
        f.down = false;
        f.released = true;
        // Frees the number for the next finger; the pointer itself stays in the frame with its
        // last position and released set.
        fingerIds_.erase(e.tfinger.fingerId);
      }
      break;
    }
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_FOCUS_LOST:
          frame_.focusLost = true;
          frame_.focused = false;
          ReleaseAll();  // keys released while away never send their key-up here
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          frame_.focusGained = true;
          frame_.focused = true;
          break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          SetWindowSize(e.window.data1, e.window.data2);
          frame_.resized = true;
          break;
        case SDL_WINDOWEVENT_CLOSE: frame_.quit = true; break;
        default: break;
      }
      break;
    case SDL_APP_DIDENTERBACKGROUND:
      frame_.focusLost = true;
      frame_.focused = false;
      ReleaseAll();
      break;
    case SDL_APP_DIDENTERFOREGROUND:
      frame_.focusGained = true;
      frame_.focused = true;
      break;
    case SDL_QUIT: frame_.quit = true; break;
    default: break;
  }
}

void InputMapper::PollAll() {
  SDL_Event e;
  while (SDL_PollEvent(&e)) Handle(e);
}

namespace {
// Works on the length of the stick vector, so its direction is kept. The range beyond the dead
// zone is stretched to start at 0: with dz 0.2 a length of 0.6 gives 0.4 / 0.8 = 0.5. Lengths over
// 1, which diagonals can reach, are cut to 1.
Vector2 DeadZone(Vector2 v, float dz) {
  float m = v.magnitude();
  // The second test prevents a division by zero for a centred stick when dz is negative.
  if (m <= dz || m <= 1e-6f) return Vector2::zero();
  float k = std::min(1.0f, (m - dz) / std::max(1e-6f, 1 - dz));
  return v * (k / m);
}
// Opposite directions held together cancel to 0.
float Axis(const InputFrame& f, const char* neg, const char* pos) {
  return (f.Held(pos) ? 1.0f : 0.0f) - (f.Held(neg) ? 1.0f : 0.0f);
}
// Limits each axis by itself, so two keys held diagonally give (1, 1), which is longer than 1.
Vector2 Clamp1(Vector2 v) { return {std::clamp(v.x, -1.0f, 1.0f), std::clamp(v.y, -1.0f, 1.0f)}; }
}  // namespace

// Works out move and aim anew on each call, so call it after the frame's events. Keys and stick
// are added before sensitivity and clamping: a key's 1 plus a stick's 0.5 at sensitivity 1 gives
// 1. The reference is to the live frame, which later events and BeginFrame change.
const InputFrame& InputMapper::frame() {
  Vector2 keysMove(Axis(frame_, "MoveLeft", "MoveRight"), Axis(frame_, "MoveDown", "MoveUp"));
  Vector2 keysAim(Axis(frame_, "AimLeft", "AimRight"), Axis(frame_, "AimDown", "AimUp"));
  frame_.move = Clamp1((keysMove + DeadZone(leftStick_, settings_.deadZone)) * settings_.moveSensitivity);
  frame_.aim = Clamp1((keysAim + DeadZone(rightStick_, settings_.deadZone)) * settings_.aimSensitivity);
  return frame_;
}

}  // namespace zeph::render
