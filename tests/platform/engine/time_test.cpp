/*
 * Each test ticks a world with chosen frame deltas, then compares how often a component's
 * FixedUpdate and Update ran with the clocks in world.time(). Frame count and step count are
 * tracked apart, since frames keep coming when game time stands still.
 */
#include <gtest/gtest.h>

#include "platform/engine/world.h"
#include "support/test_world.h"

namespace zeph::test {
namespace {

struct FixedCounter : Component {
  int fixed = 0, frames = 0;
  float lastFixedDelta = 0;
  void FixedUpdate() override {
    ++fixed;
    lastFixedDelta = world().time().deltaTime;
  }
  void Update() override { ++frames; }
};

class TimeTest : public WorldTest {};

TEST_F(TimeTest, FixedStepsFollowGameTime) {
  auto* c = world.CreateGameObject("C")->AddComponent<FixedCounter>();
  world.RunSeconds(1.0f, 1.0f / 60.0f);
  EXPECT_EQ(c->fixed, 50);
  EXPECT_EQ(c->frames, 60);
  EXPECT_FLOAT_EQ(c->lastFixedDelta, 0.02f);
  EXPECT_NEAR(world.time().time, 1.0f, 1e-4);
}

TEST_F(TimeTest, TimeScaleZeroStopsFixedStepsAndGameClock) {
  auto* c = world.CreateGameObject("C")->AddComponent<FixedCounter>();
  world.time().timeScale = 0;
  world.RunSeconds(1.0f);
  EXPECT_EQ(c->fixed, 0);
  EXPECT_EQ(c->frames, 60) << "Update still runs every frame";
  EXPECT_EQ(world.time().deltaTime, 0.0f);
  EXPECT_NEAR(world.time().unscaledTime, 1.0f, 1e-4);
  // The fixed count is still 0 after the paused second. At scale 2, half a second of frames is 1 s
  // of game time: 1 / 0.02 = 50 steps.
  world.time().timeScale = 2;
  world.RunSeconds(0.5f);
  EXPECT_EQ(c->fixed, 50);
}

TEST_F(TimeTest, LongHitchIsCappedAtMaximumDeltaTime) {
  auto* c = world.CreateGameObject("C")->AddComponent<FixedCounter>();
  // Game time takes just 1/3 s of the 5 s: 0.3333 / 0.02 = 16.67, so 16 whole steps run.
  world.Tick(5.0f);
  EXPECT_EQ(c->fixed, 16);  // 1/3 s of steps, not 250
  EXPECT_NEAR(world.time().time, 1.0f / 3.0f, 1e-5);
  EXPECT_NEAR(world.time().realtimeSinceStartup, 5.0f, 1e-5);
}

TEST_F(TimeTest, BadDeltaIsTreatedAsZero) {
  world.Tick(-1.0f);
  world.Tick(std::nanf(""));
  EXPECT_EQ(world.time().time, 0.0f);
  EXPECT_EQ(world.time().frameCount, 2);
}

}  // namespace
}  // namespace zeph::test
