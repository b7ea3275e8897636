// InputRouter: one frame of mapped input (InputFrame) delivered to a World, in this order:
//   1. window closed → World::RequestQuit;
//   2. focus lost / regained → SendApplicationFocus and SendApplicationPause (once per change of
//      state, however many window and app events said so);
//   3. a key the options panel waits for goes to it and nowhere else;
//   4. pointers (mouse −1, fingers 0, 1, …) to a blocking ScreenOverlay layer, else to the UI's
//      EventSystem; focus loss cancels the presses;
//   5. typed text and editing keys to a selected text field, which then keeps the keyboard;
//   6. keys and pads to ControlBindings (the on-screen joysticks and buttons, at order 60);
//   7. the "Options", "Help", "Fps" and "Back" actions (Back closes the options or help panel
//      first); arrows and Return navigate menus while no "Move" joystick is on screen.
// Mouse aiming: while an "Aim" joystick is on screen and neither keys nor a pad aim, the mouse
// over the 3D view points the axis from the screen centre toward it, just short of the firing
// deflection; the left button (or the "Fire" action) pushes it fully, which fires.
// No window needed: tests feed InputMapper synthetic SDL events and route its frame.
#pragma once

#include <functional>

#include "platform/core/math.h"
#include "platform/render/input.h"

namespace zeph {
class World;
}

namespace zeph {
struct ControlInput;
}

namespace zeph::render {

class OptionsPanel;

class InputRouter {
 public:
  explicit InputRouter(World& world) : world_(world) {}

  // screen: window pixels (the EventSystem's screen size).
  void Route(const InputFrame& frame, Vector2 screen);

  std::function<void()> onOptions;  // the "Options" action went down
  std::function<void()> onBack;     // "Back" went down and no panel was open to close

  bool paused() const { return paused_; }

  static constexpr float kAimWithoutFiring = 0.45f;  // below a stick's firing half way
  static constexpr float kMouseCentre = 0.05f;       // of the half screen: aims straight ahead

 private:
  void RoutePointers(const InputFrame& f, Vector2 screen);
  void MouseAim(const InputFrame& f, Vector2 screen, ControlInput& ci);
  World& world_;
  bool paused_ = false;
};

}  // namespace zeph::render
