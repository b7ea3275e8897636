// The player's attachable skills against enemy ships with their real AI, in a headless World:
// the magnet stuns a ship it touches and pulls it to the caster, the scanner uncloaks a stealthy
// ship through its "ScannerTarget" part and keeps it from cloaking, the sniper sight locks on a
// ship ahead and fires one shot at it three seconds later.
#include <gtest/gtest.h>

#include "../combat/combat_fixture.h"
#include "game/ai/enemy_ai.h"
#include "game/combat/shot_behavior.h"
#include "game/combat/skills/attachable_skills.h"
#include "platform/physics/rigidbody.h"

namespace zeph {
namespace {

class SkillsOnEnemiesTest : public test::CombatTest {
 protected:
  SkillsOnEnemiesTest() {
    world.templates().Add("SniperRound",
                          nlohmann::json{{"name", "SniperRound"}, {"components", {{{"type", "ShotBehaviorPlayer"}, {"bulletSpeed", 0}}}}},
                          "test");
    player = world.CreateGameObject("Player");
    player->SetTag("Team1");
    player->transform().SetPosition({0, 0, -200});  // far: the enemy's own moves stay out of the way
  }
  // An enemy ship at `at` with a rigid body and a trigger hit box on its target layer.
  EnemyAI* Enemy(Vector3 at, float radius = 1.5f) {
    GameObject* go = world.CreateGameObject("Enemy");
    go->SetTag("Team2");
    go->SetLayer(Layer("Team2Target"));
    go->transform().SetPosition(at);
    auto* rb = go->AddComponent<Rigidbody>();
    rb->useGravity = false;
    auto* hit = go->AddComponent<SphereCollider>();
    hit->isTrigger = true;
    hit->radius = radius;
    auto* ai = go->AddComponent<EnemyAI>();
    ai->isShooter = false;
    ai->moveSpeed = 0;
    return ai;
  }
  // A skill object of the player's team at `at` facing +z, not mounted.
  template <class T>
  T* Skill(Vector3 at) {
    GameObject* go = world.CreateGameObject("Skill");
    go->SetTag("Team1AntiAir");
    go->transform().SetPosition(at);
    return go->AddComponent<T>();
  }
  GameObject* player = nullptr;
};

TEST_F(SkillsOnEnemiesTest, TheMagnetStunsAShipItTouchesAndPullsItToTheCasterTwoSecondsLater) {
  GameObject* caster = world.CreateGameObject("Caster");
  caster->SetTag("Team1");
  caster->transform().SetPosition({5, 0, 0});
  auto* magnet = Skill<EMagnetBehavior>({0, 0, 0});
  magnet->transform().SetParent(&caster->transform(), true);
  EnemyAI* enemy = Enemy({5, 0, 30});
  Step();
  magnet->OnTriggerEnter(*enemy->GetComponent<SphereCollider>());
  struct Row {
    float at;          // seconds after the touch
    bool stunned;
    float toCaster;    // distance from the caster's position at the touch
  };
  const Row rows[] = {{1.9f, true, 30}, {2.1f, true, 0}, {3.1f, false, 0}};
  float t = 0;
  for (const Row& r : rows) {
    world.RunSeconds(r.at - t);
    t = r.at;
    EXPECT_EQ(enemy->disableControls, r.stunned) << r.at;
    EXPECT_NEAR(Vector3::Distance(enemy->transform().position(), {5, 0, 0}), r.toCaster, 0.05f) << r.at;
  }
}

TEST_F(SkillsOnEnemiesTest, TheScannerUncloaksAStealthShipThroughItsScannerTargetAndBlocksTheNextCloak) {
  EnemyAI* enemy = Enemy({0, 0, 10});
  enemy->isStealth = true;
  GameObject* radar = world.CreateGameObject("Radar");
  radar->SetTag("ScannerTarget");
  radar->transform().SetParent(&enemy->transform(), false);
  auto* radarHit = radar->AddComponent<SphereCollider>();
  radarHit->isTrigger = true;
  Step();
  auto* hit = enemy->GetComponent<SphereCollider>();
  enemy->SetCloakOn();
  world.RunSeconds(1.5f);
  ASSERT_GT(enemy->cloaking, 0.4f);
  ASSERT_FALSE(hit->enabled());
  auto* scanner = Skill<ScannerBehavior>({0, 0, 0});
  float before = enemy->cloaking;
  scanner->OnTriggerEnter(*hit);
  world.RunSeconds(0.5f);
  EXPECT_GT(enemy->cloaking, before) << "the hull itself is no scanner target: still fading out";
  before = enemy->cloaking;
  scanner->OnTriggerEnter(*radarHit);
  world.RunSeconds(0.5f);
  EXPECT_LT(enemy->cloaking, before) << "fading back in";
  world.RunSeconds(3.6f);
  EXPECT_FLOAT_EQ(enemy->cloaking, 0);
  EXPECT_TRUE(hit->enabled()) << "fully visible 4 s after the scan";
  enemy->SetCloakOn();
  world.RunSeconds(1);
  EXPECT_FLOAT_EQ(enemy->cloaking, 0) << "no cloak within 12 s of the scan";
  world.RunSeconds(7);
  enemy->SetCloakOn();
  world.RunSeconds(1);
  EXPECT_GT(enemy->cloaking, 0.2f) << "it cloaks again afterwards";
}

TEST_F(SkillsOnEnemiesTest, TheSniperSightLocksOnAShipAheadAndFiresOnceThreeSecondsLater) {
  struct Case {
    const char* enemyTag;
    bool fires;
  };
  const Case cases[] = {{"Team2", true}, {"Team1", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.enemyTag);
    EnemyAI* enemy = Enemy({0, -2, 6}, 3);
    enemy->gameObject().SetTag(c.enemyTag);
    GameObject* shooter = world.CreateGameObject("Shooter");
    shooter->SetTag("Team1");
    auto* sniper = Skill<SnipeBehavior>({0, 0, 0});
    sniper->transform().SetParent(&shooter->transform(), true);
    sniper->m_bulletPrefab = TemplateRef{"SniperRound"};
    sniper->damageMin = 60;
    sniper->damageMax = 80;
    world.RunSeconds(0.5f);
    EXPECT_EQ(sniper->lockedOnTarget, c.fires);
    world.RunSeconds(2.4f);
    EXPECT_FALSE(sniper->firedbullet) << "not before 3 s";
    world.RunSeconds(0.3f);
    EXPECT_EQ(sniper->firedbullet, c.fires);
    const auto rounds = world.FindGameObjectsWithTag("Team1AntiAir");
    int shots = 0;
    for (GameObject* r : rounds)
      if (auto* shot = r->GetComponent<ShotBehavior>()) {
        ++shots;
        EXPECT_EQ(shot->damageMin, 60);
        EXPECT_EQ(shot->damageMax, 80);
      }
    EXPECT_EQ(shots, c.fires ? 1 : 0);
    if (c.fires) {
      EXPECT_NE(world.Find("Shooter/Skill"), nullptr);
      world.RunSeconds(2.1f);
      EXPECT_EQ(world.Find("Shooter/Skill"), nullptr) << "the sight goes 2 s after its shot";
    }
    world.DestroyImmediate(shooter);
    for (GameObject* r : world.FindGameObjectsWithTag("Team1AntiAir")) world.DestroyImmediate(r);
    world.DestroyImmediate(&enemy->gameObject());
  }
}


// The shipped stealth fighter: a scanner sweep reaches it through physics alone (its hull's hit box
// is off while cloaked, so only its "ScannerTarget" part can be found), and it stops cloaking.
TEST_F(SkillsOnEnemiesTest, AScannerSweepFindsTheShippedStealthFighterWhileCloakedAndStopsTheCloak) {
  GameObject* ship = world.Instantiate("EnemyStealthFighter", {0, 0, 10}, Quaternion::identity());
  ASSERT_NE(ship, nullptr);
  auto* ai = ship->GetComponent<EnemyAI>();
  ASSERT_NE(ai, nullptr);
  Step();
  ai->SetCloakOn();
  world.RunSeconds(4);
  ASSERT_FLOAT_EQ(ai->cloaking, 1) << "cloaked";
  GameObject* sweep = world.Instantiate("ScannerSkill", {0, 0, 0}, Quaternion::identity());
  ASSERT_NE(sweep, nullptr);
  sweep->SetTag("Team1AntiAir");
  world.RunSeconds(4.5f);
  EXPECT_FLOAT_EQ(ai->cloaking, 0) << "back in sight after the sweep";
  ai->SetCloakOn();
  world.RunSeconds(1);
  EXPECT_FLOAT_EQ(ai->cloaking, 0) << "no new cloak right after a sweep";
}

}  // namespace
}  // namespace zeph
