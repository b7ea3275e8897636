// The environment in the real main scene: the sun follows the clock the test sets, the player's
// ship draws its guide line to the cargo ship of a cargo mission, and the night side switches the
// daylight off for the ship flying there.
#include <gtest/gtest.h>

#include <memory>

#include "game/flight/third_person_input.h"
#include "game/flow/game_manager.h"
#include "game/flow/game_world.h"
#include "game/flow/level_manager.h"
#include "game/world/local_clock.h"
#include "game/world/target_indicator.h"
#include "game/world/time_light.h"
#include "platform/engine/game_object.h"
#include "platform/render/components/camera.h"
#include "platform/render/components/line_renderer.h"
#include "support/test_world.h"

namespace zeph {
namespace {

constexpr int kCargoMission = 10;  // "Supply Run"

class EnvironmentScenario : public ::testing::Test {
 protected:
  void SetUp() override {
    LocalClockSource::Use(g.world, clock);
    ASSERT_TRUE(g.Boot());
  }
  void StartMission(int index) { g.StartMission(index); }
  GameManager& gm() { return *g.gm(); }
  World& world() { return g.world; }
  GameObject* Sun() { return world().Find("Daylight"); }

  std::shared_ptr<FixedLocalClock> clock = std::make_shared<FixedLocalClock>(LocalClockTime{6, 0, 0, 172});
  test::GameWorld g;
};

TEST_F(EnvironmentScenario, TheSunTurnsHalfARoundFromMorningToEvening) {
  ASSERT_NE(Sun(), nullptr);
  auto* sun = Sun()->GetComponent<timeLight>();
  ASSERT_NE(sun, nullptr);
  g.Seconds(1.5f);  // the start menu runs on real time
  EXPECT_NEAR(sun->angle, 180, 1e-3f);
  const Vector3 morning = Sun()->transform().forward();
  clock->Set({18, 0, 0, 172});
  StartMission(0);
  EXPECT_NEAR(sun->angle, 360, 1e-3f);
  EXPECT_NEAR(sun->declination, 23.45f, 0.01f);
  const Vector3 evening = Sun()->transform().forward();
  // Opposite around the planet's axis; the same tilt by the season.
  EXPECT_NEAR(morning.x, -evening.x, 1e-3f);
  EXPECT_NEAR(morning.z, -evening.z, 1e-3f);
  EXPECT_NEAR(morning.y, evening.y, 1e-3f);
}

TEST_F(EnvironmentScenario, TheShipsGuideLineRunsToTheCargoShip) {
  StartMission(kCargoMission);
  GameObject* cargo = world().FindWithTag("VIP");
  ASSERT_NE(cargo, nullptr);
  GameObject* ship = ThirdPersonInput::LocalPlayerInstance(world());
  ASSERT_NE(ship, nullptr);
  auto* indicator = ship->GetComponent<TargetIndicator>();
  ASSERT_NE(indicator, nullptr);
  world().Run(2);
  EXPECT_EQ(indicator->target.get(), cargo);
  LineRenderer* line = indicator->line();
  ASSERT_NE(line, nullptr);
  const float d = Vector3::Distance(ship->transform().position(), cargo->transform().position());
  EXPECT_EQ(line->enabled(), d >= TargetIndicator::kMinDistance) << "at " << d << " units";
  ASSERT_EQ(line->positionCount(), 2);
  EXPECT_LT(Vector3::Distance(line->GetPosition(1), cargo->transform().position()), 20.0f);
  // Brought next to the cargo ship, the line goes.
  ship->transform().SetPosition(cargo->transform().position() + cargo->transform().up() * 12.0f);
  world().Run(1);
  EXPECT_FALSE(line->enabled());
}

TEST_F(EnvironmentScenario, FlyingIntoTheNightSideSwitchesTheDaylightOff) {
  StartMission(0);
  GameObject* ship = ThirdPersonInput::LocalPlayerInstance(world());
  ASSERT_NE(ship, nullptr);
  Light* daylight = Sun()->GetComponent<Light>();
  ASSERT_TRUE(daylight->enabled());
  // The point above the planet straight away from the sun.
  const Vector3 away = Sun()->transform().forward() * 85.0f;
  const Vector3 toward = Sun()->transform().forward() * -85.0f;
  ship->transform().SetPosition(away);
  world().Run(3);
  EXPECT_FALSE(daylight->enabled());
  ship->transform().SetPosition(toward);
  world().Run(3);
  EXPECT_TRUE(daylight->enabled());
}

}  // namespace
}  // namespace zeph
