// The cameras: SmoothFollow's turn thresholds (14 and 3 degrees, 0.3 s delay) and its critically
// damped follow, LateRotate's roll follow, FollowShip and CustomFollowShip behind the target.
#include <gtest/gtest.h>

#include <cmath>

#include "game/flight/cameras/follow_ship.h"
#include "game/flight/cameras/late_rotate.h"
#include "game/flight/cameras/smooth_follow.h"
#include "platform/render/components/animator.h"
#include "support/test_world.h"

namespace zeph {
namespace {

class CameraTest : public test::WorldTest {
 protected:
  static constexpr float kFrame = 1.0f / 60;
  void Seconds(float s) { world.RunSeconds(s, kFrame); }
};

// The anchor at the origin looking along +z; the target 10 units away at `degrees` from the
// anchor's up axis, rotated so that its own up points along that direction (turning onto it
// brings the angle to 0). The offset keeps the anchor's wanted point where the anchor is.
class SmoothFollowTest : public CameraTest {
 protected:
  void SetUp() override {
    anchor = world.CreateGameObject("CameraAnchor")->AddComponent<SmoothFollow>();
    target = &world.CreateGameObject("CameraTarget")->transform();
    anchor->target = target;
  }
  void Aim(float degrees) {
    const float r = degrees * Scalar::Deg2Rad;
    const Vector3 dir{std::sin(r), std::cos(r), 0};
    target->SetPositionAndRotation(anchor->transform().position() + dir * 10,
                                   Quaternion::FromToRotation(Vector3::up(), dir));
    anchor->offset = target->InverseTransformPoint(anchor->transform().position());
  }
  SmoothFollow* anchor = nullptr;
  Transform* target = nullptr;
};

TEST_F(SmoothFollowTest, StartsTurningAndHoldsOnceWithinThreeDegrees) {
  EXPECT_TRUE(anchor->startRotate);
  Aim(2);
  Seconds(kFrame);
  EXPECT_FALSE(anchor->startRotate);
  EXPECT_NEAR(anchor->AngleToTarget(), 2, 0.05f);
}

TEST_F(SmoothFollowTest, WithinFourteenDegreesItNeverTurnsButStillFollows) {
  Aim(0);
  Seconds(0.1f);
  ASSERT_FALSE(anchor->startRotate);
  const Quaternion held = anchor->transform().rotation();
  Aim(13.5f);
  Seconds(2);
  EXPECT_FALSE(anchor->startRotate);
  EXPECT_EQ(anchor->transform().rotation(), held);
  // The target climbs 3 units: the anchor glides after it, critically damped (no overshoot).
  const Vector3 start = anchor->transform().position();
  target->SetPosition(target->position() + Vector3{0, 3, 0});
  float highest = 0;
  for (int i = 0; i < 8 * 60; ++i) {
    world.Run(1, kFrame);
    highest = std::max(highest, anchor->transform().position().y - start.y);
    EXPECT_LT(anchor->AngleToTarget(), 14);
  }
  EXPECT_NEAR(anchor->transform().position().y - start.y, 3, 0.01f);
  EXPECT_LE(highest, 3.0001f) << "no overshoot";
  EXPECT_FALSE(anchor->startRotate);
}

TEST_F(SmoothFollowTest, BeyondFourteenDegreesTheTurnStartsAfterADelayAndEndsWithinThree) {
  anchor->rotationSmoothness = 6;  // a quick catch-up, so the test sees the turn end
  Aim(0);
  Seconds(0.1f);
  ASSERT_FALSE(anchor->startRotate);
  Aim(20);
  Seconds(0.25f);
  EXPECT_FALSE(anchor->startRotate) << "waits 0.3 s";
  EXPECT_EQ(anchor->transform().rotation(), Quaternion::identity());
  Seconds(0.1f);
  EXPECT_TRUE(anchor->startRotate);
  // Turning toward the target's rotation until the angle falls below 3 degrees.
  float angle = anchor->AngleToTarget();
  int frames = 0;
  while (anchor->startRotate && frames < 600) {
    world.Run(1, kFrame);
    ++frames;
    EXPECT_LE(anchor->AngleToTarget(), angle + 1e-3f) << "frame " << frames;
    angle = anchor->AngleToTarget();
  }
  EXPECT_FALSE(anchor->startRotate);
  EXPECT_LT(angle, 3.01f);
  // A delay started before the turn may still fire once; it turns the anchor no further than
  // the last few degrees.
  const Quaternion held = anchor->transform().rotation();
  Seconds(1);
  EXPECT_FALSE(anchor->startRotate) << "holds again";
  EXPECT_LT(Quaternion::Angle(anchor->transform().rotation(), held), 3);
}

TEST_F(SmoothFollowTest, AnEmptyTargetLeavesTheAnchorWhereItIs) {
  anchor->target = nullptr;
  anchor->transform().SetPositionAndRotation({1, 2, 3}, Quaternion::Euler(10, 20, 30));
  const Quaternion rotation = anchor->transform().rotation();
  target->SetPosition({50, 50, 50});
  Seconds(1);
  EXPECT_EQ(anchor->transform().position(), Vector3(1, 2, 3));
  EXPECT_EQ(anchor->transform().rotation(), rotation);
}

TEST_F(SmoothFollowTest, ShakeFiresTheCameraAnimator) {
  anchor->Shake();  // no animator: nothing
  GameObject* cam = world.CreateGameObject("Camera");
  auto* animator = cam->AddComponent<Animator>();
  animator->preset = AnimatorPreset::Camera;
  anchor->camAnimator = animator;
  Seconds(kFrame);
  anchor->Shake();
  EXPECT_TRUE(animator->IsTriggerSet("Shake") || animator->IsInState("Shake"));
}

TEST_F(CameraTest, LateRotateFollowsPitchAndYawAndTheRollOnlyPastTenDegrees) {
  Transform* target = &world.CreateGameObject("Ship")->transform();
  auto* follower = world.CreateGameObject("Follower")->AddComponent<LateRotate>();
  follower->target = target;
  struct Case {
    Vector3 euler;  // the target's
    bool followsRoll;
    Vector3 settled;  // the follower's after 8 s
  };
  const Case cases[] = {
      {{0, 0, 8}, false, {0, 0, 0}},       // within 10 degrees: the roll is its own
      {{10, 40, 25}, true, {10, 40, 25}},  // beyond: after 0.3 s the full rotation
      {{10, 40, 0}, false, {10, 40, 0}},   // pitch and yaw always follow
      {{0, 0, -6}, false, {0, 0, 0}},      // 354 against 0 is 6 degrees apart, not 354
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.euler.z);
    follower->transform().SetRotation(Quaternion::identity());
    follower->startRotate = false;
    target->SetRotation(Quaternion::Euler(c.euler));
    Seconds(0.25f);
    EXPECT_FALSE(follower->startRotate) << "waits 0.3 s";
    bool turned = false;
    for (int i = 0; i < 8 * 60; ++i) {
      world.Run(1, kFrame);
      turned = turned || follower->startRotate;
    }
    if (c.followsRoll) { EXPECT_TRUE(turned); }
    EXPECT_FALSE(follower->startRotate) << "over once within 3 degrees";
    // Pitch and yaw are the target's (the forward axis does not depend on the roll); a roll
    // turn stops within 3 degrees of the target's roll, and without one the roll stays its own.
    const Quaternion got = follower->transform().rotation();
    const Quaternion want = Quaternion::Euler(c.settled);
    EXPECT_LT(Vector3::Angle(got * Vector3::forward(), want * Vector3::forward()), 0.5f);
    if (c.followsRoll) { EXPECT_LT(Quaternion::Angle(got, want), 3.01f); }
    if (c.euler.x == 0 && c.euler.y == 0) { EXPECT_LT(Quaternion::Angle(got, want), 1e-3f); }
  }
}

TEST_F(CameraTest, FollowShipSitsBehindTheTargetAndLooksAtThePlanet) {
  Transform* planet = &world.CreateGameObject("Planet")->transform();
  planet->SetPosition({0, -5, 0});
  Transform* ship = &world.CreateGameObject("Ship")->transform();
  auto* follow = world.CreateGameObject("Camera1")->AddComponent<FollowShip>();
  auto* custom = world.CreateGameObject("Camera2")->AddComponent<CustomFollowShip>();
  custom->backDistance = 12;
  for (FollowShip* f : {follow, static_cast<FollowShip*>(custom)}) {
    f->target = ship;
    f->planet = planet;
  }
  const struct {
    Vector3 position;
    Quaternion rotation;
  } poses[] = {{{0, 80, 0}, Quaternion::identity()},
               {{10, 70, -30}, Quaternion::Euler(0, 90, 0)},
               {{-50, 20, 55}, Quaternion::Euler(30, -60, 10)}};
  for (const auto& p : poses) {
    ship->SetPositionAndRotation(p.position, p.rotation);
    Seconds(kFrame);
    for (FollowShip* f : {follow, static_cast<FollowShip*>(custom)}) {
      const Vector3 want = p.position - (p.rotation * Vector3::forward()) * f->backDistance;
      EXPECT_LT(Vector3::Distance(f->transform().position(), want), 1e-3f);
      EXPECT_LT(Vector3::Angle(f->transform().forward(), planet->position() - want), 0.05f);
    }
  }
  follow->target = nullptr;
  const Vector3 stays = follow->transform().position();
  ship->SetPosition({0, 0, 99});
  Seconds(kFrame);
  EXPECT_EQ(follow->transform().position(), stays);
}

}  // namespace
}  // namespace zeph
