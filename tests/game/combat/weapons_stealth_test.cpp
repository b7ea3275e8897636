// The weapon mounts driven by the right stick, player-ship death and respawn, and the cloak
// seen from both teams.
#include <gtest/gtest.h>

#include <cmath>

#include "combat_fixture.h"
#include "game/combat/combat_rules.h"
#include "game/combat/stealth_controller.h"
#include "game/combat/trail_handler.h"
#include "platform/render/components/line_renderer.h"
#include "game/common/game_statics.h"
#include "platform/net/client/rpc.h"
#include "game/combat/weapon_controller.h"
#include "game/flight/model_ref.h"
#include "game/flight/third_person_input.h"
#include "game/flight/zeph_input.h"
#include "platform/render/components/mesh_renderer.h"
#include "platform/ui/canvas.h"
#include "platform/ui/graphic.h"
#include "platform/ui/joystick.h"
#include "platform/ui/rect_transform.h"
#include "support/ui_driver.h"

namespace zeph::test {
namespace {

// The tests push an on-screen joystick and let the input reach the mounts through ZephInput. Shots
// are then counted by the controller or found as ShotBehaviorPlayer objects.
class WeaponsTest : public CombatTest {
 protected:
  WeaponsTest() {
    world.templates().Add("TestBolt", nlohmann::json{{"name", "TestBolt"}, {"components", {{{"type", "ShotBehaviorPlayer"}}}}},
                          "test");
  }

  // The right joystick (no dead zone) published through ZephInput.
  void MakeRightStick() {
    ui::SetScreen(world, 1920, 1080);
    GameObject* root = CreateUiObject(world, "Controls");
    // The root stays inactive while it is built, so that no component starts before the joystick
    // has its handle and ZephInput its joystick. Activating it at the end starts them all with
    // their references in place.
    root->SetActive(false);
    RectTransformOf(*root)->Stretch();
    root->AddComponent<Canvas>();
    GameObject* stick = CreateUiObject(world, "RightJoystick", &root->transform());
    RectTransformOf(*stick)->sizeDelta = {300, 300};
    RectTransformOf(*stick)->anchoredPosition = {600, -200};
    stick->AddComponent<Image>();
    GameObject* knob = CreateUiObject(world, "Handle", &stick->transform());
    RectTransformOf(*knob)->sizeDelta = {100, 100};
    auto* j = stick->AddComponent<Joystick>();
    j->handle = RectTransformOf(*knob);
    // Without a dead zone small deflections such as 0.3 arrive unchanged, which the aiming tests
    // need.
    j->deadZone = 0;
    root->AddComponent<ZephInput>()->RightJoystick = j;
    root->SetActive(true);
  }

  // A team-1 ship with two turrets and muzzles and the test bolt in both mounts.
  WeaponController* MakeGunship(float fireRate = 0.5f, int bulletCount = 3, float bulletRate = 0.1f) {
    GameObject* ship = world.CreateGameObject("Gunship");
    ship->SetTag("Team1");
    ship->transform().SetPosition({0, 0, 0});
    ship->AddComponent<ThirdPersonInput>()->team = 1;
    auto* w = ship->AddComponent<WeaponController>();
    for (int i = 0; i < 2; ++i) {
      GameObject* turret = world.CreateGameObject(i == 0 ? "TurretL" : "TurretR");
      turret->transform().SetParent(&ship->transform(), false);
      GameObject* muzzle = world.CreateGameObject("Muzzle");
      muzzle->transform().SetParent(&turret->transform(), false);
      muzzle->transform().SetLocalPosition({0, 0, 1});
      w->Weapons[i].m_cannonRot = &turret->transform();
      w->Weapons[i].m_muzzle = &muzzle->transform();
      // The load takes the bullet rate before the bullet count, the reverse of this helper's own
      // parameters.
      w->LoadMount(i, WeaponMountLoad{TemplateRef{"TestBolt"}, fireRate, bulletRate, bulletCount, 0, 0});
    }
    // The attack is for a whole trigger and is shared out over the bullets of its burst.
    w->SetAttack(12, 18, 0);
    return w;
  }

  int Bolts() { return static_cast<int>(world.FindObjectsOfType<ShotBehaviorPlayer>().size()); }
};

TEST_F(WeaponsTest, StickPastHalfFiresBothMountsBelowOnlyAims) {
  MakeRightStick();
  WeaponController* w = MakeGunship();
  // The stick's length is about 0.69 here, yet nothing may fire: the threshold of one half applies
  // to each axis, not to the length. The direction still aims the turrets at 45 degrees.
  ASSERT_TRUE(ui::MoveJoystick(world, "Controls/RightJoystick", {0.49f, 0.49f}));
  Frames(30);
  EXPECT_EQ(w->shotsSpawned(), 0);
  EXPECT_NEAR(w->Weapons[0].m_cannonRot->localEulerAngles().y, 45, 0.5f) << "aimed, not fired";
  // Exactly one half on one axis already fires, so the threshold itself is included.
  ASSERT_TRUE(ui::MoveJoystick(world, "Controls/RightJoystick", {0.5f, 0}));
  // Three bullets 0.1 s apart take 0.2 s and the next trigger is due at 0.5 s, so at 0.33 s there
  // are exactly 2 x 3 shots.
  Frames(20);  // 0.33 s: one trigger of each mount, its burst of 3 done
  EXPECT_EQ(w->shotsSpawned(), 6) << "both mounts, bursts of 3";
}

TEST_F(WeaponsTest, FireRateSpacesTheTriggersAndBurstsSpreadTheAttack) {
  MakeRightStick();
  WeaponController* w = MakeGunship(0.5f, 5, 0.05f);
  int triggers = 0;
  // Fired is raised once for each trigger of a mount, not for each bullet, so it measures the fire
  // rate whatever the burst size.
  w->Fired.AddListener([&] { ++triggers; });
  ASSERT_TRUE(ui::MoveJoystick(world, "Controls/RightJoystick", {0, 1}));
  world.RunSeconds(2.0f);
  // In 2 s each mount triggers at 0, 0.5, 1.0 and 1.5, and perhaps once more at 2.0. Frame delays
  // can push that last one out, hence 4 to 5 for each of the two mounts.
  EXPECT_GE(triggers, 2 * 4);   // each mount every 0.5 s, or a frame later
  EXPECT_LE(triggers, 2 * 5);
  for (ShotBehaviorPlayer* s : world.FindObjectsOfType<ShotBehaviorPlayer>()) {
    // A burst of 5 shares out the attack of 12 to 18 with the fraction dropped: 12 / 5 = 2.4 gives
    // 2 and 18 / 5 = 3.6 gives 3. Rounding would give 4 for the second.
    EXPECT_EQ(s->damageMin, 2);
    EXPECT_EQ(s->damageMax, 3);
    EXPECT_TRUE(s->CompareTag("Team1AntiAir"));
    EXPECT_EQ(s->gameObject().layer(), Layer("Team1Fire"));
  }
}

TEST_F(WeaponsTest, TurretsRelaxTheShortWayRound) {
  MakeRightStick();
  WeaponController* w = MakeGunship();
  // Both axes stay below one half, so the turrets turn without firing.
  ASSERT_TRUE(ui::MoveJoystick(world, "Controls/RightJoystick", {-0.3f, 0.3f}));  // yaw -45 = 315
  Frames(2);
  ASSERT_NEAR(w->Weapons[0].m_cannonRot->localEulerAngles().y, 315, 0.5f);
  ui::Release(world);
  // Ten frames catch the turret on its way back. Turning the short way its yaw climbs from 315
  // towards 360, while the long way it would already be below 315.
  Frames(10);
  const float yaw = w->Weapons[0].m_cannonRot->localEulerAngles().y;
  EXPECT_GT(yaw, 315) << "through 360, not back through 180";
  world.RunSeconds(3);
  const float rest = w->Weapons[0].m_cannonRot->localEulerAngles().y;
  // Rest is at 0 degrees, which can also read as just under 360, so both sides are accepted.
  EXPECT_TRUE(rest > 355 || rest < 1) << rest;
}

TEST_F(WeaponsTest, DisableStopsTriggersThenFiringResumes) {
  MakeRightStick();
  // Bursts of one leave no bullets pending, so the count taken after Disable cannot grow from a
  // burst begun before it.
  WeaponController* w = MakeGunship(0.2f, 1, 0.01f);
  ASSERT_TRUE(ui::MoveJoystick(world, "Controls/RightJoystick", {0, 1}));
  Frames(2);
  w->Disable(3);
  const int before = w->shotsSpawned();
  // 2.9 s is just inside the 3 s of Disable. The 0.3 s after it pass the end and leave room for a
  // trigger at the 0.2 s fire rate, with the stick held all the time.
  world.RunSeconds(2.9f);
  EXPECT_EQ(w->shotsSpawned(), before);
  world.RunSeconds(0.3f);
  EXPECT_GT(w->shotsSpawned(), before);
}

TEST_F(WeaponsTest, AnEmptyMountNeverFiresAndABurstOfNoneStillTriggers) {
  MakeRightStick();
  // A bullet count of 0 makes a burst without bullets. The trigger still counts and raises Fired,
  // but no shot may appear.
  WeaponController* w = MakeGunship(0.5f, 0);
  w->ClearMount(1);
  int triggers = 0;
  w->Fired.AddListener([&] { ++triggers; });
  ASSERT_TRUE(ui::MoveJoystick(world, "Controls/RightJoystick", {1, 0}));
  // Five frames are far less than the fire rate of 0.5 s, so a loaded mount can trigger only once.
  Frames(5);
  EXPECT_EQ(triggers, 1) << "only the left mount has a template";
  EXPECT_EQ(w->shotsSpawned(), 0);
}

TEST_F(WeaponsTest, AnUnknownMountInAFireCallIsRefused) {
  WeaponController* w = MakeGunship();
  const int before = RefusalCount(world);
  NetMessageInfo info;
  info.senderActor = 1;
  // Called directly, as if the call had arrived from actor 1, so no stick is needed.
  w->VeskRpcFire("WeaponX", info);
  // A burst spawns bullets over several frames, so time has to pass before the shot count can show
  // that none was started.
  Frames(10);
  EXPECT_EQ(w->shotsSpawned(), 0);
  EXPECT_EQ(RefusalCount(world) - before, 1);
}

TEST_F(WeaponsTest, AFamilyOneModelLendsItsSecondMuzzleAndTurnsWithTheAim) {
  MakeRightStick();
  WeaponController* w = MakeGunship();
  // The family is set before the first frame, while the model follows only after three. The
  // controller therefore has to keep looking for the model after it has started.
  w->GetComponent<ThirdPersonInput>()->spacecrafttype = 1;
  Frames(3);  // the model is built later than the controller starts
  GameObject* model = world.CreateGameObject("Model");
  model->transform().SetParent(&w->transform(), false);
  GameObject* muzzle2 = world.CreateGameObject("muzzle2");
  muzzle2->transform().SetParent(&model->transform(), false);
  auto* ref = model->AddComponent<ModelRef>();
  ref->model = model;
  ref->muzzle2 = &muzzle2->transform();
  Frames(2);
  EXPECT_EQ(w->model.get(), model);
  // Both mounts change over to the model's single second muzzle, in place of the turret muzzles
  // from MakeGunship.
  EXPECT_EQ(w->Weapons[0].m_muzzle.get(), &muzzle2->transform());
  EXPECT_EQ(w->Weapons[1].m_muzzle.get(), &muzzle2->transform());
  // Full right is a yaw of 90 degrees, and 0.3 is too little to fire. One frame is enough because
  // the model turns with the aim at once.
  ASSERT_TRUE(ui::MoveJoystick(world, "Controls/RightJoystick", {0.3f, 0}));
  Frames(1);
  EXPECT_NEAR(model->transform().localEulerAngles().y, 90, 0.5f);
}

// ---------------------------------------------------------------- death and respawn

class RespawnTest : public CombatTest {};

TEST_F(RespawnTest, APlayerShipRespawnsTenSecondsLaterAtTheSpawnPoint) {
  GameObject* spawn = world.CreateGameObject("StorySpawnpoint");
  // Far from the ship's starting place at {30, 40, 50}, so the distance check at the end can pass
  // only after a real move.
  spawn->transform().SetPositionAndRotation({0, 80, 0}, Quaternion::Euler({0, 90, 0}));
  ShipHealth* h = MakeTarget("Ship", {30, 40, 50}, 1, 1, 240);
  h->gameObject().AddComponent<ThirdPersonInput>();
  auto* w = h->gameObject().AddComponent<WeaponController>();
  GameObject* model = world.CreateGameObject("Model");
  model->transform().SetParent(&h->transform(), false);
  h->playerModel = model;
  Frames(1);
  // 500 is more than the ship's 240 health, so this one hit kills it, and the effects of death are
  // checked without running a frame.
  h->TakeDamage(500, 3);
  EXPECT_TRUE(h->isDead);
  EXPECT_FALSE(w->enabled());
  EXPECT_FALSE(model->activeSelf());
  EXPECT_FALSE(h->capcollider->enabled()) << "no hit box while dead";
  ASSERT_TRUE(h) << "a player ship stays in the scene";
  // 9.9 s and then 0.2 s more bracket the 10 s respawn delay on both sides.
  world.RunSeconds(9.9f);
  EXPECT_TRUE(h->isDead);
  world.RunSeconds(0.2f);
  EXPECT_FALSE(h->isDead);
  // Health returns to the ship's own maximum of 240, not to a general default.
  EXPECT_FLOAT_EQ(h->currentHealth, 240);
  EXPECT_TRUE(w->enabled());
  EXPECT_TRUE(model->activeSelf());
  EXPECT_TRUE(h->capcollider->enabled());
  EXPECT_LT(Vector3::Distance(h->transform().position(), {0, 80, 0}), 1e-3f);
  EXPECT_EQ(h->explosionCount(), 0) << "no explosion template set";
}

TEST_F(RespawnTest, OnlineTheTeamsFirstSpawnPointIsUsed) {
  world.ctx<GameManagerStatics>().multiplayer = true;
  // Both teams get a spawn point, at y = 10 for team 1 and y = 20 for team 2, so the final
  // position shows whose was used.
  for (int team = 1; team <= 2; ++team) {
    GameObject* s = world.CreateGameObject("T" + std::to_string(team) + "Spawnpoint0");
    s->transform().SetPosition({0, 10.0f * team, 79});
  }
  ShipHealth* h = MakeTarget("Ship", {30, 40, 50}, 2, 1, 100);
  // The team is also set on the flight component, in addition to the one given to MakeTarget.
  h->gameObject().AddComponent<ThirdPersonInput>()->team = 2;
  Frames(1);
  // Damage equal to the remaining health is already deadly: 100 of 100.
  h->TakeDamage(100, 0);
  world.RunSeconds(10.1f);
  EXPECT_FALSE(h->isDead);
  EXPECT_LT(Vector3::Distance(h->transform().position(), {0, 20, 79}), 1e-3f);
}

// ---------------------------------------------------------------- engine trails

TEST_F(CombatTest, AfterburnerTrailsGrowAtOnceAndRunOutOverFiveSeconds) {
  GameObject* model = world.CreateGameObject("Model");
  model->SetActive(false);  // references first, as a template sets them
  auto* trails = model->AddComponent<TrailHandler>();
  GameObject* flame = world.CreateGameObject("Burner");
  flame->transform().SetParent(&model->transform(), false);
  trails->burner = flame;
  for (const char* n : {"TrailL", "TrailR"}) {
    GameObject* t = world.CreateGameObject(n);
    t->transform().SetParent(&model->transform(), false);
    (std::string(n) == "TrailL" ? trails->trail1 : trails->trail2) = t->AddComponent<TrailRenderer>();
  }
  model->SetActive(true);
  Frames(1);
  EXPECT_FALSE(flame->activeSelf());
  // Before the first Activate the trails have no length and the burner is off.
  EXPECT_FLOAT_EQ(trails->trail1->time, 0);
  trails->Activate();
  EXPECT_TRUE(flame->activeSelf());
  world.RunSeconds(0.25f);
  // Growth is quick: after a quarter of a second both trails already have their full 5 s.
  EXPECT_FLOAT_EQ(trails->trail1->time, 5);
  EXPECT_FLOAT_EQ(trails->trail2->time, 5);
  trails->Deactivate();
  EXPECT_FALSE(flame->activeSelf());
  world.RunSeconds(2.5f);
  // The trails shrink by one second each second, so 2.5 s after Deactivate half of the 5 s is
  // left. The burner, in contrast, goes out within the call.
  EXPECT_NEAR(trails->trail1->time, 2.5f, 0.05f);
  world.RunSeconds(2.6f);
  // 5.1 s after Deactivate the time stops at exactly 0 instead of going negative, and the
  // deactivated flag is cleared because the run-out is over.
  EXPECT_FLOAT_EQ(trails->trail1->time, 0);
  EXPECT_FALSE(trails->deactivated);
  trails->Cloaking();
  // Cloaking switches only the emission, and CloakDown switches it on again.
  EXPECT_FALSE(trails->trail2->emitting);
  trails->CloakDown();
  EXPECT_TRUE(trails->trail2->emitting);
}

// ---------------------------------------------------------------- stealth

class StealthTest : public CombatTest {
 protected:
  // A team-`team` ship with a model (renderer and two children) and a stealth controller.
  StealthController* MakeCloaker(int team) {
    // The ship stands on the z axis, in the path of the shot that the test fires from the origin.
    ShipHealth* h = MakeTarget("Cloaker", {0, 0, 10}, team, 1.5f);
    h->gameObject().AddComponent<ThirdPersonInput>()->team = team;
    GameObject* bars = world.CreateGameObject("Bars");
    bars->transform().SetParent(&h->transform(), false);
    h->hpspCanvas = bars;
    GameObject* model = world.CreateGameObject("Model");
    model->transform().SetParent(&h->transform(), false);
    model->AddComponent<MeshRenderer>();
    for (const char* n : {"Wing", "Engine"}) {
      GameObject* c = world.CreateGameObject(n);
      c->transform().SetParent(&model->transform(), false);
    }
    auto* s = h->gameObject().AddComponent<StealthController>();
    // Called after the renderer and the two children have been added, so the controller gets a
    // complete model.
    s->SetSkinModel(*model);
    return s;
  }
  // The local player's own ship, on team `team`.
  void LocalPlayerOn(int team) {
    // The cloak's look depends on the team of this local player, so a test has to call this before
    // it activates a cloak. The ship stands 500 units to the side, away from the line of fire.
    GameObject* me = world.CreateGameObject("Me");
    me->transform().SetPosition({500, 0, 0});
    me->AddComponent<ThirdPersonInput>()->team = team;
    ThirdPersonInput::statics(world).LocalPlayerInstance = me;
  }
};

TEST_F(StealthTest, TeamMatesSeeItFaintOpponentsLoseItAndCannotHitIt) {
  struct Case {
    int viewer;
    bool hidden;
  };
  // The cloaked ship is on team 1 in both cases, and only the viewer changes: first a team mate,
  // then an opponent.
  for (const Case& c : {Case{1, false}, Case{2, true}}) {
    SCOPED_TRACE(testing::Message() << "seen by team " << c.viewer);
    LocalPlayerOn(c.viewer);
    StealthController* s = MakeCloaker(1);
    auto* h = s->GetComponent<ShipHealth>();
    Frames(1);
    s->ActivateCloak();
    EXPECT_TRUE(s->isCloaked);
    const Color tint = s->SkinModel->GetComponent<MeshRenderer>()->material.GetColor("_Color");
    // The faint tint, 70 / 255 or about 0.27 alpha, is the same for both viewers. What differs for
    // opponents is that the bars are switched off and the ship moves to the Stealth layer.
    EXPECT_NEAR(tint.a, 70 / 255.0f, 1e-4f);
    EXPECT_EQ(h->hpspCanvas->activeSelf(), !c.hidden);
    EXPECT_EQ(s->gameObject().layer() == Layer("Stealth"), c.hidden);
    // A team-2 shot flies through it when it is hidden.
    MakeShot<ShotBehaviorPlayer>({0, 0, 0}, 2, 10, 10);
    Step(20);
    // The shot is the same in both cases, and only the local viewer's team decides whether it
    // hits. For the team mate's client the ship keeps its normal layer and loses 10 of 100, for
    // the opponent's it keeps all 100.
    EXPECT_FLOAT_EQ(h->currentHealth, c.hidden ? 100 : 90);
    // Reveal: hittable and shown again, still translucent and cloaked; switch-off: opaque.
    s->RevealCloak();
    EXPECT_TRUE(s->isCloaked);
    EXPECT_EQ(s->gameObject().layer(), Layer("Team1Target"));
    EXPECT_TRUE(h->hpspCanvas->activeSelf());
    EXPECT_NEAR(s->SkinModel->GetComponent<MeshRenderer>()->material.GetColor("_Color").a, 70 / 255.0f, 1e-4f);
    s->DeactivateCloak();
    EXPECT_FALSE(s->isCloaked);
    EXPECT_NEAR(s->SkinModel->GetComponent<MeshRenderer>()->material.GetColor("_Color").a, 1, 1e-4f);
    // The model goes to the plain team layer, while the ship object itself, which takes the hits,
    // is on Team1Target.
    EXPECT_EQ(s->SkinModel->layer(), Layer("Team1"));
    // Removed at once and not at the end of a frame, because the next case builds its cloaker in
    // the same place and names a new local player.
    world.DestroyImmediate(&s->gameObject());
    world.DestroyImmediate(ThirdPersonInput::LocalPlayerInstance(world));
  }
}

}  // namespace
}  // namespace zeph::test
