// Mines, homing and salvo missiles, the wide beam and its pulse in a headless World: arming and
// trigger radius, circling and detonation, the missile's lock radius, turn rate and lifetime, a
// target destroyed mid-flight, salvo spacing, the beam's curve and sweep, pulse damage.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "combat_fixture.h"
#include "game/combat/guided_shots.h"
#include "game/combat/skills/bwing_shield.h"
#include "game/combat/skills/skill_controllers.h"
#include "platform/net/client/net_view.h"
#include "platform/physics/rigidbody.h"
#include "platform/render/components/line_renderer.h"
#include "platform/render/components/particle_system.h"

namespace zeph {
namespace {

// Places mines, missiles, beams and orbs by hand in a headless world, runs it in 0.02 s steps and
// reads back lock flags, positions, health and hit counts. Unless a test says otherwise, shots
// belong to team 1 and fly along +z, while targets belong to team 2. Distances and times are
// picked just inside and just outside a limit, so the run length of a test matters as much as its
// positions. Skill tests instantiate a skill object, set its tag and damage, and only then step,
// because the payload appears during that step. BeamTest adds a muzzle with a beam hanging from
// it.
class GuidedTest : public test::CombatTest {
 protected:
  GuidedTest() {
    // The "Blast" tag lets CountWithTag count explosions; TestSpark carries no tag, so ordinary
    // impacts don't enter that count.
    world.templates().Add("TestBlast", nlohmann::json{{"name", "TestBlast"}, {"tag", "Blast"}}, "test");
  }
  // Minimum and maximum damage are both 30, which makes the result exact: a 100-point ship hit
  // once ends at 70.
  MineBehavior* Mine(Vector3 at, float speed = 6) {
    auto* m = MakeShot<MineBehavior>(at, 1, 30, 30, speed);
    m->impactEFX = TemplateRef{"TestBlast"};
    return m;
  }
  // Damage is fixed at 25, so one hit leaves 75 of 100. `life` is the flying time in seconds;
  // tests that don't care about it keep 6, longer than they run.
  MissileBehavior* Missile(Vector3 at, float speed = 20, float life = 6) {
    auto* m = MakeShot<MissileBehavior>(at, 1, 25, 25, speed);
    m->impactEFX = TemplateRef{"TestBlast"};
    m->MissileLifeTime = life;
    return m;
  }
  float Angle(Vector3 a, Vector3 b) { return Vector3::Angle(a, b); }
};

TEST_F(GuidedTest, MinesMissilesAndTheWideBeamSkipTheBaseStartUpThePulseDoesNot) {
  // The body is added before the first step, so a start-up that looks for one would find it. A
  // null `rb` afterwards therefore means the base start-up did not run, not that there was no
  // body.
  auto withBody = [&](ShotBehavior* s) {
    s->gameObject().AddComponent<Rigidbody>()->isKinematic = true;
    return s;
  };
  ShotBehavior* mine = withBody(Mine({0, 0, 0}));
  ShotBehavior* missile = withBody(Missile({10, 0, 0}));
  ShotBehavior* beam = withBody(MakeShot<BeamGundam>({20, 0, 0}));
  ShotBehavior* pulse = withBody(MakeShot<GundamBeam>({30, 0, 0}));
  Step();
  EXPECT_FALSE(mine->rb);
  EXPECT_FALSE(missile->rb);
  EXPECT_FALSE(beam->rb);
  EXPECT_TRUE(pulse->rb) << "the pulse runs the base start-up";
}

// ---------------------------------------------------------------- mines

TEST_F(GuidedTest, AMineLocksOnlyWithinThreeUnits) {
  struct Row {
    float offset;
    bool locks;
  };
  // The mine flies along x = 0 and the ship sits beside that line, so the closest approach equals
  // the offset: 2.8 is just inside 3 units and 3.3 just outside. The hit box radius of 0.05 is too
  // small to close that gap.
  for (Row row : {Row{2.8f, true}, Row{3.3f, false}}) {
    SCOPED_TRACE(row.offset);
    ShipHealth* ship = MakeTarget("Enemy", {row.offset, 0, 6}, 2, 0.05f);
    MineBehavior* mine = Mine({0, 0, 0}, 12);
    world.RunSeconds(1, 0.02f);  // passes the ship at z = 6 after 0.5 s
    EXPECT_EQ(mine->targetLocked, row.locks);
    // Both objects are removed before the next row, otherwise its mine could lock on to the ship
    // left over from this one.
    world.Destroy(&mine->gameObject());
    world.Destroy(&ship->gameObject());
    Step();
  }
}

// The mine passes 2 units from the ship, well inside its 3-unit lock radius, so the lock comes
// while it is still flying straight. From then on the times are measured from the lock and not
// from the launch.
TEST_F(GuidedTest, ALockedMineCirclesItsTargetAtSevenUnitsAndDetonatesThreeSecondsLater) {
  ShipHealth* ship = MakeTarget("Enemy", {2, 0, 4}, 2, 0.5f, 100);
  MineBehavior* mine = Mine({0, 0, 0}, 6);
  float lockedAt = -1;
  // Steps one at a time to catch the lock in the step where it happens, for 100 steps (2 s) at
  // most. Without a lock, lockedAt keeps -1 and the assertion below ends the test.
  for (int i = 0; i < 100 && lockedAt < 0; ++i) {
    Step();
    if (mine->targetLocked) lockedAt = world.time().time;
  }
  ASSERT_GT(lockedAt, 0);
  const Vector3 first = mine->transform().position();
  world.RunSeconds(1, 0.02f);
  EXPECT_NEAR(Vector3::Distance(mine->transform().position(), ship->transform().position()), 7, 0.01f);
  EXPECT_GT(Vector3::Distance(mine->transform().position(), first), 1) << "it goes round";
  EXPECT_FLOAT_EQ(ship->currentHealth, 100) << "not before the fuse";
  // Together with the second above this is 3.1 s after the lock, just past the 3 s fuse; one blast
  // of 30 takes the ship from 100 to 70.
  world.RunSeconds(2.1f, 0.02f);
  EXPECT_FLOAT_EQ(ship->currentHealth, 70);
  EXPECT_EQ(world.CountWithTag("Blast"), 1u);
  // Two steps are 0.04 s, enough to cover the short delay between the blast and the removal.
  Step(2);
  EXPECT_EQ(world.FindObjectsOfType<MineBehavior>().size(), 0u) << "removed 0.01 s after the blast";
}

TEST_F(GuidedTest, AMineThatNeverLocksEndsFiftyUnitsFromWhereItWasLaid) {
  // At 25 units a second the mine is at about 47.5 units after 1.9 s and would be at 52.5 after
  // 2.1 s, so the two checks stand on either side of the 50-unit limit.
  MineBehavior* mine = Mine({0, 0, 0}, 25);
  // A Ref turns false once its object is destroyed, while the raw pointer would dangle; hence the
  // raw one is used only while the Ref still holds.
  Ref<MineBehavior> ref = mine;
  world.RunSeconds(1.9f, 0.02f);
  ASSERT_TRUE(ref);
  EXPECT_LT(Vector3::Distance(mine->transform().position(), {0, 0, 0}), 50);
  world.RunSeconds(0.2f, 0.02f);
  EXPECT_FALSE(ref) << "gone at 50 units";
}

TEST_F(GuidedTest, AMineWhoseTargetIsDestroyedUnlocksBlowsUpHarmlesslyAndEnds) {
  ShipHealth* ship = MakeTarget("Enemy", {1, 0, 2}, 2, 0.5f);
  ShipHealth* bystander = MakeTarget("Far", {60, 0, 0}, 2, 0.5f);
  MineBehavior* mine = Mine({0, 0, 0}, 6);
  Ref<MineBehavior> ref = mine;
  // The ship is about 2.2 units from the launch point, already inside the lock radius, so ten
  // steps are ample for the lock.
  Step(10);
  ASSERT_TRUE(mine->targetLocked);
  world.Destroy(&ship->gameObject());
  Step(2);
  EXPECT_FALSE(mine->targetLocked);
  // The fuse keeps running after the target is gone, and 3.2 s outlasts it. At 6 units a second
  // the mine could not cover 50 units in this test, so the distance limit cannot be what ends it.
  world.RunSeconds(3.2f, 0.02f);
  EXPECT_FALSE(ref) << "the fuse ran out: blown up without a target";
  EXPECT_FLOAT_EQ(bystander->currentHealth, 100);
}

TEST_F(GuidedTest, AMineLaysEightFromTheSkillAndEachCarriesTheSkillsDamage) {
  GameObject* owner = world.CreateGameObject("Owner");
  owner->AddComponent<NetView>()->viewID = 600;
  GameObject* skill = world.Instantiate("MineSkill", {0, 0, 0}, Quaternion::identity());
  ASSERT_NE(skill, nullptr);
  skill->SetTag("Team1AntiAir");
  auto* c = skill->GetComponent<MineController>();
  ASSERT_NE(c, nullptr);
  // Damage and owner are set before the first step because the mines are laid during it and take
  // these values from the controller.
  c->damageMin = 35;
  c->damageMax = 50;
  c->ownerId = 600;
  Step();
  auto mines = world.FindObjectsOfType<MineBehavior>();
  ASSERT_EQ(mines.size(), 8u);
  for (MineBehavior* m : mines) {
    EXPECT_EQ(m->damageMin, 35);
    EXPECT_EQ(m->ownerId, 600u);
    // The skill object has the identity rotation, so its forward is +z and a mine facing backwards
    // has a negative z.
    EXPECT_LT(m->transform().forward().z, 0) << "laid behind the ship";
  }
}

// ---------------------------------------------------------------- homing missiles

TEST_F(GuidedTest, AMissileLocksWithinTwentyUnits) {
  struct Row {
    float offset;
    bool locks;
  };
  // The missile moves at only 1 unit a second, 0.04 units in two steps, so the distance stays
  // practically what the row says: 19 is inside the 20-unit radius and 21 outside.
  for (Row row : {Row{19, true}, Row{21, false}}) {
    SCOPED_TRACE(row.offset);
    ShipHealth* ship = MakeTarget("Enemy", {row.offset, 0, 0}, 2, 0.05f);
    MissileBehavior* m = Missile({0, 0, 0}, 1);
    Step(2);
    EXPECT_EQ(m->targetLocked, row.locks);
    world.Destroy(&m->gameObject());
    world.Destroy(&ship->gameObject());
    Step();
  }
}

TEST_F(GuidedTest, ALockedMissileTurnsBySlerpOfOneStepAndClosesAtItsSpeed) {
  MakeTarget("Enemy", {15, 0, 0}, 2, 0.05f);
  MissileBehavior* m = Missile({0, 0, 0}, 20);
  // The first step only takes the lock; the heading is still +z after it. The turn measured below
  // from Vector3::forward() depends on that.
  Step();
  ASSERT_TRUE(m->targetLocked);
  const Vector3 p0 = m->transform().position();
  const Vector3 to = Vector3{15, 0, 0} - p0;
  const float before = Angle(m->transform().forward(), to);
  Step();
  const float turned = Angle(Vector3::forward(), m->transform().forward());
  // The target is roughly 90 degrees off the heading, so a slerp by 0.02 turns the missile about
  // 1.8 degrees in this step. The angle is compared with the one taken before the step, as the
  // direction to the target shifts while it flies.
  EXPECT_NEAR(turned, before * 0.02f, 0.01f) << "factor = the physics step, 0.02";
  EXPECT_NEAR(Vector3::Distance(m->transform().position(), p0), 20 * 0.02f, 1e-4f);
  EXPECT_LT(Vector3::Distance(m->transform().position(), {15, 0, 0}), Vector3::Distance(p0, {15, 0, 0}));
}

TEST_F(GuidedTest, AMissileExplodesWithinThreeUnitsOnceAndDamagesItsTarget) {
  ShipHealth* ship = MakeTarget("Enemy", {5, 0, 5}, 2, 0.5f);
  MissileBehavior* m = Missile({0, 0, 0}, 20);
  // The run goes on well past the explosion, so a second one would show up as another blast, a
  // second hit or health below 75. The missile itself must still exist at the end, since its flag
  // and hit count are read from it.
  world.RunSeconds(1.5f, 0.02f);
  EXPECT_TRUE(m->exploded);
  EXPECT_FLOAT_EQ(ship->currentHealth, 75);
  EXPECT_EQ(world.CountWithTag("Blast"), 1u);
  EXPECT_EQ(m->hitsDealt(), 1);
}

TEST_F(GuidedTest, TheLifetimeEndsAMissileThatNeverReachesItsTarget) {
  // The target runs away faster than the missile flies: it would chase it for ever.
  ShipHealth* ship = MakeTarget("Enemy", {0, 0, 10}, 2, 0.5f);
  // The missile does 10 units a second for 2 s. The ship moves 0.3 per step, which is 15 a second,
  // so the gap only grows.
  MissileBehavior* m = Missile({0, 0, 0}, 10, 2);
  Ref<MissileBehavior> ref = m;
  // 110 steps are 2.2 s, just past the lifetime. The gap is then about 23 units, more than the
  // 20-unit lock radius, and the lock is still expected to hold: distance matters for taking it,
  // not for keeping it.
  for (int i = 0; i < 110; ++i) {
    ship->transform().SetPosition(ship->transform().position() + Vector3{0, 0, 0.3f});
    Step();
  }
  ASSERT_TRUE(ref);
  EXPECT_TRUE(m->targetLocked);
  EXPECT_FLOAT_EQ(m->bulletSpeed, 0) << "stopped at its lifetime";
  // 2.2 s have passed already, so this reaches 6.3 s, beyond the 2 s of flight plus the 4 s wait.
  world.RunSeconds(4.1f, 0.02f);
  EXPECT_FALSE(ref) << "gone 4 s after it stopped";
  EXPECT_FLOAT_EQ(ship->currentHealth, 100);
}

TEST_F(GuidedTest, AMissileWhoseTargetIsDestroyedFliesStraightOn) {
  ShipHealth* ship = MakeTarget("Enemy", {10, 0, 10}, 2, 0.5f);
  MissileBehavior* m = Missile({0, 0, 0}, 20);
  Step(5);
  ASSERT_TRUE(m->targetLocked);
  world.Destroy(&ship->gameObject());
  Step(2);
  EXPECT_FALSE(m->targetLocked);
  EXPECT_FALSE(m->target);
  // Heading and position are taken only after the lock is gone; the turn made during the chase
  // would otherwise count as a bend in the flight. Ten steps at 20 units a second then give 4
  // units.
  const Vector3 heading = m->transform().forward();
  const Vector3 p = m->transform().position();
  Step(10);
  const Vector3 flown = m->transform().position() - p;
  EXPECT_NEAR(Angle(flown, heading), 0, 0.01f);
  EXPECT_NEAR(flown.magnitude(), 20 * 0.2f, 1e-3f);
}

TEST_F(GuidedTest, ADecoyMakesAMissileDropItsTarget) {
  MakeTarget("Enemy", {10, 0, 0}, 2, 0.5f);
  MissileBehavior* m = Missile({0, 0, 0}, 20);
  Step();
  ASSERT_TRUE(m->targetLocked);
  // The drop must show at once, so no step follows the call: the ship is still within lock range.
  static_cast<MissileHooks*>(m)->RemoveTarget();
  EXPECT_FALSE(m->targetLocked);
  EXPECT_FALSE(m->target);
}

// ---------------------------------------------------------------- salvo

TEST_F(GuidedTest, ASalvoFiresSixParallelMissilesOneAndAHalfUnitsApartThatStopAndGo) {
  GameObject* skill = world.Instantiate("SalvoSkill", {0, 0, 0}, Quaternion::identity());
  ASSERT_NE(skill, nullptr);
  skill->SetTag("Team1AntiAir");
  Step();
  auto missiles = world.FindObjectsOfType<SalvoBehavior>();
  ASSERT_EQ(missiles.size(), 6u);
  std::vector<float> xs;
  for (SalvoBehavior* s : missiles) {
    xs.push_back(s->transform().position().x);
    EXPECT_NEAR(Angle(s->transform().forward(), Vector3::forward()), 0, 1e-3f);
  }
  // The search promises no order, so the x positions are sorted before neighbours are compared.
  std::sort(xs.begin(), xs.end());
  for (size_t i = 1; i < xs.size(); ++i) EXPECT_NEAR(xs[i] - xs[i - 1], 1.5f, 1e-4f);
  const float z0 = missiles[0]->transform().position().z;
  Ref<SalvoBehavior> one = missiles[0];
  world.RunSeconds(1, 0.02f);
  EXPECT_NEAR(one->transform().position().z - z0, 40, 1.0f) << "straight on at 40 u/s";
  // This reaches 2 s, past the 1.5 s of flight, so the position recorded next is the resting
  // place.
  world.RunSeconds(1, 0.02f);
  const float stoppedAt = one->transform().position().z;
  world.RunSeconds(1, 0.02f);
  EXPECT_FLOAT_EQ(one->transform().position().z, stoppedAt) << "stopped after its 1.5 s";
  // About 6.1 s in total, past the 1.5 s of flight plus the 4 s the stopped missile stays.
  world.RunSeconds(3.1f, 0.02f);
  EXPECT_FALSE(one) << "gone 4 s after stopping";
}

TEST_F(GuidedTest, ASalvoMissileHitsThroughItsOwnShot) {
  ShipHealth* ship = MakeTarget("Enemy", {0, 0, 12}, 2, 1);
  // The shift of 0.75 brings one missile on to the ship's line, and its neighbours, 1.5 units to
  // either side, pass outside the 1-unit sphere.
  GameObject* skill = world.Instantiate("SalvoSkill", {0.75f, 0, 0}, Quaternion::identity());
  skill->SetTag("Team1AntiAir");
  skill->GetComponent<SalvoController>()->damageMin = 15;
  // The upper bound is exclusive, so a range of 15 to 16 can only give 15, and 100 becomes exactly
  // 85.
  skill->GetComponent<SalvoController>()->damageMax = 16;
  world.RunSeconds(1, 0.02f);
  EXPECT_FLOAT_EQ(ship->currentHealth, 85) << "the one missile in line, once";
}

// ---------------------------------------------------------------- wide beam and pulse

class BeamTest : public GuidedTest {
 protected:
  void SetUp() override {
    // destroyOnHit is off so that the pulse survives its first hit and can reach a second ship
    // behind it.
    world.templates().Add("TestPulse", nlohmann::json{{"name", "TestPulse"},
                                                      {"components", {{{"type", "GundamBeam"}, {"bulletSpeed", 90},
                                                                       {"impactEFX", "TestSpark"}, {"destroyOnHit", false}}}}},
                          "test");
    muzzle = world.CreateGameObject("Muzzle");
    muzzle->transform().SetPosition({0, 50, 0});
    GameObject* go = world.CreateGameObject("Beam");
    go->SetTag("Team1AntiAir");
    go->SetLayer(Layer("Team1Fire"));
    // The beam keeps its local pose under the muzzle, so it starts at the muzzle and turns with
    // it; destroying or switching off the muzzle also takes the beam along.
    go->transform().SetParent(&muzzle->transform(), false);
    lr = go->AddComponent<LineRenderer>();
    beam = go->AddComponent<BeamGundam>();
    // The beam itself must not fly off; it stays at the muzzle, and only the pulse it releases
    // moves.
    beam->bulletSpeed = 0;
    beam->m_pulsePrefab = TemplateRef{"TestPulse"};
    beam->damageMin = 30;
    beam->damageMax = 45;
    beam->ownerId = 88;
    GameObject* sparks = world.CreateGameObject("Lightning");
    sparks->transform().SetParent(&go->transform(), false);
    beam->lightning = sparks->AddComponent<ParticleSystem>();
  }
  GameObject* muzzle = nullptr;
  LineRenderer* lr = nullptr;
  BeamGundam* beam = nullptr;
};

TEST_F(BeamTest, TheBeamDrawsANinetyFiveUnitCurveThatBendsDownAndSweepsWithItsMuzzle) {
  Step();
  EXPECT_EQ(lr->GetPosition(0), muzzle->transform().position());
  const Vector3 end = lr->GetPosition(lr->positionCount() - 1);
  EXPECT_EQ(end, beam->end);
  for (int i = 1; i < lr->positionCount(); ++i)
    EXPECT_LT(lr->GetPosition(i).y, lr->GetPosition(i - 1).y) << "each point lower than the one before";
  EXPECT_LT(end.y, 50) << "bent towards the surface";
  EXPECT_GT(end.z, 50);
  // The 95 units are measured along the curve, so the straight line from muzzle to end has to be
  // shorter.
  EXPECT_LT(Vector3::Distance(end, {0, 50, 0}), 95) << "95 units of curved path";
  // A yaw of 90 degrees turns +z into +x: the reach moves from z to x, while the height of the end
  // stays the same.
  muzzle->transform().SetRotation(Quaternion::Euler({0, 90, 0}));
  Step();
  const Vector3 swept = lr->GetPosition(lr->positionCount() - 1);
  EXPECT_GT(swept.x, 50) << "the line follows the muzzle";
  EXPECT_NEAR(swept.z, 0, 1e-3f);
  EXPECT_NEAR(swept.y, end.y, 1e-3f);
  EXPECT_LT(Vector3::Distance(beam->lightning->transform().position(), swept), 1e-3f)
      << "the lightning plays where the beam ends";
}

TEST_F(BeamTest, ThePulseStrikesEveryShipInItsPathOnceWithTheBeamsDamage) {
  ShipHealth* a = MakeTarget("A", {0, 50, 20}, 2, 1.5f);
  ShipHealth* b = MakeTarget("B", {0, 50, 40}, 2, 1.5f);
  Step();
  auto pulses = world.FindObjectsOfType<GundamBeam>();
  ASSERT_EQ(pulses.size(), 1u);
  EXPECT_TRUE(pulses[0]->CompareTag("Team1AntiAir"));
  EXPECT_EQ(pulses[0]->ownerId, 88u);
  world.RunSeconds(1, 0.02f);
  for (ShipHealth* h : {a, b}) {
    // Damage lies between 30 and 44, as the maximum of 45 is exclusive. One hit leaves 56 to 70,
    // whereas a second would leave 40 at most, so the lower bound also proves that each ship is
    // struck once.
    EXPECT_LE(h->currentHealth, 100 - 30);
    EXPECT_GE(h->currentHealth, 100 - 44);
  }
  EXPECT_EQ(pulses[0]->hitsDealt(), 2);
}

TEST_F(BeamTest, ABeamWhoseShipIsDisabledOrDestroyedEndsCleanlyAndItsPulseFliesOn) {
  // At 90 units a second the pulse needs about 0.67 s to get here, but the muzzle is destroyed
  // after about 0.1 s, so the hit can only come once the beam is gone.
  ShipHealth* far = MakeTarget("Far", {0, 50, 60}, 2, 1.5f);
  Step();
  Ref<BeamGundam> ref = beam;
  muzzle->SetActive(false);  // the ship switched off: its beam with it
  Step(3);
  muzzle->SetActive(true);
  Step();
  EXPECT_TRUE(ref);
  world.Destroy(muzzle);  // the ship destroyed: the beam goes with it
  Step();
  EXPECT_FALSE(ref);
  world.RunSeconds(1, 0.02f);
  EXPECT_LT(far->currentHealth, 100) << "the pulse flew on";
}

// ---------------------------------------------------------------- twin-orb shield

TEST_F(GuidedTest, TwinOrbHitsWithinDelayTimeCountOnce) {
  // The orbs start on the x axis and the ships stand on the z axis at the same radius of 4, so
  // after a quarter turn each orb meets a ship at the same moment.
  ShipHealth* a = MakeTarget("A", {0, 0, 4}, 2, 0.5f, 1000);
  ShipHealth* b = MakeTarget("B", {0, 0, -4}, 2, 0.5f, 1000);
  GameObject* go = world.CreateGameObject("Orbs");
  go->SetTag("Team1AntiAir");
  for (const char* name : {"Orb1", "Orb2"}) {
    GameObject* orb = world.CreateGameObject(name);
    orb->transform().SetParent(&go->transform(), false);
    orb->transform().SetLocalPosition({std::string(name) == "Orb1" ? -4.0f : 4.0f, 0, 0});
  }
  auto* shield = go->AddComponent<BWingShield>();
  shield->damageMin = shield->damageMax = 10;
  shield->impactEFX = TemplateRef{"TestSpark"};
  world.RunSeconds(0.6f, 0.02f);  // a quarter turn: the orbs pass both ships in one step
  EXPECT_EQ(shield->hitsDealt(), 1);
  // Which of the two ships takes the counted hit is left open, so only the sum is checked: 2000
  // less one hit of 10.
  EXPECT_FLOAT_EQ(a->currentHealth + b->currentHealth, 2000 - 10);
  world.RunSeconds(0.8f, 0.02f);  // another half turn, more than 0.75 s after the first hit
  EXPECT_EQ(shield->hitsDealt(), 2);
}

}  // namespace
}  // namespace zeph
