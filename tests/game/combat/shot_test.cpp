// Player shots: the casts that keep fast shots from tunnelling, the first step's look behind,
// the hit rule by tags, damage rolls, lifetime and range.
#include <gtest/gtest.h>

#include "combat_fixture.h"
#include "game/combat/enemy_shots.h"

namespace zeph::test {
namespace {

class ShotTest : public CombatTest {};

TEST_F(ShotTest, FastShotHitsATriggerThinnerThanOneStep) {
  // 500 u/s: 10 units per step; the hit box is a sphere of radius 0.05 halfway along a step.
  ShipHealth* target = MakeTarget("Thin", {0, 0, 25}, 2, 0.05f);
  ShotBehaviorPlayer* shot = MakeShot<ShotBehaviorPlayer>({0, 0, 0}, 1, 7, 7, 500);
  Step(6);
  EXPECT_FLOAT_EQ(target->currentHealth, 93);
  EXPECT_EQ(target->lasthitId, 77u);
  (void)shot;
}

TEST_F(ShotTest, FirstStepFindsAHitBoxInTheEightUnitsBehind) {
  struct Case {
    float behind;       // where the hit box is, units behind the spawn point
    bool destroyOnHit;
    int hits;           // a shot that stays may be reported by both first-step casts
  };
  for (const Case& c : {Case{3, false, 2}, Case{3, true, 1}, Case{6, false, 1}, Case{9.5f, false, 0}}) {
    SCOPED_TRACE(testing::Message() << c.behind << " units behind, destroyOnHit " << c.destroyOnHit);
    ShipHealth* target = MakeTarget("Behind", {0, 0, -c.behind}, 2, 0.5f);
    ShotBehaviorPlayer* shot = MakeShot<ShotBehaviorPlayer>({0, 0, 0}, 1, 5, 5, 1);
    shot->destroyOnHit = c.destroyOnHit;
    Step(1);
    EXPECT_EQ(shot->hitsDealt(), c.hits);
    world.DestroyImmediate(&target->gameObject());
    world.DestroyImmediate(&shot->gameObject());
  }
}

TEST_F(ShotTest, HitRuleByTags) {
  struct Case {
    const char* name;
    int shotTeam, targetTeam;
    int damage;
  };
  // A team-2 shot's mask is "Team1Target": friendly hit boxes are never reported.
  for (const Case& c : {Case{"team 1 on team 2", 1, 2, 10}, Case{"team 2 on team 1", 2, 1, 10},
                        Case{"team 1 on team 1", 1, 1, 0}, Case{"team 2 on team 2", 2, 2, 0}}) {
    SCOPED_TRACE(c.name);
    ShipHealth* target = MakeTarget("T", {0, 0, 5}, c.targetTeam);
    Ref<GameObject> shot = &MakeShot<ShotBehaviorPlayer>({0, 0, 0}, c.shotTeam)->gameObject();
    Step(15);
    EXPECT_FLOAT_EQ(target->currentHealth, 100 - c.damage);
    world.DestroyImmediate(&target->gameObject());
    if (shot) world.Destroy(shot.get());
    Step(1);
  }
}

TEST_F(ShotTest, Team1ShotVanishesAtOnceTeam2ShotAfterAHundredth) {
  GameObject* enemy = &MakeTarget("Bomber", {0, 0, 1.5f}, 2)->gameObject();
  enemy->SetTag("EnemyBomber");
  ShotBehaviorPlayer* s1 = MakeShot<ShotBehaviorPlayer>({0, 0, 0}, 1);
  GameObject* bolt = world.CreateGameObject("Bolt");
  bolt->transform().SetParent(&s1->transform(), false);
  Ref<GameObject> shot1 = &s1->gameObject();
  Step(1);
  ASSERT_TRUE(shot1);
  EXPECT_FALSE(bolt->activeSelf()) << "first children off at once";
  Step(1);
  EXPECT_FALSE(shot1);

  MakeTarget("Friend", {0, 0, 101.5f}, 1);
  ShotBehaviorPlayer* s2 = MakeShot<ShotBehaviorPlayer>({0, 0, 100}, 2);
  GameObject* bolt2 = world.CreateGameObject("Bolt2");
  bolt2->transform().SetParent(&s2->transform(), false);
  Step(1);
  EXPECT_TRUE(bolt2->activeSelf());
}

TEST_F(ShotTest, DamageRollsFromMinToMaxExclusive) {
  struct Case {
    int dmin, dmax;
    int lo, hi;
  };
  for (const Case& c : {Case{2, 3, 2, 2}, Case{4, 4, 4, 4}, Case{10, 20, 10, 19}}) {
    SCOPED_TRACE(testing::Message() << c.dmin << ".." << c.dmax);
    ShotBehaviorPlayer* roll = MakeShot<ShotBehaviorPlayer>({0, 50, 0}, 1, c.dmin, c.dmax);
    for (int i = 0; i < 200; ++i) {
      const int d = roll->RollDamage();
      EXPECT_GE(d, c.lo);
      EXPECT_LE(d, c.hi);
    }
  }
}

TEST_F(ShotTest, ShotWithoutImpactEffectDealsNothing) {
  ShipHealth* target = MakeTarget("T", {0, 0, 5});
  ShotBehaviorPlayer* shot = MakeShot<ShotBehaviorPlayer>({0, 0, 0});
  shot->impactEFX = {};
  Step(15);
  EXPECT_FLOAT_EQ(target->currentHealth, 100);
}

TEST_F(ShotTest, RangeEndsAShotWithinAFrame) {
  ShotBehaviorPlayer* shot = MakeShot<ShotBehaviorPlayer>({0, 0, 0}, 1, 1, 1, 100);
  auto* life = shot->gameObject().AddComponent<BulletLifeTime>();
  life->bulletLifeTime = 100;
  life->bulletRange = 50;
  Ref<GameObject> go = &shot->gameObject();
  Step(24);  // 48 units
  EXPECT_TRUE(go);
  Step(2);  // 52 units
  EXPECT_FALSE(go);
}

TEST_F(ShotTest, EnemyShotLooksOnlyBackOnItsFirstStep) {
  // A team-1 box 6 units behind: the player shot's second cast would find it, the enemy's not.
  ShipHealth* target = MakeTarget("Ship", {0, 0, -6}, 1, 0.5f);
  ShotBehaviorEnemy* shot = MakeShot<ShotBehaviorEnemy>({0, 0, 0}, 2, 5, 5, 1);
  Step(1);
  EXPECT_FLOAT_EQ(target->currentHealth, 100);
  // Ahead it hits like a player shot.
  ShipHealth* ahead = MakeTarget("Ahead", {0, 50, 5}, 1);
  MakeShot<ShotBehaviorEnemy>({0, 50, 0}, 2, 5, 5);
  Step(15);
  EXPECT_FLOAT_EQ(ahead->currentHealth, 95);
  (void)shot;
}

}  // namespace
}  // namespace zeph::test
