// The ability manager on one ship in a headless World: the owner's decision (energy equal to the
// cost is enough, the cooldown of a held button), the use on receipt (energy discharged, the
// objects of a burst spawned and removed after the duration), blocking, refused calls; and the
// rule that sets each attachable skill apart.
#include <gtest/gtest.h>

#include <string>

#include "combat_fixture.h"
#include "game/combat/ability_manager.h"
#include "game/combat/combat_rules.h"
#include "game/combat/skills/attachable_skills.h"
#include "game/common/item.h"
#include "game/flight/fixed_button.h"
#include "platform/net/client/rpc.h"
#include "platform/physics/rigidbody.h"

namespace zeph {
namespace {

// The first fixture puts an AbilityManager on a bare ship with three buttons, the second hangs
// single skill components below plain ships. Tests call a skill or hold a button, run the World's
// clock for a set time, then read energy, counters and button flags. Uses are counted in two ways:
// skillObjectsSpawned keeps the total so far, while the tag count gives the objects still alive.
// Several skill tests call OnTriggerEnter directly, so their result does not depend on the physics
// finding a contact.
class AbilityTest : public test::CombatTest {
 protected:
  AbilityTest() {
    world.templates().Add("TestSkill", nlohmann::json{{"name", "TestSkill"}, {"tag", "Skill"}}, "test");
  }
  void SetUp() override {
    ship = world.CreateGameObject("Ship");
    ship->SetTag("Team1");
    health = ship->AddComponent<ShipHealth>();
    health->startingHealth = 100;
    health->startingEnergy = 20;
    abilities = ship->AddComponent<AbilityManager>();
    for (int i = 0; i < 3; ++i) {
      GameObject* b = world.CreateGameObject("Button" + std::to_string(i));
      buttons[i] = b->AddComponent<FixedButton>();
    }
    // The starting values are set before this step, which lets the components start and fill the
    // ship's energy from them.
    Step();
  }
  Equipment Module(int cost, float cooldown, int count = 1, float rate = 0, float duration = 1) {
    Equipment e;
    e.shotPrefab = TemplateRef{"TestSkill"};
    e.energyCost = cost;
    e.cooldown = cooldown;
    e.bulletCount = count;
    e.bulletRate = rate;
    e.duration = duration;
    return e;
  }
  void Equip(int slot, const Equipment& e) {
    abilities->equipAbility(e, slot);
    // The button is joined to the slot by hand, since this ship has no controls of its own.
    abilities->unitAbilities[slot].skillButton = buttons[slot];
  }
  // The template carries the tag "Skill", so finding its objects under this tag also shows that
  // they were retagged for the ship's team.
  size_t Objects() { return world.CountWithTag("Team1AntiAir"); }

  GameObject* ship = nullptr;
  ShipHealth* health = nullptr;
  AbilityManager* abilities = nullptr;
  FixedButton* buttons[3] = {};
};

TEST_F(AbilityTest, EnergyEqualToTheCostIsEnoughAndCostlierButtonsGreyOut) {
  Equip(0, Module(20, 3));
  Equip(1, Module(5, 3));
  ASSERT_EQ(health->GetEnergy(), 20);
  // 20 energy against a cost of 20 leaves exactly 0, so a check that asked for more than the cost
  // would fail here. Slot 1 costs 5 and greys out in the same call, with no step between.
  abilities->UseSkill(0);
  EXPECT_EQ(health->GetEnergy(), 0);
  EXPECT_EQ(abilities->skillObjectsSpawned(), 1);
  EXPECT_TRUE(buttons[0]->noEnergy);
  EXPECT_TRUE(buttons[1]->noEnergy);
  abilities->UseSkill(1);
  EXPECT_EQ(abilities->skillObjectsSpawned(), 1) << "no energy left";
}

TEST_F(AbilityTest, AHeldButtonUsesTheSkillOncePerCooldown) {
  health->startingEnergy = 1000;
  // startingEnergy was already applied in SetUp, so a later change needs this reset to reach the
  // current energy.
  health->ResetHealth();
  Equip(0, Module(0, 3));
  buttons[0]->Pressed = true;
  // The last use falls at 9 s and the next would be due at 12 s, so ending at 10 s keeps the count
  // clear of step rounding and leaves the button in its cooldown.
  world.RunSeconds(10);
  EXPECT_EQ(abilities->skillObjectsSpawned(), 4) << "at 0, 3, 6 and 9 s";
  EXPECT_TRUE(buttons[0]->skillUsed);
}

TEST_F(AbilityTest, ABurstSpawnsItsObjectsApartAndEachGoesAfterTheDuration) {
  // Spawns fall at 0, 0.2 and 0.4 s and removals at 1, 1.2 and 1.4 s. The checks come at 0, 0.21,
  // 0.41, 1.03 and 1.53 s, so the fourth lies between the first and second removal.
  Equip(0, Module(0, 10, 3, 0.2f, 1));
  abilities->UseSkill(0);
  EXPECT_EQ(Objects(), 1u);
  world.RunSeconds(0.21f);
  EXPECT_EQ(Objects(), 2u);
  world.RunSeconds(0.2f);
  EXPECT_EQ(Objects(), 3u);
  world.RunSeconds(0.62f);
  EXPECT_EQ(Objects(), 2u) << "the first went 1 s after its spawn";
  world.RunSeconds(0.5f);
  EXPECT_EQ(Objects(), 0u);
}

TEST_F(AbilityTest, NothingWhileDisabledAndASecondDisableIsIgnored) {
  Equip(0, Module(0, 0.1f));
  abilities->Disable(2);
  // If this call extended the first, the controls would still be blocked at the last check, 2.2 s
  // in.
  abilities->Disable(10);
  EXPECT_TRUE(buttons[0]->noEnergy);
  // The button stays held throughout, so the skill fires as soon as the block ends; the 0.1 s
  // cooldown adds no real wait.
  buttons[0]->Pressed = true;
  world.RunSeconds(1.9f);
  EXPECT_EQ(abilities->skillObjectsSpawned(), 0);
  world.RunSeconds(0.3f);
  EXPECT_FALSE(abilities->disableControls) << "the first disable ends it";
  EXPECT_GT(abilities->skillObjectsSpawned(), 0);
}

TEST_F(AbilityTest, EmptySlotOnlyStartsItsCooldown) {
  abilities->unitAbilities[2].skillButton = buttons[2];
  abilities->unitAbilities[2].skillCooldown = 4;
  // A local use of an empty slot is accepted and only marks the button, whereas the same case
  // arriving as a call in the next test is refused and counted.
  abilities->UseSkill(2);
  EXPECT_TRUE(buttons[2]->skillUsed);
  EXPECT_EQ(abilities->skillObjectsSpawned(), 0);
}

TEST_F(AbilityTest, BadCallsAreRefusedCountedAndChangeNothing) {
  Equip(0, Module(10, 1));
  struct Case { int index; int owner; const char* why; };
  // This ship has no NetView and answers to owner 0, so each row has a single thing wrong with it.
  const Case cases[] = {{3, 0, "slot out of range"}, {-1, 0, "negative slot"}, {0, 55, "another ship's id"},
                        {1, 0, "no skill in the slot"}};
  NetMessageInfo info;
  info.senderActor = 4;
  int refused = RefusalCount(world);
  for (const Case& c : cases) {
    abilities->VeskRpcUseAbility(c.index, c.owner, info);
    // The expected total rises by one per row, so a call that is let through, or counted twice,
    // fails at its own row.
    EXPECT_EQ(RefusalCount(world), ++refused) << c.why;
  }
  abilities->VeskRpcUseBagAbility(6, 0, info);
  EXPECT_EQ(RefusalCount(world), ++refused);
  EXPECT_EQ(health->GetEnergy(), 20) << "no energy moved";
  EXPECT_EQ(abilities->skillObjectsSpawned(), 0) << "nothing spawned";
  // The same slot and owner with nothing wrong: 20 less 10 leaves 10, which shows that the
  // refusals came from the arguments and not from a ship unable to act.
  abilities->VeskRpcUseAbility(0, 0, info);
  EXPECT_EQ(health->GetEnergy(), 10) << "a good call discharges on receipt";
}

// ---------------------------------------------------------------- attachable skills

class SkillTest : public test::CombatTest {
 protected:
  GameObject* Ship(const char* tag, Vector3 at) {
    // The object is named after its tag, which is why a skill below it can be found as
    // "Team1/Skill".
    GameObject* s = world.CreateGameObject(tag);
    s->SetTag(tag);
    s->transform().SetPosition(at);
    return s;
  }
  template <class T>
  T* Skill(GameObject* ship, const char* tag = "Team1AntiAir") {
    GameObject* go = world.CreateGameObject("Skill");
    go->SetTag(tag);
    // The parent is set before the component is added, so the skill has its ship above it from the
    // start.
    go->transform().SetParent(&ship->transform(), false);
    return go->AddComponent<T>();
  }
};

TEST_F(SkillTest, AnAttachedSkillSitsOnItsOwnAnchorElseTheGivenOneElseTheShipsScannerAnchor) {
  struct Case {
    const char* name;
    bool attach, ownAnchor, fallback, scannerAnchors;
    const char* parent;  // name of the object the skill ends up under
  };
  const Case cases[] = {
      {"own anchor first", true, true, true, true, "Own"},
      {"then the given one", true, false, true, true, "Given"},
      {"then the ship's last scanner anchor", true, false, false, true, "Scanner2"},
      {"no anchor: stays put", true, false, false, false, "Loose"},
      {"not attached: stays put", false, true, true, true, "Loose"},
  };
  for (const Case& c : cases) {
    GameObject* ship = Ship("Team1", {0, 0, 0});
    // The offset and the quarter turn set an anchor apart from the ship and from the loose object,
    // so a skill that took the parent but not its pose would be noticed.
    auto place = [&](const char* name, Transform& under, Vector3 at) {
      GameObject* go = world.CreateGameObject(name);
      go->transform().SetParent(&under, false);
      go->transform().SetLocalPosition(at);
      go->transform().SetLocalRotation(Quaternion::Euler(0, 90, 0));
      return go;
    };
    if (c.scannerAnchors)
      for (const char* n : {"Scanner1", "Scanner2"}) place(n, ship->transform(), {1, 2, 3})->SetTag("ScannerAnchor");
    GameObject* own = place("Own", ship->transform(), {4, 0, 0});
    GameObject* given = place("Given", ship->transform(), {0, 5, 0});
    GameObject* loose = world.CreateGameObject("Loose");
    loose->transform().SetPosition({9, 9, 9});
    // The skill begins under the loose object, so ending there means that MountOn left it alone.
    auto* skill = Skill<AttachableSkill>(loose);
    skill->attach = c.attach;
    if (c.ownAnchor) skill->attachTo = own;
    skill->MountOn(c.fallback ? &given->transform() : nullptr, ship->transform());
    Transform& parent = *skill->transform().parent();
    EXPECT_EQ(parent.gameObject().name(), c.parent) << c.name;
    EXPECT_LT(Vector3::Distance(skill->transform().position(), parent.position()), 1e-4f) << c.name;
    if (std::string(c.parent) != "Loose") {
      EXPECT_LT(Quaternion::Angle(skill->transform().rotation(), parent.rotation()), 0.01f) << c.name;
    }
    world.Destroy(ship);
    world.Destroy(loose);
    // Destroy takes effect in the step, so the next case starts without this one's ship and
    // anchors.
    Step();
  }
}

TEST_F(SkillTest, ShieldAbsorbsUntilUsedUpThenTheRestGoesThrough) {
  GameObject* ship = Ship("Team1", {0, 0, 0});
  auto* health = ship->AddComponent<ShipHealth>();
  auto* shield = Skill<ShieldBehavior>(ship);
  shield->shieldModifier = 50;
  // The shield starts in this step, with its modifier already set, and marks the ship as shielded.
  Step();
  ASSERT_TRUE(health->shieldActive);
  const int hits[] = {20, 20, 20};
  // TakeDamage returns what remains of the shield: 50 - 20 = 30, then 10, then -10. A negative
  // result is the damage that goes through, here 10 of the last 20.
  const int left[] = {30, 10, -10};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(shield->TakeDamage(hits[i]), left[i]);
  EXPECT_FALSE(health->shieldActive);
  // The shielded flag drops within the last hit, but the object itself is gone only after a step.
  Step();
  EXPECT_EQ(world.Find("Team1/Skill"), nullptr) << "used up, it goes";
}

TEST_F(SkillTest, PulseGrowsTo41InAbout1Point8SecondsThenStops) {
  GameObject* ship = Ship("Team1", {0, 0, 0});
  auto* emp = Skill<EMPBehaviour>(ship);
  auto* sphere = emp->gameObject().AddComponent<SphereCollider>();
  sphere->isTrigger = true;
  sphere->radius = 1;
  struct Case { float at; float radius; bool on; };
  // The radius grows by 22 a second from 1: 1 + 22 x 0.5 = 12, then 23 and 39.5, reaching 41 after
  // 40 / 22 = 1.82 s. The tolerance of 0.8 allows for about 0.036 s of growth. At 2 s the radius
  // holds and the collider is off.
  const Case cases[] = {{0.5f, 12, true}, {1.0f, 23, true}, {1.75f, 39.5f, true}, {2.0f, 41, false}};
  float t = 0;
  for (const Case& c : cases) {
    // The rows give times from the start while RunSeconds takes a length, so they must stay in
    // rising order.
    world.RunSeconds(c.at - t);
    t = c.at;
    EXPECT_NEAR(sphere->radius, c.radius, 0.8f) << c.at;
    EXPECT_EQ(sphere->enabled(), c.on) << c.at;
  }
}

TEST_F(SkillTest, PulseStunsOpposingShipsOnlyNotItsOwn) {
  GameObject* ship = Ship("Team1", {0, 0, 0});
  auto* emp = Skill<EMPBehaviour>(ship);
  GameObject* enemy = Ship("Team2", {5, 0, 0});
  auto* enemyHit = enemy->AddComponent<SphereCollider>();
  GameObject* friendShip = Ship("Team1", {3, 0, 0});
  auto* friendHit = friendShip->AddComponent<SphereCollider>();
  auto* ownHit = ship->AddComponent<SphereCollider>();
  // The ship's own collider and a teammate's come first, so the count is still 0 when the enemy is
  // touched and the 1 can only be the enemy's.
  emp->OnTriggerEnter(*ownHit);
  emp->OnTriggerEnter(*friendHit);
  EXPECT_EQ(emp->shipsStunned(), 0);
  emp->OnTriggerEnter(*enemyHit);
  EXPECT_EQ(emp->shipsStunned(), 1);
}

TEST_F(SkillTest, LaserPulsesATenthOfItsDamageTenTimesASecond) {
  world.templates().Add("TestPulse", nlohmann::json{{"name", "TestPulse"}, {"components", {{{"type", "ShotBehaviorPlayer"}, {"bulletSpeed", 0}}}}}, "test");
  GameObject* ship = Ship("Team1", {0, 0, 0});
  auto* laser = Skill<LaserBehavior>(ship);
  laser->m_pulsePrefab = TemplateRef{"TestPulse"};
  laser->damageMin = 25;
  laser->damageMax = 35;
  world.RunSeconds(1.0f);
  // Pulses at 0, 0.1 and so on up to 1.0 s make 11; the margin of 1 covers a last pulse that falls
  // on either side of the end.
  EXPECT_NEAR(laser->pulses(), 11, 1) << "one at once, then every 0.1 s";
  const auto pulses = world.FindGameObjectsWithTag("Team1AntiAir");
  ASSERT_FALSE(pulses.empty());
  auto* shot = pulses.back()->GetComponent<ShotBehavior>();
  // A tenth of 25 and of 35 is cut to a whole number: 2.5 becomes 2 and 3.5 becomes 3.
  EXPECT_EQ(shot->damageMin, 2);
  EXPECT_EQ(shot->damageMax, 3);
}

TEST_F(SkillTest, WarpWithoutABaseJumps55AheadAnd40Down) {
  GameObject* ship = Ship("Team1", {0, 100, 0});
  auto* warp = Skill<WarpBehavior>(ship);
  (void)warp;
  world.RunSeconds(0.6f);
  // The ship is not turned, so ahead is +z: from (0, 100, 0) it lands at z = 0 + 55 and y = 100 -
  // 40 = 60.
  EXPECT_NEAR(ship->transform().position().z, 55, 1e-3);
  EXPECT_NEAR(ship->transform().position().y, 60, 1e-3);
}

TEST_F(SkillTest, HackBlocksASeenShipEverySecondForFourSeconds) {
  GameObject* ship = Ship("Team1", {0, 0, 0});
  auto* hack = Skill<HackBehavior>(ship);
  GameObject* enemy = Ship("Team2", {0, 0, 8});
  auto* hit = enemy->AddComponent<SphereCollider>();
  auto* skills = enemy->AddComponent<AbilityManager>();
  Step();
  hack->OnTriggerEnter(*hit);
  // The first block comes within the touch itself, before any time passes.
  EXPECT_TRUE(skills->disableControls);
  world.RunSeconds(5);
  // A fifth hack would fall at 4 s, so running to 5 s shows that they have stopped.
  EXPECT_EQ(hack->hacks(), 4) << "at 0, 1, 2 and 3 s";
  GameObject* behind = Ship("Team2", {0, 0, -30});
  // The skill faces +z with its ship, so an object at z = -30 is behind it, while the hacked ship
  // stood ahead at z = 8.
  EXPECT_FALSE(hack->Sees(*behind));
}

}  // namespace
}  // namespace zeph
