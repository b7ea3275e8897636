/*
 * Feeds named axes and actions through ControlBindings into on-screen controls and checks the
 * result on the controls themselves. The fixture builds a HUD with a joystick and two buttons,
 * binds each of them by path, and uses Input to play one frame of keys or pad. Each Input call
 * replaces the whole input, so an action left out of it counts as released. Touches go straight to
 * the EventSystem, which lets a test set a finger against the keys. The last test hides, replaces
 * and unbinds controls while the bindings stay in use.
 */
#include <gtest/gtest.h>

#include "platform/engine/world.h"
#include "platform/render/controls/control_bindings.h"
#include "platform/ui/canvas.h"
#include "platform/ui/event_system.h"
#include "platform/ui/graphic.h"
#include "platform/ui/joystick.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/selectable.h"
#include "support/test_world.h"

namespace zeph {
namespace {

// A hold button as the game's: pressed from pointer down to pointer up.
class HoldButton : public Component, public IPointerDownHandler, public IPointerUpHandler {
 public:
  bool Pressed = false;
  // Counts presses, so that one long hold can be told from a press repeated each frame.
  int downs = 0;
  void OnPointerDown(PointerEventData&) override {
    Pressed = true;
    ++downs;
  }
  void OnPointerUp(PointerEventData&) override { Pressed = false; }
};

class ControlBindingsTest : public test::WorldTest {
 protected:
  ControlBindingsTest() {
    hud = CreateUiObject(world, "HUD");
    hud->AddComponent<Canvas>();
    stick = MakeStick("LeftJoystick", {-700, -300});
    GameObject* ab = Box("AfterBurner", {700, -300});
    afterburner = ab->AddComponent<HoldButton>();
    back = Box("BackButton", {800, 450})->AddComponent<Button>();
    back->onClick.AddListener([this] { ++backClicks; });
    bindings().BindAxis("Move", "HUD/LeftJoystick");
    // A bare object name is enough here, while the other two bindings give the path from the HUD
    // root.
    bindings().BindButton("Afterburner", "AfterBurner");
    bindings().BindButton("Back", "HUD/BackButton");
    Frames(1);
  }
  ControlBindings& bindings() { return world.ctx<ControlBindings>(); }
  EventSystem& es() { return world.ctx<EventSystem>(); }

  GameObject* Box(const std::string& name, Vector2 pos, Vector2 size = {200, 200}) {
    GameObject* go = CreateUiObject(world, name, &hud->transform());
    RectTransform* rt = RectTransformOf(*go);
    rt->anchoredPosition = pos;
    rt->sizeDelta = size;
    go->AddComponent<Image>();
    return go;
  }
  // Also used to build the replacement joystick, so it must give the same structure each time: a
  // 300 unit base with a 100 unit knob as its child and handle.
  Joystick* MakeStick(const std::string& name, Vector2 pos) {
    GameObject* go = Box(name, pos, {300, 300});
    Joystick* j = go->AddComponent<Joystick>();
    j->deadZone = 0.2f;
    GameObject* knob = CreateUiObject(world, "Knob", &go->transform());
    RectTransformOf(*knob)->sizeDelta = {100, 100};
    knob->AddComponent<Image>();
    j->handle = RectTransformOf(*knob);
    return j;
  }
  // Sets the input first and then runs one frame, because the bindings act on the controls during
  // the frame.
  void Input(Vector2 move, std::initializer_list<const char*> held = {}) {
    ControlInput in;
    in.move = move;
    for (const char* a : held) in.held[a] = true;
    bindings().SetInput(in);
    Frames(1);
  }
  static Vector2 Centre(GameObject* go) { return RectTransformOf(*go)->worldRect().center(); }

  GameObject* hud;
  Joystick* stick;
  HoldButton* afterburner;
  Button* back;
  int backClicks = 0;
};

TEST_F(ControlBindingsTest, AxesDriveTheJoystickToTheirValueThroughItsDeadZone) {
  struct Case {
    Vector2 move;
  } cases[] = {{{1, 0}}, {{0.5f, 0}}, {{0, -0.25f}}, {{-0.6f, 0.6f}}};
  for (const Case& c : cases) {
    Input(c.move);
    EXPECT_NEAR(stick->Horizontal(), c.move.x, 1e-3f) << c.move.x << "," << c.move.y;
    EXPECT_NEAR(stick->Vertical(), c.move.y, 1e-3f) << c.move.x << "," << c.move.y;
    EXPECT_TRUE(stick->isPressed());
  }
  // The knob shows the deflection.
  EXPECT_LT(stick->handle->anchoredPosition.x, 0);
  Input({});
  EXPECT_EQ(stick->Horizontal(), 0);
  EXPECT_FALSE(stick->isPressed());
  EXPECT_EQ(stick->handle->anchoredPosition, Vector2::zero());
}

TEST_F(ControlBindingsTest, AFingerOnTheJoystickWinsOverTheKeys) {
  Vector2 c = Centre(&stick->gameObject());
  es().PointerDown(0, c);
  // 150 units is half of the joystick's 300 unit side, which makes this a full push upwards.
  es().PointerMove(0, c + Vector2(0, 150));
  Input({1, 0});  // keys say right, the thumb says up
  EXPECT_NEAR(stick->Vertical(), 1, 1e-3f);
  EXPECT_NEAR(stick->Horizontal(), 0, 1e-3f);
  es().PointerUp(0, c + Vector2(0, 150));
  Input({1, 0});
  // Only the value after the second frame is checked, so the keys may take a frame to get the
  // stick back once the finger has lifted.
  Input({1, 0});
  EXPECT_NEAR(stick->Horizontal(), 1, 1e-3f);
}

TEST_F(ControlBindingsTest, HeldActionsHoldButtonsAndReleaseClicksOnce) {
  Input({}, {"Afterburner", "Back"});
  EXPECT_TRUE(afterburner->Pressed);
  EXPECT_TRUE(back->isPointerDown());
  Input({}, {"Afterburner", "Back"});
  Input({}, {"Afterburner", "Back"});
  EXPECT_EQ(afterburner->downs, 1);  // held, not pressed again each frame
  EXPECT_EQ(backClicks, 0);
  // Leaving both actions out sends the pointer up. The click is counted only now, because a Button
  // clicks on release and not while held.
  Input({});
  EXPECT_FALSE(afterburner->Pressed);
  EXPECT_EQ(backClicks, 1);
  EXPECT_FALSE(bindings().IsHolding("Afterburner"));
}

TEST_F(ControlBindingsTest, HiddenControlsAreNotDrivenAndReplacementsAreFoundByPath) {
  afterburner->gameObject().SetActive(false);
  Input({}, {"Afterburner"});
  EXPECT_FALSE(afterburner->Pressed);
  // The binding itself is still there; it is just not live while its target is inactive, and the
  // same action works again once the object is shown.
  EXPECT_FALSE(bindings().IsLive("Afterburner"));
  afterburner->gameObject().SetActive(true);
  Input({}, {"Afterburner"});
  EXPECT_TRUE(afterburner->Pressed);
  Input({});

  // A reloaded HUD: the old joystick is destroyed and a new one takes its path.
  world.Destroy(&stick->gameObject());
  // The old stick is gone before the new one takes its name, so the path leads to one object. From
  // here on the fixture's stick pointer is dangling and only fresh may be used.
  Frames(1);
  Joystick* fresh = MakeStick("LeftJoystick", {-700, -300});
  Frames(1);
  Input({0, 1});
  EXPECT_NEAR(fresh->Vertical(), 1, 1e-3f);
  EXPECT_EQ(bindings().Target("Move"), &fresh->gameObject());

  bindings().Unbind("Move");
  // No frame has run since Unbind, so the release happens inside that call. The input still held
  // the stick up at that moment.
  EXPECT_FALSE(fresh->isPressed());  // let go when unbound
  Input({0, 1});
  EXPECT_EQ(fresh->Vertical(), 0);
  // The comparison also fixes the order in which the remaining names are listed.
  EXPECT_EQ(bindings().bound(), (std::vector<std::string>{"Afterburner", "Back"}));
}

}  // namespace
}  // namespace zeph
