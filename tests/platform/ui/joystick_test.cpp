// On-screen joysticks: dead zone, range, and two thumbs on two sticks at once.
#include <cmath>

#include "platform/ui/joystick.h"
#include "platform/ui/touch_point.h"
#include "support/ui_driver.h"
#include "ui_fixture.h"

namespace zeph::test {
namespace {

TEST(JoystickAxes, DeadZoneAndClamping) {
  World w(TestOptions());
  World::Scope scope(w);
  Joystick* j = CreateUiObject(w, "J")->AddComponent<Joystick>();
  j->deadZone = 0.2f;
  struct Case {
    Vector2 offset;  // in radii
    Vector2 axis;
  };
  const Case cases[] = {
      {{0, 0}, {0, 0}},
      {{0.1f, 0.1f}, {0, 0}},    // inside the dead zone
      {{0.2f, 0}, {0, 0}},       // on its edge
      {{0.6f, 0}, {0.5f, 0}},    // rescaled from the dead zone's edge
      {{0, -1}, {0, -1}},
      {{3, 4}, {0.6f, 0.8f}},    // beyond the rim: the direction at full deflection
      {{NAN, 1}, {0, 0}},
  };
  for (const Case& c : cases) {
    const Vector2 a = j->AxisFor(c.offset);
    EXPECT_NEAR(a.x, c.axis.x, 1e-5f) << c.offset.x << "," << c.offset.y;
    EXPECT_NEAR(a.y, c.axis.y, 1e-5f) << c.offset.x << "," << c.offset.y;
  }
  j->axisOptions = AxisOptions::Horizontal;
  EXPECT_EQ(j->AxisFor({0.6f, 0.9f}), Vector2(0.5f, 0));
}

class JoystickTest : public UiTest {
 protected:
  void SetUp() override {
    GameObject* canvas = MakeCanvas("Canvas");
    left = Make("LeftJoystick", canvas, {0, 0}, {250, 250});
    right = Make("RightJoystick", canvas, {1, 0}, {-250, 250});
    Frames(1);
  }
  Joystick* Make(const std::string& name, GameObject* canvas, Vector2 anchor, Vector2 pos) {
    GameObject* area = Node(name, canvas, anchor, anchor, pos, {300, 300});
    area->AddComponent<Image>();
    GameObject* knob = Node("Knob", area, {0.5f, 0.5f}, {0.5f, 0.5f}, {}, {100, 100});
    knob->AddComponent<Image>();
    auto* j = area->AddComponent<Joystick>();
    j->handle = RectTransformOf(*knob);
    j->deadZone = 0.1f;
    return j;
  }
  Joystick* left = nullptr;
  Joystick* right = nullptr;
};

TEST_F(JoystickTest, TwoThumbsOnTwoSticks) {
  const Vector2 lc{250, 250}, rc{1920 - 250, 250};  // centres in pixels; radius 150
  es().PointerDown(0, lc);
  es().PointerDown(1, rc);
  Frames(1);
  EXPECT_TRUE(left->isPressed());
  EXPECT_TRUE(right->isPressed());
  es().PointerMove(0, lc + Vector2{0, 150});        // left thumb full up
  es().PointerMove(1, rc + Vector2{75, 0});         // right thumb half right
  Frames(1);
  EXPECT_NEAR(left->Vertical(), 1, 1e-4f);
  EXPECT_NEAR(left->Horizontal(), 0, 1e-4f);
  EXPECT_NEAR(right->Horizontal(), (0.5f - 0.1f) / 0.9f, 1e-4f);
  EXPECT_NEAR(right->Vertical(), 0, 1e-4f);
  // The knob follows the thumb, clamped to the rim.
  es().PointerMove(0, lc + Vector2{0, 600});
  Frames(1);
  EXPECT_NEAR(RectTransformOf(left->handle->gameObject())->anchoredPosition.y, 150, 1e-3f);
  // A third finger on the left stick does not take it over.
  es().PointerDown(2, lc + Vector2{-100, 0});
  es().PointerMove(2, lc + Vector2{-140, 0});
  Frames(1);
  EXPECT_NEAR(left->Vertical(), 1, 1e-4f);
  EXPECT_EQ(left->pointerId(), 0);
  es().PointerUp(2, lc);
  // Lifting the left thumb resets only the left stick.
  es().PointerUp(0, lc + Vector2{0, 600});
  Frames(1);
  EXPECT_FALSE(left->isPressed());
  EXPECT_EQ(left->Direction(), Vector2(0, 0));
  EXPECT_EQ(RectTransformOf(left->handle->gameObject())->anchoredPosition, Vector2(0, 0));
  EXPECT_NEAR(right->Horizontal(), (0.5f - 0.1f) / 0.9f, 1e-4f);
  // Dragging off the stick keeps it until the thumb lifts.
  es().PointerMove(1, {960, 800});
  Frames(1);
  EXPECT_TRUE(right->isPressed());
  EXPECT_LT(right->Horizontal(), 0);
  EXPECT_GT(right->Vertical(), 0);
  right->Reset();
  EXPECT_EQ(right->Direction(), Vector2(0, 0));
  EXPECT_FALSE(right->isPressed());
}

TEST_F(JoystickTest, DriverMovesEachStickToAnAxisValue) {
  EXPECT_TRUE(ui::MoveJoystick(world, "Canvas/LeftJoystick", {0, 1}, 0));
  EXPECT_TRUE(ui::MoveJoystick(world, "Canvas/RightJoystick", {0.5f, -0.5f}, 1));
  EXPECT_NEAR(left->Vertical(), 1, 0.01f);
  EXPECT_NEAR(right->Horizontal(), 0.5f, 0.01f);
  EXPECT_NEAR(right->Vertical(), -0.5f, 0.01f);
  EXPECT_TRUE(ui::MoveJoystick(world, "Canvas/LeftJoystick", {-0.3f, 0}, 0));
  EXPECT_NEAR(left->Horizontal(), -0.3f, 0.01f);
  EXPECT_FALSE(ui::MoveJoystick(world, "Canvas/LeftJoystick", {1, 0}, 1));  // held by pointer 0
  ui::Release(world, 0);
  EXPECT_EQ(left->Direction(), Vector2(0, 0));
  EXPECT_NEAR(right->Horizontal(), 0.5f, 0.01f);
}

TEST_F(JoystickTest, HidingTheControlsReleasesTheStick) {
  EXPECT_TRUE(ui::MoveJoystick(world, "Canvas/LeftJoystick", {1, 0}, 0));
  left->gameObject().SetActive(false);
  EXPECT_EQ(left->Direction(), Vector2(0, 0));
  left->gameObject().SetActive(true);
  es().PointerMove(0, {400, 250});
  Frames(1);
  EXPECT_EQ(left->Direction(), Vector2(0, 0));  // the old press does not come back
}

TEST_F(JoystickTest, ABotsFingerGoesDownAtTheCentreThenDeflectsAndLifts) {
  bool held = false;
  // The first hold only puts the finger down: the stick reads nothing yet.
  HoldStick(es(), &left->gameObject(), 4, held, {1, 0});
  Frames(1);
  EXPECT_TRUE(held);
  EXPECT_TRUE(left->isPressed());
  EXPECT_EQ(left->Direction(), Vector2(0, 0));
  // Then the axis scaled to the rim: half of the 300-pixel stick.
  HoldStick(es(), &left->gameObject(), 4, held, {0, 0.55f});
  Frames(1);
  EXPECT_NEAR(left->Vertical(), (0.55f - 0.1f) / 0.9f, 1e-4f);
  EXPECT_NEAR(left->Horizontal(), 0, 1e-4f);
  LetGoStick(es(), &left->gameObject(), 4, held);
  Frames(1);
  EXPECT_FALSE(held);
  EXPECT_FALSE(left->isPressed());
  EXPECT_EQ(left->Direction(), Vector2(0, 0));
  // A hidden or missing stick takes no finger; a let-go of a gone stick still clears `held`.
  right->gameObject().SetActive(false);
  HoldStick(es(), &right->gameObject(), 5, held, {1, 1});
  EXPECT_FALSE(held);
  HoldStick(es(), nullptr, 5, held, {1, 1});
  EXPECT_FALSE(held);
  held = true;
  LetGoStick(es(), nullptr, 5, held);
  EXPECT_FALSE(held);
}

}  // namespace
}  // namespace zeph::test
