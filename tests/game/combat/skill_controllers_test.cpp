// The skill controllers in a headless World: each member's timetable (effect, payload, dash) as a
// table, the owner wait, a skill object removed mid-way, the twin-orb launcher's mount, and the
// ability manager's channelling and animator triggers on a use.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "combat_fixture.h"
#include "game/combat/ability_manager.h"
#include "game/combat/combat_rules.h"
#include "game/combat/guided_shots.h"
#include "game/combat/skills/bwing_shield.h"
#include "game/combat/skills/skill_controllers.h"
#include "game/combat/weapon_controller.h"
#include "game/common/item.h"
#include "game/flight/model_ref.h"
#include "game/flight/third_person_input.h"
#include "platform/net/client/net_service.h"
#include "platform/net/client/net_view.h"
#include "platform/net/client/rpc.h"
#include "platform/render/components/animator.h"

namespace zeph {
namespace {

// The id the ship's network view is registered under. The controllers get it as ownerId, and the
// damage and ownership checks below compare against it.
constexpr uint32_t kShipId = 501;

// Builds one ship with a muzzle, a sword and a skill anchor, and the templates that the
// controllers spawn. Spawn is public because the lambdas in the timetable test call it through a
// ControllerTest&, which C++ does not allow a derived test to do with a protected member.
class ControllerTest : public test::CombatTest {
 protected:
  ControllerTest() {
    TemplateLibrary& t = world.templates();
    t.Add("TestFx", nlohmann::json{{"name", "TestFx"}, {"tag", "TestFx"}}, "test");
    // A bullet speed of 0 keeps a payload where it was spawned, so a test can compare its position
    // exactly, frames later.
    t.Add("TestPayload", nlohmann::json{{"name", "TestPayload"}, {"components", {{{"type", "ShotBehaviorPlayer"}, {"bulletSpeed", 0}}}}},
          "test");
    t.Add("TestOrbs", nlohmann::json{{"name", "TestOrbs"}, {"components", {{{"type", "BWingShield"}}}}}, "test");
  }
  void SetUp() override {
    ASSERT_TRUE(world.ctx<NetService>().SetOfflineMode(true));  // single-player: the ship is this client's
    ship = world.CreateGameObject("Ship");
    ship->SetTag("Team1");
    auto* view = ship->AddComponent<NetView>();
    // The id is set before the view is registered, so that an ownerId of 501 leads to this ship.
    view->viewID = static_cast<int>(kShipId);
    world.ctx<NetService>().RegisterView(*view);
    GameObject* model = world.CreateGameObject("Model");
    model->transform().SetParent(&ship->transform(), false);
    auto* ref = model->AddComponent<ModelRef>();
    muzzle = world.CreateGameObject("muzzle");
    muzzle->transform().SetParent(&model->transform(), false);
    // With the ship at the origin the muzzle is at z = 2, while Spawn puts the skill object at z =
    // 3. The two differ so that a payload's position tells which one it came from.
    muzzle->transform().SetLocalPosition({0, 0, 2});
    sword = world.CreateGameObject("sword");
    sword->transform().SetParent(&model->transform(), false);
    sword->transform().SetLocalPosition({1, 0, 0.5f});
    ref->muzzle = &muzzle->transform();
    ref->sword = &sword->transform();
    anchor = world.CreateGameObject("SkillAnchor");
    anchor->transform().SetParent(&ship->transform(), false);
    anchor->transform().SetLocalPosition({0, 0, 3});
    Step();
  }


 public:
  // A skill object with controller T and `points` spawn points 1 unit apart along x, spawned as
  // the ability manager does (tag, layer, damage); the owner is given when `owner` is set.
  template <class T>
  T* Spawn(int points, float delayvfx, float delaymissile, bool owner = true) {
    // All fields are filled in before the world runs another frame, so the controller's first
    // update already sees its spawn points, delays and owner. With `points` at 0 the list stays
    // empty, as the two gun controllers are spawned here.
    GameObject* go = world.CreateGameObject("Skill");
    go->SetTag("Team1AntiAir");
    go->SetLayer(Layer("Team1Fire"));
    go->transform().SetPosition({0, 0, 3});
    T* c = go->AddComponent<T>();
    for (int i = 0; i < points; ++i) {
      GameObject* p = world.CreateGameObject("P" + std::to_string(i));
      p->transform().SetParent(&go->transform(), false);
      p->transform().SetLocalPosition({static_cast<float>(i), 0, 0});
      c->spawnpoints.push_back(p);
    }
    // The twin-orb controller launches an object with a BWingShield, the others one with a
    // ShotBehaviorPlayer. Tests find payloads by these component types, so the template has to
    // match T.
    c->MissilePrefab = TemplateRef{std::is_same_v<T, BWingController> ? "TestOrbs" : "TestPayload"};
    c->VFXPrefab = TemplateRef{"TestFx"};
    c->delayvfx = delayvfx;
    c->delaymissile = delaymissile;
    // The two damages differ, so a controller that swapped minimum and maximum would fail the
    // payload checks.
    c->damageMin = 11;
    c->damageMax = 13;
    // Without an owner, ownerId keeps its default value, which is what the owner-wait tests rely
    // on.
    if (owner) c->ownerId = kShipId;
    return c;
  }


 protected:
  GameObject* ship = nullptr;
  GameObject* muzzle = nullptr;
  GameObject* sword = nullptr;
  GameObject* anchor = nullptr;
};

// When each step of a timetable happens: the first frame time the effect and the payloads
// appeared, the payload count, and the ship's dash.
struct Timetable {
  // Negative means that the step has not happened. Watch uses this to record only the first time.
  float effectAt = -1, payloadAt = -1;
  int payloads = 0;
  float dashFrom = -1, dashTo = -1, dashed = 0;
};

// One controller and its expected timetable, with negative times for steps that must not happen.
// The spawn is a function so that the skill object is created only when its row runs, after the
// objects of the row before are gone.
struct ControllerRow {
  const char* name;
  std::function<SkillController*(ControllerTest&)> spawn;
  float effectAt, payloadAt;
  int payloads;
  float dashFrom, dashTo;
};

// Runs the world frame by frame and looks at it after each frame, so times are only as fine as dt.
// Effects are counted by tag over the whole world, so none may be left over when a call begins.
// Payloads are read from the controller's own counter.
Timetable Watch(World& world, SkillController* c, GameObject* ship, float seconds) {
  Timetable out;
  const float dt = 0.01f;
  // Times are taken from this point because the world clock keeps running from one row to the
  // next.
  const float start = world.time().time;
  Vector3 last = ship->transform().position();
  for (float elapsed = 0; elapsed < seconds; elapsed += dt) {
    world.Run(1, dt);
    const float now = world.time().time - start;
    if (out.effectAt < 0 && world.CountWithTag("TestFx") > 0) out.effectAt = now;
    if (out.payloadAt < 0 && c && c->payloadsSpawned() > 0) out.payloadAt = now;
    const Vector3 p = ship->transform().position();
    const float moved = Vector3::Distance(p, last);
    // A dash at 80 units a second moves the ship 0.8 units in a 0.01 s frame, far above this
    // threshold, which only filters out rounding noise.
    if (moved > 1e-4f) {
      // The movement seen now took place during the frame just ended, so the dash began one dt
      // earlier: a first move seen at 1.21 s gives 1.20.
      if (out.dashFrom < 0) out.dashFrom = now - dt;
      out.dashTo = now;
      out.dashed += moved;
    }
    last = p;
  }
  out.payloads = c ? c->payloadsSpawned() : 0;
  return out;
}

TEST_F(ControllerTest, EveryControllerKeepsItsTimetable) {
  // The payload is due at delayvfx + delaymissile, for the sword 0.2 + 0.5 = 0.7. Its dash starts
  // 0.5 s after that, at 1.2, and lasts 0.7 s, to 1.9. With both delays at 0 the payloads appear
  // in the first frame, at 0.01. The payload count need not equal the number of points: ten points
  // give 8 mines, and three points give a single orb launcher.
  const std::vector<ControllerRow> rows = {
      {"sword", [](ControllerTest& t) { return t.Spawn<SwordController>(1, 0.2f, 0.5f); }, 0.2f, 0.7f, 1, 1.2f, 1.9f},
      {"beam gun", [](ControllerTest& t) { return t.Spawn<BeamGunController>(0, 0.2f, 0.5f); }, 0.2f, 0.7f, 1, -1, -1},
      {"stun gun", [](ControllerTest& t) { return t.Spawn<StunGunController>(0, 0.1f, 0.3f); }, 0.1f, 0.4f, 1, -1, -1},
      {"shuriken", [](ControllerTest& t) { return t.Spawn<ShurikenController>(1, 0.1f, 0.3f); }, 0.1f, 0.4f, 1, -1, -1},
      {"mines, ten points", [](ControllerTest& t) { return t.Spawn<MineController>(10, 0, 0); }, -1, 0.01f, 8, -1, -1},
      {"salvo", [](ControllerTest& t) { return t.Spawn<SalvoController>(6, 0, 0); }, -1, 0.01f, 6, -1, -1},
      {"spread, five points", [](ControllerTest& t) { return t.Spawn<SpreadController>(5, 0, 0); }, -1, 0.01f, 5, -1, -1},
      {"twin orbs", [](ControllerTest& t) { return t.Spawn<BWingController>(3, 0, 0); }, -1, 0.01f, 1, -1, -1},
  };
  for (const ControllerRow& row : rows) {
    SCOPED_TRACE(row.name);
    // The sword's dash leaves the ship about 56 units away, so each row starts by putting it back.
    ship->transform().SetPosition({0, 0, 0});
    SkillController* c = row.spawn(*this);
    // 2.2 s outlasts the longest timetable, the sword's, which ends at 1.9 s.
    const Timetable got = Watch(world, c, ship, 2.2f);
    // Frame times are 0.01 s apart: a step due at t shows in the frame ending at t or the next;
    // the dash comes after three waits and a move in the next frame.
    if (row.effectAt < 0) {
      EXPECT_LT(got.effectAt, 0) << "no effect";
    } else {
      // The tolerance is two frames of 0.01 s and a little for float rounding.
      EXPECT_NEAR(got.effectAt, row.effectAt, 0.021f);
    }
    EXPECT_NEAR(got.payloadAt, row.payloadAt, 0.021f);
    EXPECT_EQ(got.payloads, row.payloads);
    if (row.dashFrom < 0) {
      EXPECT_FLOAT_EQ(got.dashed, 0) << "no dash";
    } else {
      // The dash gets about four frames of tolerance, because each wait before it can end up to a
      // frame late and the delays add up.
      EXPECT_NEAR(got.dashFrom, row.dashFrom, 0.045f);
      EXPECT_NEAR(got.dashTo, row.dashTo, 0.045f);
      EXPECT_NEAR(got.dashed, 56, 1.0f) << "80 units a second for 0.7 s";
    }
    // The controller goes first, so that it can spawn nothing more, then its payloads of either
    // kind. The step lets the removals take effect before the next row looks at the world.
    world.Destroy(&c->gameObject());
    for (ShotBehaviorPlayer* p : world.FindObjectsOfType<ShotBehaviorPlayer>()) world.Destroy(&p->gameObject());
    for (BWingShield* p : world.FindObjectsOfType<BWingShield>()) world.Destroy(&p->gameObject());
    Step();
  }
}

TEST_F(ControllerTest, PayloadsCarryTheSkillObjectsTagLayerDamageAndOwner) {
  SkillController* c = Spawn<SpreadController>(3, 0, 0);
  // With both delays at 0 a single step is enough for all payloads to appear.
  Step();
  int n = 0;
  for (ShotBehaviorPlayer* p : world.FindObjectsOfType<ShotBehaviorPlayer>()) {
    ++n;
    EXPECT_TRUE(p->CompareTag("Team1AntiAir"));
    EXPECT_EQ(p->gameObject().layer(), Layer("Team1Fire"));
    EXPECT_EQ(p->damageMin, 11);
    EXPECT_EQ(p->damageMax, 13);
    EXPECT_EQ(p->ownerId, kShipId);
  }
  // Without this count the loop above would pass even if it had found no payload.
  EXPECT_EQ(n, 3);
  EXPECT_EQ(c->payloadsSpawned(), 3);
}

TEST_F(ControllerTest, ControllersThatWaitForTheOwnerStartTheirTimetableWhenItIsKnown) {
  SkillController* mines = Spawn<MineController>(8, 0, 0, /*owner=*/false);
  SkillController* salvo = Spawn<SalvoController>(6, 0, 0, /*owner=*/false);
  // 50 frames without an owner show that the mines really wait, and are not just a frame late.
  world.RunSeconds(0.5f, 0.01f);
  EXPECT_EQ(mines->payloadsSpawned(), 0) << "the mines wait for their owner";
  EXPECT_EQ(salvo->payloadsSpawned(), 6) << "the salvo fires at creation";
  // The controller reads ownerId while it waits, so writing the field is enough to start it, and
  // with delays of 0 the mines are laid in the next step.
  mines->ownerId = kShipId;
  Step();
  EXPECT_EQ(mines->payloadsSpawned(), 8);
}

TEST_F(ControllerTest, ASkillObjectRemovedBeforeADelayEndsItsTimetable) {
  SkillController* c = Spawn<SwordController>(1, 0.2f, 0.5f);
  // 0.4 s lies between the effect at 0.2 and the cut at 0.7, so the object goes while a wait is
  // running.
  world.RunSeconds(0.4f, 0.01f);
  world.Destroy(&c->gameObject());
  const Vector3 before = ship->transform().position();
  // This runs to 2.4 s in all, past the end of the dash at 1.9, so a timetable that had survived
  // its object would show.
  world.RunSeconds(2, 0.01f);
  EXPECT_EQ(world.FindObjectsOfType<ShotBehaviorPlayer>().size(), 0u) << "no cut";
  EXPECT_EQ(ship->transform().position(), before) << "no dash";
}

TEST_F(ControllerTest, TheSwordCutRidesTheSwordAndTheBeamOnlyWhenAttached) {
  SkillController* c = Spawn<SwordController>(1, 0, 0.1f);
  // The cut is due at 0 + 0.1 s and the dash only 0.5 s after it, so at 0.15 s the cut exists and
  // the ship has not moved yet.
  world.RunSeconds(0.15f, 0.01f);
  auto cuts = world.FindObjectsOfType<ShotBehaviorPlayer>();
  ASSERT_EQ(cuts.size(), 1u);
  EXPECT_EQ(cuts[0]->transform().parent(), &sword->transform());
  // Both are removed because the search for beams below finds payloads by the same component type
  // and expects exactly one.
  world.Destroy(&c->gameObject());
  world.Destroy(&cuts[0]->gameObject());
  Step();

  // A beam-gun payload without attach stays where it was spawned while the ship moves on.
  SkillController* gun = Spawn<BeamGunController>(0, 0, 0.1f);
  world.RunSeconds(0.15f, 0.01f);
  auto beams = world.FindObjectsOfType<ShotBehaviorPlayer>();
  ASSERT_EQ(beams.size(), 1u);
  const Vector3 at = beams[0]->transform().position();
  // The beam starts at the ship's muzzle (z = 2), not at the skill object (z = 3).
  EXPECT_EQ(at, muzzle->transform().position());
  // Moving the ship 20 units would drag along a payload parented to it or to its muzzle.
  ship->transform().SetPosition(ship->transform().position() + Vector3{0, 0, 20});
  Step();
  EXPECT_EQ(beams[0]->transform().position(), at);
  EXPECT_EQ(beams[0]->transform().parent(), nullptr);
  (void)gun;
}

TEST_F(ControllerTest, TheTwinOrbShieldIsMountedOnTheShipsSkillAnchor) {
  Spawn<BWingController>(3, 0, 0);
  Step();
  auto orbs = world.FindObjectsOfType<BWingShield>();
  // The three spawn points do not multiply the launcher: one object comes out.
  ASSERT_EQ(orbs.size(), 1u);
  EXPECT_EQ(orbs[0]->transform().parent(), &anchor->transform());
  EXPECT_EQ(orbs[0]->transform().position(), anchor->transform().position());
  EXPECT_EQ(orbs[0]->damageMin, 11);
  EXPECT_EQ(orbs[0]->ownerId, kShipId);
}

TEST_F(ControllerTest, AnOwnerThatLeavesMidTimetableLeavesNoDanglingReference) {
  SkillController* sword = Spawn<SwordController>(1, 0.1f, 0.2f);
  // This controller gets no owner yet, so that it is still waiting when the ship is destroyed.
  SkillController* orbs = Spawn<BWingController>(3, 0.1f, 0.2f, /*owner=*/false);
  SkillController* gun = Spawn<BeamGunController>(0, 0.1f, 0.2f);
  ShipHealth* enemy = MakeTarget("Enemy", {30, 0, 0}, 2, 0.5f);
  SkillController* mines = Spawn<MineController>(8, 0, 0);
  // Replaced before the first step, so the controller lays real mines instead of the inert test
  // payload.
  mines->MissilePrefab = TemplateRef{"ProximityMine"};
  Step();
  // The mines must be out while the ship still exists, as the last part of the test follows them
  // after it is gone.
  ASSERT_EQ(mines->payloadsSpawned(), 8);
  // One step has run, so the 0.1 s delays of the other controllers are still pending when their
  // owner disappears.
  world.Destroy(ship);
  world.RunSeconds(0.05f, 0.01f);
  orbs->ownerId = kShipId;  // an owner id that no longer names anything
  world.RunSeconds(2, 0.01f);
  // Each controller still spawns its payload and falls back on a place of its own, since the
  // ship's sword, muzzle and anchor went with the ship.
  EXPECT_EQ(sword->payloadsSpawned(), 1) << "the cut at its own spawn point";
  EXPECT_EQ(gun->payloadsSpawned(), 1) << "the beam at the skill object";
  EXPECT_EQ(orbs->payloadsSpawned(), 1) << "the orbs, unmounted";
  // The laid mines fly on; one brought to the enemy locks and detonates with the old owner's id.
  auto laid = world.FindObjectsOfType<MineBehavior>();
  ASSERT_FALSE(laid.empty());
  // Placed 2 units from the enemy, the mine has 3.2 s to lock on and go off.
  laid[0]->transform().SetPosition(enemy->transform().position() + Vector3{0, 0, 2});
  world.RunSeconds(3.2f, 0.02f);
  EXPECT_LT(enemy->currentHealth, 100);
  // The mine carries its owner as a number, so the hit is still credited to 501 although no object
  // has that id any more.
  EXPECT_EQ(enemy->lasthitId, kShipId);
}

// ---------------------------------------------------------------- the ability manager's part

class ChannelTest : public ControllerTest {
 protected:
  // The base set-up comes first because it creates the ship that these components are added to.
  // ResetHealth comes last, after startingEnergy has been set and every component has had a step.
  void SetUp() override {
    ControllerTest::SetUp();
    flight = ship->AddComponent<ThirdPersonInput>();
    weapons = ship->AddComponent<WeaponController>();
    health = ship->AddComponent<ShipHealth>();
    health->startingEnergy = 1000;
    abilities = ship->AddComponent<AbilityManager>();
    animator = ship->AddComponent<Animator>();
    animator->preset = AnimatorPreset::Ship;
    Step();
    health->ResetHealth();
  }
  // Registers a template whose only component is the given controller and equips it in slot 0,
  // replacing the skill equipped there before. The damage is left at its default, so a test that
  // needs one sets it on the slot afterwards.
  void AddSkill(const std::string& name, const nlohmann::json& controller) {
    world.templates().Add(name, nlohmann::json{{"name", name}, {"components", {controller}}}, "test");
    Equipment e;
    e.shotPrefab = TemplateRef{name};
    e.bulletCount = 1;
    e.duration = 3;
    e.cooldown = 1;
    abilities->equipAbility(e, 0);
  }
  ThirdPersonInput* flight = nullptr;
  WeaponController* weapons = nullptr;
  ShipHealth* health = nullptr;
  AbilityManager* abilities = nullptr;
  Animator* animator = nullptr;
};

TEST_F(ChannelTest, AChannellingSkillHoldsFlightWeaponsAndSkillsForItsDuration) {
  AddSkill("TestChannel", {{"type", "SwordController"}, {"channeling", true}, {"channelingduration", 1.5}});
  // The use takes hold within the call: the controls are checked before any frame has run.
  abilities->UseSkill(0);
  EXPECT_TRUE(abilities->disableControls);
  EXPECT_TRUE(weapons->disableControls);
  abilities->Disable(5);  // ignored while the channelling holds
  // 1.4 s is just inside the 1.5 s of channelling, and 0.2 s more is just past it. Had Disable(5)
  // counted, the controls would still be held at 1.6 s.
  world.RunSeconds(1.4f, 0.01f);
  EXPECT_TRUE(abilities->disableControls);
  world.RunSeconds(0.2f, 0.01f);
  EXPECT_FALSE(abilities->disableControls) << "a Disable(5) during the channelling was ignored";
  EXPECT_FALSE(weapons->disableControls);
}

TEST_F(ChannelTest, ControllersGetDamageAndOwnerFromTheUse) {
  AddSkill("TestBeam", {{"type", "BeamGunController"}});
  // Set on the equipped slot before the use, because the controller receives its damage from there
  // when it is created.
  abilities->unitAbilities[0].damageMin = 30;
  abilities->unitAbilities[0].damageMax = 45;
  abilities->UseSkill(0);
  auto controllers = world.FindObjectsOfType<BeamGunController>();
  ASSERT_EQ(controllers.size(), 1u);
  EXPECT_EQ(controllers[0]->ownerId, kShipId);
  EXPECT_EQ(controllers[0]->damageMin, 30);
  EXPECT_EQ(controllers[0]->damageMax, 45);
  EXPECT_FALSE(abilities->disableControls) << "not a channelling skill";
}

TEST_F(ChannelTest, FamilyOneShipsSetTheTriggerOfTheSkillsControllerAndFamilyZeroNone) {
  struct Row {
    const char* type;
    const char* trigger;
  };
  const Row rows[] = {{"BeamGunController", "ShootGunLong"},
                      {"StunGunController", "ShootMainGun"},
                      {"SwordController", "SwordDash"},
                      {"ShurikenController", "ShurikenThrow"}};
  // The triggers are read from this animator, so flight has to point to it before the first use.
  flight->animator = animator;
  for (int family : {0, 1}) {
    flight->spacecrafttype = family;
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.type) + " family " + std::to_string(family));
      AddSkill(std::string("Test") + row.type, {{"type", row.type}});
      // No frames run between rows, so a trigger set by an earlier row could still be set and be
      // taken for this one's.
      for (const Row& r : rows) animator->ResetTrigger(r.trigger);
      // Clears the cooldown of the previous use, which would otherwise block this one as no time
      // has passed.
      abilities->unitAbilities[0].nextSkill = 0;
      abilities->UseSkill(0);
      // All four triggers are checked for each use, so a wrong extra trigger fails too. Comparing
      // the pointers is enough, since r and row are elements of the same array.
      for (const Row& r : rows)
        EXPECT_EQ(animator->IsTriggerSet(r.trigger), family == 1 && r.trigger == row.trigger) << r.trigger;
    }
  }
}

TEST_F(ChannelTest, AChannellingCallOutsideItsRangeIsRefused) {
  const int before = RefusalCount(world);
  NetMessageInfo info;
  // NaN compares false with every bound, so a plain test for too small or too large would let it
  // through. It needs a case of its own beside -1 and 1e9.
  abilities->VeskRpcSyncChanneling(std::nanf(""), info);
  abilities->VeskRpcSyncChanneling(-1, info);
  abilities->VeskRpcSyncChanneling(1e9f, info);
  // Each of the three calls counts as exactly one refusal, and none of them starts a channelling.
  EXPECT_EQ(RefusalCount(world), before + 3);
  EXPECT_FALSE(abilities->disableControls);
}

}  // namespace
}  // namespace zeph
