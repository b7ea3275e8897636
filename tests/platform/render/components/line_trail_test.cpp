#include <gtest/gtest.h>

#include "platform/core/log.h"
#include "platform/engine/world.h"
#include "platform/render/components/line_renderer.h"
#include "support/test_world.h"

namespace zeph {
namespace {

using LineTest = test::WorldTest;

TEST_F(LineTest, PositionsResizeAndOutOfRangeWritesWarnOnce) {
  GameObject* go = world.CreateGameObject("Beam");
  LineRenderer* lr = go->AddComponent<LineRenderer>();
  lr->SetPositionCount(2);
  lr->SetPosition(0, {1, 2, 3});
  lr->SetPosition(1, {4, 5, 6});
  EXPECT_EQ(lr->GetPosition(1), Vector3(4, 5, 6));
  LogCapture log;
  lr->SetPosition(2, {9, 9, 9});
  lr->SetPosition(-1, {9, 9, 9});
  EXPECT_EQ(log.Warnings(), 1);
  EXPECT_TRUE(log.Contains("Beam"));
  EXPECT_EQ(lr->positionCount(), 2);
  EXPECT_EQ(lr->GetPosition(5), Vector3::zero());
  lr->SetPositionCount(3);
  EXPECT_EQ(lr->GetPosition(2), Vector3::zero());
  EXPECT_EQ(lr->GetPosition(0), Vector3(1, 2, 3));
}

TEST_F(LineTest, LocalSpacePointsMoveWithTheObjectAndLoopsClose) {
  GameObject* go = world.CreateGameObject("Ring");
  LineRenderer* lr = go->AddComponent<LineRenderer>();
  lr->positions = {{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}};
  std::vector<Vector3> pts;
  lr->WorldPoints(pts);
  EXPECT_EQ(pts.size(), 3u);
  EXPECT_EQ(pts[0], Vector3(1, 0, 0));

  lr->useWorldSpace = false;
  lr->loop = true;
  go->transform().SetPosition({10, 0, 0});
  go->transform().SetLocalScale({2, 2, 2});
  lr->WorldPoints(pts);
  ASSERT_EQ(pts.size(), 4u);
  EXPECT_EQ(pts[0], Vector3(12, 0, 0));
  EXPECT_EQ(pts[1], Vector3(10, 2, 0));
  EXPECT_EQ(pts[3], pts[0]);
}

class TrailTest : public test::WorldTest {
 protected:
  TrailTest() {
    ship = world.CreateGameObject("Ship");
    trail = ship->AddComponent<TrailRenderer>();
    trail->time = 1;
    trail->minVertexDistance = 0.5f;
  }
  // Moves the ship by step along x each frame.
  void Fly(int frames, float step) {
    for (int i = 0; i < frames; ++i) {
      ship->transform().Translate({step, 0, 0}, Space::World);
      Frames(1);
    }
  }
  GameObject* ship;
  TrailRenderer* trail;
};

TEST_F(TrailTest, PointsAreLaidAsTheObjectMovesAndExpireAfterTime) {
  Fly(1, 0);
  EXPECT_EQ(trail->positionCount(), 1);  // the first point where it stands
  Fly(8, 0.125f);                         // 1 unit in steps below the minimum distance
  EXPECT_EQ(trail->positionCount(), 3);   // a point every 0.5 units
  Fly(60, 1);                             // one second at one unit a frame
  // Only the last second's points remain: one per frame within `time`.
  EXPECT_GE(trail->positionCount(), 59);
  EXPECT_LE(trail->positionCount(), 61);
  double now = world.time().timeAsDouble;
  for (const auto& p : trail->points()) EXPECT_LE(now - p.birth, 1.0 + 1e-9);
  EXPECT_NEAR(trail->points().back().position.x, ship->transform().position().x, 1e-4f);
}

TEST_F(TrailTest, EmittingOffRunsTheTrailOutAndTimeZeroDropsIt) {
  Fly(90, 1);
  int full = trail->positionCount();  // a second's worth
  trail->emitting = false;
  Fly(30, 1);  // half a second: the older half is gone, nothing new
  EXPECT_LT(trail->positionCount(), full);
  EXPECT_GT(trail->positionCount(), 0);
  Fly(40, 1);
  EXPECT_EQ(trail->positionCount(), 0);

  trail->emitting = true;
  Fly(10, 1);
  EXPECT_GT(trail->positionCount(), 5);
  trail->time = 0;  // "both trail lengths 0"
  Fly(1, 1);
  EXPECT_EQ(trail->positionCount(), 0);
  trail->time = 5;
  Fly(3, 1);
  EXPECT_EQ(trail->positionCount(), 3);
  trail->Clear();
  EXPECT_EQ(trail->positionCount(), 0);
}

TEST_F(TrailTest, PausedGameTimeFreezesTheTrail) {
  Fly(30, 1);
  world.time().timeScale = 0;
  int before = trail->positionCount();
  for (int i = 0; i < 120; ++i) Frames(1);  // two real seconds, no game time
  EXPECT_EQ(trail->positionCount(), before);
}

}  // namespace
}  // namespace zeph
