// The flight controller's rules, one physics step (0.02 s, one per frame here) at a time: the
// stick's turn and throttle thresholds, the afterburner's energy, burn and cooldown, the glide,
// rolls, Disable, ResetAbilities and the start-up speeds.
#include <gtest/gtest.h>

#include <cmath>

#include "flight_fixture.h"
#include "game/common/game_statics.h"

namespace zeph {
namespace {

using test::FlightTestHealth;
using test::FlightTestSkills;
using test::FlightTestTrail;
using test::HoldStick;
using test::MakeShip;
using test::Yaw;

// Time moves only when a test steps the world, so elapsed times can be added up exactly from the
// Steps, StepsFor and Tap calls.
class FlightControllerTest : public test::WorldTest {
 protected:
  static constexpr float kStep = 0.02f;
  void Steps(int n) { world.Run(n, kStep); }
  // Rounds to the nearest step, because a float quotient can land just under a whole number and a
  // plain cast would then drop a step. For example, 5.9 s gives 295 steps.
  void StepsFor(float seconds) { Steps(static_cast<int>(std::lround(seconds / kStep))); }
  float Now() const { return world.time().time; }
  // The component pointer is dereferenced unchecked, so the ship passed in must carry a Rigidbody;
  // Health below needs its own component in the same way.
  static Rigidbody& Rb(ThirdPersonInput* s) { return *s->GetComponent<Rigidbody>(); }
  static FlightTestHealth& Health(ThirdPersonInput* s) { return *s->GetComponent<FlightTestHealth>(); }
  // Presses a hold button for one frame.
  void Tap(FixedButton* b) {
    // The button is down for exactly one step and released without another, so the next step is
    // the first to see it up. A tap therefore adds 0.02 s to any timing worked out around it.
    b->Pressed = true;
    Steps(1);
    b->Pressed = false;
  }
};

// No controls in the scene: each frame's input reads a centred stick, after that frame's
// physics step has flown on the axes the test set.
TEST_F(FlightControllerTest, StickDeflectionsGiveTheTurnAndSpeedOfOneStep) {
  ThirdPersonInput* ship = MakeShip(world, {0, 78, 0});
  Steps(1);
  // 0.4 x 80 x 0.02 = 0.64 degrees.
  const float turn = 0.4f * 80 * kStep;  // degrees per step at the turn factor 0.4
  struct Case {
    const char* what;
    float vert, hori, speedBefore;
    float turnDegrees, speedAfter;
  };
  // A push is a negative hori and a pull a positive one, while vert is the sideways axis. The
  // thresholds are exclusive: 0.6 and 0.5 do nothing, 0.61 and 0.51 act in full. Past its
  // threshold the deflection makes no difference, so 0.61 turns as far as 1 does.
  const Case cases[] = {
      {"centred", 0, 0, 400, 0, 400},
      {"0.6 sideways does not turn", 0.6f, 0, 400, 0, 400},
      {"0.61 turns at 0.4 of rotationSpeed", 0.61f, 0, 400, turn, 400},
      {"full right", 1, 0, 400, turn, 400},
      {"-0.61 turns the other way", -0.61f, 0, 400, -turn, 400},
      {"-0.6 does not turn", -0.6f, 0, 400, 0, 400},
      {"a push of 0.5 is no throttle", 0, -0.5f, 400, 0, 400},
      {"a push from a standstill jumps to 350", 0, -0.51f, 0, 0, 350},
      {"a push below 350 jumps to 350", 0, -1, 100, 0, 350},
      {"a push above 350 adds 9.9", 0, -1, 400, 0, 409.9f},
      {"a pull of 0.5 is no throttle", 0, 0.5f, 400, 0, 400},
      {"a pull of 0.51 takes 9.9", 0, 0.51f, 400, 0, 390.1f},
      {"a full pull takes 9.9", 0, 1, 400, 0, 390.1f},
      {"over the limit is clamped before the push", 0, -1, 900, 0, 870 + 9.9f},
      {"turning and pushing at once", -1, -1, 500, -turn, 509.9f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the speed, the kept velocity and the body's velocity left by the case before. It has
    // to come before forward_speed is set, or it would wipe the case's starting speed.
    ship->TurnOffEngine();
    // The turn is measured from identity, so the yaw of earlier cases must not add up.
    Rb(ship).SetRotation(Quaternion::identity());
    ship->forward_speed = c.speedBefore;
    ship->vert = c.vert;
    ship->hori = c.hori;
    Steps(1);
    EXPECT_NEAR(Yaw(Quaternion::identity(), Rb(ship).rotation()), c.turnDegrees, 1e-3f);
    EXPECT_NEAR(ship->forward_speed, c.speedAfter, 1e-3f);
    // The velocity of the step is the speed command (clamped, before the throttle) x 0.02.
    const float commanded = std::min(c.speedBefore, ship->forward_max_speed);
    // The throttle shows in the velocity one step late. From a standstill the push sets
    // forward_speed to 350 while this step still flies at 0; from 900 the step flies at 870 x 0.02
    // = 17.4 and the command ends at 879.9.
    EXPECT_NEAR(Rb(ship).velocity().magnitude(), commanded * kStep, 1e-3f);
    EXPECT_NEAR(ship->stopVelocity, commanded * kStep, 1e-3f);
  }
}

TEST_F(FlightControllerTest, TheAfterburnerNeedsMoreEnergyThanItsCost) {
  test::FlightControls controls = test::MakeFlightControls(world);
  struct Case {
    int energy;
    bool fires;
    bool noEnergyAfter;  // the button's state once paid
  };
  // Firing takes strictly more than the cost of 30, so 30 itself fails. The no-energy flag goes by
  // what is left after paying: 59 leaves 29 and sets it, 60 leaves 30 and does not. A refused
  // press leaves the flag as it was, which is false here.
  const Case cases[] = {{0, false, false},  {29, false, false}, {30, false, false},
                        {31, true, true},   {59, true, true},   {60, true, false},
                        {100, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.energy);
    ThirdPersonInput* ship = MakeShip(world, {0, 78, 0});
    auto* trail = ship->gameObject().AddComponent<FlightTestTrail>();
    ship->afterBurner = trail;
    ship->afterburner_energy_cost = 30;
    int fired = 0;
    ship->Fired.AddListener([&] { ++fired; });
    Health(ship).energy = c.energy;
    // The controls are shared by the whole loop, so the cooldown and the flag from the previous
    // case are cleared before the new ship is tried.
    controls.afterBurner->ResetCooldown();
    controls.afterBurner->NoEnergy(false);
    Steps(1);
    Tap(controls.afterBurner);
    EXPECT_EQ(ship->burnActive, c.fires);
    EXPECT_EQ(fired, c.fires ? 1 : 0);
    // The cost is taken once for a burn, and a refused press takes nothing.
    EXPECT_EQ(Health(ship).discharged, c.fires ? std::vector<int>{30} : std::vector<int>{});
    EXPECT_EQ(trail->calls, c.fires ? std::vector<bool>{true} : std::vector<bool>{});
    EXPECT_EQ(controls.afterBurner->skillUsed, c.fires);
    EXPECT_EQ(controls.afterBurner->noEnergy, c.noEnergyAfter);
    if (c.fires) {
      EXPECT_FLOAT_EQ(ship->forward_acceleration, 22.9f);
      EXPECT_FLOAT_EQ(ship->forward_max_speed, ship->afterburner_max_speed);
      // Now() is read after the tap's step, so the tolerance leaves room for a step or two between
      // the firing and this check.
      EXPECT_NEAR(ship->nextBurn, Now() + 60, 0.05f);
      EXPECT_FLOAT_EQ(controls.afterBurner->coolDownTime, 60);
    } else {
      EXPECT_FLOAT_EQ(ship->forward_acceleration, 9.9f);
      EXPECT_FLOAT_EQ(ship->forward_max_speed, ship->normal_max_speed);
    }
    // The world and its controls outlive the case, so its ship is removed before the next one is
    // made.
    world.Destroy(&ship->gameObject());
    Steps(1);
  }
}

TEST_F(FlightControllerTest, ABurnLastsSevenSecondsAndTheNextWaitsSixty) {
  test::FlightControls controls = test::MakeFlightControls(world);
  ThirdPersonInput* ship = MakeShip(world, {0, 78, 0});
  auto* trail = ship->gameObject().AddComponent<FlightTestTrail>();
  ship->afterBurner = trail;
  Steps(1);
  Tap(controls.afterBurner);
  ASSERT_TRUE(ship->burnActive);
  // Read just after the tap; the waits below are counted from here.
  const float fired = Now();
  // Each step the burn adds its 22.9 until the afterburner's limit holds the speed.
  const float before = ship->forward_speed;
  Steps(1);
  EXPECT_NEAR(ship->forward_speed, before + 22.9f, 1e-3f);
  // Brings the clock to 5.92 s after the tap, ahead of the flame's end at 7 - 0.8 = 6.2 s.
  StepsFor(5.9f);
  EXPECT_TRUE(ship->burnActive) << "burning at 6 s";
  // The limit is applied before the step's acceleration is added, so the command settles one
  // increment above the maximum instead of on it.
  EXPECT_NEAR(ship->forward_speed, ship->afterburner_max_speed + 22.9f, 1e-3f);
  // Now 6.22 s: the flame and its trail are off, but the raised speed limit still holds until 7 s.
  StepsFor(0.3f);
  EXPECT_FALSE(ship->burnActive) << "the flame goes 0.8 s before the limit";
  EXPECT_EQ(trail->calls, (std::vector<bool>{true, false}));
  EXPECT_FLOAT_EQ(ship->forward_max_speed, ship->afterburner_max_speed);
  // Reaches 7.06 s, just past the end of the burn, when the limit and the acceleration fall back
  // together.
  StepsFor(0.84f);
  EXPECT_FLOAT_EQ(ship->forward_max_speed, ship->normal_max_speed);
  EXPECT_FLOAT_EQ(ship->forward_acceleration, 9.9f);
  // Held again within the cooldown: nothing; after it: a second burn.
  StepsFor(50 - (Now() - fired));
  // 50 s after the first burn, so 10 s of the cooldown are left.
  Tap(controls.afterBurner);
  EXPECT_FALSE(ship->burnActive);
  StepsFor(60.1f - (Now() - fired));
  Tap(controls.afterBurner);
  EXPECT_TRUE(ship->burnActive);
  // Two charges for three taps: the one refused during the cooldown cost nothing.
  EXPECT_EQ(Health(ship).discharged, (std::vector<int>{30, 30}));
}

TEST_F(FlightControllerTest, ACopyOfABurningShipStartsWithoutTheBurnAndRoll) {
  test::FlightControls controls = test::MakeFlightControls(world);
  ThirdPersonInput* ship = MakeShip(world, {0, 78, 0});
  ship->gameObject().AddComponent<FlightTestTrail>();
  Steps(1);
  Tap(controls.afterBurner);
  ASSERT_TRUE(ship->burnActive);
  // The roll state is set by hand, so that the ship has both a burn and a roll under way when it
  // is copied.
  ship->rollLeft = true;
  ship->nextRoll = Now() + 5;
  GameObject* copy = world.Instantiate(ship->gameObject());
  const ThirdPersonInput* c = copy->GetComponent<ThirdPersonInput>();
  ASSERT_NE(c, nullptr);
  // The copy is read before any step runs on it, so these values come from the copying itself and
  // not from a later update. A zero nextBurn or nextRoll leaves no cooldown carried over from the
  // source ship.
  EXPECT_FALSE(c->burnActive);
  EXPECT_FALSE(c->burn);
  EXPECT_FLOAT_EQ(c->nextBurn, 0);
  EXPECT_FALSE(c->rollLeft);
  EXPECT_FLOAT_EQ(c->nextRoll, 0);
  EXPECT_FLOAT_EQ(c->afterburner_max_speed, ship->afterburner_max_speed) << "settings are copied";
}

TEST_F(FlightControllerTest, AFullPullBackEndsTheBurnAboutOneSecondLater) {
  test::FlightControls controls = test::MakeFlightControls(world);
  ThirdPersonInput* ship = MakeShip(world, {0, 78, 0});
  Steps(1);
  Tap(controls.afterBurner);
  ASSERT_TRUE(ship->burnActive);
  // From here to the last check about 3.6 s pass, well short of the 7 s a burn lasts by itself, so
  // the ending seen below comes from the pull and not from the timer.
  StepsFor(1);
  HoldStick(world, {0, -0.85f});  // pulled back, but not past 0.9
  StepsFor(1.5f);
  EXPECT_TRUE(ship->burnActive);
  HoldStick(world, {0, -1});
  // The flame is out within 0.3 s of the full pull, while the limits take about a second to
  // follow.
  StepsFor(0.3f);
  EXPECT_FALSE(ship->burnActive);
  HoldStick(world, {0, 0});
  // 0.3 + 0.75 = 1.05 s after the full pull. The stick has been centred meanwhile, so the restore
  // does not depend on it being held back.
  StepsFor(0.75f);
  EXPECT_FLOAT_EQ(ship->forward_max_speed, ship->normal_max_speed);
  EXPECT_FLOAT_EQ(ship->forward_acceleration, 9.9f);
}

TEST_F(FlightControllerTest, TheGlideLoses8PerSecondDownToZero) {
  [[maybe_unused]] test::FlightControls controls = test::MakeFlightControls(world);
  auto* engines = world.CreateGameObject("Engines");
  ThirdPersonInput* ship = MakeShip(world, {0, 78, 0});
  ship->engines = engines;
  Steps(2);
  EXPECT_TRUE(ship->isEngineActive);
  EXPECT_TRUE(engines->activeSelf());
  // The held stick has the opposite sign to the ship's hori axis: -1 here pulls, while -1 on hori
  // pushes.
  HoldStick(world, {0, -1});  // pulled fully back for the whole glide
  // Gliding at 6 units per second with 4 to keep.
  ship->forward_speed = 0;
  // stopVelocity is the speed the glide may still keep. It starts below the body's 6, so the first
  // step has to cut the velocity down to 4.
  ship->stopVelocity = 4;
  Rb(ship).SetVelocity(Vector3::forward() * 6);
  float kept = 4;
  int steps = 0;
  // The cap of 100 steps ends the loop even if the glide never runs out; the step count checked
  // afterwards then fails.
  while (ship->stopVelocity > 0 && steps < 100) {
    Steps(1);
    ++steps;
    EXPECT_NEAR(Rb(ship).velocity().magnitude(), kept, 1e-3f) << "capped at the speed kept, step " << steps;
    // Each step takes 8 x 0.02 = 0.16, so 4, 3.84, 3.68 and so on. The velocity is compared before
    // this line because a step flies at the speed kept from the step before.
    kept = std::max(0.0f, kept - 8 * kStep);
    EXPECT_NEAR(ship->stopVelocity, kept, 1e-3f) << "step " << steps;
    EXPECT_LE(ship->forward_speed, 0);
  }
  // 4 / 0.16 = 25 steps, give or take one for a rounding remainder at the end.
  EXPECT_NEAR(steps, 25, 1) << "4 units per second at 8 per second: half a second";
  EXPECT_FALSE(ship->isEngineActive);
  EXPECT_FALSE(engines->activeSelf());
  // Let go: stopped, and stays so.
  HoldStick(world, {0, 0});
  StepsFor(1);
  EXPECT_EQ(ship->forward_speed, 0);
  EXPECT_EQ(ship->stopVelocity, 0);
  EXPECT_FALSE(ship->isEngineActive);
}

TEST_F(FlightControllerTest, ARollSlidesNineteenUnitsASecondForAlmostOneSecond) {
  test::FlightControls controls = test::MakeFlightControls(world);
  ThirdPersonInput* ship = MakeShip(world, {0, 78, 0});
  Steps(1);
  Animator* animator = ship->animator.get();
  ASSERT_NE(animator, nullptr) << "a family-0 ship takes the first animator under it";
  // The direction and the position are taken before the roll. Projecting the move onto this fixed
  // axis leaves out the distance flown forward.
  const Vector3 right = ship->transform().right();
  const Vector3 start = ship->transform().position();
  Tap(controls.rollLeft);
  EXPECT_TRUE(ship->rollLeft);
  EXPECT_FALSE(ship->rollRight);
  EXPECT_FALSE(Health(ship).hitCapsule) << "no hits during a roll";
  // A left roll plays the state called RollRight. The trigger may still be pending or already used
  // up by the change of state, so either one counts.
  EXPECT_TRUE(animator->IsTriggerSet("RollRight") || animator->IsInState("RollRight"));
  EXPECT_NEAR(ship->nextRoll, Now() + 5, 0.05f);
  EXPECT_TRUE(controls.rollLeft->skillUsed);
  EXPECT_TRUE(controls.rollRight->skillUsed) << "both roll buttons share the cooldown";
  EXPECT_FLOAT_EQ(controls.rollRight->coolDownTime, 5);
  // A roll lasts about 0.8 s: still on at 0.76 s, over at 0.82 s.
  StepsFor(0.76f);
  EXPECT_TRUE(ship->rollLeft);
  StepsFor(0.06f);
  EXPECT_FALSE(ship->rollLeft);
  EXPECT_TRUE(Health(ship).hitCapsule);
  // The slide is to the left, hence negative: 19 x 0.8 = 15.2 units. One step covers 0.38, so the
  // tolerance allows about one step of difference.
  EXPECT_NEAR(Vector3::Dot(ship->transform().position() - start, right), -19 * 0.8f, 0.4f);

  // Within the cooldown the buttons do nothing; after it the other side rolls.
  StepsFor(2);
  Tap(controls.rollRight);
  EXPECT_FALSE(ship->rollRight);
  // 0.82 + 2 + 0.02 for the refused tap makes 2.84 s since the first roll, so this wait ends at
  // 5.1 s, just past the 5 s cooldown.
  StepsFor(5.1f - 2.84f);
  const Vector3 second = ship->transform().position();
  Tap(controls.rollRight);
  EXPECT_TRUE(ship->rollRight);
  EXPECT_FALSE(ship->rollLeft);
  StepsFor(1);
  EXPECT_FALSE(ship->rollRight);
  EXPECT_NEAR(Vector3::Dot(ship->transform().position() - second, right), 19 * 0.8f, 0.4f);
}

TEST_F(FlightControllerTest, DisableSuspendsTurnAndThrottleThenRestores) {
  [[maybe_unused]] test::FlightControls controls = test::MakeFlightControls(world);
  auto* engines = world.CreateGameObject("Engines");
  ThirdPersonInput* ship = MakeShip(world, {0, 78, 0});
  ship->engines = engines;
  auto* trail = ship->gameObject().AddComponent<FlightTestTrail>();
  ship->afterBurner = trail;
  Steps(1);
  HoldStick(world, {1, 1});  // turning right, pushing
  StepsFor(0.5f);
  ASSERT_TRUE(ship->isEngineActive);
  // The held stick clears the idle flag. That gives the later checks of the flag their meaning: it
  // can stay set only while the stick goes unread.
  ASSERT_FALSE(ship->isIdleAnimation);

  // The checks that follow run before any step, so Disable must act at once and not on the next
  // update.
  ship->Disable(2);
  EXPECT_TRUE(ship->disableControls);
  EXPECT_FALSE(ship->isEngineActive);
  EXPECT_FALSE(engines->activeSelf());
  // A single call that switches the trail off, although no burn was fired.
  EXPECT_EQ(trail->calls, (std::vector<bool>{false}));
  EXPECT_TRUE(ship->isIdleAnimation);
  const Quaternion rotation = Rb(ship).rotation();
  const Vector3 velocity = Rb(ship).velocity();
  const float speed = ship->forward_speed;
  // The stick stays held over and pushed for 1.9 of the 2 seconds, so any control still working
  // would change the rotation or the speed.
  StepsFor(1.9f);
  EXPECT_TRUE(ship->disableControls);
  EXPECT_NEAR(Quaternion::Angle(rotation, Rb(ship).rotation()), 0, 1e-3f) << "no turning";
  EXPECT_EQ(ship->forward_speed, speed) << "no throttle";
  EXPECT_NEAR(Vector3::Distance(Rb(ship).velocity(), velocity), 0, 1e-4f) << "left to the physics";
  EXPECT_TRUE(ship->isIdleAnimation) << "no input read";

  StepsFor(0.2f);
  EXPECT_FALSE(ship->disableControls);
  // Taken after control is back, so that only the turn made from here on is measured. At 0.64
  // degrees a step, 25 steps give about 16 degrees, well clear of the 5 asked for.
  const Quaternion restored = Rb(ship).rotation();
  StepsFor(0.5f);
  EXPECT_GT(Yaw(restored, Rb(ship).rotation()), 5) << "turning again";
  EXPECT_GT(ship->forward_speed, speed);
  EXPECT_TRUE(ship->isEngineActive);
  EXPECT_TRUE(engines->activeSelf());
}

TEST_F(FlightControllerTest, ResetAbilitiesClearsTheCooldowns) {
  test::FlightControls controls = test::MakeFlightControls(world);
  ThirdPersonInput* ship = MakeShip(world, {0, 78, 0});
  Steps(1);
  Tap(controls.afterBurner);
  Tap(controls.rollLeft);
  ASSERT_TRUE(ship->burnActive);
  StepsFor(1);  // the roll is over (while one lasts, each frame re-arms its cooldown)
  ASSERT_GT(ship->nextBurn, 0);
  ASSERT_GT(ship->nextRoll, 0);
  ship->ResetAbilities();
  EXPECT_EQ(ship->nextBurn, 0);
  EXPECT_EQ(ship->nextRoll, 0);
  EXPECT_FALSE(ship->burnActive);
  EXPECT_FALSE(controls.afterBurner->skillUsed);
  EXPECT_FALSE(controls.rollLeft->skillUsed);
  EXPECT_FALSE(controls.rollRight->skillUsed);
  // The reset also reaches the ship's skills component, and does so once.
  EXPECT_EQ(ship->GetComponent<FlightTestSkills>()->resets, 1);
  // Only about a second of the 60 s and 5 s cooldowns has gone by, so both taps would be refused
  // without the reset.
  Tap(controls.afterBurner);
  EXPECT_TRUE(ship->burnActive) << "usable again at once";
  Tap(controls.rollRight);
  EXPECT_TRUE(ship->rollRight);
}

TEST_F(FlightControllerTest, StartUpSpeedsAndTheDelayedGravity) {
  struct Case {
    const char* what;
    bool online;
    bool burning;  // the afterburner burns when the online engine stop comes
    float startSpeed, speedAt3s;
  };
  // A speedAt3s of -1 is a marker, not a speed: it selects the looser check that the ship is still
  // faster than its starting 10.
  const Case cases[] = {{"single-player", false, false, 470, 470},
                        {"online", true, false, 10, 0},
                        {"online, burning", true, true, 10, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Set before the ship is made, because the start-up speed depends on it: 470 in single-player,
    // 10 online.
    world.ctx<GameManagerStatics>().multiplayer = c.online;
    ThirdPersonInput* ship = MakeShip(world, {0, 78, 0});
    // Put in ahead of the first step, which must leave vert at zero.
    ship->vert = ship->hori = 0.7f;
    auto* gravity = ship->GetComponent<FauxGravityBodyPlayer>();
    Steps(1);
    EXPECT_FLOAT_EQ(ship->forward_speed, c.startSpeed);
    EXPECT_EQ(ship->vert, 0);
    EXPECT_FLOAT_EQ(ship->forward_acceleration, 9.9f);
    // The clock is at 0.92 s here and at 1.12 s after the next wait, on either side of the 1 s
    // delay.
    StepsFor(0.9f);
    EXPECT_FALSE(gravity->enabled());
    StepsFor(0.2f);
    EXPECT_TRUE(gravity->enabled()) << "planet gravity 1 s after start";
    // Set by hand after 1.12 s. The online engine stop falls within the second that follows and
    // must find the burn already on to be skipped.
    if (c.burning) ship->burnActive = true;
    StepsFor(1);
    if (c.speedAt3s >= 0) {
      EXPECT_FLOAT_EQ(ship->forward_speed, c.speedAt3s);
    } else {
      EXPECT_GT(ship->forward_speed, 10) << "the engine stays on while burning";
    }
    if (c.online && !c.burning) {
      EXPECT_EQ(Rb(ship).velocity(), Vector3::zero());
      EXPECT_FALSE(ship->isEngineActive);
    }
    world.Destroy(&ship->gameObject());
    Steps(1);
  }
}

TEST_F(FlightControllerTest, TurnOffEngineResetAxesAndPullToLocation) {
  ThirdPersonInput* ship = MakeShip(world, {0, 78, 0});
  Steps(5);
  ship->vert = 0.5f;
  ship->hori = -0.3f;
  ship->ResetAxes();
  EXPECT_EQ(ship->vert, 0);
  EXPECT_EQ(ship->hori, 0);
  // Makes sure there is a speed to lose, or the zero checks after TurnOffEngine would prove
  // nothing.
  ASSERT_GT(ship->forward_speed, 0);
  ship->TurnOffEngine();
  EXPECT_EQ(ship->forward_speed, 0);
  EXPECT_EQ(ship->stopVelocity, 0);
  EXPECT_EQ(Rb(ship).velocity(), Vector3::zero());

  const Vector3 magnet{20, 70, -30};
  ship->PullToLocation(magnet, 0.5f);
  StepsFor(0.4f);
  // The ship starts about 37 units away. An even pace would leave under 8 after 0.4 of the 0.5 s,
  // so more than 10 means the pull covers less ground early and more at the end.
  EXPECT_GT(Vector3::Distance(ship->transform().position(), magnet), 10);
  StepsFor(0.2f);
  EXPECT_LT(Vector3::Distance(ship->transform().position(), magnet), 0.01f);
}

TEST_F(FlightControllerTest, AnAIShipIsNotFlownByTheController) {
  [[maybe_unused]] test::FlightControls controls = test::MakeFlightControls(world);
  ThirdPersonInput* ship = MakeShip(world, {0, 78, 0});
  // Set before the first step, so the controller does not fly the ship for even one frame.
  ship->activeAI = true;
  Steps(1);
  HoldStick(world, {1, 1});
  StepsFor(1);
  // Controls exist and the stick is held fully over for a second, so the zero axis comes from
  // activeAI and not from a lack of input.
  EXPECT_EQ(ship->vert, 0);
  EXPECT_EQ(Rb(ship).velocity(), Vector3::zero());
  EXPECT_FALSE(ship->isEngineActive);
}

}  // namespace
}  // namespace zeph
