// The plain pursuer's target choice and fixed heading, the surface cannon's aim from points all
// over the planet, and the ship turret's skill shots, bursts and stuns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "../combat/combat_fixture.h"
#include "game/ai/ai_cannon_behavior.h"
#include "game/ai/ai_steering.h"
#include "game/ai/cannon_behavior.h"
#include "game/combat/ability_manager.h"
#include "game/flight/fixed_button.h"
#include "platform/net/client/net_service.h"
#include "platform/net/client/net_view.h"
#include "platform/physics/rigidbody.h"

namespace zeph {
namespace {

// The helpers build small objects straight in the fixture's world, and each test then moves game
// time on with Frames or Step before it reads results. Component settings are made before the
// first frame, so the behaviours start with them in place.
class AISteeringTest : public test::CombatTest {
 protected:
  AISteeringTest() {
    // The shot has a bullet speed of 0. CannonTest names this template for both the ordinary and
    // the skill prefab, so the two kinds of shot are told apart by the cannon's own counters and
    // not by their objects.
    world.templates().Add("TurretShot", nlohmann::json{{"name", "TurretShot"}, {"components", {{{"type", "ShotBehaviorPlayer"}, {"bulletSpeed", 0}}}}}, "test");
  }
  GameObject* Tagged(const std::string& name, const std::string& tag, Vector3 at) {
    GameObject* go = world.CreateGameObject(name);
    go->SetTag(tag);
    go->transform().SetPosition(at);
    return go;
  }
  // Builds a pursuer whose hit box and health bar both start switched off, so that a test can see
  // AIBehaviour switch them on. The behaviour is added last, when the body, the collider and the
  // bar child already exist.
  AIBehaviour* MakePursuer(Vector3 at, float moveSpeed = 2) {
    GameObject* go = world.CreateGameObject("Pursuer");
    go->transform().SetPosition(at);
    auto* rb = go->AddComponent<Rigidbody>();
    rb->useGravity = false;
    rb->drag = 0;
    auto* hit = go->AddComponent<SphereCollider>();
    hit->SetEnabled(false);
    GameObject* bar = world.CreateGameObject("HpSpCanvas");
    bar->transform().SetParent(&go->transform(), false);
    bar->SetActive(false);
    auto* ai = go->AddComponent<AIBehaviour>();
    ai->moveSpeed = moveSpeed;
    return ai;
  }
  // Adds 1 for each object that carries a ShotBehavior. Unlike the cannon's spawn counters, which
  // keep their total, this number falls again when a shot is removed.
  int ShotsAlive() {
    int n = 0;
    world.ForEachObject([&](GameObject& g) { n += g.GetComponent<ShotBehavior>() != nullptr; }, false);
    return n;
  }
};

// The player stands on +x and the cargo on -x, so each number in a row is a distance from the
// pursuer at the origin. The last row creates no cargo at all, and its 0 is not used.
TEST_F(AISteeringTest, PursuerChasesTheNearerOfPlayerAndCargoThePlayerOnATie) {
  struct Case { float player, cargo; bool hasCargo; const char* want; };
  const Case cases[] = {
      {30, 20, true, "Cargo"},
      {20, 30, true, "Player"},
      {25, 25, true, "Player"},
      {30, 0, false, "Player"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("player ") + std::to_string(c.player) + " cargo " + std::to_string(c.cargo));
    GameObject* player = Tagged("Player", "Team1", {c.player, 0, 0});
    GameObject* cargo = c.hasCargo ? Tagged("Cargo", "VIP", {-c.cargo, 0, 0}) : nullptr;
    // The pursuer faces +z, at right angles to the line between the two targets. Its own flight
    // therefore lengthens both distances equally, and the 25 against 25 row stays an exact tie.
    AIBehaviour* ai = MakePursuer({0, 0, 0});
    Frames(2);
    ASSERT_TRUE(ai->PlayerController);
    EXPECT_EQ(ai->PlayerController->name(), c.want);
    // PlayerController holds the chosen target, while Player stays on the player's ship even in
    // the row where the cargo is chased.
    EXPECT_EQ(ai->Player.get(), player);
    // Everything tagged goes at once, so the next row cannot pick up a leftover ship.
    world.DestroyImmediate(&ai->gameObject());
    world.DestroyImmediate(player);
    if (cargo) world.DestroyImmediate(cargo);
  }
}

TEST_F(AISteeringTest, PursuerSwitchesTargetAsTheCargoComesCloser) {
  Tagged("Player", "Team1", {0, 0, 20});
  GameObject* cargo = Tagged("Cargo", "VIP", {0, 0, -40});
  // A move speed of 0 keeps the pursuer at the origin, so the distances are exactly 20 to the
  // player and 40, later 10, to the cargo.
  AIBehaviour* ai = MakePursuer({0, 0, 0}, 0);
  Frames(2);
  EXPECT_EQ(ai->PlayerController->name(), "Player");
  cargo->transform().SetPosition({0, 0, -10});
  // One frame is enough for the change, so the choice is made again while flying and not just at
  // the start.
  Frames(1);
  EXPECT_EQ(ai->PlayerController->name(), "Cargo");
  world.DestroyImmediate(cargo);
  Frames(1);
  EXPECT_EQ(ai->PlayerController->name(), "Player") << "a removed cargo ship leaves the player as the target";
}

TEST_F(AISteeringTest, PursuerSwitchesItsHitBoxAndBarOnAndFliesAFixedHeading) {
  GameObject* player = Tagged("Player", "Team1", {50, 0, 0});
  AIBehaviour* ai = MakePursuer({0, 0, 0}, 2);
  ai->transform().SetRotation(Quaternion::Euler(0, 90, 0));  // nose along +x
  Frames(1);
  // MakePursuer left both the collider and the bar off, so these two checks can pass only if the
  // pursuer switched them on during its first frame.
  EXPECT_TRUE(ai->GetComponent<SphereCollider>()->enabled());
  EXPECT_TRUE(ai->healthSlider && ai->healthSlider->activeSelf());
  const Vector3 heading = ai->transform().forward();
  // The target moves about; the ship keeps its nose and its speed: 2 x 57 x 0.02 = 2.28 u/s.
  for (int i = 0; i < 50; ++i) {
    // The target jumps between +40 and -40 on z, square to the heading along +x. A ship that
    // steered towards it would turn away from the stored heading and fail the dot product below.
    player->transform().SetPosition({0, 0, i % 2 ? 40.0f : -40.0f});
    Frames(1, 0.02f);
  }
  EXPECT_NEAR(Vector3::Dot(ai->transform().forward(), heading), 1, 1e-5f);
  const Vector3 v = ai->GetComponent<Rigidbody>()->velocity();
  EXPECT_NEAR(v.x, 2.28f, 1e-3f);
  EXPECT_NEAR(v.y, 0, 1e-4f);
  EXPECT_NEAR(v.z, 0, 1e-4f);
  // Fifty frames of 0.02 s make one second, about 2.28 units of flight, so the limit of 2 leaves a
  // little room for the start.
  EXPECT_GT(ai->transform().position().x, 2.0f);
}

TEST_F(AISteeringTest, SurfaceCannonPointsAtThePlanetsCentreFromEveryPoint) {
  // The planet sits away from the world's origin, so a cannon that merely pointed at (0, 0, 0)
  // would miss its centre and fail.
  GameObject* planet = Tagged("Planet", "World", {3, -2, 5});
  struct Case { const char* where; Vector3 offset; };
  const Case cases[] = {
      {"north pole", {0, 75, 0}},     {"south pole", {0, -75, 0}}, {"equator +x", {75, 0, 0}},
      {"equator -z", {0, 0, -75}},    {"mid latitude", {40, 50, -40}}, {"near the south", {-10, -70, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    GameObject* go = world.CreateGameObject("Cannon");
    const Vector3 at = planet->transform().position() + c.offset;
    // Placed upright on the surface, as a level places it.
    go->transform().SetPositionAndRotation(at, Quaternion::FromToRotation(Vector3::up(), c.offset.normalized()));
    // The pose set above leaves the cannon's forward along the ground, where its dot product with
    // the direction to the centre is about 0. Reaching 1 proves that AIGroundCannon turned it.
    go->AddComponent<AIGroundCannon>();
    // The aim has to be right after the first frame and must hold on the next two, so a slow swing
    // or a drift would fail.
    for (int frame = 0; frame < 3; ++frame) {
      Frames(1);
      const Vector3 toCentre = (planet->transform().position() - go->transform().position()).normalized();
      EXPECT_NEAR(Vector3::Dot(go->transform().forward(), toCentre), 1, 1e-4f);
      // Its back (the barrel) points out to the sky.
      EXPECT_NEAR(Vector3::Dot(-go->transform().forward(), c.offset.normalized()), 1, 1e-4f);
    }
    // The cannon is removed before the next row, while the planet stays for all of them.
    world.DestroyImmediate(go);
  }
}

TEST_F(AISteeringTest, SurfaceCannonFollowsAMovingTarget) {
  GameObject* planet = Tagged("Planet", "World", {0, 0, 0});
  GameObject* other = Tagged("Moon", "Untagged", {0, 0, 300});
  GameObject* go = world.CreateGameObject("Cannon");
  go->transform().SetPosition({0, 80, 0});
  auto* cannon = go->AddComponent<AIGroundCannon>();
  Frames(1);
  // With no target given, the cannon has taken the object tagged World by the end of its first
  // frame. The moon has another tag, so it can become the target only by the assignment below.
  EXPECT_EQ(cannon->target.get(), &planet->transform());
  cannon->target = &other->transform();
  Frames(1);
  // From (0, 80, 0) to the moon the direction is about (0, -0.26, 0.97). The earlier aim, straight
  // down, would give a dot product of only 0.26, so this passes only if the cannon has turned, and
  // the assigned target was not replaced by the planet.
  EXPECT_NEAR(Vector3::Dot(go->transform().forward(), (other->transform().position() - go->transform().position()).normalized()), 1, 1e-4f);
}

// The rig is a chain of ship, turret and muzzle. CannonBehavior sits on the turret and turns that
// same object, so the muzzle, 2 units ahead of it, swings round with it.
class CannonTest : public AISteeringTest {
 protected:
  CannonTest() {
    GameObject* ship = world.CreateGameObject("Ship");
    GameObject* turret = world.CreateGameObject("Turret");
    turret->transform().SetParent(&ship->transform(), false);
    GameObject* muzzle = world.CreateGameObject("Muzzle");
    muzzle->transform().SetParent(&turret->transform(), false);
    muzzle->transform().SetLocalPosition({0, 0, 2});
    GameObject* buttonObject = world.CreateGameObject("SkillButton");
    button = buttonObject->AddComponent<FixedButton>();
    cannon = turret->AddComponent<CannonBehavior>();
    cannon->m_cannonRot = &turret->transform();
    cannon->m_muzzle = &muzzle->transform();
    // The ordinary gun and the skill share one muzzle.
    cannon->m_skmuzzle = &muzzle->transform();
    cannon->m_shotPrefab = TemplateRef{"TurretShot"};
    cannon->m_skillPrefab = TemplateRef{"TurretShot"};
    cannon->damageMin = 7;
    cannon->damageMax = 9;
    cannon->skillButton = button;
    // The local variable hides the field of the same name, so the field has to be reached through
    // this.
    this->ship = ship;
  }
  // Frames of 0.1 s until t seconds of game time have passed.
  void RunFor(float seconds) { Frames(static_cast<int>(std::lround(seconds / 0.1f)), 0.1f); }
  GameObject* ship = nullptr;
  FixedButton* button = nullptr;
  CannonBehavior* cannon = nullptr;
};

TEST_F(CannonTest, HoldingTheSkillButtonFiresOneSkillShotEveryFiveSecondsEachLivingFour) {
  button->Pressed = true;
  // The first skill shot comes on the very first frame with the button down, with no cooldown to
  // wait for.
  Frames(1, 0.1f);
  EXPECT_EQ(cannon->skillShotsSpawned(), 1);
  EXPECT_EQ(ShotsAlive(), 1);
  std::vector<int> shotsAt;  // skill shots spawned by each whole second
  // Each sample is taken 0.1 s after a whole second because of the frame above. Sample 5 is at 5.1
  // s, just before the second shot at 5.2 s, and still reads 1, while sample 6 at 6.1 s reads 2.
  // In the same way sample 16 at 16.1 s includes the fourth shot.
  for (int s = 1; s <= 16; ++s) {
    RunFor(1);
    shotsAt.push_back(cannon->skillShotsSpawned());
  }
  // Fired at 0.1, 5.2, 10.3, 15.4 s (strictly past each cooldown's end, on 0.1 s frames).
  EXPECT_EQ(shotsAt, (std::vector<int>{1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 4}));
  button->Pressed = false;
  // Ten seconds is twice the cooldown, so a count that stays at 4 is due to the released button
  // and not to waiting.
  RunFor(10);
  EXPECT_EQ(cannon->skillShotsSpawned(), 4) << "a released button fires nothing";
  EXPECT_EQ(cannon->shotsSpawned(), 0) << "with both aiming inputs at 0 the ordinary gun never fires";
}

TEST_F(CannonTest, SkillShotsCarryTheDamageRangeAndAreRemovedAfterFourSeconds) {
  button->Pressed = true;
  Frames(1, 0.1f);
  // The button is down for a single frame, so exactly one shot exists for the checks that follow.
  button->Pressed = false;
  std::vector<ShotBehavior*> shots;
  world.ForEachObject([&](GameObject& g) {
    if (auto* s = g.GetComponent<ShotBehavior>()) shots.push_back(s);
  }, false);
  // This must stop the test on failure, because the next lines read the first element. The pointer
  // is not used again once time runs on and the shot can be removed.
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0]->damageMin, 7);
  EXPECT_EQ(shots[0]->damageMax, 9);
  // The shot was fired on the first frame, so it is now about 3.8 s old and still there. The next
  // 0.4 s takes it to about 4.2 s, past its life of four seconds.
  RunFor(3.8f);
  EXPECT_EQ(ShotsAlive(), 1);
  RunFor(0.4f);
  EXPECT_EQ(ShotsAlive(), 0);
}

TEST_F(CannonTest, AStunnedTurretIgnoresItsButtonAndTheFirstRestoreEndsEveryStun) {
  cannon->Disable(2);
  RunFor(1);
  // Taken alone, this stun would last until 6 s. The restore of the first one, due at 2 s, clears
  // the same flag, so the controls return early and the held button fires at once.
  cannon->Disable(5);  // a second stun before the first ends
  button->Pressed = true;
  RunFor(0.5f);
  EXPECT_EQ(cannon->skillShotsSpawned(), 0);
  EXPECT_TRUE(cannon->disableControls);
  RunFor(0.6f);  // 2.1 s: the first restore has run
  EXPECT_FALSE(cannon->disableControls);
  EXPECT_EQ(cannon->skillShotsSpawned(), 1);
}

TEST_F(CannonTest, AStunReachesTheTurretThroughTheShipsStunnableParts) {
  // The stun is sent to whatever DisableHooks parts are found below the ship, without naming the
  // turret. The cannon's flag below shows that it is one of them. The half second of holding the
  // button lies inside the one-second stun.
  for (DisableHooks* part : ship->GetComponentsInChildren<DisableHooks>(true)) part->Disable(1);
  EXPECT_TRUE(cannon->disableControls);
  button->Pressed = true;
  RunFor(0.5f);
  EXPECT_EQ(cannon->skillShotsSpawned(), 0);
}

TEST_F(CannonTest, AWithoutButtonTurretNeverFiresItsSkill) {
  cannon->skillButton = nullptr;
  cannon->skill = false;
  // Six seconds is longer than the five-second cooldown, so a turret that fired by itself would
  // have shown it by now.
  RunFor(6);
  EXPECT_EQ(cannon->skillShotsSpawned(), 0);
}

TEST_F(CannonTest, ABurstKeepsItsSpacingThroughAStunAndTheIntervalGatesFire) {
  // Three shots 0.3 s apart make up one burst, so after the first shot the others are due at about
  // 0.3 and 0.6 s. The fire rate of 2 is the wait in seconds before another burst may start.
  cannon->bulletCount = 3;
  cannon->bulletRate = 0.3f;
  cannon->fireRate = 2;
  cannon->hori = -1;  // an aiming input makes the turret turn and fire
  Frames(1, 0.1f);
  EXPECT_EQ(cannon->shotsSpawned(), 1);
  EXPECT_NEAR(cannon->m_cannonRot->localEulerAngles().y, 0, 1e-3f);  // atan2(0, 1) = 0
  // The input goes back to 0 so that no new burst begins. Any further shots must come from the one
  // already running, even though the turret is stunned.
  cannon->hori = 0;
  cannon->Disable(5);
  RunFor(0.25f);
  EXPECT_EQ(cannon->shotsSpawned(), 1) << "0.3 s between the shots of a burst";
  RunFor(0.75f);
  EXPECT_EQ(cannon->shotsSpawned(), 3) << "a stun does not stop a running burst";
  // The five-second stun is not over yet, so the flag is cleared by hand. With a burst of one, the
  // next firing raises the count by exactly 1, from 3 to 4.
  cannon->disableControls = false;
  cannon->bulletCount = 1;
  cannon->vert = 1;
  Frames(1, 0.1f);
  EXPECT_EQ(cannon->shotsSpawned(), 3) << "within the fire interval";
  // The turret turns to the new input even while the fire interval still holds the gun back.
  EXPECT_NEAR(cannon->m_cannonRot->localEulerAngles().y, 90, 1e-3f);  // atan2(1, -0)
  // This carries the time since the first shot past 2 s but not to 4 s, so there is room for
  // exactly one more shot.
  RunFor(1.5f);
  EXPECT_EQ(cannon->shotsSpawned(), 4);
}

TEST_F(CannonTest, WithBothInputsZeroTheTurretSwingsBackToRest) {
  // The two starts lie on either side of 180 degrees, so the swing to rest is tested from both
  // directions.
  for (const float start : {40.0f, 300.0f}) {
    SCOPED_TRACE(start);
    cannon->hori = cannon->vert = 0;
    cannon->m_cannonRot->SetLocalEulerAngles({0, start, 0});
    for (int i = 0; i < 300; ++i) {
      cannon->TurnTurret();
      Frames(1, 0.02f);
    }
    // Rest is yaw 0 (or 359.999 from above 180): within half a degree of straight ahead.
    const float yaw = cannon->m_cannonRot->localEulerAngles().y;
    // The smaller of the two values is the distance round the circle, so a yaw of 359.999 counts
    // as 0.001 and not as nearly a full turn.
    EXPECT_LT(std::min(yaw, 360.0f - yaw), 0.5f);
  }
}

}  // namespace
}  // namespace zeph

namespace zeph {
namespace {

// Mission 10's surface cannons: upright on the ground, nose on the centre, and they fire at a
// player ship that comes within range.
TEST_F(AISteeringTest, MissionTenSurfaceCannonsPointAtThePlanetsCentreAndFire) {
  // With the planet at the origin, the direction to its centre is simply a cannon's negated
  // position, as the loop below uses it.
  Tagged("Planet", "World", {0, 0, 0});
  GameObject* level = world.Instantiate("Level10", Vector3::zero(), Quaternion::identity());
  ASSERT_NE(level, nullptr);
  std::vector<AIGroundCannon*> cannons = level->GetComponentsInChildren<AIGroundCannon>();
  ASSERT_EQ(cannons.size(), 2u);
  // A player ship hovering 12 units above the first cannon.
  const Vector3 at = cannons[0]->transform().position();
  // Going outwards along the cannon's own position vector puts the ship straight above it. The tag
  // makes it a target for the drone, and it gets a layer and a trigger sphere as its hit box.
  GameObject* player = Tagged("Player", "Team1", at + at.normalized() * 12);
  player->SetLayer(Layer("Team1Target"));
  auto* hit = player->AddComponent<SphereCollider>();
  hit->isTrigger = true;
  Frames(4 * 60);
  for (AIGroundCannon* cannon : cannons) {
    const Vector3 toCentre = (-cannon->transform().position()).normalized();
    EXPECT_NEAR(Vector3::Dot(cannon->transform().forward(), toCentre), 1, 1e-4f);
  }
  AICannonBehavior* gun = cannons[0]->GetComponentInChildren<AICannonBehavior>();
  ASSERT_NE(gun, nullptr);
  EXPECT_GT(gun->shotsSpawned(), 0) << "the cannon fires at the ship above it";
  EXPECT_EQ(cannons[1]->GetComponentInChildren<AICannonBehavior>()->shotsSpawned(), 0) << "the other is out of range";
  // Its drone, a plain pursuer, keeps going at 2.5 x 57 x 0.02 = 2.85 units a second.
  std::vector<AIBehaviour*> drones = level->GetComponentsInChildren<AIBehaviour>();
  ASSERT_EQ(drones.size(), 1u);
  EXPECT_EQ(drones[0]->PlayerController.get(), player);
  // The speed is compared as a length because the drone's heading comes from the level and is not
  // fixed here.
  EXPECT_NEAR(drones[0]->GetComponent<Rigidbody>()->velocity().magnitude(), 2.85f, 0.01f);
}

// The striker model's tail turret, on a real player ship: it takes the first skill button of the
// ship's ability manager and fires backwards while it is held, on the owner's client only.
class StrikerTurretTest : public AISteeringTest {
 protected:
  // With offlineRoom the ship is created through NetService, so its view belongs to this client.
  // Without it the world creates the ship directly, and it stands for another player's copy.
  GameObject* MakeShip(bool offlineRoom) {
    if (offlineRoom) {
      EXPECT_TRUE(world.ctx<NetService>().SetOfflineMode(true));
    }
    GameObject* ship = offlineRoom ? world.ctx<NetService>().Instantiate("PlayerShip", {0, 80, 0}, Quaternion::identity())
                                   : world.Instantiate("PlayerShip", {0, 80, 0}, Quaternion::identity());
    // This function returns a value, and the ASSERT macros work only in functions that return
    // void. A failure is therefore recorded here and followed by a plain return.
    EXPECT_NE(ship, nullptr);
    if (!ship) return nullptr;
    GameObject* model = world.Instantiate("ShipModelStriker", ship->transform().position(), Quaternion::identity());
    model->transform().SetParent(&ship->transform().Find("ModelAnchor")->gameObject().transform(), true);
    button = world.CreateGameObject("FirstSkillButton")->AddComponent<FixedButton>();
    // The button goes into the ability manager's first slot and not onto the turret, so the tests
    // show whether the turret fetches it by itself.
    ship->GetComponent<AbilityManager>()->unitAbilities[0].skillButton = button;
    auto turrets = ship->GetComponentsInChildren<CannonBehavior>(true);
    EXPECT_EQ(turrets.size(), 1u);
    // The turret stays null when the model has none, so callers assert it before use.
    turret = turrets.empty() ? nullptr : turrets[0];
    return ship;
  }
  FixedButton* button = nullptr;
  CannonBehavior* turret = nullptr;
};

TEST_F(StrikerTurretTest, HoldingTheFirstSkillButtonFiresTheTailGunBackwards) {
  GameObject* ship = MakeShip(true);
  ASSERT_NE(turret, nullptr);
  Step(2);
  EXPECT_EQ(turret->skillShotsSpawned(), 0) << "nothing while the button is up";
  button->Pressed = true;
  Step(1);
  EXPECT_EQ(turret->skillButton.get(), button);
  ASSERT_EQ(turret->skillShotsSpawned(), 1);
  ShotBehavior* shot = nullptr;
  world.ForEachObject([&](GameObject& g) {
    if (auto* s = g.GetComponent<ShotBehavior>()) shot = s;
  }, false);
  ASSERT_NE(shot, nullptr);
  // Below -0.99 means that the shot points within about 8 degrees of straight behind the ship.
  EXPECT_LT(Vector3::Dot(shot->transform().forward(), ship->transform().forward()), -0.99f) << "a tail gun";
  EXPECT_EQ(shot->ownerId, static_cast<uint32_t>(ship->GetComponent<NetView>()->ViewID()));
  EXPECT_EQ(shot->damageMin, 10);
  // The second shot falls due about 1.5 s after the first and a third only at about 3 s, so 2 s of
  // holding gives exactly one more.
  Step(100);  // 2 s held: one more shot after its 1.5 s cooldown
  EXPECT_EQ(turret->skillShotsSpawned(), 2);
  button->Pressed = false;
  // Four seconds is well past the cooldown, so only the released button can explain the unchanged
  // count.
  Step(200);
  EXPECT_EQ(turret->skillShotsSpawned(), 2);
}

TEST_F(StrikerTurretTest, AnotherPlayersCopyOfTheShipNeverReadsTheLocalButton) {
  MakeShip(false);  // a view that is not this client's
  ASSERT_NE(turret, nullptr);
  button->Pressed = true;
  Step(100);
  // The slot in the ability manager does hold the button, yet on a ship that is not this client's
  // the turret leaves its own reference empty, so the pressed button has no effect.
  EXPECT_EQ(turret->skillButton.get(), nullptr);
  EXPECT_EQ(turret->skillShotsSpawned(), 0);
}

}  // namespace
}  // namespace zeph
