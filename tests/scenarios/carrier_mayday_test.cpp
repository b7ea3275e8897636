// A carrier in a running mission with the real game manager: a fighter and a bomber it launched
// die, each one's mayday refreshes its launcher's count and the game manager's recount, and the
// HUD's objective shows one enemy fewer each time.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "game/ai/carrier.h"
#include "game/common/part_interfaces.h"
#include "game/combat/ship_health.h"
#include "game/common/game_statics.h"
#include "game/flow/game_manager.h"
#include "game/flow/game_world.h"
#include "platform/net/client/net_service.h"
#include "platform/ui/text.h"
#include "support/scenario_steps.h"
#include "support/test_world.h"

namespace zeph {
namespace {

class CarrierMaydayScenario : public test::ScenarioTest {};

TEST_F(CarrierMaydayScenario, ALaunchedFighterAndBomberThatDieAreRecountedByTheirLaunchersAndTheGameManager) {
  ASSERT_NO_FATAL_FAILURE(test::AgreeOnFirstRun(world(), gm()));
  ASSERT_NO_FATAL_FAILURE(StartToHangar());
  ASSERT_NO_FATAL_FAILURE(test::LaunchFromHangar(world(), gm()));
  ASSERT_TRUE(RunUntil([&] { return gm().gameStarted && gm().enemyCount > 0; }, 15));
  // The carrier on the far side of the planet from the player, out of the fight.
  const Vector3 far = -gm().storyPlayer->transform().position();
  GameObject* carrier = world().ctx<NetService>().InstantiateRoomObject("EnemyCarrier", far, Quaternion::identity());
  ASSERT_NE(carrier, nullptr);
  auto* fighters = carrier->GetComponent<FighterSpawner>();
  auto* bombers = carrier->GetComponent<BomberSpawner>();
  ASSERT_TRUE(fighters && bombers);
  std::set<GameObject*> before;
  for (GameObject* e : world().FindGameObjectsWithTag("Team2")) before.insert(e);
  ASSERT_TRUE(RunUntil([&] { return fighters->launches() >= 1 && bombers->launches() >= 1; }, 10));
  g->Seconds(0.1f);
  // Each launched ship in turn dies; its own spawner's count and the game manager's follow.
  struct Row {
    const char* ship;
    std::function<int()> carrierCount, managerCount;
  };
  const Row rows[] = {
      {"EnemyFighter", [&] { return fighters->fighterCount; }, [&] { return gm().fighterCount; }},
      {"EnemyBomber", [&] { return bombers->bomberCount; }, [&] { return gm().bomberCount; }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.ship);
    GameObject* launched = nullptr;
    for (GameObject* e : world().FindGameObjectsWithTag("Team2"))
      if (!before.count(e) && e->name() == r.ship) launched = e;
    ASSERT_NE(launched, nullptr);
    ASSERT_NE(launched->GetComponent<CarrierMayday>(), nullptr);
    const int enemies = gm().enemyCount;
    const int count = r.managerCount();
    ASSERT_GE(count, 1);
    EXPECT_EQ(r.carrierCount(), count) << "the launch recounted";
    Ref<GameObject> gone = launched;
    launched->GetComponent<ShipHealth>()->TakeDamage(10000, 0);
    ASSERT_TRUE(RunUntil([&] { return !gone; }, 5));
    g->Seconds(0.1f);
    EXPECT_EQ(gm().enemyCount, enemies - 1);
    EXPECT_EQ(r.managerCount(), count - 1);
    EXPECT_EQ(r.carrierCount(), count - 1) << "the mayday refreshed the carrier's count";
    const Text* objective = world().ctx<HudTexts>().objectiveText.get();
    ASSERT_NE(objective, nullptr);
    EXPECT_EQ(objective->text, "Enemies Left: " + std::to_string(enemies - 1));
  }
  EXPECT_EQ(fighters->launches(), 1) << "no second launch in the meantime";
}

}  // namespace
}  // namespace zeph
