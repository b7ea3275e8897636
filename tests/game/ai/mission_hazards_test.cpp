// The hazards of the hive mission with the game's own templates: a missile pad fires homing
// missiles that lock onto the player and hit; a laid enemy mine waits, locks onto a passing
// player, circles and blows up; the level holds its minefield and both pads.
#include <gtest/gtest.h>

#include <string>

#include "../combat/combat_fixture.h"
#include "game/ai/ai_cannon_behavior.h"
#include "game/combat/guided_shots.h"
#include "platform/net/client/net_service.h"
#include "platform/net/client/net_view.h"

namespace zeph {
namespace {

class HazardTest : public test::CombatTest {
 protected:
  // The player's ship: team 1, a trigger hit box, a view (so a blast counts it once).
  ShipHealth* Player(Vector3 at) {
    ShipHealth* h = MakeTarget("Player", at, 1, 1.5f, 1000);
    auto* v = h->gameObject().AddComponent<NetView>();
    v->viewID = 4001;
    world.ctx<NetService>().RegisterView(*v);
    return h;
  }
};

TEST_F(HazardTest, AMissilePadFiresHomingMissilesThatLockOntoThePlayerAndHit) {
  GameObject* pad = world.Instantiate("EnemyMissilePad", {0, 0, 0}, Quaternion::identity());
  ASSERT_NE(pad, nullptr);
  ShipHealth* player = Player({0, 0, 30});
  bool sawLockedTeam2Missile = false;
  for (int i = 0; i < 400 && player->currentHealth >= 1000; ++i) {
    Step();
    for (MissileBehavior* m : world.FindObjectsOfType<MissileBehavior>())
      if (m->targetLocked && m->CompareTag("Team2AntiAir")) sawLockedTeam2Missile = true;
  }
  EXPECT_TRUE(sawLockedTeam2Missile);
  EXPECT_LT(player->currentHealth, 1000) << "a missile hit within 8 s";
}

TEST_F(HazardTest, ALaidMineWaitsLocksOntoAPassingPlayerAndBlowsUp) {
  GameObject* mine = world.Instantiate("EnemyMine", {0, 0, 0}, Quaternion::identity());
  ASSERT_NE(mine, nullptr);
  auto* m = mine->GetComponent<MineBehavior>();
  ShipHealth* player = Player({2.5f, 0, -20});
  world.RunSeconds(1, 0.02f);
  EXPECT_EQ(mine->transform().position(), Vector3(0, 0, 0)) << "a laid mine stays";
  EXPECT_FALSE(m->targetLocked);
  player->transform().SetPosition({2.5f, 0, 0});
  Step(2);  // the hit box's move reaches the physics world in the step after
  ASSERT_TRUE(m->targetLocked);
  world.RunSeconds(3.1f, 0.02f);
  EXPECT_LE(player->currentHealth, 1000 - 20 - 4) << "the mine's 20..29 and its blast's 4..7";
  EXPECT_GE(player->currentHealth, 1000 - 29 - 7);
}

TEST_F(HazardTest, TheHiveHoldsAMinefieldAndTwoMissilePads) {
  GameObject* level = world.Instantiate("Level09", {0, 0, 0}, Quaternion::identity());
  ASSERT_NE(level, nullptr);
  Step();
  EXPECT_EQ(world.FindObjectsOfType<MineBehavior>().size(), 16u);
  int pads = 0;
  for (AICannonBehavior* c : world.FindObjectsOfType<AICannonBehavior>())
    if (c->m_shotPrefab.name == "HomingMissile") ++pads;
  EXPECT_EQ(pads, 2);
}

}  // namespace
}  // namespace zeph
