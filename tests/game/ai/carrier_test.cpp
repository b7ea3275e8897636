// The carrier and the launchers in a headless World: the stealth carrier's own cloak cycle, the
// fighter spawner's waves one ship every 4 s, the bomber spawner's limit within its waves, the
// cloaked carrier's pause of single launches, the level spawner's rounds and placement, the
// clamp of bad counts from a level file, and the mayday of a launched ship.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "../combat/combat_fixture.h"
#include "game/ai/carrier.h"
#include "game/ai/enemy_ai.h"
#include "platform/core/log.h"
#include "platform/physics/rigidbody.h"

namespace zeph {
namespace {

// Puts spawners on a bare carrier or a plain object, lets the world run, and counts the launched
// ships by tag and name. The two launch templates have no speed of their own, so ships stay where
// they appear and positions can be checked later. Times within a test add up from one run to the
// next, so each check depends on those before it. Most checks sit just before or after a launch or
// fade is due.
class CarrierTest : public test::CombatTest {
 protected:
  CarrierTest() {
    // A launched ship: a team-2 interceptor or bomber that stays where it is put.
    for (const char* kind : {"TestInterceptor", "TestBomber"}) {
      // One template body serves both kinds; the name decides which of the two role flags is set.
      const bool bomber = std::string(kind) == "TestBomber";
      world.templates().Add(kind, nlohmann::json{{"name", kind}, {"tag", "Team2"},
          {"components", {{{"type", "EnemyAI"}, {"isInterceptor", !bomber}, {"isBomber", bomber}, {"moveSpeed", 0}},
                          {{"type", "CarrierMayday"}}}}}, "test");
    }
    world.CreateGameObject("Player")->SetTag("Team1");
  }
  GameObject* Carrier() {
    GameObject* c = world.CreateGameObject("EnemyCarrier");
    c->SetTag("Team2");
    c->transform().SetPosition({0, 0, 500});
    return c;
  }
  int Count(const char* name) {
    int n = 0;
    // A name counts only if it begins with the given text, so "Test" covers both kinds while the
    // carrier, which shares the tag, is left out.
    for (GameObject* g : world.FindGameObjectsWithTag("Team2")) n += g->name().rfind(name, 0) == 0;
    return n;
  }
};

TEST_F(CarrierTest, AFighterWaveLaunchesOneShipEvery4SecondsSixAttempts) {
  GameObject* c = Carrier();
  auto* s = c->AddComponent<FighterSpawner>();
  s->fighter = TemplateRef{"TestInterceptor"};
  struct Case { float at; int ships; };
  const Case cases[] = {{3.9f, 0}, {4.1f, 1}, {8.1f, 2}, {24.1f, 6}};
  float t = 0;
  for (const Case& k : cases) {
    // The table holds times from the start of the test, so only the difference to the last row is
    // run. Six launches 4 s apart end at 24 s, hence 6 ships at 24.1 s.
    world.RunSeconds(k.at - t);
    t = k.at;
    EXPECT_EQ(Count("TestInterceptor"), k.ships) << "at " << k.at << " s";
  }
  EXPECT_EQ(s->fighterCount, 6);
  world.RunSeconds(10);
  EXPECT_EQ(Count("TestInterceptor"), 7) << "five or more on the planet: a single launch";
  world.RunSeconds(60);
  EXPECT_EQ(Count("TestInterceptor"), 7) << "the next single launch is 2000 s later";
}

TEST_F(CarrierTest, BomberWavesStopAddingAtTheLimitButRunTheirAttempts) {
  GameObject* c = Carrier();
  auto* s = c->AddComponent<BomberSpawner>();
  s->bomber = TemplateRef{"TestBomber"};
  world.RunSeconds(30);
  EXPECT_EQ(Count("TestBomber"), 4);
  // The spawner's own counter must agree with the ships in the world, so attempts made at the
  // limit do not count as launches.
  EXPECT_EQ(s->launches(), 4);
}

TEST_F(CarrierTest, ACloakedCarrierMakesNoSingleLaunches) {
  // Five interceptors already present put the spawner straight into single launches. A wave would
  // have sent ships at 4 and 8 s, within the 12 s of cloak.
  for (int i = 0; i < 5; ++i) world.Instantiate("TestInterceptor", {0, 0, 0}, Quaternion::identity());
  GameObject* c = Carrier();
  auto* s = c->AddComponent<FighterSpawner>();
  s->fighter = TemplateRef{"TestInterceptor"};
  s->cloaked = true;
  world.RunSeconds(12);
  EXPECT_EQ(s->launches(), 0);
  s->cloaked = false;
  world.RunSeconds(7);
  EXPECT_EQ(s->launches(), 1);
}

TEST_F(CarrierTest, BadCountsFromALevelAreClampedWithAWarning) {
  // The capture has to exist before the level is created, or the warning checked at the end would
  // be missed.
  LogCapture log;
  struct Case { int in; int out; };
  const Case cases[] = {{-3, 0}, {6, 6}, {100000, kMaxLaunchCount}};
  for (const Case& k : cases) {
    GameObject* c = world.CreateGameObject("Spawner");
    auto* s = c->AddComponent<EnemySpawner>();
    (void)s;
    EXPECT_EQ(ClampLaunchCount(k.in, "EnemiesToSpawn", "Spawner"), k.out);
  }
  const std::string doc = R"({"name": "BadLevel", "children": [{"name": "Carrier", "components": [
      {"type": "FighterSpawner", "maxFighters": -5, "startingFighters": 900}]}]})";
  // Bad counts are not a load error: the template is accepted and its values are corrected, -5 to
  // 0 and 900 to the upper limit.
  ASSERT_TRUE(world.templates().Add("BadLevel", nlohmann::json::parse(doc), "test").empty()) << "the level loads";
  GameObject* level = world.Instantiate("BadLevel", {0, 0, 0}, Quaternion::identity());
  ASSERT_NE(level, nullptr);
  auto* s = level->GetComponentInChildren<FighterSpawner>();
  EXPECT_EQ(s->maxFighters, 0);
  EXPECT_EQ(s->startingFighters, kMaxLaunchCount);
  EXPECT_TRUE(log.Contains("maxFighters -5 is out of"));
}

TEST_F(CarrierTest, LevelSpawnerRoundsShareTheCountAndSitAtTheDistance) {
  GameObject* go = world.CreateGameObject("Spawner");
  auto* s = go->AddComponent<EnemySpawner>();
  s->enemyPrefabs = {TemplateRef{"TestInterceptor"}, TemplateRef{"TestBomber"}};
  // A round launches one ship of each prefab. After the first, 2 is still below 3, so a second
  // round follows and makes 4; the count can thus be passed by part of a round.
  s->EnemiesToSpawn = 3;
  s->distance = 20;
  world.Run(2);
  EXPECT_EQ(Count("Test"), 2) << "one of each at once";
  world.RunSeconds(1.05f);
  EXPECT_EQ(Count("Test"), 4);
  world.RunSeconds(3);
  EXPECT_EQ(Count("Test"), 4) << "then it stops";
  for (GameObject* g : world.FindGameObjectsWithTag("Team2"))
    if (g->name().rfind("Test", 0) == 0) { EXPECT_NEAR(g->transform().position().magnitude(), 20, 1e-3); }
}

TEST_F(CarrierTest, StealthCarrierCloaksAfter13SecondsForEighteenThenReturns) {
  GameObject* c = Carrier();
  auto* hit = c->AddComponent<SphereCollider>();
  auto* ai = c->AddComponent<EnemyCarrierAI>();
  ai->stealth = true;
  ai->isShooter = false;
  world.RunSeconds(12.9f);
  EXPECT_TRUE(hit->enabled());
  world.RunSeconds(0.2f);
  EXPECT_FALSE(hit->enabled()) << "the hit box goes at the cloak start";
  // The clock stands at 17.7 s, 4.7 s after the cloak began. The fade needs 1 / 0.22 = 4.55 s, so
  // it has just finished.
  world.RunSeconds(4.6f);
  EXPECT_FLOAT_EQ(ai->cloaking, 1) << "1 / 0.22 s to fade out";
  world.RunSeconds(18 + 4.2f);
  EXPECT_FLOAT_EQ(ai->cloaking, 0);
  EXPECT_TRUE(hit->enabled());
}

TEST_F(CarrierTest, ALostInterceptorRefreshesTheCarriersCount) {
  GameObject* c = Carrier();
  auto* s = c->AddComponent<FighterSpawner>();
  s->fighter = TemplateRef{"TestInterceptor"};
  world.RunSeconds(8.1f);
  ASSERT_EQ(s->fighterCount, 2);
  for (GameObject* g : world.FindGameObjectsWithTag("Team2"))
    if (g->name().rfind("TestInterceptor", 0) == 0) {
      world.Destroy(g);
      break;
    }
  // Two frames let the destruction take effect and the count follow. The next launch is not due
  // before 12 s, so the drop from 2 to 1 comes from the loss alone.
  world.Run(2);
  EXPECT_EQ(s->fighterCount, 1);
}

}  // namespace
}  // namespace zeph
