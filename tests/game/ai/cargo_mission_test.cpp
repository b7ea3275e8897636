// The first cargo mission in the whole game, headless: from the cargo ship's arrival through its
// drops to its warp and the victory, and the defeat when the cargo ship is destroyed.
#include <gtest/gtest.h>

#include <string>

#include "../flow/game_world.h"
#include "game/ai/allied_ship_ai.h"
#include "game/ai/cargo_mission.h"
#include "game/combat/ship_health.h"
#include "game/flow/game_manager.h"
#include "game/flow/level_manager.h"
#include "platform/core/log.h"

namespace zeph {
namespace {

constexpr int kFirstCargoMission = 10;  // index of "Supply Run" in the catalog

class CargoMissionTest : public ::testing::Test {
 public:
  void SetUp() override { Start(kFirstCargoMission, "Level11"); }
  void Start(int mission, const char* level) {
    ASSERT_TRUE(g.Boot());
    ASSERT_EQ(g.lm()->missions()[mission]->level.name, level);
    g.StartMission(mission);
    ASSERT_NE(world().FindWithTag("VIP"), nullptr) << "the level brings its cargo ship";
  }
  GameManager& gm() { return *g.gm(); }
  World& world() { return g.world; }
  // The escort, played by the test: every enemy that shows itself is shot down at once.
  void DefendFor(float seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 60); ++i) {
      for (GameObject* e : world().FindGameObjectsWithTag("Team2"))
        if (auto* h = e->GetComponent<ShipHealth>(); h && !h->isDead) h->TakeDamage(100000);
      world().Run(1);
    }
  }

  test::GameWorld g;
  LogCapture log;
};

// Plays the started escort mission to its end: each destination's drop, the warp, the victory.
void PlayToVictory(CargoMissionTest& t, size_t destinations, int mission) {
  auto& g = t.g;
  auto& log = t.log;
  auto gm = [&]() -> GameManager& { return t.gm(); };
  auto world = [&]() -> World& { return t.world(); };
  GameObject* cargo = world().FindWithTag("VIP");
  Ref<GameObject> ship(cargo);
  auto* targets = world().FindWithTag("DropZoneManager")->GetComponent<CargoTargets>();
  ASSERT_EQ(targets->cargoTargetDestinations.size(), destinations);
  float next = -1, accomplished = -1, left = -1, won = -1;
  for (int second = 0; second < 300 && won < 0; ++second) {
    t.DefendFor(1);
    const float t = world().time().time;
    if (next < 0 && log.Contains("Speaking \"Cargo ship moving to next destination\"")) next = t;
    if (accomplished < 0 && log.Contains("Speaking \"Mission accomplished, returning to base\"")) accomplished = t;
    if (left < 0 && !(ship && ship->activeSelf())) left = t;
    if (gm().victoryPanel && gm().victoryPanel->activeInHierarchy()) won = t;
  }
  EXPECT_TRUE(log.Contains("Speaking \"Cargo has arrived, we need protection from the enemy interceptors\""));
  ASSERT_GT(next, 0);
  ASSERT_GT(accomplished, next);
  EXPECT_EQ(log.Count("Speaking \"Cargo ship moving to next destination\""), static_cast<int>(destinations) - 1);
  EXPECT_NEAR(left - accomplished, 10, 1.01f) << "the cargo ship leaves 10 s after the last drop";
  ASSERT_GT(won, left + 7) << "the mission is won only after the cargo ship has gone";
  EXPECT_EQ(g.lm()->state.completedLevel, mission + 1);
  EXPECT_FALSE(gm().gameOver);
}

TEST_F(CargoMissionTest, EscortedThroughBothDropsTheCargoShipLeavesAndTheMissionIsWon) {
  PlayToVictory(*this, 2, kFirstCargoMission);
}

class ConvoyMissionTest : public CargoMissionTest {
 protected:
  void SetUp() override { Start(kFirstCargoMission + 1, "Level12"); }
};

TEST_F(ConvoyMissionTest, ThreeDropsThenTheWarpAndTheVictory) { PlayToVictory(*this, 3, kFirstCargoMission + 1); }

TEST_F(CargoMissionTest, LosingTheCargoShipLosesTheMission) {
  DefendFor(40);
  auto* health = world().FindWithTag("VIP")->GetComponent<ShipHealth>();
  ASSERT_NE(health, nullptr);
  health->TakeDamage(100000);
  world().Run(2);
  EXPECT_TRUE(gm().gameOver);
  EXPECT_TRUE(gm().gameOverPanel && gm().gameOverPanel->activeInHierarchy());
  EXPECT_EQ(world().FindWithTag("VIP"), nullptr);
  EXPECT_EQ(g.lm()->state.completedLevel, 0);
}

}  // namespace
}  // namespace zeph
