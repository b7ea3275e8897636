// The environment components in a headless World: the sun by a clock the test sets, spinning
// layers, the night side, the guide line to the cargo ship, and the markers.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "game/world/day_night.h"
#include "game/world/local_clock.h"
#include "game/world/markers.h"
#include "game/world/spinning_layers.h"
#include "game/world/target_indicator.h"
#include "game/world/time_light.h"
#include "platform/engine/game_object.h"
#include "platform/net/client/net_view.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/render/components/animator.h"
#include "platform/render/components/camera.h"
#include "platform/render/components/line_renderer.h"
#include "support/test_world.h"

namespace zeph {
namespace {

class EnvironmentTest : public test::WorldTest {
 protected:
  // The clock member is declared below but already initialized when this body runs. Tests keep the
  // shared pointer and change the time through it while the world reads it.
  EnvironmentTest() { LocalClockSource::Use(world, clock); }
  std::shared_ptr<FixedLocalClock> clock = std::make_shared<FixedLocalClock>(LocalClockTime{});
};

TEST(LocalClockTest, SunAngleAndSeasonByClockTime) {
  // The angle is 90 degrees at midnight plus 15 per hour, and it isn't wrapped at 360. For
  // 12:30:00 that is 45000 / 86400 * 360 + 90 = 277.5, and one second before midnight gives just
  // under 450.
  struct Case { int h, m, s, day; float angle, declination; };
  const Case cases[] = {
      {0, 0, 0, 1, 90, -23.03f},       // midnight, 1 January
      {6, 0, 0, 81, 180, -0.10f},      // morning, about the March equinox
      {12, 0, 0, 172, 270, 23.45f},    // noon, about the June solstice
      {18, 0, 0, 264, 360, -0.05f},     // evening, about the September equinox
      {23, 59, 59, 355, 449.99583f, -23.45f},  // one second before midnight, the December solstice
      {12, 30, 0, 366, 277.5f, -23.05f},
  };
  for (const Case& c : cases) {
    const LocalClockTime t{c.h, c.m, c.s, c.day};
    EXPECT_NEAR(timeLight::AngleAt(t, 86400), c.angle, 1e-3f) << c.h << ":" << c.m << ":" << c.s;
    EXPECT_NEAR(timeLight::DeclinationOn(c.day), c.declination, 0.01f) << "day " << c.day;
  }
}

TEST(LocalClockTest, ParsesTimesAndRefusesBadOnes) {
  // The same variable is used for both good inputs. The short form leaves second 0 and day 1; the
  // long one sets both.
  LocalClockTime t;
  ASSERT_TRUE(ParseLocalClockTime("06:30", t));
  EXPECT_EQ(t.hour, 6);
  EXPECT_EQ(t.minute, 30);
  EXPECT_EQ(t.second, 0);
  EXPECT_EQ(t.dayOfYear, 1);
  ASSERT_TRUE(ParseLocalClockTime("18:05:09@172", t));
  EXPECT_EQ(t.second, 9);
  EXPECT_EQ(t.dayOfYear, 172);
  // The bad inputs include values just past a limit, such as hour 24, minute 60 and days 0 and
  // 367, as well as missing minutes, trailing text and a minus sign.
  for (const char* bad : {"", "6", "24:00", "12:60", "12:00:61", "12:00@0", "12:00@367", "12:00x", "-1:00"})
    EXPECT_FALSE(ParseLocalClockTime(bad, t)) << bad;
}

TEST_F(EnvironmentTest, SunReadsTheClockOncePerIntervalAndTurnsWithThePlanet) {
  GameObject* planet = world.CreateGameObject("Planet");
  planet->transform().SetRotation(Quaternion::Euler(0, 0, 30));
  GameObject* sun = world.CreateGameObject("Daylight");
  sun->AddComponent<Light>();
  auto* tl = sun->AddComponent<timeLight>();
  tl->earthGO = planet;
  clock->Set({6, 0, 0, 81});
  Frames(1);
  // The first frame already reads the clock, without waiting for an interval: 06:00 is 21600 s,
  // which gives 90 + 90 = 180 degrees.
  EXPECT_NEAR(tl->angle, 180, 1e-3f);
  EXPECT_NEAR(tl->secondsElapsed, 6 * 3600, 1e-3f);
  // The planet's rotation stands on the left, so declination and angle are applied in the planet's
  // own frame.
  const Quaternion want = planet->transform().rotation() * Quaternion::Euler(tl->declination, 180, 0);
  EXPECT_NEAR(Quaternion::Angle(sun->transform().rotation(), want), 0, 0.01f);

  // The clock moves to noon; the sun follows only when a whole interval has passed.
  clock->Set({12, 0, 0, 81});
  Frames(30);  // half a second
  EXPECT_NEAR(tl->angle, 180, 1e-3f);
  // 30 and 31 frames make 61, just over one second, so the interval has surely run out in spite of
  // rounding in the summed frame times.
  Frames(31);
  EXPECT_NEAR(tl->angle, 270, 1e-3f);
  EXPECT_LT(tl->updateTimer, tl->updateInterval);

  // The planet turning carries the light with it, every frame.
  planet->transform().SetRotation(Quaternion::Euler(0, 90, 0));
  // One frame is far less than the interval, so the planet's turn must be followed without a new
  // clock reading; the angle is still 270.
  Frames(1);
  const Quaternion turned = planet->transform().rotation() * Quaternion::Euler(tl->declination, 270, 0);
  EXPECT_NEAR(Quaternion::Angle(sun->transform().rotation(), turned), 0, 0.01f);
  // At 06:00 the light points the other way round from noon: the lit side has moved.
  clock->Set({6, 0, 0, 81});
  Frames(61);
  const Vector3 morning = sun->transform().forward();
  clock->Set({18, 0, 0, 81});
  Frames(61);
  // The angle is 180 at 06:00 and 360 at 18:00, half a turn apart. On day 81 the declination is
  // close to zero, so the two directions are almost exactly opposite.
  EXPECT_LT(Vector3::Dot(morning, sun->transform().forward()), -0.99f);
}

TEST_F(EnvironmentTest, TimeScaleZeroHoldsTheSun) {
  auto* tl = world.CreateGameObject("Daylight")->AddComponent<timeLight>();
  clock->Set({0, 0, 0, 1});
  Frames(1);
  world.time().timeScale = 0;
  clock->Set({12, 0, 0, 1});
  // Two seconds' worth of frames, but the interval is counted in game time, which stands still.
  // The angle stays at midnight's 90 until time runs again.
  Frames(120);
  EXPECT_NEAR(tl->angle, 90, 1e-3f);
  world.time().timeScale = 1;
  Frames(61);
  EXPECT_NEAR(tl->angle, 270, 1e-3f);
}

TEST_F(EnvironmentTest, LayersSpinAboutTheirOwnUpAxis) {
  GameObject* planet = world.CreateGameObject("Planet");
  planet->transform().SetRotation(Quaternion::Euler(90, 0, 0));  // up axis along world -z
  planet->AddComponent<rotatePlanet>()->speedY = 10;
  GameObject* clouds = world.CreateGameObject("Clouds");
  clouds->AddComponent<rotateClouds>()->speedY = -30;
  Frames(60);  // one second
  // The spin stands on the right and so turns about the planet's own up axis; on the left it would
  // turn about the world's. At 10 degrees per second, 60 frames give 10 degrees.
  const Quaternion wantPlanet = Quaternion::Euler(90, 0, 0) * Quaternion::AngleAxis(10, Vector3::up());
  EXPECT_NEAR(Quaternion::Angle(planet->transform().rotation(), wantPlanet), 0, 0.05f);
  // A spin about the up axis leaves that axis where the tilt put it, at (0, 0, 1).
  EXPECT_NEAR(Vector3::Dot(planet->transform().up(), Vector3{0, 0, 1}) , 1, 1e-4f);
  EXPECT_NEAR(Quaternion::Angle(clouds->transform().rotation(), Quaternion::AngleAxis(-30, Vector3::up())), 0, 0.05f);
}

class NightSideTest : public EnvironmentTest {
 protected:
  NightSideTest() {
    GameObject* sun = world.CreateGameObject("Daylight");
    light = sun->AddComponent<Light>();
    zone = world.CreateGameObject("Night");
    zone->SetTag("NightSide");
    zone->transform().SetPosition({0, 0, 100});
    auto* c = zone->AddComponent<SphereCollider>();
    // With its centre at z 100 the night zone reaches from z 80 to z 120.
    c->radius = 20;
    c->isTrigger = true;
  }
  // The ship carries two colliders, a solid hull and a trigger sphere, so one ship makes two
  // contacts with the zone. It is kinematic and without gravity, so it stays where MoveTo puts it.
  GameObject* Ship(const char* tag) {
    GameObject* s = world.CreateGameObject("Ship");
    s->SetTag(tag);
    auto* rb = s->AddComponent<Rigidbody>();
    rb->useGravity = false;
    rb->isKinematic = true;
    s->AddComponent<CapsuleCollider>();
    auto* hit = s->AddComponent<SphereCollider>();
    hit->isTrigger = true;
    hit->radius = 3;
    s->AddComponent<DayNight>();
    return s;
  }
  void MoveTo(GameObject* s, Vector3 at) {
    s->transform().SetPosition(at);
    // Physics needs a few frames to notice the new position and report entering or leaving.
    Frames(3);
  }
  Light* light = nullptr;
  GameObject* zone = nullptr;
};

TEST_F(NightSideTest, DaylightOffInsideOnAgainOutside) {
  GameObject* ship = Ship("Team1");
  Frames(2);
  EXPECT_TRUE(light->enabled());
  MoveTo(ship, {0, 0, 100});
  EXPECT_FALSE(light->enabled());
  // Contacts are counted and not just noted as yes or no, so that the first collider to leave
  // doesn't bring the light back while the other is still inside.
  EXPECT_EQ(ship->GetComponent<DayNight>()->nightContacts(), 2);  // hull and hit box
  MoveTo(ship, {0, 0, 119});  // the hull's far end still inside: stays dark
  MoveTo(ship, {0, 0, 200});
  EXPECT_TRUE(light->enabled());
  MoveTo(ship, {0, 0, 95});
  EXPECT_FALSE(light->enabled());
  // Destroyed at z 95, inside the zone, so the ship never moves out and the light has to be
  // restored by its removal.
  world.Destroy(ship);
  Frames(2);
  EXPECT_TRUE(light->enabled());  // a ship lost in the dark leaves the light on
}

TEST_F(NightSideTest, AnotherPlayersShipLeavesTheLightAlone) {
  GameObject* other = Ship("Team1");
  other->AddComponent<NetView>();  // not this client's: no room, so not mine
  Frames(2);
  MoveTo(other, {0, 0, 100});
  EXPECT_TRUE(light->enabled());
  EXPECT_EQ(other->GetComponent<DayNight>()->nightContacts(), 0);
}

TEST_F(NightSideTest, OnlyTeamOneShipsAndOnlyNightSideZones) {
  GameObject* enemy = Ship("Team2");
  Frames(2);
  MoveTo(enemy, {0, 0, 100});
  EXPECT_TRUE(light->enabled());
  // Changed before the second ship arrives. That ship has the right tag, so only the zone's tag
  // can keep the light on.
  zone->SetTag("Untagged");
  GameObject* ship = Ship("Team1");
  MoveTo(ship, {0, 0, 100});
  EXPECT_TRUE(light->enabled());
}

class GuideLineTest : public EnvironmentTest {
 protected:
  GuideLineTest() {
    ship = world.CreateGameObject("Ship");
    GameObject* lineObj = world.CreateGameObject("Guide");
    // The line sits on a child of the ship, while the tests add TargetIndicator to the ship
    // itself.
    lineObj->transform().SetParent(&ship->transform(), false);
    line = lineObj->AddComponent<LineRenderer>();
  }
  GameObject* Cargo(Vector3 at) {
    GameObject* c = world.CreateGameObject("Cargo");
    c->SetTag("VIP");
    c->transform().SetPosition(at);
    return c;
  }
  GameObject* ship = nullptr;
  LineRenderer* line = nullptr;
};

TEST_F(GuideLineTest, ShownFromSeventyUnitsHiddenCloserAndWhileNoCargo) {
  GameObject* cargo = Cargo({0, 0, 100});
  auto* ti = ship->AddComponent<TargetIndicator>();
  Frames(1);
  EXPECT_EQ(ti->target.get(), cargo);
  EXPECT_TRUE(line->enabled());
  EXPECT_FLOAT_EQ(line->startWidth, 20.1f);
  EXPECT_FLOAT_EQ(line->endWidth, 20.1f);
  ASSERT_EQ(line->positionCount(), 2);
  EXPECT_EQ(line->GetPosition(1), (Vector3{0, 0, 100}));

  struct Step { float z; bool shown; };
  // The cargo is at z 100, so the distances are 80, 69.5, 40, 70 and 150. The line is hidden below
  // 70 and shown at exactly 70.
  for (const Step s : {Step{20, true}, Step{30.5f, false}, Step{60, false}, Step{30, true}, Step{-50, true}}) {
    ship->transform().SetPosition({0, 0, s.z});
    Frames(1);
    EXPECT_EQ(line->enabled(), s.shown) << "ship at z " << s.z;
    // The ship's end of the line follows the ship even while the line is hidden.
    EXPECT_EQ(line->GetPosition(0), (Vector3{0, 0, s.z}));
  }

  world.Destroy(cargo);
  // Losing the cargo must clear the target and hide the line, which was showing at distance 150
  // after the last step.
  Frames(3);
  EXPECT_FALSE(line->enabled());
  EXPECT_EQ(ti->target.get(), nullptr);
  GameObject* next = Cargo({0, 0, 500});
  Frames(1);
  EXPECT_EQ(ti->target.get(), next);
  // The new target is checked after one frame, and the line gets one more before it has to show.
  Frames(1);
  EXPECT_TRUE(line->enabled());
}

TEST_F(GuideLineTest, AnotherPlayersShipDrawsNoLine) {
  Cargo({0, 0, 500});
  ship->AddComponent<NetView>();  // not this client's: no room, so not mine
  ship->AddComponent<TargetIndicator>();
  // Switched on by hand, so that the check proves the component turns the line off and doesn't
  // just find it off.
  line->SetEnabled(true);
  Frames(3);
  EXPECT_FALSE(line->enabled());
}

TEST_F(GuideLineTest, NoCargoAtAllKeepsTheLineHidden) {
  ship->AddComponent<TargetIndicator>();
  Frames(10);
  EXPECT_FALSE(line->enabled());
}

TEST_F(EnvironmentTest, TaggerCopiesTagAndLayerToDirectChildrenOnly) {
  GameObject* parent = world.CreateGameObject("Base");
  parent->SetTag("Team2");
  parent->SetLayer(9);
  GameObject* child = world.CreateGameObject("Child");
  child->transform().SetParent(&parent->transform(), false);
  GameObject* grandchild = world.CreateGameObject("Grandchild");
  grandchild->transform().SetParent(&child->transform(), false);
  // No frame runs before the checks, so the copying happens while the component is added. The
  // children must already be attached by then.
  parent->AddComponent<ObjectTagger>();
  EXPECT_EQ(child->tag(), "Team2");
  EXPECT_EQ(child->layer(), 9);
  EXPECT_EQ(grandchild->tag(), "Untagged");
  EXPECT_EQ(grandchild->layer(), 0);
}

TEST_F(EnvironmentTest, ChassisFiresTheAnimatorTrigger) {
  GameObject* ship = world.CreateGameObject("Model");
  auto* anim = ship->AddComponent<Animator>();
  // The trigger parameter has to exist on the animator under the same name that FuncChassis fires.
  anim->parameters.push_back({"Chassis", AnimatorParameterType::Trigger, false});
  auto* chassis = ship->AddComponent<ChassisController>();
  EXPECT_FALSE(anim->IsTriggerSet("Chassis"));
  chassis->FuncChassis();
  EXPECT_TRUE(anim->IsTriggerSet("Chassis"));
  // Without an animator the call does nothing.
  world.CreateGameObject("Bare")->AddComponent<ChassisController>()->FuncChassis();
}

TEST_F(EnvironmentTest, BlipSwitchesItsEffectOnWheneverItBecomesActive) {
  GameObject* marker = world.CreateGameObject("Marker");
  marker->SetActive(false);
  GameObject* vfx = world.CreateGameObject("VFX");
  vfx->SetActive(false);
  // Added while the marker is inactive, so the effect is already set when the marker first becomes
  // active.
  marker->AddComponent<Blip>()->VFX = vfx;
  marker->SetActive(true);
  EXPECT_TRUE(vfx->activeSelf());
  // Switched off by hand, so that the second activation has something to do. Deactivating the
  // marker must leave the effect as it is.
  vfx->SetActive(false);
  marker->SetActive(false);
  EXPECT_FALSE(vfx->activeSelf());
  marker->SetActive(true);
  EXPECT_TRUE(vfx->activeSelf());
  world.CreateGameObject("Plain")->AddComponent<Blip>();  // no effect set: nothing to do
}

}  // namespace
}  // namespace zeph
