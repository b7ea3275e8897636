// The base structures in a headless World: capture beacons (the balance as a table, real ships
// in the trigger, the drain of an owned beacon to a capture-point victory), the command centre's
// start, shield and loss, power plants, and the base defence's choice of targets.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../combat/combat_fixture.h"
#include "../flow/game_world.h"
#include "game/ui/player_gui_ref.h"
#include "platform/ui/graphic.h"
#include "game/ai/ai_cannon_behavior.h"
#include "game/ai/bases.h"
#include "game/combat/stealth_controller.h"
#include "game/flight/third_person_input.h"
#include "game/flow/game_manager.h"
#include "game/net/match_state.h"
#include "platform/core/log.h"
#include "platform/physics/rigidbody.h"

namespace zeph {
namespace {

// The fixture makes ships, beacons and a match object out of bare components. Tests either call a
// component's methods directly, which leaves out physics and time, or use Step to let trigger
// contacts and timers do the work.
class BasesTest : public test::CombatTest {
 protected:
  // A player ship of `team`: rigid body, trigger hit box, ship health, a (still) flight controller.
  GameObject* Ship(int team, Vector3 at, bool player = true) {
    // The running number gives each ship a name of its own.
    GameObject* go = world.CreateGameObject("Ship" + std::to_string(++ships_));
    go->SetTag(team == 1 ? "Team1" : "Team2");
    go->transform().SetPosition(at);
    auto* rb = go->AddComponent<Rigidbody>();
    rb->useGravity = false;
    go->AddComponent<SphereCollider>()->isTrigger = true;
    auto* h = go->AddComponent<ShipHealth>();
    h->startingHealth = 100;
    h->currentHealth = 100;
    // The flight controller is what marks a ship as a player's here. With player false it is left
    // out, and the ship stands for a computer-controlled one.
    if (player) {
      auto* flight = go->AddComponent<ThirdPersonInput>();
      flight->team = team;
      // The controller is switched off so that it does not fly the ship out of the place a test
      // gave it. It can still be found as a component.
      flight->SetEnabled(false);
    }
    return go;
  }
  // The beacon's trigger sphere has a radius of 10, so ships a test puts at 50 or more are
  // outside. Both blips start hidden, which is the neutral look.
  Beacon* MakeBeacon(Vector3 at = {0, 0, 0}) {
    GameObject* go = world.CreateGameObject("Beacon");
    go->transform().SetPosition(at);
    auto* zone = go->AddComponent<SphereCollider>();
    zone->isTrigger = true;
    zone->radius = 10;
    auto* b = go->AddComponent<Beacon>();
    b->blipblue = world.CreateGameObject("BlipBlue");
    b->blipred = world.CreateGameObject("BlipRed");
    b->blipblue->SetActive(false);
    b->blipred->SetActive(false);
    return b;
  }
  MPGameManager* Match() {
    GameObject* go = world.CreateGameObject("MatchState");
    return go->AddComponent<MPGameManager>();
  }
  int ships_ = 0;
};

TEST_F(BasesTest, CaptureBalanceAndOwnershipAsATable) {
  // The HUD's planet icon of the beacon, painted in the owner's colour (grey when neutral).
  GameObject* hudObject = world.CreateGameObject("PlayerGUI");
  auto* hud = hudObject->AddComponent<PlayerGUIRef>();
  const Color grey{0.8f, 0.8f, 0.8f, 1}, blue{0, 0, 1, 1}, red{1, 0, 0, 1};
  // The index is the team number, with 0 for neutral, 1 for blue and 2 for red.
  hud->teamColor = {grey, blue, red};
  hud->planetsImage = {world.CreateGameObject("PlanetIcon")->AddComponent<Image>()};
  struct Case {
    const char* name;
    int start, owner, blue, red, updates;
    int point, owning;
    bool blipBlue, blipRed;
    int told;  // the ownership the HUD was told during the updates, -1 none
  };
  const Case cases[] = {
      {"blue ahead from neutral", 0, 0, 3, 1, 40, 40, 0, false, false, -1},
      {"equal numbers freeze", 37, 0, 2, 2, 30, 37, 0, false, false, -1},
      {"captured on the update past 100", 95, 0, 1, 0, 6, 100, 1, true, false, 1},
      {"one update short of it", 95, 0, 1, 0, 5, 100, 0, false, false, -1},
      {"held: stays at 100 and owned", 100, 1, 1, 0, 10, 100, 1, true, false, 1},
      {"red pushes a blue beacon back to neutral", 3, 1, 0, 1, 3, 0, 0, false, false, 0},
      {"blue pushes a red beacon back to neutral", -2, 2, 1, 0, 2, 0, 0, false, false, 0},
      {"red captures below -100", -99, 0, 0, 2, 2, -100, 2, false, true, 2},
      {"nobody inside", 12, 0, 0, 0, 5, 12, 0, false, false, -1},
  };
  // Each row gets a beacon and ships of its own. No frames run in this test, so those of earlier
  // rows stay idle and cannot affect the result.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Beacon* b = MakeBeacon();
    b->capturePoint = c.start;
    // An owned start goes through ShowOwnership, so that the blips match the owner before the
    // updates begin.
    if (c.owner != 0) b->ShowOwnership(c.owner);
    // The ships are put straight into the beacon's list while they stand 100 units away, so the
    // balance depends on the list alone.
    for (int i = 0; i < c.blue; ++i) b->coList.emplace_back(Ship(1, {100, 0, 0}));
    for (int i = 0; i < c.red; ++i) b->coList.emplace_back(Ship(2, {100, 0, 0}));
    // Black is none of the team colours. Painting the icon after ShowOwnership means that any
    // other colour at the end was set during the updates, and black means that nothing was told.
    hud->planetsImage[0]->color = Color::black();
    // The side with more ships gains one point an update, whatever its lead, so 3 against 1 gives
    // 40 after 40 updates. From 95, five updates reach 100 without a capture, and the sixth one
    // captures. On the way back, a beacon turns neutral on the update that reaches 0.
    for (int i = 0; i < c.updates; ++i) b->UpdateCapture();
    EXPECT_EQ(b->capturePoint, c.point);
    EXPECT_EQ(b->owningTeam, c.owning);
    EXPECT_EQ(b->blipblue->activeSelf(), c.blipBlue);
    EXPECT_EQ(b->blipred->activeSelf(), c.blipRed);
    const Color told = c.told == 1 ? blue : c.told == 2 ? red : c.told == 0 ? grey : Color::black();
    EXPECT_EQ(hud->planetsImage[0]->color, told) << "the HUD's planet icon";
  }
}

TEST_F(BasesTest, ShipsInsideMoveTheBalanceAboutFourPointsASecondAndComputerShipsDoNotCount) {
  Beacon* b = MakeBeacon();
  for (int i = 0; i < 3; ++i) Ship(1, {float(i), 0, 0});
  Ship(2, {0, 2, 0});
  Ship(2, {0, -2, 0}, false);  // no flight controller: not counted
  Ship(1, {50, 0, 0});         // outside
  Step(250);                   // 5 s
  // The list holds everything inside the trigger, which is three blue ships, the red one and the
  // computer ship. Only the ship at 50 is missing.
  EXPECT_EQ(b->coList.size(), 5u);
  EXPECT_GE(b->capturePoint, 19) << "one point per 0.25 s (and a step)";
  // Five seconds at one point per 0.25 s make 20 at the most, although blue is ahead by more than
  // one ship.
  EXPECT_LE(b->capturePoint, 20);
}

TEST_F(BasesTest, ADeadShipLeavesTheCountAndAShipThatFliesOutToo) {
  Beacon* b = MakeBeacon();
  GameObject* blue = Ship(1, {0, 0, 0});
  GameObject* red = Ship(2, {1, 0, 0});
  Step(50);
  EXPECT_EQ(b->capturePoint, 0) << "one each: frozen";
  // Only the flag is set, so the dead ship stays inside the trigger. The balance moves because it
  // no longer counts against blue.
  red->GetComponent<ShipHealth>()->isDead = true;
  Step(50);
  EXPECT_GT(b->capturePoint, 0);
  // This is a jump far beyond the radius of 10, and the two steps let the trigger notice that the
  // ship has gone.
  blue->transform().SetPosition({80, 0, 0});
  Step(2);
  EXPECT_TRUE(b->coList.empty());
  const int held = b->capturePoint;
  // With the red ship dead and the blue one away, nobody is counted, so a full second passes
  // without a change.
  Step(50);
  EXPECT_EQ(b->capturePoint, held);
}

TEST_F(BasesTest, AnOwnedBeaconDrainsTheOtherTeamEveryTenSecondsDownToZeroOnce) {
  MPGameManager* match = Match();
  // Three points are few enough for the drain to reach zero within about 30 seconds.
  match->RedCapturePoints = 3;
  Beacon* b = MakeBeacon({0, 0, 0});
  b->capturePoint = 100;
  b->ShowOwnership(1);
  // The first drain falls between 9.9 and 10.1 s. After another 20.2 s the clock is at 30.3 s,
  // which has room for exactly two more.
  world.RunSeconds(9.9f, 0.02f);
  EXPECT_EQ(match->RedCapturePoints, 3);
  world.RunSeconds(0.2f, 0.02f);
  EXPECT_EQ(match->RedCapturePoints, 2);
  world.RunSeconds(20.2f, 0.02f);
  EXPECT_EQ(match->RedCapturePoints, 0);
  EXPECT_EQ(b->drains(), 3);
  // Three more drain periods go by at zero, where taking points without a floor would show as a
  // negative number.
  world.RunSeconds(30, 0.02f);
  EXPECT_EQ(match->RedCapturePoints, 0) << "never below zero";
  EXPECT_EQ(match->BlueCapturePoints, MPGameManager::kStartCapturePoints);
}

TEST_F(BasesTest, TheCommandCentreSwitchesItsBaseOnAtTheStartAndLosesItsShieldAtTheSecondPlantLoss) {
  // In this template everything but the centre starts inactive, so whatever is active later was
  // switched on by the game's start. The Destroyed entries of the first two plants call
  // GuardDestroyed on the centre, which is how a loss reaches its count.
  const std::string doc = R"({"name": "Base", "children": [
    {"name": "Centre", "components": [{"type": "SphereCollider", "isTrigger": true}, {"type": "CommandCenter", "team": 2, "shield": "Base/Shield",
      "PowerPlant1": "Base/Plant1", "PowerPlant2": "Base/Plant2", "PowerPlant3": "Base/Plant3",
      "Beacon1": "Base/B1", "Beacon2": "Base/B2", "Beacon3": "Base/B3"}]},
    {"name": "Shield", "active": false},
    {"name": "B1", "active": false}, {"name": "B2", "active": false}, {"name": "B3", "active": false},
    {"name": "Plant1", "active": false, "components": [{"type": "ShipHealth", "startingHealth": 50},
      {"type": "PowerPlant", "team": 2, "Turret": "Base/Plant1/Turret",
       "Destroyed": [{"target": "Base/Centre", "method": "CommandCenter.GuardDestroyed"}]}],
      "children": [{"name": "Turret", "active": false}]},
    {"name": "Plant2", "active": false, "components": [{"type": "ShipHealth", "startingHealth": 50},
      {"type": "PowerPlant", "team": 2, "Turret": "Base/Plant2/Turret",
       "Destroyed": [{"target": "Base/Centre", "method": "CommandCenter.GuardDestroyed"}]}],
      "children": [{"name": "Turret", "active": false}]},
    {"name": "Plant3", "active": false}]})";
  // Add returns an error text, which is empty when the template was accepted.
  const std::string error = world.templates().Add("Base", nlohmann::json::parse(doc), "test");
  ASSERT_TRUE(error.empty()) << error;
  GameObject* base = world.Instantiate("Base", {0, 0, 0}, Quaternion::identity());
  ASSERT_NE(base, nullptr);
  auto* centre = base->GetComponentInChildren<CommandCenter>();
  ASSERT_NE(centre, nullptr);
  Step(5);
  EXPECT_FALSE(centre->shield->activeSelf()) << "waits for the game's start";
  // The event is created only after the centre has already run for a few steps. The two steps that
  // follow let the centre attach to it before it is invoked.
  GameManager::statics(world).gameStartEvent = std::make_shared<Event<>>();
  Step(2);
  GameManager::statics(world).gameStartEvent->Invoke();
  // No step lies between the invoke and this check, so the shield is switched on inside the event
  // call itself.
  EXPECT_TRUE(centre->shield->activeSelf());
  Step(1);
  EXPECT_FALSE(centre->GetComponent<SphereCollider>()->enabled()) << "shielded: no hit box";
  for (auto* p : {&centre->PowerPlant1, &centre->PowerPlant2, &centre->PowerPlant3, &centre->Beacon1,
                  &centre->Beacon2, &centre->Beacon3})
    EXPECT_TRUE((*p)->activeSelf());
  Step(1);
  GameObject* turret1 = &centre->PowerPlant1->transform().children()[0]->gameObject();
  EXPECT_TRUE(turret1->activeSelf()) << "a plant switches its turret on";
  // The Ref turns false once its object is destroyed. The raw pointer would dangle after the plant
  // is gone and could not be tested.
  Ref<GameObject> t1(turret1);
  // The damage is far above the plant's 50 points, so a single hit destroys it and sets off its
  // Destroyed call.
  centre->PowerPlant1->GetComponent<ShipHealth>()->TakeDamage(1000);
  Step(2);
  EXPECT_EQ(centre->GuardDestroyedCount, 1);
  EXPECT_FALSE(t1) << "the plant's turret goes with it";
  EXPECT_TRUE(centre->shield) << "one loss: the shield holds";
  centre->PowerPlant2->GetComponent<ShipHealth>()->TakeDamage(1000);
  Step(2);
  EXPECT_EQ(centre->GuardDestroyedCount, 2);
  EXPECT_FALSE(centre->shield) << "the second loss takes the shield";
  // The hit box comes back a step after the shield has gone.
  Step(1);
  EXPECT_TRUE(centre->GetComponent<SphereCollider>()->enabled()) << "and the centre can be hit";
}

TEST_F(BasesTest, ALostCommandCentreTakesItsTeamsLives) {
  MPGameManager* match = Match();
  // The match needs a step before its remaining lives can be compared with Lives.
  Step(1);
  ASSERT_EQ(match->redLeft, match->Lives);
  GameObject* go = world.CreateGameObject("RedCentre");
  auto* h = go->AddComponent<ShipHealth>();
  h->startingHealth = 10;
  h->currentHealth = 10;
  go->AddComponent<CommandCenter>()->team = 2;
  Step(1);
  // The hit is far more than the centre's 10 points. Losing the centre takes all of red's lives at
  // once and leaves blue's alone.
  h->TakeDamage(100);
  Step(2);
  EXPECT_EQ(match->redLeft, 0);
  EXPECT_EQ(match->blueLeft, match->Lives);
}

TEST_F(BasesTest, TheBaseDefenceFiresOnlyAtLivingEnemyPlayersAndRevealsTheCloaked) {
  GameObject* go = world.CreateGameObject("Defence");
  auto* zone = go->AddComponent<SphereCollider>();
  zone->isTrigger = true;
  zone->radius = 20;
  go->AddComponent<AICannonBehavior>();
  auto* defence = go->AddComponent<BaseDefense>();
  defence->team = 1;
  // These three ships are inside the zone of radius 20, and each fails for a different reason: its
  // own team, no flight controller, or dead. The count of 0 after ten steps rules them all out
  // before a real target arrives.
  Ship(1, {3, 0, 0});                             // friendly player
  Ship(2, {-3, 0, 0}, false);                     // computer-controlled enemy
  GameObject* dead = Ship(2, {0, 3, 0});
  dead->GetComponent<ShipHealth>()->isDead = true;
  Step(10);
  EXPECT_EQ(defence->shotsAimed(), 0);
  GameObject* enemy = Ship(2, {0, -3, 0});
  auto* stealth = enemy->AddComponent<StealthController>();
  stealth->isCloaked = true;
  GameObject* bar = world.CreateGameObject("Bar");
  bar->SetActive(false);
  // The hidden bar serves as the sign of the cloak, so seeing it active later shows that the
  // defence revealed the ship.
  enemy->GetComponent<ShipHealth>()->hpspCanvas = bar;
  Step(10);
  // Ten steps with at least nine shots allow one step for the trigger to notice the new ship.
  EXPECT_GE(defence->shotsAimed(), 9) << "aims at it every physics step";
  EXPECT_TRUE(bar->activeSelf()) << "the cloaked enemy is revealed";
}

// In the real game: the player's ship inside a base of its own team is repaired by 5 % of its hull
// and recharged by 6 % of its energy once a second and sees the shop button; a base of the
// other team does nothing.
TEST(StationService, AFriendlyBaseRepairsAndRechargesOnceASecondAnEnemyBaseNot) {
  test::GameWorld g;
  ASSERT_TRUE(g.Boot());
  g.StartMission(0);
  GameManager& gm = *g.gm();
  for (GameObject* e : g.world.FindGameObjectsWithTag("Team2")) e->SetActive(false);  // no fire
  GameObject* ship = gm.storyPlayer.get();
  ASSERT_NE(ship, nullptr);
  auto* health = ship->GetComponent<ShipHealth>();
  PlayerGUIRef* hud = PlayerGUIRef::Instance(g.world);
  ASSERT_TRUE(hud && hud->ShopButton);
  struct Case {
    int team;
    bool served;
  };
  // The enemy base has to come first in the loop. It repairs nothing, so the gain measured there
  // is the ship's own regeneration, which the friendly case then subtracts.
  float regenHull = 0, regenEnergy = 0;  // what the ship regains by itself, measured first
  for (const Case c : {Case{2, false}, Case{1, true}}) {
    SCOPED_TRACE(c.team);
    // Starting nearly empty leaves room to rise, so a full hull or full energy does not cut the
    // gain short.
    health->currentHealth = 10;
    health->currentEnergy = 0;
    GameObject* base = g.world.CreateGameObject("Base");
    base->transform().SetPosition(ship->transform().position());
    auto* zone = base->AddComponent<SphereCollider>();
    zone->isTrigger = true;
    zone->radius = 400;  // the ship flies on; it stays inside
    base->AddComponent<SpaceBase>()->team = c.team;
    g.world.Run(3);
    // The button shows for both teams, so it tells only that the ship is inside a base and not
    // that it is being served.
    EXPECT_TRUE(hud->ShopButton->activeSelf()) << "the local ship is inside a base";
    const float hull0 = health->currentHealth, energy0 = health->currentEnergy;
    g.Seconds(5.05f);
    // The cast drops the fraction, so a hull of 110 would get 5 points a second and not 5.5.
    const float perHeal = static_cast<int>(health->startingHealth * 0.05);
    const float perCharge = static_cast<int>(health->startingEnergy * 0.06);
    if (c.served) {
      const float heals = (health->currentHealth - hull0 - regenHull) / perHeal;
      // The window from 3.5 to 5.5 accepts four or five repairs, because the first one need not
      // fall exactly at the start of the measured time.
      EXPECT_NEAR(heals, 4.5f, 1.0f) << "once a second over 5 s (its own regeneration aside)";
      // Energy has to show the same number of pulses as the hull, give or take one.
      EXPECT_NEAR((health->currentEnergy - energy0 - regenEnergy) / perCharge, heals, 1.01f);
    } else {
      regenHull = health->currentHealth - hull0;
      regenEnergy = health->currentEnergy - energy0;
      // A gain smaller than a single repair proves that not even one took place.
      EXPECT_LT(regenHull, perHeal) << "an enemy base repairs nothing";
      EXPECT_LT(regenEnergy, perCharge);
    }
    // Taking the base away has to hide the button again, and it also keeps this base from serving
    // the ship in the next case.
    g.world.Destroy(base);
    g.world.Run(3);
    EXPECT_FALSE(hud->ShopButton->activeSelf());
  }
}

}  // namespace
}  // namespace zeph
