// Input from SDL's real event queue through the mapper and the router into a headless World:
// mouse and fingers reach the UI as pointers, keys and pads the same on-screen controls, focus
// changes the application's pause state.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/engine/reflect.h"
#include "platform/engine/storage/settings_store.h"
#include "platform/render/components/screen_overlay.h"
#include "platform/render/controls/control_bindings.h"
#include "platform/render/frontend/frontend_settings.h"
#include "platform/render/frontend/help_panel.h"
#include "platform/render/frontend/input_router.h"
#include "tests/platform/render/sdl_events.h"
#include "platform/render/frontend/ui_build.h"
#include "platform/ui/canvas.h"
#include "platform/ui/input_field.h"
#include "platform/ui/joystick.h"
#include "platform/ui/selectable.h"
#include "tests/support/test_world.h"
#include "tests/support/ui_driver.h"

namespace zeph {

// Records the application events it receives, in order.
class AppEventRecorder : public Component {
 public:
  std::vector<std::string> events;
  void OnApplicationPause(bool paused) override { events.push_back(paused ? "pause" : "resume"); }
  void OnApplicationFocus(bool focused) override { events.push_back(focused ? "focus" : "blur"); }
};
ZEPH_REFLECT(AppEventRecorder, Component)

namespace render {
namespace {

constexpr int kW = 1920, kH = 1080;

class InputRouterTest : public test::WorldTest, protected test::SdlEventPusher {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError(); }
  static void TearDownTestSuite() { SDL_Quit(); }

  void SetUp() override {
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    mapper.SetWindowSize(kW, kH);
    test::ui::SetScreen(world, kW, kH);
    GameObject* hud = CreateUiObject(world, "HUD");
    hud->AddComponent<Canvas>();
    left = ui::AddJoystick(ui::Corner(world, "LeftJoystick", hud, {0, 0}, 80, 80, 300, 300), Color::white(),
                           Color::white());
    right = ui::AddJoystick(ui::Corner(world, "RightJoystick", hud, {1, 0}, 80, 80, 300, 300), Color::white(),
                            Color::white());
    fire = ui::AddButton(world, hud, "FireButton", 800, 100, 200, 100, "Fire", Color::white(), Color::black());
    fire->onClick.AddListener([this] { ++clicks; });
    Frames(1);
  }

  // Window pixels with a top-left origin, as SDL reports them.
  void Mouse(Uint32 type, Vector2 bottomLeft) {
    SDL_Event e{};
    e.type = type;
    const int x = static_cast<int>(bottomLeft.x), y = kH - static_cast<int>(bottomLeft.y);
    if (type == SDL_MOUSEMOTION) {
      e.motion.x = x;
      e.motion.y = y;
    } else {
      e.button.button = SDL_BUTTON_LEFT;
      e.button.x = x;
      e.button.y = y;
    }
    Push(e);
  }
  void Finger(Uint32 type, SDL_FingerID id, Vector2 bottomLeft) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = bottomLeft.x / kW;
    e.tfinger.y = 1 - bottomLeft.y / kH;
    Push(e);
  }
  void Window(Uint8 event) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = event;
    Push(e);
  }
  // What the front-end does at frame start: poll, route; then the World's frame.
  void Step() {
    mapper.BeginFrame();
    mapper.PollAll();
    router.Route(mapper.frame(), {kW, kH});
    Frames(1);
  }
  Vector2 Centre(GameObject& go) { return RectTransformOf(go)->worldRect().center(); }

  InputMapper mapper;
  InputRouter router{world};
  Joystick* left = nullptr;
  Joystick* right = nullptr;
  Button* fire = nullptr;
  int clicks = 0;
};

TEST_F(InputRouterTest, MouseClickPressesAButtonAndMissesElsewhere) {
  Vector2 c = Centre(fire->gameObject());
  Mouse(SDL_MOUSEMOTION, c);
  Mouse(SDL_MOUSEBUTTONDOWN, c);
  Step();
  EXPECT_EQ(clicks, 0);  // a button clicks on release
  Mouse(SDL_MOUSEBUTTONUP, c);
  Step();
  EXPECT_EQ(clicks, 1);
  // Pressed on the button, released away from it: no click.
  Mouse(SDL_MOUSEBUTTONDOWN, c);
  Step();
  Mouse(SDL_MOUSEMOTION, {c.x + 400, c.y + 400});
  Mouse(SDL_MOUSEBUTTONUP, {c.x + 400, c.y + 400});
  Step();
  EXPECT_EQ(clicks, 1);
}

TEST_F(InputRouterTest, TwoFingersDragBothJoysticksAtOnce) {
  const Vector2 lc = Centre(left->gameObject()), rc = Centre(right->gameObject());
  Finger(SDL_FINGERDOWN, 11, lc);
  Finger(SDL_FINGERDOWN, 22, rc);
  Step();
  ASSERT_TRUE(left->isPressed());
  ASSERT_TRUE(right->isPressed());
  EXPECT_NE(left->pointerId(), right->pointerId());
  Finger(SDL_FINGERMOTION, 11, {lc.x, lc.y + 150});   // full up
  Finger(SDL_FINGERMOTION, 22, {rc.x - 150, rc.y});   // full left
  Step();
  EXPECT_NEAR(left->Vertical(), 1, 0.02f);
  EXPECT_NEAR(left->Horizontal(), 0, 0.02f);
  EXPECT_NEAR(right->Horizontal(), -1, 0.02f);
  // Lifting one finger leaves the other stick held.
  Finger(SDL_FINGERUP, 11, {lc.x, lc.y + 150});
  Step();
  EXPECT_FALSE(left->isPressed());
  EXPECT_NEAR(left->Vertical(), 0, 1e-4f);
  EXPECT_TRUE(right->isPressed());
  EXPECT_NEAR(right->Horizontal(), -1, 0.02f);
}

TEST_F(InputRouterTest, KeysAndPadDriveTheSameOnScreenControls) {
  ControlBindings& controls = world.ctx<ControlBindings>();
  controls.BindAxis("Move", "HUD/LeftJoystick");
  controls.BindAxis("Aim", "HUD/RightJoystick");
  controls.BindButton("Afterburner", "HUD/FireButton");
  Key(SDL_SCANCODE_W, true);
  Key(SDL_SCANCODE_D, true);
  Key(SDL_SCANCODE_SPACE, true);
  Step();
  Frames(1);  // the bindings drive the controls at the next frame start
  const float diag = 1 / std::sqrt(2.0f);
  EXPECT_NEAR(left->Vertical(), diag, 0.03f);
  EXPECT_NEAR(left->Horizontal(), diag, 0.03f);
  EXPECT_TRUE(controls.IsHolding("Afterburner"));
  Key(SDL_SCANCODE_W, false);
  Key(SDL_SCANCODE_D, false);
  Key(SDL_SCANCODE_SPACE, false);
  Step();
  Frames(1);
  EXPECT_NEAR(left->Vertical(), 0, 1e-4f);
  EXPECT_EQ(clicks, 1);  // releasing a held action clicks its button
  EXPECT_FALSE(controls.padSeen()) << "keys are no pad";

  // The pad: right stick aims, the right shoulder is the afterburner too.
  PadAxis(SDL_CONTROLLER_AXIS_RIGHTX, 32767);
  PadButton(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true);
  Step();
  Frames(1);
  EXPECT_NEAR(right->Horizontal(), 1, 0.03f);
  EXPECT_TRUE(controls.IsHolding("Afterburner"));
  EXPECT_TRUE(controls.padSeen()) << "the pad was used";
}

TEST_F(InputRouterTest, FocusLossAndRegainPauseAndResumeOncePerChange) {
  auto* rec = world.CreateGameObject("Recorder")->AddComponent<AppEventRecorder>();
  Window(SDL_WINDOWEVENT_FOCUS_LOST);
  {
    SDL_Event e{};
    e.type = SDL_APP_DIDENTERBACKGROUND;  // a second "away" in the same frame
    Push(e);
  }
  Step();
  EXPECT_TRUE(router.paused());
  Window(SDL_WINDOWEVENT_FOCUS_LOST);  // already paused
  Step();
  Window(SDL_WINDOWEVENT_FOCUS_GAINED);
  Step();
  EXPECT_FALSE(router.paused());
  // Lost and regained within one frame: back where it was, nothing to tell.
  Window(SDL_WINDOWEVENT_FOCUS_LOST);
  Window(SDL_WINDOWEVENT_FOCUS_GAINED);
  Step();
  EXPECT_EQ(rec->events, (std::vector<std::string>{"blur", "pause", "focus", "resume"}));
}

TEST_F(InputRouterTest, FocusLossLetsGoOfHeldControls) {
  const Vector2 lc = Centre(left->gameObject());
  Finger(SDL_FINGERDOWN, 5, lc);
  Key(SDL_SCANCODE_SPACE, true);
  world.ctx<ControlBindings>().BindButton("Afterburner", "HUD/FireButton");
  Step();
  Frames(1);
  ASSERT_TRUE(left->isPressed());
  ASSERT_TRUE(world.ctx<ControlBindings>().IsHolding("Afterburner"));
  Window(SDL_WINDOWEVENT_FOCUS_LOST);
  Step();
  Frames(1);
  EXPECT_FALSE(left->isPressed());
  EXPECT_FALSE(world.ctx<ControlBindings>().IsHolding("Afterburner"));
}

TEST_F(InputRouterTest, BlockingOverlayTakesThePressesMeantForTheGame) {
  ScreenOverlay& overlay = world.ctx<ScreenOverlay>();
  int overlayPresses = 0;
  ScreenOverlay::Layer& layer = overlay.Show("HouseAd");
  OverlayElement close;  // the whole screen
  close.onClick = [&] { ++overlayPresses; };
  layer.elements.push_back(close);
  ASSERT_TRUE(overlay.blocksInput());
  Vector2 c = Centre(fire->gameObject());
  Mouse(SDL_MOUSEMOTION, c);
  Mouse(SDL_MOUSEBUTTONDOWN, c);
  Mouse(SDL_MOUSEBUTTONUP, c);
  Step();
  Frames(1);  // the overlay runs its click at the next frame start
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(overlayPresses, 1);
}

TEST_F(InputRouterTest, OptionsAndBackKeysReachTheirHooks) {
  int options = 0, back = 0;
  router.onOptions = [&] { ++options; };
  router.onBack = [&] { ++back; };
  Key(SDL_SCANCODE_F10, true);
  Key(SDL_SCANCODE_ESCAPE, true);
  Step();
  Key(SDL_SCANCODE_F10, false);
  Key(SDL_SCANCODE_ESCAPE, false);
  PadButton(SDL_CONTROLLER_BUTTON_BACK, true);
  Step();
  EXPECT_EQ(options, 1);
  EXPECT_EQ(back, 2);
}

// The mouse over the 3D view aims the "Aim" stick toward it from the screen centre, short of
// firing; the left button pushes it fully; over a button it aims nothing.
TEST_F(InputRouterTest, TheMouseAimsTheAimStickAndItsButtonPushesItFully) {
  ControlBindings& controls = world.ctx<ControlBindings>();
  controls.BindAxis("Aim", "HUD/RightJoystick");
  const Vector2 centre{kW / 2.0f, kH / 2.0f};
  Mouse(SDL_MOUSEMOTION, centre + Vector2{400, 0});  // right of the centre
  Step();
  Frames(1);
  EXPECT_NEAR(right->Horizontal(), InputRouter::kAimWithoutFiring, 0.03f);
  EXPECT_NEAR(right->Vertical(), 0, 0.03f);
  Mouse(SDL_MOUSEBUTTONDOWN, centre + Vector2{0, 300});  // ahead, button held
  Step();
  Frames(1);
  EXPECT_NEAR(right->Vertical(), 1, 0.03f) << "the held button fires";
  EXPECT_NEAR(right->Horizontal(), 0, 0.03f);
  Mouse(SDL_MOUSEBUTTONUP, centre + Vector2{0, 300});
  Step();
  Frames(1);
  EXPECT_NEAR(right->Vertical(), InputRouter::kAimWithoutFiring, 0.03f);
  // The aiming keys win over the mouse.
  Key(SDL_SCANCODE_J, true);
  Step();
  Frames(1);
  EXPECT_NEAR(right->Horizontal(), -1, 0.03f);
  Key(SDL_SCANCODE_J, false);
  // Over a button the mouse is the UI's: no aim.
  Mouse(SDL_MOUSEMOTION, Centre(fire->gameObject()));
  Step();
  Frames(1);
  EXPECT_NEAR(right->Horizontal(), 0, 1e-3f);
  EXPECT_NEAR(right->Vertical(), 0, 1e-3f);
  // Left Ctrl fires straight ahead wherever the mouse is.
  Key(SDL_SCANCODE_LCTRL, true);
  Step();
  Frames(1);
  EXPECT_NEAR(right->Vertical(), 1, 0.03f);
}

// The mouse resting over the 3D view holds the aim stick for the keys; a thumb on that stick
// still takes it, and the mouse aims again once the thumb lets go.
TEST_F(InputRouterTest, AThumbOnTheAimStickTakesItFromTheHoveringMouse) {
  ControlBindings& controls = world.ctx<ControlBindings>();
  controls.BindAxis("Aim", "HUD/RightJoystick");
  const Vector2 centre{kW / 2.0f, kH / 2.0f};
  Mouse(SDL_MOUSEMOTION, centre + Vector2{400, 0});
  Step();
  Frames(1);
  ASSERT_NEAR(right->Horizontal(), InputRouter::kAimWithoutFiring, 0.03f);
  const Vector2 rc = Centre(right->gameObject());
  Finger(SDL_FINGERDOWN, 33, rc);
  Step();
  Finger(SDL_FINGERMOTION, 33, {rc.x, rc.y + 150});  // full up: fire ahead
  Step();
  Frames(1);
  EXPECT_NEAR(right->Vertical(), 1, 0.02f) << "the thumb moves the stick";
  EXPECT_NEAR(right->Horizontal(), 0, 0.02f);
  Finger(SDL_FINGERUP, 33, {rc.x, rc.y + 150});
  Step();
  Frames(1);
  EXPECT_NEAR(right->Horizontal(), InputRouter::kAimWithoutFiring, 0.03f) << "the mouse aims again";
}

TEST_F(InputRouterTest, HelpOpensWithF1OrAQuestionMarkAndBackClosesItFirst) {
  int back = 0;
  router.onBack = [&] { ++back; };
  Key(SDL_SCANCODE_F1, true);
  Step();
  Key(SDL_SCANCODE_F1, false);
  HelpPanel* help = HelpPanel::Find(world);
  ASSERT_NE(help, nullptr);
  EXPECT_TRUE(help->visible());
  Key(SDL_SCANCODE_ESCAPE, true);
  Step();
  Key(SDL_SCANCODE_ESCAPE, false);
  EXPECT_FALSE(help->visible());
  EXPECT_EQ(back, 0) << "Escape closed the help, it was not the game's back key";
  SDL_Event typed{};
  typed.type = SDL_TEXTINPUT;
  std::snprintf(typed.text.text, sizeof typed.text.text, "?");
  Push(typed);
  Step();
  EXPECT_TRUE(help->visible());
}

TEST_F(InputRouterTest, F3TogglesTheStoredFpsReadout) {
  PlayerOptions& options = world.ctx<PlayerOptions>();
  ASSERT_FALSE(options.settings().showFps);
  Key(SDL_SCANCODE_F3, true);
  Step();
  Key(SDL_SCANCODE_F3, false);
  EXPECT_TRUE(options.settings().showFps);
  EXPECT_EQ(world.settings().GetInt("Options.ShowFps"), 1);
  Step();
  Key(SDL_SCANCODE_F3, true);
  Step();
  EXPECT_FALSE(options.settings().showFps);
}

// While a text field has the keyboard, letters type; Escape leaves the field first and the
// options key still opens the options.
TEST_F(InputRouterTest, EscapeLeavesATextFieldFirstAndTheOptionsKeyStillWorks) {
  GameObject* hud = world.Find("HUD");
  GameObject* fieldGo = ui::Node(world, "Name", hud, 100, 100, 400, 60);
  ui::AddImage(fieldGo, Color::white());
  InputField* field = fieldGo->AddComponent<InputField>();
  field->textComponent = ui::AddLabel(world, fieldGo, "Text", 0, 0, 400, 60, "", 30, Color::black());
  Frames(1);
  int options = 0, back = 0;
  router.onOptions = [&] { ++options; };
  router.onBack = [&] { ++back; };
  Mouse(SDL_MOUSEBUTTONDOWN, Centre(*fieldGo));
  Mouse(SDL_MOUSEBUTTONUP, Centre(*fieldGo));
  Step();
  ASSERT_TRUE(field->isFocused());
  SDL_Event typed{};
  typed.type = SDL_TEXTINPUT;
  std::snprintf(typed.text.text, sizeof typed.text.text, "q");
  Push(typed);
  Key(SDL_SCANCODE_Q, true);  // Q is also RollLeft: typing wins
  Step();
  Key(SDL_SCANCODE_Q, false);
  EXPECT_EQ(field->text, "q");
  Key(SDL_SCANCODE_F10, true);
  Step();
  Key(SDL_SCANCODE_F10, false);
  EXPECT_EQ(options, 1) << "the options key works in a field";
  Key(SDL_SCANCODE_ESCAPE, true);
  Step();
  Key(SDL_SCANCODE_ESCAPE, false);
  EXPECT_FALSE(field->isFocused()) << "Escape leaves the field";
  EXPECT_EQ(back, 0);
  Step();
  Key(SDL_SCANCODE_ESCAPE, true);
  Step();
  EXPECT_EQ(back, 1) << "the next Escape is the back key again";
}

}  // namespace
}  // namespace render
}  // namespace zeph
