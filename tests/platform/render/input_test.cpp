/*
 * Tests how SDL events become per-frame input: actions with press and release edges, move and aim
 * axes, pointers, and window state. Each test pushes synthetic events, calls Frame to have the
 * mapper poll them, and checks the frame it gets back. The mapper keeps held keys, axis values and
 * fingers between frames, so the order of pushes and Frame calls is part of what is tested.
 * Bindings and their text form are also checked directly, without events.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include "platform/render/input.h"
#include "tests/platform/render/sdl_events.h"

namespace zeph::render {
namespace {

// Events go through SDL's real queue (SDL_PushEvent, then the mapper polls).
class InputTest : public ::testing::Test, protected test::SdlEventPusher {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError(); }
  static void TearDownTestSuite() { SDL_Quit(); }
  void SetUp() override {
    // SDL's queue is shared by the whole process, so events left unread by an earlier test are
    // dropped. The mapper needs no reset, as each test gets a new fixture object.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    mapper_.SetWindowSize(800, 600);
  }

  // x and y are fractions of the window from its top-left corner, as SDL reports touches; the
  // mapper turns them into pixels with a bottom-left origin.
  void Finger(Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    Push(e);
  }
  // Fills in the event kind only, which is enough for focus changes. A resize also needs data1 and
  // data2, so its test builds the event itself.
  void Window(Uint8 event) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = event;
    Push(e);
  }
  // Runs one whole input frame: BeginFrame comes first, then everything pushed since the last call
  // is polled. The result is a reference, not a copy, so finish checking one frame before calling
  // this again.
  const InputFrame& Frame() {
    mapper_.BeginFrame();
    mapper_.PollAll();
    return mapper_.frame();
  }
  InputMapper mapper_;
};

TEST_F(InputTest, DefaultKeysReachTheirActionsAndAxes) {
  struct Case {
    SDL_Scancode key;
    const char* action;
    Vector2 move, aim;
  } cases[] = {
      {SDL_SCANCODE_W, "MoveUp", {0, 1}, {}},        {SDL_SCANCODE_S, "MoveDown", {0, -1}, {}},
      {SDL_SCANCODE_A, "MoveLeft", {-1, 0}, {}},     {SDL_SCANCODE_D, "MoveRight", {1, 0}, {}},
      {SDL_SCANCODE_UP, "MoveUp", {0, 1}, {}},       {SDL_SCANCODE_LEFT, "MoveLeft", {-1, 0}, {}},
      {SDL_SCANCODE_I, "AimUp", {}, {0, 1}},         {SDL_SCANCODE_K, "AimDown", {}, {0, -1}},
      {SDL_SCANCODE_J, "AimLeft", {}, {-1, 0}},      {SDL_SCANCODE_L, "AimRight", {}, {1, 0}},
      {SDL_SCANCODE_1, "Skill1", {}, {}},            {SDL_SCANCODE_2, "Skill2", {}, {}},
      {SDL_SCANCODE_3, "Skill3", {}, {}},            {SDL_SCANCODE_SPACE, "Afterburner", {}, {}},
      {SDL_SCANCODE_Q, "RollLeft", {}, {}},          {SDL_SCANCODE_E, "RollRight", {}, {}},
      {SDL_SCANCODE_R, "Repair", {}, {}},            {SDL_SCANCODE_F, "Recharge", {}, {}},
      {SDL_SCANCODE_ESCAPE, "Back", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    // Each row goes through press, hold and release in three frames and ends with the key up, so
    // the next row starts with nothing held.
    Key(c.key, true);
    const InputFrame& down = Frame();
    EXPECT_TRUE(down.Pressed(c.action));
    EXPECT_TRUE(down.Held(c.action));
    EXPECT_EQ(down.move, c.move);
    EXPECT_EQ(down.aim, c.aim);
    // No event is pushed before this frame, so Held has to come from state the mapper kept.
    const InputFrame& held = Frame();
    EXPECT_FALSE(held.Pressed(c.action));  // the edge lasts one frame
    EXPECT_TRUE(held.Held(c.action));
    Key(c.key, false);
    const InputFrame& up = Frame();
    EXPECT_TRUE(up.Released(c.action));
    EXPECT_FALSE(up.Held(c.action));
    EXPECT_EQ(up.move, Vector2::zero());
  }
}

TEST_F(InputTest, TwoKeysOnOneActionReleaseItOnlyWhenBothAreUp) {
  Key(SDL_SCANCODE_W, true);
  Key(SDL_SCANCODE_UP, true);
  // A repeat must not count as another press. If it did, a count of held keys would still be above
  // zero after both key-ups, and the last check would fail.
  Key(SDL_SCANCODE_W, true, /*repeat=*/true);
  EXPECT_TRUE(Frame().Held("MoveUp"));
  Key(SDL_SCANCODE_W, false);
  const InputFrame& f = Frame();
  EXPECT_TRUE(f.Held("MoveUp"));
  EXPECT_FALSE(f.Released("MoveUp"));
  Key(SDL_SCANCODE_UP, false);
  EXPECT_TRUE(Frame().Released("MoveUp"));
}

TEST_F(InputTest, OpposingKeysCancelAndDiagonalsClamp) {
  Key(SDL_SCANCODE_A, true);
  Key(SDL_SCANCODE_D, true);
  Key(SDL_SCANCODE_W, true);
  // A gives -1 and D gives +1, so x is 0 and only W's +1 on y remains.
  EXPECT_EQ(Frame().move, Vector2(0, 1));
}

TEST_F(InputTest, BindingsRemapFromSettingsTextAndReportBadLines) {
  InputBindings b = InputBindings::Defaults();
  std::vector<std::string> errors;
  b.Apply("# my keys\nkey:W = Skill1\nkey:Up =\nkey:Wat = Back\nnonsense\n pad:y = Afterburner \n", &errors);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_NE(errors[0].find("line 4"), std::string::npos);
  EXPECT_NE(errors[0].find("key:Wat"), std::string::npos);
  EXPECT_NE(errors[1].find("line 5"), std::string::npos);
  EXPECT_EQ(b.ActionFor("key:W"), "Skill1");
  EXPECT_EQ(b.ActionFor("key:Up"), "");
  EXPECT_EQ(b.ActionFor("pad:y"), "Afterburner");
  // Apply changes only the inputs it names, so the default sources of Afterburner stay beside the
  // new pad:y.
  EXPECT_EQ(b.SourcesFor("Afterburner"), (std::vector<std::string>{"key:Space", "pad:rightshoulder", "pad:y"}));

  InputBindings copy;
  // The text form must carry the whole table: applied to a new object, it has to give an equal
  // one.
  copy.Apply(b.ToText());
  EXPECT_EQ(copy.table(), b.table());

  mapper_.SetBindings(b);
  Key(SDL_SCANCODE_W, true);
  Key(SDL_SCANCODE_UP, true);
  const InputFrame& f = Frame();
  EXPECT_TRUE(f.Pressed("Skill1"));
  // Movement follows the bound action, not the physical key: W is now Skill1 and Up has no action,
  // so neither moves.
  EXPECT_EQ(f.move, Vector2::zero());
}

TEST_F(InputTest, KeyNamesAreCaseInsensitiveAndCanonical) {
  InputBindings b;
  EXPECT_TRUE(b.Bind("key:space", "Jump"));
  EXPECT_EQ(b.ActionFor("key:Space"), "Jump");
  EXPECT_FALSE(b.Bind("mouse:left", "Fire"));
  EXPECT_FALSE(b.Bind("pad:leftx", "Steer"));  // sticks drive the axes, not actions
}

TEST_F(InputTest, GamepadButtonsAndTriggersReachTheirActions) {
  struct Case {
    SDL_GameControllerButton button;
    const char* action;
  } cases[] = {
      {SDL_CONTROLLER_BUTTON_A, "Skill1"},
      {SDL_CONTROLLER_BUTTON_B, "Skill2"},
      {SDL_CONTROLLER_BUTTON_X, "Skill3"},
      {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, "Afterburner"},
      {SDL_CONTROLLER_BUTTON_BACK, "Back"},
  };
  for (const Case& c : cases) {
    PadButton(c.button, true);
    EXPECT_TRUE(Frame().Pressed(c.action)) << c.action;
    PadButton(c.button, false);
    EXPECT_TRUE(Frame().Released(c.action)) << c.action;
  }
  // Triggers are analogue axes used as buttons. These values only fix the threshold as lying
  // between 8000 and 30000.
  PadAxis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 8000);  // below the threshold
  EXPECT_FALSE(Frame().Held("RollLeft"));
  PadAxis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 30000);
  EXPECT_TRUE(Frame().Pressed("RollLeft"));
  PadAxis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 31000);
  EXPECT_FALSE(Frame().Pressed("RollLeft"));  // still held, no new edge
  PadAxis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0);
  EXPECT_TRUE(Frame().Released("RollLeft"));
  PadAxis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
  EXPECT_TRUE(Frame().Held("RollRight"));
}

// Stick travel past the dead zone is stretched back to the full range, so a full push still gives
// 1. A value of 3000 is about 0.09 of full travel, under the 0.15 limit, and gives 0.
TEST_F(InputTest, SticksApplyDeadZoneRescaleAndSensitivity) {
  InputSettings s;
  s.deadZone = 0.15f;
  s.aimSensitivity = 0.5f;
  mapper_.SetSettings(s);
  struct Case {
    int x, y;       // SDL left stick values (y down)
    Vector2 move;
  } cases[] = {
      {3000, 0, {0, 0}},                  // inside the dead zone
      {32767, 0, {1, 0}},
      {0, -32768, {0, 1}},                // pushed up
      {static_cast<int>(0.575f * 32767), 0, {0.5f, 0}},  // (0.575 - 0.15) / 0.85
  };
  for (const Case& c : cases) {
    // Both axes are sent for every row because the mapper remembers them; otherwise the full push
    // right of one row would leak into the next.
    PadAxis(SDL_CONTROLLER_AXIS_LEFTX, c.x);
    PadAxis(SDL_CONTROLLER_AXIS_LEFTY, c.y);
    const InputFrame& f = Frame();
    EXPECT_NEAR(f.move.x, c.move.x, 1e-3f) << c.x << "," << c.y;
    EXPECT_NEAR(f.move.y, c.move.y, 1e-3f) << c.x << "," << c.y;
  }
  PadAxis(SDL_CONTROLLER_AXIS_RIGHTX, 32767);
  // Sensitivity scales the aim stick alone: a full push gives 1 × 0.5 here, while the left stick
  // reached 1 above.
  EXPECT_NEAR(Frame().aim.x, 0.5f, 1e-3f);
}

// SDL's finger ids can be large numbers, so the mapper gives out the lowest free id: 1001 becomes
// 0 and 2002 becomes 1.
TEST_F(InputTest, FingersBecomePointersWithSmallReusedIds) {
  Finger(SDL_FINGERDOWN, 1001, 0.25f, 0.75f);
  Finger(SDL_FINGERDOWN, 2002, 0.5f, 0.5f);
  const InputFrame& f = Frame();
  const InputPointer* a = f.Pointer(0);
  const InputPointer* b = f.Pointer(1);
  ASSERT_TRUE(a && b);
  EXPECT_TRUE(a->touch && a->pressed && a->down);
  EXPECT_EQ(a->position, Vector2(200, 150));  // bottom-left origin: (1 - 0.75) * 600
  EXPECT_EQ(b->position, Vector2(400, 300));

  Finger(SDL_FINGERMOTION, 2002, 0.6f, 0.5f);
  Finger(SDL_FINGERUP, 1001, 0.25f, 0.75f);
  const InputFrame& g = Frame();
  // A lifted finger stays in the frame of its release so that the release can be read; its id is
  // reused only after that.
  ASSERT_NE(g.Pointer(0), nullptr);
  EXPECT_TRUE(g.Pointer(0)->released);
  EXPECT_FALSE(g.Pointer(0)->down);
  // (0.6 - 0.5) × 800 pixels.
  EXPECT_NEAR(g.Pointer(1)->delta.x, 80, 1e-3f);
  EXPECT_FALSE(g.Pointer(1)->pressed);

  Finger(SDL_FINGERDOWN, 3003, 0.1f, 0.1f);
  const InputFrame& h = Frame();
  ASSERT_NE(h.Pointer(0), nullptr);  // the lifted finger's id is free again
  EXPECT_TRUE(h.Pointer(0)->pressed);
  EXPECT_EQ(h.Pointer(0)->position, Vector2(80, 540));
  EXPECT_TRUE(h.Pointer(1)->down);
}

TEST_F(InputTest, MouseIsPointerMinusOneAndTouchEmulationIsIgnored) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = 100;
  e.motion.y = 100;
  Push(e);
  e = {};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.x = 110;
  e.button.y = 100;
  Push(e);
  e = {};
  e.type = SDL_MOUSEBUTTONDOWN;  // emulated from a finger: must not press the mouse twice
  e.button.which = SDL_TOUCH_MOUSEID;
  e.button.button = SDL_BUTTON_LEFT;
  Push(e);
  const InputFrame& f = Frame();
  const InputPointer* m = f.Pointer(kMousePointerId);
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(m->pressed && m->down);
  EXPECT_FALSE(m->touch);
  // The press carries its own position, so x is 110 and not the 100 of the earlier motion; y is
  // 600 - 100.
  EXPECT_EQ(m->position, Vector2(110, 500));
  EXPECT_EQ(f.pointers.size(), 1u);
  e = {};
  e.type = SDL_MOUSEBUTTONUP;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.x = 110;
  e.button.y = 100;
  Push(e);
  const InputFrame& g = Frame();
  EXPECT_TRUE(g.Pointer(kMousePointerId)->released);
  EXPECT_NE(Frame().Pointer(kMousePointerId), nullptr);  // the mouse stays, hovering
}

TEST_F(InputTest, FocusLossPausesAndReleasesEverythingHeld) {
  Key(SDL_SCANCODE_W, true);
  PadAxis(SDL_CONTROLLER_AXIS_RIGHTX, 32767);
  Finger(SDL_FINGERDOWN, 7, 0.5f, 0.5f);
  const InputFrame& before = Frame();
  ASSERT_TRUE(before.Held("MoveUp"));
  ASSERT_GT(before.aim.x, 0.9f);

  // No key-up, axis or finger-up event is pushed, so the releases below must come from the mapper
  // itself.
  Window(SDL_WINDOWEVENT_FOCUS_LOST);
  const InputFrame& lost = Frame();
  EXPECT_TRUE(lost.focusLost);
  EXPECT_FALSE(lost.focusGained);
  EXPECT_TRUE(lost.Released("MoveUp"));
  EXPECT_EQ(lost.move, Vector2::zero());
  EXPECT_EQ(lost.aim, Vector2::zero());
  ASSERT_NE(lost.Pointer(0), nullptr);
  EXPECT_TRUE(lost.Pointer(0)->released);

  Window(SDL_WINDOWEVENT_FOCUS_GAINED);
  const InputFrame& back = Frame();
  EXPECT_TRUE(back.focusGained);
  EXPECT_FALSE(back.focusLost);
  EXPECT_FALSE(back.Held("MoveUp"));  // the key-up was lost while away; nothing sticks
  // A key-up arriving late for a key already released does nothing.
  Key(SDL_SCANCODE_W, false);
  EXPECT_FALSE(Frame().Released("MoveUp"));
}

TEST_F(InputTest, QuitAndResizeAreReported) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
  e.window.data1 = 1000;
  e.window.data2 = 500;
  Push(e);
  e = {};
  e.type = SDL_QUIT;
  Push(e);
  const InputFrame& f = Frame();
  EXPECT_TRUE(f.resized);
  EXPECT_TRUE(f.quit);
  Finger(SDL_FINGERDOWN, 1, 1.0f, 0.0f);
  // The new size replaces the 800 × 600 from SetUp: x is 1.0 × 1000 and y is (1 - 0) × 500.
  EXPECT_EQ(Frame().Pointer(0)->position, Vector2(1000, 500));
  // Like a key edge, quit is reported for one frame only.
  EXPECT_FALSE(Frame().quit);
}

}  // namespace
}  // namespace zeph::render
