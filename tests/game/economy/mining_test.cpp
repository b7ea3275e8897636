// Mining and refining in a headless World: the HUD's first stocks, progress kept over a break,
// no second load while one is carried, deliveries as a table, the kind of load over many draws,
// and bad amounts and announcements refused.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "../combat/combat_fixture.h"
#include "game/economy/mining.h"
#include "game/ui/player_gui_ref.h"
#include "platform/core/log.h"
#include "platform/net/client/rpc.h"
#include "platform/physics/rigidbody.h"
#include "platform/ui/text.h"

namespace zeph {
namespace {

class MiningTest : public test::CombatTest {
 protected:
  // The HUD objects exist before any call to Ship(), because the first test reads both texts
  // straight after building a ship, with no step in between.
  MiningTest() {
    GameObject* hud = world.CreateGameObject("PlayerGUI");
    gui = hud->AddComponent<PlayerGUIRef>();
    gui->mineralText = world.CreateGameObject("MineralText")->AddComponent<Text>();
    gui->metalText = world.CreateGameObject("MetalText")->AddComponent<Text>();
  }
  // Passing false makes the child keep its local pose under the parent, so the load objects rest
  // at local zero even on a ship far from the origin. The delivery table relies on this when it
  // checks that the crystal has returned.
  GameObject* Child(GameObject* parent, const std::string& name) {
    GameObject* go = world.CreateGameObject(name);
    go->transform().SetParent(&parent->transform(), false);
    return go;
  }
  // A team-1 ship at `at` with its miner (a small trigger tagged "Miner") and its load objects.
  Mining* Ship(Vector3 at) {
    GameObject* go = world.CreateGameObject("Miner Ship");
    go->SetTag("Team1");
    go->transform().SetPosition(at);
    go->AddComponent<Rigidbody>()->useGravity = false;
    GameObject* miner = Child(go, "Miner");
    miner->SetTag("Miner");
    miner->AddComponent<SphereCollider>()->isTrigger = true;
    auto* m = go->AddComponent<Mining>();
    m->crystal = Child(go, "Crystal");
    m->ore = Child(go, "Ore");
    m->mineFX = Child(go, "MineFX");
    m->Awake();  // the load objects were set after the component woke
    return m;
  }
  // The trigger reaches 3 units, so a ship parked at z = 20 is clear of it and one moved to the
  // deposit's position is inside. The particle starts switched off so that a test can see mining
  // turn it on.
  GameObject* Deposit(Vector3 at) {
    GameObject* go = world.CreateGameObject("Deposit");
    go->SetTag("Mineral");
    go->transform().SetPosition(at);
    auto* zone = go->AddComponent<SphereCollider>();
    zone->isTrigger = true;
    zone->radius = 3;
    auto* d = go->AddComponent<Mineral>();
    d->particle = Child(go, "Particle");
    d->particle->SetActive(false);
    return go;
  }
  // `accepts` uses the same numbers as Mining::minedtype: 1 for crystal, 2 for ore. `radius` can
  // be raised to let a ship touch the trigger from farther away than a delivery is allowed.
  GameObject* MakeRefinery(Vector3 at, int accepts, float radius = 4) {
    GameObject* go = world.CreateGameObject("Refinery" + std::to_string(accepts));
    go->SetTag("Refinery");
    go->transform().SetPosition(at);
    auto* zone = go->AddComponent<SphereCollider>();
    zone->isTrigger = true;
    zone->radius = radius;
    go->AddComponent<Refinery>()->Accepts = accepts;
    return go;
  }
  // Sets the position directly, with no travel between. The physics only notices the new contact
  // or exit in a following step, so callers must Step() before checking the result.
  void MoveTo(Mining* m, Vector3 p) { m->transform().SetPosition(p); }

  PlayerGUIRef* gui = nullptr;
};

TEST_F(MiningTest, ANewShipShows300MineralAnd800MetalOnTheHud) {
  Mining* m = Ship({0, 0, 0});
  EXPECT_EQ(m->refinedMineral, 300);
  EXPECT_EQ(m->refinedMetal, 800);
  EXPECT_EQ(gui->mineralText->text, "300");
  EXPECT_EQ(gui->metalText->text, "800");
  EXPECT_FALSE(m->crystal->activeSelf());
  EXPECT_FALSE(m->ore->activeSelf());
  EXPECT_FALSE(m->mineFX->activeSelf());
}

// Traces the counter through a break. The contact step adds nothing, 150 steps give 150, and the
// step that notices the exit gives 151. After the return, another contact step and 300 - 151 - 1 =
// 148 steps bring it to 299, so the load is still incomplete; one more step makes 300, which
// completes it and resets the counter to 0.
TEST_F(MiningTest, HalfALoadThenABreakThenTheOtherHalfCompletesIt) {
  GameObject* deposit = Deposit({0, 0, 0});
  Mining* m = Ship({0, 0, 20});
  Step(2);
  MoveTo(m, {0, 0, 0});
  Step(1);  // the contact begins at the end of this step
  ASSERT_TRUE(m->mining);
  EXPECT_TRUE(m->mineFX->activeSelf());
  EXPECT_TRUE(deposit->GetComponent<Mineral>()->particle->activeSelf());
  Step(150);
  EXPECT_EQ(m->mineral, 150);
  MoveTo(m, {0, 0, 20});
  Step(30);  // the step that notices the exit still counts
  EXPECT_FALSE(m->mining);
  EXPECT_FALSE(m->mineFX->activeSelf());
  const int kept = m->mineral;
  EXPECT_EQ(kept, 151) << "the progress is kept";
  MoveTo(m, {0, 0, 0});
  Step(1);
  Step(300 - kept - 1);
  EXPECT_FALSE(m->mined);
  Step(1);
  EXPECT_TRUE(m->mined) << "300 steps over the deposit in all";
  EXPECT_EQ(m->mineral, 0);
  EXPECT_FALSE(m->mining);
  // The kind of load is drawn at random, so either object may be showing. Comparing the two flags
  // for inequality demands exactly one, and the next check ties it to minedtype.
  EXPECT_NE(m->crystal->activeSelf(), m->ore->activeSelf()) << "one load shown";
  EXPECT_EQ(m->crystal->activeSelf() ? 1 : 2, m->minedtype);
}

TEST_F(MiningTest, AShipCarryingALoadDoesNotMineAnotherDeposit) {
  Deposit({0, 0, 0});
  Mining* m = Ship({0, 0, 20});
  // Calling the RPC handler directly gives the ship an ore load without 300 steps of mining.
  m->VeskRpcMiningDone(2, NetMessageInfo{});
  MoveTo(m, {0, 0, 0});
  Step(20);
  EXPECT_FALSE(m->mining);
  EXPECT_EQ(m->mineral, 0);
  EXPECT_TRUE(m->ore->activeSelf());
}

// Each row loads a ship, moves it into a refinery's trigger and checks both stocks against a
// range. An accepted crystal adds 53 to 86 mineral and accepted ore adds 353 to 436 metal. In the
// last row the ship at 25 is inside the trigger of radius 30 but beyond the 20-unit limit, so
// contact alone must not start refining.
TEST_F(MiningTest, DeliveriesAsATable) {
  struct Case {
    const char* name;
    int load, accepts;
    float radius, at;  // refinery trigger radius and where the ship enters it
    int mineralMin, mineralMax, metalMin, metalMax;
    bool dropped;
  };
  const Case cases[] = {
      {"crystal to a mineral refinery", 1, 1, 4, 0, 300 + 53, 300 + 86, 800, 800, true},
      {"ore to a metal refinery", 2, 2, 4, 0, 300, 300, 800 + 353, 800 + 436, true},
      {"crystal to a metal refinery: kept", 1, 2, 4, 0, 300, 300, 800, 800, false},
      {"ore to a mineral refinery: kept", 2, 1, 4, 0, 300, 300, 800, 800, false},
      {"from more than 20 units away (a large trigger): ignored", 1, 1, 30, 25, 300, 300, 800, 800, false},
  };
  float x = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rows are 200 units apart, far more than the largest trigger radius of 30, so a ship can only
    // meet its own refinery.
    x += 200;
    GameObject* refinery = MakeRefinery({x, 0, 0}, c.accepts, c.radius);
    // At z = 60 the ship starts outside even the 30-unit trigger, so the contact begins with the
    // move below and not when the ship is built.
    Mining* m = Ship({x, 0, 60});
    m->VeskRpcMiningDone(c.load, NetMessageInfo{});
    Step(2);
    MoveTo(m, {x, 0, c.at});
    Step(1);
    EXPECT_EQ(m->refining, c.dropped);
    Step(30);  // 0.6 s: the crystal flies in, the load is dropped 0.4 s after the last step
    EXPECT_GE(m->refinedMineral, c.mineralMin);
    EXPECT_LE(m->refinedMineral, c.mineralMax);
    EXPECT_GE(m->refinedMetal, c.metalMin);
    EXPECT_LE(m->refinedMetal, c.metalMax);
    EXPECT_EQ(m->mined, !c.dropped);
    EXPECT_FALSE(m->refining);
    if (c.dropped) {
      EXPECT_EQ(m->minedtype, 0);
      EXPECT_FALSE(m->crystal->activeSelf());
      EXPECT_FALSE(m->ore->activeSelf());
      EXPECT_EQ(m->crystal->transform().localPosition(), Vector3::zero()) << "the crystal is back";
    } else {
      EXPECT_EQ(m->minedtype, c.load);
    }
    world.Destroy(refinery);
    world.Destroy(&m->gameObject());
    Step(1);
  }
}

// With 50 crystals in 99 draws, 990 loads give 500 on average. The bounds leave about 60 either
// way, nearly four standard deviations, so chance alone rarely breaks them.
TEST_F(MiningTest, ACrystalComesFiftyTimesIn99) {
  Mining* m = Ship({0, 0, 0});
  int crystals = 0;
  const int loads = 990;
  for (int i = 0; i < loads; ++i) {
    m->MiningDone();
    crystals += m->minedtype == 1;
    // Emptying the ship after each draw makes every MiningDone() start without a load.
    m->DropMineral();
  }
  EXPECT_GT(crystals, 440);
  EXPECT_LT(crystals, 560);
}

TEST_F(MiningTest, BadAmountsAndAnnouncementsAreRefusedAndLoggedOnce) {
  LogCapture log;
  Mining* m = Ship({0, 0, 0});
  NetMessageInfo from;
  from.senderActor = 4;
  m->VeskRpcMiningDone(7, from);
  m->VeskRpcMiningDone(-1, from);
  EXPECT_FALSE(m->mined);
  m->VeskRpcRefined(1, 5000, from);
  m->VeskRpcRefined(3, 60, from);
  EXPECT_EQ(m->refinedMineral, 300);
  // Two unknown kinds of load (7 and -1), an amount of 5000 and an unknown kind 3 with a modest
  // amount make four refusals. Each one is counted, though only the first reaches the log.
  EXPECT_EQ(m->refused(), 4);
  EXPECT_EQ(log.Count("refused"), 1) << "logged once";
  struct Case {
    const char* name;
    void (Mining::*op)(int);
    int amount;
    int mineral, metal;
  };
  // The rows share one ship and must stay in this order, since each starts from the stocks the
  // previous one left. Spending all 300 mineral leaves 0, so storing INT_MAX fits exactly; the 10
  // after that would overflow an int, and the stock stays at INT_MAX instead.
  const Case cases[] = {
      {"spend more metal than there is", &Mining::SpendMetal, 801, 300, 800},
      {"spend a negative price", &Mining::SpendMetal, -50, 300, 800},
      {"spend all the mineral", &Mining::SpendMineral, 300, 0, 800},
      {"store nothing", &Mining::StoreMetal, 0, 0, 800},
      {"store a negative amount", &Mining::StoreMetal, -9, 0, 800},
      {"store to the brim", &Mining::StoreMineral, INT_MAX, INT_MAX, 800},
      {"store past the brim", &Mining::StoreMineral, 10, INT_MAX, 800},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    (m->*c.op)(c.amount);
    EXPECT_EQ(m->refinedMineral, c.mineral);
    EXPECT_EQ(m->refinedMetal, c.metal);
    EXPECT_EQ(gui->mineralText->text, std::to_string(c.mineral)) << "the HUD is refreshed";
  }
}

}  // namespace
}  // namespace zeph
