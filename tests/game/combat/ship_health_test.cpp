// Ship health: the armour formula, shield overflow, heal and recharge steps, death and respawn.
#include <gtest/gtest.h>

#include "combat_fixture.h"
#include "game/combat/combat_hooks.h"
#include "game/combat/combat_rules.h"
#include "game/combat/ship_bars.h"
#include "platform/core/log.h"
#include "platform/net/client/rpc.h"

#include <cmath>

namespace zeph::test {
namespace {

// Checks the plain damage arithmetic first, then puts a ShipHealth built by the fixture through
// hits, heals, regeneration, death and refused input. Those tests set fields on a target, advance
// the world with Frames, 60 frames to the second, and read the fields again. Heal and recharge
// steps are timed by the world, so the exact frame counts matter. In the armour table only the
// sign counts: positive armour scales a hit by about 0.945, negative by about 1.055, and the
// result is cut to a whole number, so a hit of 100 costs 94 or 105.
TEST(ArmorFormula, TableOfHits) {
  struct Case {
    float armor;
    int hit, cost;
  };
  for (const Case& c : {Case{0, 10, 10}, Case{240, 10, 9}, Case{1, 10, 9}, Case{240, 100, 94}, Case{1, 100, 94},
                        Case{240, 1, 0}, Case{-5, 100, 105}, Case{0.001f, 100, 94}, Case{-240, 10, 10}}) {
    SCOPED_TRACE(testing::Message() << "armour " << c.armor << " hit " << c.hit);
    EXPECT_EQ(DamageAfterArmor(c.hit, c.armor), c.cost);
  }
  EXPECT_FLOAT_EQ(ArmorFactor(7), 0.9451477f);
  EXPECT_FLOAT_EQ(ArmorFactor(-7), 1.0548524f);
  EXPECT_FLOAT_EQ(ArmorFactor(0), 1.0f);
}

// The division is in whole numbers and comes before the modifier: 18 / 5 is 3, times 1.5 is 4.5,
// cut to 4, where a fractional division would give 5. In the same order 3 / 5 x 2 is 0, and a
// count of 0 yields 0.
TEST(BurstSpread, TableOfDamages) {
  struct Case {
    int attack, count;
    float modifier;
    int each;
  };
  for (const Case& c : {Case{12, 5, 1, 2}, Case{18, 5, 1, 3}, Case{12, 5, 1.5f, 3}, Case{18, 5, 1.5f, 4},
                        Case{18, 1, 1, 18}, Case{18, 0, 1, 0}, Case{3, 5, 2, 0}}) {
    SCOPED_TRACE(testing::Message() << c.attack << " / " << c.count << " x " << c.modifier);
    EXPECT_EQ(BurstShotDamage(c.attack, c.count, c.modifier), c.each);
  }
}

TEST(DamageInput, AcceptsOnlyFiniteWholeAmountsInRange) {
  for (double ok : {0.0, 1.0, 94.0, double(kMaxDamagePerHit)}) EXPECT_TRUE(IsAcceptableDamage(ok)) << ok;
  // NaN fails every ordered comparison, so a check that only looked for values below 0 or above
  // the maximum would let it through.
  for (double bad : {-1.0, 0.5, double(kMaxDamagePerHit) + 1, 1e30, double(std::nan("")), double(INFINITY), -double(INFINITY)})
    EXPECT_FALSE(IsAcceptableDamage(bad)) << bad;
}

// A shield with points of its own: takes the hit first, breaks at zero.
class TestShield : public Component, public ShieldHooks {
 public:
  int points = 10;
  int Absorb(int amount) override {
    // What is left is also the result, and a negative one is the overflow for the hull: 10 points
    // against a hit of 30 leave -20, so the hull drops from 100 to 80. At exactly 0 the shield
    // unhooks itself as well, with nothing passed on.
    points -= amount;
    if (points <= 0) {
      auto* h = GetComponent<ShipHealth>();
      h->shieldActive = false;
      h->shield = nullptr;
    }
    return points;
  }
};

class ShipHealthTest : public CombatTest {};

TEST_F(ShipHealthTest, ShieldTakesTheHitFirstAndPassesTheOverflowOn) {
  struct Case {
    int shieldPoints, hit;
    float hullAfter;
    bool shieldLeft;
  };
  for (const Case& c : {Case{10, 30, 80, false}, Case{10, 10, 100, false}, Case{10, 4, 100, true}}) {
    SCOPED_TRACE(testing::Message() << "shield " << c.shieldPoints << " hit " << c.hit);
    ShipHealth* h = MakeTarget("T", {0, 0, 0});
    auto* s = h->gameObject().AddComponent<TestShield>();
    s->points = c.shieldPoints;
    h->shield = s;
    h->shieldActive = true;
    Frames(1);
    h->ZephTakeDamage(c.hit);
    EXPECT_FLOAT_EQ(h->currentHealth, c.hullAfter);
    EXPECT_EQ(h->shieldActive, c.shieldLeft);
    world.DestroyImmediate(&h->gameObject());
  }
}

TEST_F(ShipHealthTest, HealLandsInEighthsOneASecond) {
  ShipHealth* h = MakeTarget("T", {0, 0, 0}, 2, 1, 200);
  Frames(1);
  h->CancelInvoke("Regenerate");  // the 4 s tick would cut the heal short
  h->currentHealth = 100;
  h->Heal(50);
  std::vector<int> gains;
  float last = h->currentHealth;
  // The first step lands inside the Heal call, before a frame has run. 50 / 8 is 6.25, cut to 6,
  // so eight steps bring 48 and a ninth the last 2.
  gains.push_back(static_cast<int>(last - 100));
  for (int s = 0; s < 10; ++s) {
    Frames(60);
    gains.push_back(static_cast<int>(h->currentHealth - last));
    last = h->currentHealth;
  }
  EXPECT_EQ(gains, (std::vector<int>{6, 6, 6, 6, 6, 6, 6, 6, 2, 0, 0}));
  EXPECT_FLOAT_EQ(h->currentHealth, 150);
}

TEST_F(ShipHealthTest, RegenerationHealsOneAndRechargesTwoInTwoSteps) {
  ShipHealth* h = MakeTarget("T", {0, 0, 0}, 2, 1, 200);
  h->startingEnergy = 100;
  Frames(80);  // the creation tick's second recharge step has run at 1 s
  h->currentHealth = 100;
  h->currentEnergy = 50;
  // 80 + 155 ends at frame 235, just short of the tick at frame 240; the next 10 frames cross it.
  Frames(4 * 60 - 85);
  EXPECT_FLOAT_EQ(h->currentHealth, 100);
  Frames(10);  // the tick at 4 s
  EXPECT_FLOAT_EQ(h->currentHealth, 101);
  EXPECT_FLOAT_EQ(h->currentEnergy, 51);
  Frames(60);
  EXPECT_FLOAT_EQ(h->currentEnergy, 52);
  // A regeneration tick replaces a longer heal in progress with its single point.
  h->Heal(80);
  // Heal(80) gives 10 at once and 10 a second. These 160 frames end near frame 465, ahead of the 8
  // s tick at 480. Left alone, the heal would add 20 in the 120 frames after that, more than the
  // 11 allowed below.
  Frames(60 * 3 - 20);
  const float before = h->currentHealth;
  Frames(120);
  EXPECT_LE(h->currentHealth - before, 11) << "the tick cut the heal of 10 a second down to 1";
}

TEST_F(ShipHealthTest, CapsAtStartingValues) {
  ShipHealth* h = MakeTarget("T", {0, 0, 0}, 2, 1, 100);
  Frames(1);
  h->currentHealth = 95;
  h->AddHealth(20);
  EXPECT_FLOAT_EQ(h->currentHealth, 100);
  h->Heal(40);
  // Ten seconds outlast the heal's eight steps, so its whole course runs against the cap.
  Frames(600);
  EXPECT_FLOAT_EQ(h->currentHealth, 100);
}

TEST_F(ShipHealthTest, TargetDiesOnceWithOneExplosionAndLeaves) {
  world.templates().Add("TestBoom", nlohmann::json{{"name", "TestBoom"}}, "test");
  ShipHealth* h = MakeTarget("T", {0, 0, 0}, 2, 1, 20);
  h->explosion = TemplateRef{"TestBoom"};
  // The Ref turns false once the object is destroyed, while h would dangle, so h must not be used
  // after the frame that removes the target.
  Ref<GameObject> go = &h->gameObject();
  Frames(1);
  h->TakeDamage(15, 5);
  EXPECT_FLOAT_EQ(h->currentHealth, 5);
  EXPECT_EQ(h->lasthitId, 5u);
  h->TakeDamage(15, 6);
  EXPECT_TRUE(h->isDead);
  EXPECT_EQ(h->explosionCount(), 1);
  h->TakeDamage(15, 7);  // a hit on the dead target cannot kill it again
  EXPECT_EQ(h->explosionCount(), 1);
  EXPECT_EQ(h->lasthitId, 6u) << "the kill credit stays with the killer";
  Frames(1);
  EXPECT_FALSE(go) << "the target is removed";
  EXPECT_NE(world.Find("TestBoom"), nullptr) << "its explosion stays for 2 s";
  Frames(130);
  EXPECT_EQ(world.Find("TestBoom"), nullptr);
}

TEST_F(ShipHealthTest, RecentDamageBarWaitsASecondThenDrains) {
  ShipHealth* h = MakeTarget("T", {0, 0, 0}, 2, 1, 200);
  GameObject* over = world.CreateGameObject("Bars");
  over->transform().SetParent(&h->transform(), false);
  auto* bars = over->AddComponent<ShipBars>();
  h->hpspCanvas = over;
  Frames(2);
  h->TakeDamage(50, 1);
  // The bars count in percent of the starting health: 150 of 200 is 75.
  EXPECT_FLOAT_EQ(bars->health, 75);
  EXPECT_FLOAT_EQ(bars->recent, 100);
  Frames(55);  // 0.92 s
  EXPECT_FLOAT_EQ(bars->recent, 100) << "the old value stays for a second";
  Frames(8);
  EXPECT_FLOAT_EQ(bars->recent, 75) << "then drains within a tenth of a second";
  EXPECT_FALSE(h->lerphealth);
}

TEST_F(ShipHealthTest, DangerBelowAWholeNumberThirdClearsAtIt) {
  // 240 has an exact third, 80, which lets one point either way show on which side the limit
  // itself falls.
  ShipHealth* h = MakeTarget("T", {0, 0, 0}, 1, 1, 240);
  Frames(1);
  h->ZephTakeDamage(160);  // 80 left: not below a third
  EXPECT_FALSE(h->danger);
  h->ZephTakeDamage(1);
  EXPECT_TRUE(h->danger);
  h->AddHealth(1);
  EXPECT_FALSE(h->danger);
}

TEST_F(ShipHealthTest, BadDamageIsRefusedCountedAndChangesNothing) {
  ShipHealth* h = MakeTarget("T", {0, 0, 0});
  Frames(1);
  LogCapture capture;
  const int before = RefusalCount(world);
  h->TakeDamage(-20, 3);
  h->TakeDamage(kMaxDamagePerHit + 1, 3);
  NetMessageInfo info;
  info.senderActor = 4;
  h->VeskRpcTakeDamage(std::nanf(""), info);
  h->VeskRpcTakeDamage(INFINITY, info);
  h->VeskRpcTakeDamage(-3, info);
  h->VeskRpcTakeDamage(-3, info);
  EXPECT_FLOAT_EQ(h->currentHealth, 100);
  EXPECT_EQ(RefusalCount(world) - before, 6);
  // Two direct calls and the NaN, infinite and first -3 messages make five. All the messages come
  // from actor 4, so a repeat is not judged by the sender alone.
  EXPECT_EQ(capture.Warnings(), 5) << "the repeated refusal from actor 4 is logged once";
}

}  // namespace
}  // namespace zeph::test
