// EnemyAI and AICannonBehavior in a headless World: target choice, the pushes and turns of each
// role, evasion, spreading out, the cloak cycle, the stun, and the turret's aim, interval,
// bursts and damage split.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "../combat/combat_fixture.h"
#include "game/ai/ai_cannon_behavior.h"
#include "game/ai/enemy_ai.h"
#include "game/combat/stealth_controller.h"
#include "platform/physics/rigidbody.h"

namespace zeph {
namespace {

// Places ships, players and cargo at chosen distances and reads back the target, speed, heading
// and shots after a few steps. MakeShip joins the body, the AI and a turret whose shots do not
// move, so a shot's position tells which muzzle fired it. Ships face +z from the origin unless
// stated, so distances and turns can be read straight from coordinates. Tables that reuse the
// world remove their objects after each row, because a leftover player or cargo would be found as
// a target. Some tests call the AI or the gun directly instead of waiting for the world to do so.
class EnemyAITest : public test::CombatTest {
 protected:
  EnemyAITest() {
    world.templates().Add("TestShot", nlohmann::json{{"name", "TestShot"}, {"components", {{{"type", "ShotBehaviorEnemy"}, {"bulletSpeed", 0}}}}}, "test");
  }

  GameObject* MakePlayer(Vector3 at, bool stealth = true) {
    GameObject* p = world.CreateGameObject("Player");
    p->SetTag("Team1");
    p->transform().SetPosition(at);
    if (stealth) p->AddComponent<StealthController>();
    return p;
  }
  GameObject* MakeVip(Vector3 at) {
    GameObject* v = world.CreateGameObject("Cargo");
    v->SetTag("VIP");
    v->transform().SetPosition(at);
    return v;
  }
  // A ship at `at` facing +z, with a rigid body and a trigger hit box, its main turret below it.
  EnemyAI* MakeShip(Vector3 at, bool interceptor, bool shooter = true) {
    GameObject* go = world.CreateGameObject("Enemy");
    go->SetTag("Team2");
    go->transform().SetPosition(at);
    auto* rb = go->AddComponent<Rigidbody>();
    rb->useGravity = false;
    // Without drag the speed read after a step is exactly what the AI set.
    rb->drag = 0;
    auto* hit = go->AddComponent<SphereCollider>();
    hit->isTrigger = true;
    GameObject* turret = world.CreateGameObject("Turret");
    turret->transform().SetParent(&go->transform(), false);
    GameObject* muzzle = world.CreateGameObject("Muzzle");
    muzzle->transform().SetParent(&turret->transform(), false);
    muzzle->transform().SetLocalPosition({0, 0, 1});
    auto* cannon = turret->AddComponent<AICannonBehavior>();
    cannon->m_cannonRot = &turret->transform();
    cannon->m_muzzle = {&muzzle->transform()};
    cannon->m_shotPrefab = TemplateRef{"TestShot"};
    cannon->AttackMin = 10;
    cannon->AttackMax = 30;
    auto* ai = go->AddComponent<EnemyAI>();
    ai->cannon = turret;
    ai->isInterceptor = interceptor;
    ai->isShooter = shooter;
    // This is the value before scaling; the first step raises it to 15. The maximum of 100 lies
    // far above the speeds tested here, so it does not cut them.
    ai->moveSpeed = 10;
    ai->maxSpeed = 100;
    return ai;
  }
  // Needs the rigid body that MakeShip adds, and tells the size of the velocity but not its
  // direction.
  float Speed(EnemyAI* ai) { return ai->GetComponent<Rigidbody>()->velocity().magnitude(); }
};

TEST_F(EnemyAITest, TargetIsTheNearerOfPlayerAndCargoThePlayerOnATie) {
  struct Case { float player, vip; bool hasVip; bool cloaked; const char* want; };
  // The player stands on the z axis and the cargo on the x axis, so each number is the plain
  // distance from the ship. Rows without cargo ignore its distance.
  const Case cases[] = {
      {30, 20, true, false, "Cargo"},
      {20, 30, true, false, "Player"},
      {25, 25, true, false, "Player"},
      {30, 20, true, true, "Cargo"},   // a cloaked player still counts beside cargo
      {30, 0, false, false, "Player"},
      {30, 0, false, true, ""},        // cloaked, no cargo: no target
  };
  for (const Case& c : cases) {
    GameObject* p = MakePlayer({0, 0, c.player});
    GameObject* v = c.hasVip ? MakeVip({c.vip, 0, 0}) : nullptr;
    p->GetComponent<StealthController>()->isCloaked = c.cloaked;
    EnemyAI* ai = MakeShip({0, 0, 0}, true);
    ai->shootDistance = 0;  // no fire in this table
    Step();
    const std::string got = ai->target ? ai->target->name() : "";
    EXPECT_EQ(got, c.want) << "player " << c.player << " cargo " << c.vip << " cloaked " << c.cloaked;
    // Removed at once rather than at the end of a frame, so the next row's ship sees only its own
    // candidates.
    world.DestroyImmediate(&ai->gameObject());
    world.DestroyImmediate(p);
    if (v) world.DestroyImmediate(v);
  }
}

TEST_F(EnemyAITest, CreationScalesTheSpeedAndThrustReplacesTheVelocity) {
  MakePlayer({0, 0, 200});
  EnemyAI* ai = MakeShip({0, 0, 0}, true);
  Step();
  EXPECT_FLOAT_EQ(ai->moveSpeed, 15) << "ProgressionGrowth 2 gives 1.5 times the template speed";
  // The expected value is 15 * 57 * 0.02 = 17.1 units a second. Multiplying by the step length
  // here is part of the thrust rule, not a conversion by the test.
  EXPECT_NEAR(Speed(ai), 15 * 57 * 0.02f, 1e-3) << "far off: thrust along the nose";
}

TEST_F(EnemyAITest, InterceptorStrafesCloseThrustsAndFiresMidRangeOnlyThrustsFar) {
  struct Case { float distance; float speed; bool volleys; };
  // At 10 units the strafe gives 300 * 0.02 = 6 units a second; at 20 and 30 the thrust gives
  // 17.1. Only the last row is out of firing range, so moving and firing are decided separately.
  const Case cases[] = {{10, 300 * 0.02f, true}, {20, 15 * 57 * 0.02f, true}, {30, 15 * 57 * 0.02f, false}};
  for (const Case& c : cases) {
    GameObject* p = MakePlayer({0, 0, c.distance});
    EnemyAI* ai = MakeShip({0, 0, 0}, true);
    Step();
    EXPECT_NEAR(Speed(ai), c.speed, 1e-3) << c.distance;
    EXPECT_EQ(ai->volleysStarted() > 0, c.volleys) << c.distance;
    world.DestroyImmediate(&ai->gameObject());
    world.DestroyImmediate(p);
  }
}

TEST_F(EnemyAITest, InterceptorTurnsTowardsAScoutTurnsAwayAPureBomberNever) {
  struct Case { bool interceptor, scout, bomber, shooter; float sign; };
  // The target sits to the right (+x); the nose starts along +z.
  const Case cases[] = {{true, false, false, true, +1}, {false, true, false, true, -1}, {false, false, true, false, 0}};
  for (const Case& c : cases) {
    GameObject* p = MakePlayer({20, 0, 0});
    EnemyAI* ai = MakeShip({0, 0, 0}, c.interceptor, c.shooter);
    ai->isScout = c.scout;
    ai->isBomber = c.bomber;
    // A next firing time this far ahead keeps shots and bombs out of a test that is only about
    // turning.
    ai->nextTimeToFire = 1e9f;
    for (int i = 0; i < 10; ++i) Step();
    // Starting along +z, the x part of the nose is the sine of the turn. Multiplied by the
    // expected sign, one check above 0.5 demands more than 30 degrees to the correct side.
    const float x = ai->transform().forward().x;
    if (c.sign == 0) EXPECT_NEAR(x, 0, 1e-4);
    else EXPECT_GT(x * c.sign, 0.5f) << "interceptor " << c.interceptor << " scout " << c.scout;
    world.DestroyImmediate(&ai->gameObject());
    world.DestroyImmediate(p);
  }
}

TEST_F(EnemyAITest, BomberDropsFiveBombsPerSalvoThenWaitsItsInterval) {
  world.templates().Add("TestBomb", nlohmann::json{{"name", "TestBomb"}, {"tag", "Bomb"}}, "test");
  MakePlayer({0, 0, 50});
  EnemyAI* ai = MakeShip({0, 0, 0}, false, false);
  ai->isBomber = true;
  ai->bulletPrefab = TemplateRef{"TestBomb"};
  // Makes the first salvo due immediately, so the times below count from about zero.
  ai->nextTimeToFire = 0;
  world.RunSeconds(2.1f);
  EXPECT_EQ(ai->bombsDropped(), 5);
  // This is a point in world time, not a duration. The bounds fit a pause of 5 to 15 s counted
  // from the start of the salvo, with 0.1 s of tolerance.
  EXPECT_GE(ai->nextTimeToFire, 5);
  EXPECT_LE(ai->nextTimeToFire, 15.1f);
  world.RunSeconds(0.8f);
  EXPECT_EQ(world.CountWithTag("Bomb"), 0u) << "each bomb lives 0.7 s";
}

TEST_F(EnemyAITest, PlayerFireMakesABomberFleeAndTouchMakesAnInterceptorSlide) {
  MakePlayer({0, 0, 20});
  EnemyAI* bomber = MakeShip({0, 0, 0}, false);
  bomber->isBomber = true;
  bomber->nextTimeToFire = 1e9f;
  GameObject* shot = world.CreateGameObject("Shot");
  shot->SetTag("Team1AntiAir");
  auto* sc = shot->AddComponent<SphereCollider>();
  sc->isTrigger = true;
  Step();
  // The handler is called by hand, so the reaction does not depend on physics reporting the
  // contact. The 7 s of flight are then checked just after their end.
  bomber->OnTriggerEnter(*sc);
  EXPECT_TRUE(bomber->fleeing);
  world.RunSeconds(7.1f);
  EXPECT_FALSE(bomber->fleeing) << "7 s of flight";

  EnemyAI* a = MakeShip({100, 0, 0}, true);
  a->repelRange = 0.5f;
  // With no thrust of its own, and a kinematic body from the next steps on, the ship can change
  // place only through the slide.
  a->moveSpeed = 0;
  GameObject* other = world.CreateGameObject("Other");
  other->SetTag("Team2");
  // At 0.3 units the other ship is inside the repel range of 0.5, which the slide needs.
  other->transform().SetPosition({100.3f, 0, 0});
  auto* oc = other->AddComponent<SphereCollider>();
  oc->isTrigger = true;
  Step();
  a->GetComponent<Rigidbody>()->isKinematic = true;
  const Vector3 before = a->transform().position();
  a->OnTriggerEnter(*oc);
  world.RunSeconds(1);
  const float slid = Vector3::Distance(before, a->transform().position());
  // Only an upper bound: 1.2 units for the one second, plus a little for the frame in which it
  // starts. The exact distance is kept to compare after the other ship is gone.
  EXPECT_LE(slid, 1.25f) << "at most 1.2 units a second";
  world.DestroyImmediate(other);
  world.RunSeconds(0.5f);
  EXPECT_NEAR(Vector3::Distance(before, a->transform().position()), slid, 1e-4) << "the slide ends with the other";
}

TEST_F(EnemyAITest, StealthShipFadesOutStaysCloakedAndFadesBackIn) {
  MakePlayer({0, 0, 200});
  EnemyAI* ai = MakeShip({0, 0, 0}, true);
  ai->isStealth = true;
  Step();
  auto* hit = ai->GetComponent<SphereCollider>();
  ai->SetCloakOn();
  Step();
  EXPECT_FALSE(hit->enabled()) << "the hit box goes off at once";
  world.RunSeconds(3.2f);
  EXPECT_FLOAT_EQ(ai->cloaking, 1);
  // About 20.7 s have passed since the cloak was ordered, more than 18, yet the ship is still
  // hidden. The 18 s therefore run from the end of the fade, not from the order.
  world.RunSeconds(17.5f);
  EXPECT_FLOAT_EQ(ai->cloaking, 1) << "18 s cloaked";
  world.RunSeconds(0.6f + 4.1f);
  EXPECT_FLOAT_EQ(ai->cloaking, 0);
  EXPECT_TRUE(hit->enabled());

  ai->SetCloakOn();
  world.RunSeconds(1);
  // Called in the middle of a fade-out, it turns the fade round, and the ship is fully visible 4.1
  // s later. The next order comes while the 12 s block still runs, so it changes nothing.
  ai->preventCloaking();
  world.RunSeconds(4.1f);
  EXPECT_FLOAT_EQ(ai->cloaking, 0);
  ai->SetCloakOn();
  world.RunSeconds(1);
  EXPECT_FLOAT_EQ(ai->cloaking, 0) << "no new cloak within 12 s";
}

TEST_F(EnemyAITest, StunStopsTheShipAndTheEarliestRestoreEndsIt) {
  MakePlayer({0, 0, 200});
  EnemyAI* ai = MakeShip({0, 0, 0}, true);
  Step();
  ai->Disable(1);
  // A longer stun does not extend a shorter one: the ship is free after 1 s although 5 s were
  // asked for second.
  ai->Disable(5);
  Step();
  EXPECT_FLOAT_EQ(Speed(ai), 0);
  world.RunSeconds(1.1f);
  EXPECT_FALSE(ai->disableControls);
  ai->PullToLocation({7, 0, 0}, 2);
  world.RunSeconds(2.05f);
  // The ship faces the player along z, so its own thrust adds little to x and the shift to 7 comes
  // from the pull.
  EXPECT_NEAR(ai->transform().position().x, 7, 0.5f);
}

TEST_F(EnemyAITest, TurretAimsFiresOnItsIntervalAndSplitsTheDamage) {
  GameObject* p = MakePlayer({0, 0, 200});
  EnemyAI* ai = MakeShip({0, 0, 0}, true);
  AICannonBehavior* gun = ai->cannon->GetComponent<AICannonBehavior>();
  // Moved to the side only after the ship was built facing +z, so the barrel has a real quarter
  // turn to make. No step has run yet; the turn comes from the direct call alone.
  p->transform().SetPosition({10, 0, 0});
  gun->LookAtTarget(p->transform());
  EXPECT_NEAR(gun->m_cannonRot->forward().x, 1, 1e-4);
  int fired = 0;
  for (int i = 0; i < 300; ++i) {  // 6 s of calls every step, fireRate 2
    gun->Fire();
    Step();
  }
  fired = gun->shotsSpawned();
  // Calls made before the interval is over are ignored. With 2 s between shots, 6 s allow shots at
  // about 0, 2 and 4 s.
  EXPECT_EQ(fired, 3);
  const auto shots = world.FindGameObjectsWithTag("Team2AntiAir");
  // Stops the test here if the count is wrong, since taking the front of an empty list would be
  // undefined.
  ASSERT_EQ(shots.size(), 3u);
  GameObject* shot = shots.front();
  EXPECT_EQ(shot->layer(), Layer("Team2Fire"));
  auto* sb = shot->GetComponent<ShotBehavior>();
  // The turret was given 10 to 30. The expected values fit a quarter with the fraction dropped: 10
  // / 4 = 2.5 becomes 2 and 30 / 4 = 7.5 becomes 7.
  EXPECT_EQ(sb->damageMin, 2);
  EXPECT_EQ(sb->damageMax, 7);
}

TEST_F(EnemyAITest, MultiTurretBurstsFromEachMuzzleInTurn) {
  GameObject* go = world.CreateGameObject("Gun");
  auto* gun = go->AddComponent<AICannonBehavior>();
  gun->m_cannonRot = &go->transform();
  for (int i = 0; i < 3; ++i) {
    GameObject* m = world.CreateGameObject("M" + std::to_string(i));
    // The muzzles stand 10 units apart, and the shots do not move, so an x of 20 means the third
    // muzzle.
    m->transform().SetPosition({static_cast<float>(i) * 10, 0, 0});
    gun->m_muzzle.push_back(&m->transform());
  }
  gun->m_shotPrefab = TemplateRef{"TestShot"};
  gun->multi = true;
  gun->advanced = true;
  Step();
  gun->Fire();
  world.RunSeconds(3);
  EXPECT_EQ(gun->shotsSpawned(), 8) << "four shots, each doubled";
  std::vector<float> xs;
  for (GameObject* s : world.FindGameObjectsWithTag("Team2AntiAir")) xs.push_back(s->transform().position().x);
  // The search promises no firing order, so the positions are sorted before the comparison.
  std::sort(xs.begin(), xs.end());
  // The four shots leave from muzzles 0, 1, 2 and 2: a burst longer than the muzzle list repeats
  // the last one instead of starting again. Doubling gives two shots at 0, two at 10 and four at
  // 20.
  EXPECT_EQ(xs, (std::vector<float>{0, 0, 10, 10, 20, 20, 20, 20}));
}

}  // namespace
}  // namespace zeph
