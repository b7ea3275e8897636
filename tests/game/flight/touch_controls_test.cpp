// The on-screen controls as the flight controller, weapons, skills and consumables read them:
// ZephInput's static accessors through the World, FixedButton's cooldown mask and no-energy
// state, keys and pads reaching the same controls, and the menu's touch viewer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/flight/fixed_button.h"
#include "game/flight/touch_input.h"
#include "game/flight/zeph_input.h"
#include "platform/engine/game_object.h"
#include "platform/render/components/camera.h"
#include "platform/render/controls/control_bindings.h"
#include "platform/ui/canvas.h"
#include "platform/ui/event_system.h"
#include "platform/ui/graphic.h"
#include "platform/ui/joystick.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"
#include "support/test_world.h"
#include "support/ui_driver.h"

namespace zeph {
namespace {

namespace ui = test::ui;

// The scene's controls: two joysticks and every hold button, built inactive, wired, then shown.
struct Controls {
  GameObject* root = nullptr;
  ZephInput* input = nullptr;
  Joystick* left = nullptr;
  Joystick* right = nullptr;
  // Indexed by Slot. kSlots is 9, so the last two entries stay null, and every loop over the
  // buttons stops at kSlots instead of the array's end.
  FixedButton* button[11] = {};
};

// Button slots in the order ZephInput lists them.
enum Slot { kRL, kRR, kAB, kS1, kS2, kS3, kRepair, kRecharge, kDash, kSlots };
// In Slot order, because the same index picks the name, the button and the accessor under test.
// MakeControls uses these strings as object names and Path builds look-up paths from them, so
// renaming one here keeps both in step.
const char* const kNames[kSlots] = {"RollLeftButton",  "RollRightButton",  "AfterBurnerButton",
                                    "FirstSkillButton", "SecondSkillButton", "ThirdSkillButton",
                                    "RepairButton",     "RechargeButton",    "DashButton"};

// Builds a 300-unit stick with a 100-unit knob as its child. The knob's rect is assigned to handle
// while the controls root is still inactive, so the Joystick already has it when it wakes. x is
// the offset from the anchor: -600 for the left stick, 600 for the right.
Joystick* MakeJoystick(World& w, Transform& parent, const std::string& name, float x) {
  GameObject* go = CreateUiObject(w, name, &parent);
  RectTransform* rt = RectTransformOf(*go);
  rt->sizeDelta = {300, 300};
  rt->anchoredPosition = {x, -300};
  go->AddComponent<Image>();
  GameObject* knob = CreateUiObject(w, "Handle", &go->transform());
  RectTransformOf(*knob)->sizeDelta = {100, 100};
  Joystick* j = go->AddComponent<Joystick>();
  j->handle = RectTransformOf(*knob);
  return j;
}

// Children by position: 0 frame, 1 icon, 2 cooldown mask, 3 counter (its text one level down).
FixedButton* MakeButton(World& w, Transform& parent, const std::string& name, Vector2 at, bool counter) {
  GameObject* go = CreateUiObject(w, name, &parent);
  RectTransform* rt = RectTransformOf(*go);
  rt->sizeDelta = {100, 100};
  rt->anchoredPosition = at;
  go->AddComponent<Image>();
  // Creation order fixes the child indexes: IconOf reads child 1 and MaskOf child 2. Reordering
  // this list would make the cooldown tests look at the wrong image.
  for (const char* child : {"Frame", "Icon", "Mask"}) {
    Image* img = CreateUiObject(w, child, &go->transform())->AddComponent<Image>();
    // Leaves the button's own Image as the raycast target, so the pictures on top of it do not
    // compete for the press.
    img->raycastTarget = false;
    img->imageType = ImageType::Filled;
    // Every child image starts full. A mask that later reads 0 was therefore emptied by
    // FixedButton, and an icon still at 1 shows that the button did not take the wrong child.
    img->fillAmount = 1;
  }
  // Becomes child 3, after the three images. The label sits inside the counter rather than on it,
  // so setting a counter text has to reach one level further down.
  if (counter) {
    GameObject* c = CreateUiObject(w, "Counter", &go->transform());
    CreateUiObject(w, "Label", &c->transform())->AddComponent<Text>()->text = "0";
  }
  return go->AddComponent<FixedButton>();
}

// Builds the whole hierarchy under one inactive root, wires ZephInput to it, and activates the
// root last. The returned struct only holds plain pointers to objects that live in the World, so
// it is of use no longer than that World.
Controls MakeControls(World& w) {
  Controls c;
  c.root = CreateUiObject(w, "Controls");
  c.root->SetActive(false);  // wired before anything wakes, as a loaded scene is
  RectTransformOf(*c.root)->Stretch();
  c.root->AddComponent<Canvas>();
  c.left = MakeJoystick(w, c.root->transform(), "LeftJoystick", -600);
  c.right = MakeJoystick(w, c.root->transform(), "RightJoystick", 600);
  // Buttons stand in one row 180 units apart, from -800 for slot 0 to 640 for slot 8. At 100 units
  // wide they leave gaps of 80, so a press on one cannot land on its neighbour. Only repair and
  // recharge get a counter.
  for (int i = 0; i < kSlots; ++i)
    c.button[i] = MakeButton(w, c.root->transform(), kNames[i], {-800.0f + 180 * i, 300},
                             i == kRepair || i == kRecharge);
  c.input = c.root->AddComponent<ZephInput>();
  ZephInput& z = *c.input;
  z.LeftJoystick = c.left;
  z.RightJoystick = c.right;
  z.RLButton = c.button[kRL];
  z.RRButton = c.button[kRR];
  z.afterBurnerButton = c.button[kAB];
  z.FirstSkillButton = c.button[kS1];
  z.SecondSkillButton = c.button[kS2];
  z.ThirdSkillButton = c.button[kS3];
  z.RepairButton = c.button[kRepair];
  z.RechargeButton = c.button[kRecharge];
  z.DashButton = c.button[kDash];
  // Waking happens here, with all fields already set. Activating earlier would let ZephInput wake
  // with null controls.
  c.root->SetActive(true);
  return c;
}

// Goes by child index and not through cooldownMask, so the tests can check independently which
// image the button picked.
Image* MaskOf(FixedButton* b) { return b->transform().GetChild(2)->gameObject().GetComponent<Image>(); }
Image* IconOf(FixedButton* b) { return b->transform().GetChild(1)->gameObject().GetComponent<Image>(); }

class TouchControlsTest : public test::WorldTest {
 protected:
  void SetUp() override {
    ui::SetScreen(world, 1920, 1080);
    c = MakeControls(world);
    // One frame lets the new controls wake and start before a test touches them.
    Frames(1);
  }
  std::string Path(Slot s) const { return std::string("Controls/") + kNames[s]; }
  Controls c;
};

TEST_F(TouchControlsTest, AxesReadTheJoysticksOfThisWorld) {
  // The sticks are moved by different pointers, 0 and 1, so both are held at once and each axis
  // pair must come from its own stick.
  ASSERT_TRUE(ui::MoveJoystick(world, "Controls/LeftJoystick", {0.5f, -0.7f}, 0));
  ASSERT_TRUE(ui::MoveJoystick(world, "Controls/RightJoystick", {-0.3f, 0.6f}, 1));
  EXPECT_NEAR(ZephInput::GetAxis1H(), 0.5f, 0.02f);
  EXPECT_NEAR(ZephInput::GetAxis1V(), -0.7f, 0.02f);
  EXPECT_NEAR(ZephInput::GetAxis2H(), -0.3f, 0.02f);
  EXPECT_NEAR(ZephInput::GetAxis2V(), 0.6f, 0.02f);
  EXPECT_FLOAT_EQ(ZephInput::GetAxis1H(world), ZephInput::GetAxis1H());

  // Another game client in the same process has controls of its own (here: none).
  World other(test::TestOptions());
  EXPECT_EQ(ZephInput::GetAxis1H(other), 0);
  EXPECT_EQ(ZephInput::GetJoystick(other, "L"), nullptr);
  EXPECT_FALSE(ZephInput::AfterBurnerButtonDown(other));
  ZephInput::AfterBurnCoolDown(other, 3);  // nothing to show it on: no effect, no crash
  EXPECT_FALSE(c.button[kAB]->skillUsed);

  // Reset (as the victory sequence does through GetJoystick) zeroes the axes.
  ZephInput::GetJoystick("L")->Reset();
  // The calls without a World still mean the fixture's World while the second one is alive. Had
  // they switched to the empty one, GetJoystick would have returned null for the reset.
  EXPECT_EQ(ZephInput::GetAxis1H(), 0);
  EXPECT_EQ(ZephInput::GetAxis1V(), 0);
}

TEST_F(TouchControlsTest, GetJoystickPrefersLeftWhenTheNameHoldsBoth) {
  struct Case {
    const char* name;
    Joystick* expected;
  };
  // The name is searched for a capital L first and then for a capital R, wherever they stand. "RL"
  // therefore gives the left stick although R comes first, "Right" gives the right one, and the
  // lower-case "l" matches nothing.
  const Case cases[] = {{"L", c.left},  {"R", c.right}, {"LR", c.left}, {"RL", c.left},
                        {"Right", c.right}, {"x", nullptr}, {"", nullptr}, {"l", nullptr}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(ZephInput::GetJoystick(k.name), k.expected);
    EXPECT_EQ(ZephInput::GetJoystick(world, k.name), k.expected);
  }
}

TEST_F(TouchControlsTest, EachButtonReportsOnlyItsOwnPress) {
  using Down = bool (*)();
  // The pointer type selects the overloads without a World argument. The entries follow Slot
  // order, so downs[i] belongs to button[i].
  const Down downs[kSlots] = {ZephInput::RLButtonDown,          ZephInput::RRButtonDown,
                              ZephInput::AfterBurnerButtonDown, ZephInput::FirstSkillButtonDown,
                              ZephInput::SecondSkillButtonDown, ZephInput::ThirdSkillButtonDown,
                              ZephInput::RepairButtonDown,      ZephInput::RechargeButtonDown,
                              ZephInput::DashButtonDown};
  for (int pressed = 0; pressed < kSlots; ++pressed) {
    SCOPED_TRACE(kNames[pressed]);
    ASSERT_TRUE(ui::Press(world, Path(static_cast<Slot>(pressed))));
    // Reads all nine accessors while one button is held, so a button wired to the wrong accessor
    // fails twice: once for the missing press and once for the false one. No frame runs in
    // between, so the press is visible at once.
    for (int i = 0; i < kSlots; ++i) EXPECT_EQ(downs[i](), i == pressed) << kNames[i];
    ui::Release(world);
    EXPECT_FALSE(downs[pressed]());
  }
}

TEST_F(TouchControlsTest, ButtonLookUps) {
  EXPECT_EQ(ZephInput::GetAbilityButton(0), c.button[kS1]);
  EXPECT_EQ(ZephInput::GetAbilityButton(1), c.button[kS2]);
  EXPECT_EQ(ZephInput::GetAbilityButton(2), c.button[kS3]);
  // Valid indexes are 0 to 2; a step past either end gives null rather than a neighbouring button.
  EXPECT_EQ(ZephInput::GetAbilityButton(3), nullptr);
  EXPECT_EQ(ZephInput::GetAbilityButton(-1), nullptr);
  EXPECT_EQ(ZephInput::GetRepairButton(), c.button[kRepair]);
  EXPECT_EQ(ZephInput::GetAfterBurnerButton(), c.button[kAB]);
  EXPECT_EQ(ZephInput::statics(world).abilityButtons[2].get(), c.button[kS3]);
}

TEST_F(TouchControlsTest, TheMaskIsChildTwoAndStartsEmpty) {
  for (int i = 0; i < kSlots; ++i) {
    SCOPED_TRACE(kNames[i]);
    EXPECT_EQ(c.button[i]->cooldownMask.get(), MaskOf(c.button[i]));
    EXPECT_FLOAT_EQ(MaskOf(c.button[i])->fillAmount, 0);
    EXPECT_FLOAT_EQ(IconOf(c.button[i])->fillAmount, 1) << "the icon is not the mask";
  }
}

TEST_F(TouchControlsTest, CooldownsRunDownOnTheirButtons) {
  using Start = void (*)(float);
  struct Case {
    const char* name;
    Start start;
    std::vector<Slot> shown;
  };
  // One call may drive several buttons: RollCooldown starts both roll buttons, the others one
  // each. Buttons outside the shown list must stay untouched.
  const Case cases[] = {{"afterburner", ZephInput::AfterBurnCoolDown, {kAB}},
                        {"dash", ZephInput::DashCoolDown, {kDash}},
                        {"repair", ZephInput::RepairCoolDown, {kRepair}},
                        {"recharge", ZephInput::RechargeCoolDown, {kRecharge}},
                        {"rolls", ZephInput::RollCooldown, {kRL, kRR}}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    k.start(2);
    for (int i = 0; i < kSlots; ++i) {
      const bool on = std::find(k.shown.begin(), k.shown.end(), i) != k.shown.end();
      EXPECT_EQ(c.button[i]->skillUsed, on) << kNames[i];
      if (on) {
        EXPECT_FLOAT_EQ(c.button[i]->coolDownTime, 2);
        EXPECT_FLOAT_EQ(c.button[i]->coolDownTimeLeft, 2);
      }
    }
    // Twenty steps of 0.05 s use up half of the 2 s, so the time left is about 1 and the mask
    // shows 1 / 2 = 0.5. The tolerance of 0.06 s allows for one step, and 0.03 is that same slack
    // as a share of 2 s.
    world.RunSeconds(1.0f, 0.05f);
    for (Slot s : k.shown) {
      EXPECT_NEAR(c.button[s]->coolDownTimeLeft, 1.0f, 0.06f);
      EXPECT_NEAR(MaskOf(c.button[s])->fillAmount, 0.5f, 0.03f);
    }
    // Brings the total to 2.1 s, just past the end. The time left must stop at exactly 0 instead
    // of going negative, and the next case starts with no cooldown running.
    world.RunSeconds(1.1f, 0.05f);
    for (Slot s : k.shown) {
      EXPECT_FALSE(c.button[s]->skillUsed);
      EXPECT_FLOAT_EQ(c.button[s]->coolDownTimeLeft, 0);
      EXPECT_FLOAT_EQ(MaskOf(c.button[s])->fillAmount, 0);
    }
  }
}

TEST_F(TouchControlsTest, ResetsClearTheirButtonsOnly) {
  // All three durations are far longer than the three frames that follow, so a cleared skillUsed
  // can only come from a reset.
  ZephInput::RollCooldown(5);
  ZephInput::AfterBurnCoolDown(60);
  ZephInput::DashCoolDown(8);
  Frames(3);
  ZephInput::RollReset();
  EXPECT_FALSE(c.button[kRL]->skillUsed);
  EXPECT_FALSE(c.button[kRR]->skillUsed);
  EXPECT_FLOAT_EQ(MaskOf(c.button[kRR])->fillAmount, 0);
  EXPECT_TRUE(c.button[kAB]->skillUsed);
  ZephInput::AfterBurnReset();
  EXPECT_FALSE(c.button[kAB]->skillUsed);
  EXPECT_FLOAT_EQ(c.button[kAB]->coolDownTimeLeft, 0);
  EXPECT_TRUE(c.button[kDash]->skillUsed);
  ZephInput::DashReset();
  EXPECT_FALSE(c.button[kDash]->skillUsed);
}

TEST_F(TouchControlsTest, NoEnergyKeepsTheMaskFullPastTheCooldown) {
  FixedButton* ab = c.button[kAB];
  ZephInput::AfterBurnCoolDown(1);
  ab->NoEnergy(true);
  EXPECT_FLOAT_EQ(MaskOf(ab)->fillAmount, 1) << "shown at once";
  world.RunSeconds(0.5f, 0.05f);
  EXPECT_FLOAT_EQ(MaskOf(ab)->fillAmount, 1);
  // Now 1.5 s of a 1 s cooldown have passed. The cooldown and the energy state are kept apart:
  // skillUsed ends on time while the mask stays full.
  world.RunSeconds(1.0f, 0.05f);
  EXPECT_FALSE(ab->skillUsed);
  EXPECT_FLOAT_EQ(MaskOf(ab)->fillAmount, 1) << "the cooldown ran out, the energy did not come back";
  ab->NoEnergy(false);
  EXPECT_FLOAT_EQ(MaskOf(ab)->fillAmount, 0);

  // Energy back in the middle of a cooldown: the mask shows the time left at once.
  ZephInput::AfterBurnCoolDown(4);
  ab->NoEnergy(true);
  // The cooldown keeps running under the full mask: 1 s of 4 is gone, so 3 / 4 = 0.75 is shown as
  // soon as the energy returns, with no frame in between.
  world.RunSeconds(1.0f, 0.05f);
  ab->NoEnergy(false);
  EXPECT_NEAR(MaskOf(ab)->fillAmount, 0.75f, 0.02f);
}

TEST_F(TouchControlsTest, PressesCountDuringACooldown) {
  ZephInput::GetAbilityButton(0)->StartCooldown(10);
  ASSERT_TRUE(ui::Press(world, Path(kS1)));
  // Pressed and skillUsed are independent. The button does not swallow a press while it cools
  // down, so code that reads it has to check the cooldown itself.
  EXPECT_TRUE(ZephInput::FirstSkillButtonDown());
  EXPECT_TRUE(c.button[kS1]->skillUsed);
  ui::Release(world);
}

TEST_F(TouchControlsTest, TwoPointersHoldAButtonUntilTheLastLetsGo) {
  ASSERT_TRUE(ui::Press(world, Path(kAB), 0));
  ASSERT_TRUE(ui::Press(world, Path(kAB), 1));
  // The button is still held by pointer 1, so lifting pointer 0 must not release it.
  ui::Release(world, 0);
  EXPECT_TRUE(ZephInput::AfterBurnerButtonDown());
  ui::Release(world, 1);
  EXPECT_FALSE(ZephInput::AfterBurnerButtonDown());

  // Hidden while held: the lift is never seen, so the press is dropped.
  ASSERT_TRUE(ui::Press(world, Path(kAB), 0));
  c.button[kAB]->gameObject().SetActive(false);
  EXPECT_FALSE(c.button[kAB]->Pressed);
  // Showing the button again must not bring the old press back, even though pointer 0 has still
  // not been lifted.
  c.button[kAB]->gameObject().SetActive(true);
  EXPECT_FALSE(ZephInput::AfterBurnerButtonDown());
}

TEST_F(TouchControlsTest, CounterTextsAndRepairIcon) {
  ZephInput::SetRepairButtonText("3");
  ZephInput::SetRechargeButtonText("7");
  EXPECT_EQ(ui::LabelText(world, "Controls/RepairButton/Counter"), "3");
  EXPECT_EQ(ui::LabelText(world, "Controls/RechargeButton/Counter"), "7");
  ZephInput::SetRepairButtonSprite(AssetRef{"sprites/items/repair_kit.png"});
  EXPECT_EQ(IconOf(c.button[kRepair])->sprite.path, "sprites/items/repair_kit.png");

  // A scene without the recharge button: the counter call does nothing.
  c.input->RechargeButton = nullptr;
  // The static accessors work from what ZephInput published, so a field changed after waking needs
  // a new Publish to take effect.
  c.input->Publish();
  ZephInput::SetRechargeButtonText("9");
  EXPECT_EQ(ui::LabelText(world, "Controls/RechargeButton/Counter"), "7");
}

TEST_F(TouchControlsTest, KeysAndPadsPressTheSameControls) {
  ControlBindings& keys = world.ctx<ControlBindings>();
  ControlInput in;
  in.held["Afterburner"] = true;
  in.held["RollRight"] = true;
  // The move input drives the left stick's axes only; the second pair must stay at 0.
  in.move = {0.8f, 0};
  keys.SetInput(in);
  // Bindings reach the buttons and sticks when a frame runs, unlike the pointer presses above,
  // which are read back at once.
  Frames(1);
  EXPECT_TRUE(ZephInput::AfterBurnerButtonDown());
  EXPECT_TRUE(ZephInput::RRButtonDown());
  EXPECT_FALSE(ZephInput::RLButtonDown());
  EXPECT_NEAR(ZephInput::GetAxis1H(), 0.8f, 0.02f);
  EXPECT_NEAR(ZephInput::GetAxis2H(), 0, 1e-6f);
  keys.SetInput({});
  Frames(1);
  EXPECT_FALSE(ZephInput::AfterBurnerButtonDown());
  EXPECT_NEAR(ZephInput::GetAxis1H(), 0, 0.02f);
}

TEST(TouchControlsLookup, ControlsThatNeverWokeArePublishedOnFirstUse) {
  World world(test::TestOptions());
  // Makes this World the current one, which the accessors without a World argument rely on.
  World::Scope scope(world);
  EXPECT_EQ(ZephInput::GetJoystick("L"), nullptr);  // no controls at all: null, no crash
  // The controls' panel is loaded hidden: ZephInput has not woken, yet the stick is found.
  GameObject* panel = world.CreateGameObject("Panel");
  panel->SetActive(false);
  GameObject* host = world.CreateGameObject("Controls");
  host->transform().SetParent(&panel->transform());
  GameObject* stick = world.CreateGameObject("Stick");
  stick->transform().SetParent(&panel->transform());
  Joystick* j = stick->AddComponent<Joystick>();
  // The host is already under the inactive panel when the component is added, so it does not wake,
  // and running a frame does not change that.
  host->AddComponent<ZephInput>()->LeftJoystick = j;
  world.Run(1);
  // The first look-up found nothing in this same World, so an empty result must not be remembered
  // as final.
  EXPECT_EQ(ZephInput::GetJoystick("L"), j);
}

// ---------------------------------------------------------------- the menu's touch viewer

class TouchViewerTest : public test::WorldTest {
 protected:
  void SetUp() override {
    ui::SetScreen(world, 1920, 1080);
    GameObject* camGo = world.CreateGameObject("MenuCamera");
    camGo->SetTag("MainCamera");
    cam = camGo->AddComponent<Camera>();
    // Set before the first frame, because the viewer takes its start field of view from the camera
    // and scales later drags by it.
    cam->fieldOfView = 60;
    earth = world.CreateGameObject("Earth");
    viewer = world.CreateGameObject("Viewer")->AddComponent<touchInput>();
    viewer->earthGO = earth;
    Frames(1);
  }
  EventSystem& es() { return ui::System(world); }
  Camera* cam = nullptr;
  GameObject* earth = nullptr;
  touchInput* viewer = nullptr;
};

TEST_F(TouchViewerTest, OneFingerTurnsTheObjectByTheScaledDrag) {
  EXPECT_FLOAT_EQ(viewer->startFieldOfView(), 60);
  es().PointerDown(0, {500, 500});
  Frames(1);
  EXPECT_LT(Quaternion::Angle(earth->transform().rotation(), Quaternion::identity()), 1e-3f)
      << "no movement yet";
  es().PointerMove(0, {540, 500});  // 40 px right at the start zoom: 40 x 0.5 = 20 degrees
  Frames(1);
  const Quaternion yaw = Quaternion::AngleAxis(20, Vector3::up());
  EXPECT_LT(Quaternion::Angle(earth->transform().rotation(), yaw), 0.01f);

  // Zoomed in to half the field of view, the same drag turns half as far.
  cam->fieldOfView = 30;
  // Only the movement since the last frame counts, so the 40 px to the right are not applied
  // again.
  es().PointerMove(0, {540, 520});  // 20 px up: 20 x 30/60 x 0.5 = 5 degrees about world right
  Frames(1);
  // The new turn is multiplied on the left, so it is about the world's right axis. On the
  // right-hand side it would tilt about the object's own axis, already yawed by 20 degrees.
  const Quaternion both = Quaternion::AngleAxis(5, Vector3::right()) * yaw;
  EXPECT_LT(Quaternion::Angle(earth->transform().rotation(), both), 0.01f);
  es().PointerUp(0, {540, 520});
  Frames(1);
}

TEST_F(TouchViewerTest, TwoFingersPinchTheFieldOfViewWithinLimits) {
  es().PointerDown(0, {800, 500});
  es().PointerDown(1, {1000, 500});
  Frames(1);
  EXPECT_FLOAT_EQ(cam->fieldOfView, 60);
  es().PointerMove(1, {1020, 500});  // spread by 20 px: zoom in by 20 x 0.5
  Frames(1);
  EXPECT_FLOAT_EQ(cam->fieldOfView, 50);
  // The fingers go from 220 px apart to 160, and 50 + 60 x 0.5 = 80.
  es().PointerMove(1, {960, 500});  // pinch by 60 px: zoom out by 30
  Frames(1);
  EXPECT_FLOAT_EQ(cam->fieldOfView, 80);
  // The gap shrinks from 160 px to 10, which would give 80 + 150 x 0.5 = 155 without the limit.
  es().PointerMove(1, {810, 500});  // pinch hard: clamped at 120
  Frames(1);
  EXPECT_FLOAT_EQ(cam->fieldOfView, 120);
  // The gap grows from 10 px to 1100, which would take 545 off the 120; the lower limit of 1
  // holds.
  es().PointerMove(1, {1900, 500});
  Frames(1);
  EXPECT_FLOAT_EQ(cam->fieldOfView, 1);
  EXPECT_LT(Quaternion::Angle(earth->transform().rotation(), Quaternion::identity()), 1e-3f)
      << "a pinch never turns the object";
}

}  // namespace
}  // namespace zeph
