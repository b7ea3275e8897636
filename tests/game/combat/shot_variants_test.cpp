// Each shot variant's rule that sets it apart from the player shot.
#include <gtest/gtest.h>

#include <algorithm>

#include "combat_fixture.h"
#include "game/combat/combat_hooks.h"
#include "game/combat/curve_cast.h"
#include "game/combat/enemy_shots.h"
#include "game/combat/shot_variants.h"
#include "game/combat/weapon_controller.h"
#include "game/flight/third_person_input.h"
#include "platform/net/client/net_view.h"
#include "platform/physics/rigidbody.h"
#include "platform/render/components/line_renderer.h"

namespace zeph::test {
namespace {

class VariantTest : public CombatTest {
 protected:
  // A pilot's ship of `team` with a flight controller on a trigger hit box.
  ShipHealth* MakeShip(const std::string& name, Vector3 at, int team) {
    ShipHealth* h = MakeTarget(name, at, team, 1);
    // The team given to MakeTarget and the one in the flight controller must agree, or the ship
    // would belong to both sides.
    h->gameObject().AddComponent<ThirdPersonInput>()->team = team;
    return h;
  }
};

TEST_F(VariantTest, TowerShotIgnoresItsOwnTeamAndDeadShips) {
  // One line: its own team's ship first, then a dead enemy, then a living enemy.
  ShipHealth* own = MakeShip("Own", {0, 0, 4}, 2);
  ShipHealth* dead = MakeShip("Dead", {0, 0, 10}, 1);
  ShipHealth* enemy = MakeShip("Enemy", {0, 0, 16}, 1);
  Step(1);
  dead->isDead = true;
  auto* shot = MakeShot<ShotBehaviorTower>({0, 0, -2}, 2, 9, 9, 30);
  shot->team = 2;
  // 40 steps at 30 units a second cover 24 units, from z -2 to 22. The shot has to pass through
  // the two ships in front to take 9 from the one at 16.
  Step(40);
  EXPECT_FLOAT_EQ(own->currentHealth, 100);
  EXPECT_FLOAT_EQ(dead->currentHealth, 100);
  EXPECT_FLOAT_EQ(enemy->currentHealth, 91);
}

TEST_F(VariantTest, GroundShotOnTeam1AlwaysDealsTwoToFour) {
  for (int i = 0; i < 12; ++i) {
    // Each round plays 100 units above the last, since earlier ships are not removed and must not
    // meet a later shot. Twelve rounds give the random roll several chances to leave its range.
    ShipHealth* ship = MakeTarget("Ship", {0, 100.0f * i, 0}, 1, 1);
    ship->gameObject().SetTag("Team1");
    // The 50 to 60 passed here must have no effect on a ship tagged Team1; a loss within 2 to 4
    // shows that the shot's own range replaced it.
    auto* shot = MakeShot<ShotBehaviorGround>({0, 100.0f * i, -3}, 2, 50, 60, 30);
    auto* body = shot->gameObject().AddComponent<Rigidbody>();
    body->isKinematic = true;
    body->useGravity = false;
    shot->gameObject().AddComponent<SphereCollider>()->isTrigger = true;
    Step(10);
    const float lost = 100 - ship->currentHealth;
    EXPECT_GE(lost, 2);
    EXPECT_LE(lost, 4);
  }
}

TEST_F(VariantTest, ShotgunBurstsIntoSixPelletsWithASixthEach) {
  world.templates().Add("TestPellet", nlohmann::json{{"name", "TestPellet"}, {"components", {{{"type", "ShotBehaviorPlayer"}}}}},
                        "test");
  GameObject* shell = world.CreateGameObject("Shell");
  shell->SetTag("Team1AntiAir");
  auto* gun = shell->AddComponent<ShotgunBehaviour>();
  gun->MissilePrefab = TemplateRef{"TestPellet"};
  for (int i = 0; i < 6; ++i) {
    GameObject* p = world.CreateGameObject("Point" + std::to_string(i));
    p->transform().SetParent(&shell->transform(), false);
    p->transform().SetLocalPosition({0.5f * i, 0, 0});
    gun->spawnpoints.push_back(p);
  }
  gun->damageMin = 12;
  gun->damageMax = 18;
  gun->ownerId = 9;
  Frames(1);
  int pellets = 0;
  for (ShotBehaviorPlayer* p : world.FindObjectsOfType<ShotBehaviorPlayer>()) {
    ++pellets;
    // 12 and 18 are shared among six pellets, 2 and 3 each. The upper end of a player shot's roll
    // is exclusive, so a pellet deals 2.
    EXPECT_EQ(p->damageMin, 2);
    EXPECT_EQ(p->damageMax, 3);
    EXPECT_EQ(p->ownerId, 9u);
    EXPECT_TRUE(p->CompareTag("Team1AntiAir"));
  }
  EXPECT_EQ(pellets, 6);
}

// A part that a stun switches off, like the weapons, skills and cannons.
class TestCannon : public Component, public DisableHooks {
 public:
  // Keeps the length of the last stun; 0 means that none has arrived.
  float disabledFor = 0;
  void Disable(float seconds) override { disabledFor = seconds; }
};

TEST_F(VariantTest, StunBulletLocksWithinThreeUnitsAndStunsWithoutDamage) {
  // The tiny hit box, 2.9 units off the path, rules out a direct hit, so only the distance can
  // trigger the lock. After three steps the bullet is at z 1.8 and 3.14 units away; after four it
  // is at 2.4 and 2.96 away.
  ShipHealth* ship = MakeTarget("Enemy", {2.9f, 0, 3}, 2, 0.01f);
  ship->gameObject().AddComponent<NetView>()->viewID = 1234;
  auto* weapons = ship->gameObject().AddComponent<WeaponController>();
  GameObject* turret = world.CreateGameObject("Turret");
  turret->transform().SetParent(&ship->transform(), false);
  // The cannon sits on a child object, so the stun has to reach below the ship's root as well as
  // the weapons on it.
  auto* cannon = turret->AddComponent<TestCannon>();
  auto* bullet = MakeShot<StunBulletBehaviour>({0, 0, 0}, 1, 50, 50, 30);
  bullet->StunDuration = 2.5f;
  Step(5);  // 3 units along z: the ship passes within 2.9 units
  EXPECT_TRUE(bullet->targetLocked);
  Step(1);
  EXPECT_TRUE(bullet->exploded);
  EXPECT_TRUE(weapons->disableControls);
  EXPECT_FLOAT_EQ(cannon->disabledFor, 2.5f);
  EXPECT_FLOAT_EQ(ship->currentHealth, 100) << "a stun deals no damage";
  world.RunSeconds(2.6f, 0.02f);
  EXPECT_FALSE(weapons->disableControls);
}

TEST_F(VariantTest, SwordCutsEachColliderOnce) {
  ShipHealth* ship = MakeTarget("Enemy", {0, 0, 4}, 2, 1);
  auto* sword = MakeShot<SwordBehaviour>({0, 0, 0}, 1, 7, 7, 0);
  sword->destroyOnHit = false;  // a cut lasts its swing
  // With speed 0 the sword stays where it is and meets the same collider again at each step.
  // Without a memory of what it has cut, it would take another 7 every time.
  Step(3);  // the same ship inside both casts, three steps running
  EXPECT_FLOAT_EQ(ship->currentHealth, 93);
  EXPECT_EQ(sword->hitsDealt(), 1);
}

TEST_F(VariantTest, ExplosionDamagesEachNetworkedTargetOnceAndOthersEveryStep) {
  ShipHealth* a = MakeTarget("A", {10, 0, 0}, 2, 0.5f);
  // The two networked targets have different view ids, so a hit remembered for one must not spare
  // the other.
  a->gameObject().AddComponent<NetView>()->viewID = 2001;
  ShipHealth* b = MakeTarget("B", {-10, 0, 0}, 2, 0.5f);
  b->gameObject().AddComponent<NetView>()->viewID = 2002;
  ShipHealth* plain = MakeTarget("Plain", {0, 0, 5}, 2, 0.5f);
  auto* boom = MakeShot<ExplosionBehavior>({0, 0, 0}, 1, 5, 5, 0);
  boom->gameObject().SetTag("PlayerMissile");
  Step(4);
  EXPECT_FLOAT_EQ(a->currentHealth, 95);
  EXPECT_FLOAT_EQ(b->currentHealth, 95);
  // The target without a NetView is hit again each time: five hits of 5 leave 75.
  EXPECT_FLOAT_EQ(plain->currentHealth, 100 - 5 * 5) << "at creation and at each of the 4 steps";
}

TEST_F(VariantTest, BeamIntoEmptySkyEndsSixtyUnitsOfCurvedPathAwayBentDown) {
  GameObject* muzzle = world.CreateGameObject("Muzzle");
  auto* beam = MakeShot<ShotBehaviorBeamPlayer>({0, 0, 0}, 1, 5, 5, 0);
  beam->transform().SetParent(&muzzle->transform(), false);
  GameObject* line = world.CreateGameObject("Line");
  line->transform().SetParent(&beam->transform(), false);
  beam->lr = line->AddComponent<LineRenderer>();
  Step(1);
  const Vector3 end = beam->end;
  EXPECT_LT(end.y, -0.5f) << "bent towards -up";
  EXPECT_GT(end.z, 50);
  // The 60 units are measured along the bend, so the straight distance to the end comes out
  // shorter.
  EXPECT_LT(end.magnitude(), 60);
  EXPECT_FALSE(beam->RaycastBullseye);
  EXPECT_LT(Vector3::Distance(beam->lr->GetPosition(1), end), 1e-4f);
}

TEST_F(VariantTest, BeamLocksOnItsTargetAndFollowsItWhileFading) {
  ShipHealth* ship = MakeTarget("Enemy", {0, 0, 6}, 2, 1);
  GameObject* muzzle = world.CreateGameObject("Muzzle");
  auto* beam = MakeShot<ShotBehaviorBeamPlayer>({0, 0, 0}, 1, 6, 6, 0);
  beam->transform().SetParent(&muzzle->transform(), false);
  beam->destroyOnHit = false;
  GameObject* line = world.CreateGameObject("Line");
  line->transform().SetParent(&beam->transform(), false);
  beam->lr = line->AddComponent<LineRenderer>();
  Step(3);
  EXPECT_TRUE(beam->RaycastBullseye);
  EXPECT_FLOAT_EQ(ship->currentHealth, 94) << "once: a locked beam casts no more";
  // Moving the ship after the lock separates following from casting: the line's end must jump to
  // the new position although the beam no longer points there.
  ship->transform().SetPosition({5, 0, 6});
  Frames(1);
  EXPECT_LT(Vector3::Distance(beam->lr->GetPosition(1), {5, 0, 6}), 1e-4f);
  // 1.1 / 2.5 is 0.44 s, so half a second is enough, and the width must stop at 0 instead of going
  // negative.
  world.RunSeconds(0.5f);
  EXPECT_FLOAT_EQ(beam->lwidth, 0) << "1.1 wide, 2.5 a second";
}

TEST_F(VariantTest, ThermalBeamFadesFiveTimesSlower) {
  auto* thermal = MakeShot<ShotBehaviorThermalPlayer>({0, 0, 0}, 1, 1, 1, 0);
  world.RunSeconds(1.0f);
  // A fifth of 2.5 is 0.5 a second, so 1.1 falls to 0.6 after one second and to 0 after 2.2,
  // within the 2.3 s run in all.
  EXPECT_NEAR(thermal->lwidth, 0.6f, 0.03f);
  world.RunSeconds(1.3f);
  EXPECT_FLOAT_EQ(thermal->lwidth, 0);
}

// A missile that a flare can lure away.
class TestMissile : public Component, public MissileHooks {
 public:
  bool targetRemoved = false;
  void RemoveTarget() override { targetRemoved = true; }
};

TEST_F(VariantTest, ArmedFlareTurnsIntoATargetAndLuresAMissile) {
  GameObject* flare = world.CreateGameObject("Flare");
  flare->SetTag("Team2AntiAir");
  auto* sphere = flare->AddComponent<SphereCollider>();
  sphere->isTrigger = true;
  auto* f = flare->AddComponent<FlareBehavior>();
  f->Arm();
  EXPECT_EQ(flare->tag(), "Team2Decoy");
  EXPECT_EQ(flare->layer(), Layer("Team2Target"));
  GameObject* missile = world.CreateGameObject("Missile");
  missile->SetTag("Team1AntiAir");
  missile->transform().SetPosition({0, 0, 5});
  auto* body = missile->AddComponent<Rigidbody>();
  body->isKinematic = true;
  missile->AddComponent<SphereCollider>()->isTrigger = true;
  GameObject* seeker = world.CreateGameObject("Seeker");
  seeker->transform().SetParent(&missile->transform(), false);
  auto* m = seeker->AddComponent<TestMissile>();
  // One step with the missile 5 units away keeps the two apart at first, so the move to 0.5 brings
  // a fresh contact with the armed flare.
  Step(1);
  missile->transform().SetPosition({0, 0, 0.5f});
  Step(2);
  EXPECT_EQ(flare->tag(), "Team2");
  EXPECT_FLOAT_EQ(sphere->radius, 2);
  // The hook is on the missile's child, so the flare must look below the object that it touched.
  EXPECT_TRUE(m->targetRemoved);
}

TEST_F(VariantTest, CurveCastStopsAtFiveHundredWithoutALimit) {
  RaycastHit h;
  Vector3 end;
  // The world is empty, so the cast reports no hit but still fills in the end point.
  EXPECT_FALSE(ExtensionMethods::CurveCast({0, 0, 0}, {0, 0, 1}, {0, -1, 0}, 1, h, Scalar::Infinity, ~0u, end));
  Vector3 at500, at1000;
  ExtensionMethods::CurveCast({0, 0, 0}, {0, 0, 1}, {0, -1, 0}, 1, h, 500, ~0u, at500);
  ExtensionMethods::CurveCast({0, 0, 0}, {0, 0, 1}, {0, -1, 0}, 1, h, 1000, ~0u, at1000);
  EXPECT_EQ(end, at500);
  EXPECT_NE(end, at1000);
  EXPECT_LT(end.y, -100) << "each segment drops one step length more";
  // The first segments: forward one unit each, dropping 0.02, 0.04, ... (0.02 x 3 after two).
  ExtensionMethods::CurveCast({0, 0, 0}, {0, 0, 1}, {0, -1, 0}, 1, h, 3, ~0u, end);
  // Two segments drop 0.02 + 0.04 = 0.06. A third would make the path about 3.003 long, just over
  // the limit of 3, and the end stays at z 2.
  EXPECT_NEAR(end.z, 2, 1e-4f);
  EXPECT_NEAR(end.y, -0.06f, 1e-4f);
}

}  // namespace
}  // namespace zeph::test
