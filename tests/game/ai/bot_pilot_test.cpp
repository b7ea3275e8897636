// The bot pilot in a headless World: the state machine's calls, TestState's choice of target and
// its drive of a player-type ship at the flight controller's top speed.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/ai/bot_pilot.h"
#include "game/flight/third_person_input.h"
#include "platform/core/log.h"
#include "platform/engine/game_object.h"
#include "platform/physics/rigidbody.h"
#include "support/test_world.h"

namespace zeph {
namespace {

// The recorder writes each call into a log it holds only by reference, so the log must outlive the
// state. The test declares the log before the machine for that reason.
struct Recorder : IState {
  Recorder(std::vector<std::string>& log, std::string name) : log(log), name(std::move(name)) {}
  void Enter() override { log.push_back(name + ".Enter"); }
  void Execute() override { log.push_back(name + ".Execute"); }
  void FixedExecute() override { log.push_back(name + ".FixedExecute"); }
  void Exit() override { log.push_back(name + ".Exit"); }
  std::vector<std::string>& log;
  std::string name;
};

TEST(StateMachineTest, ChangeStateExitsTheOldOneAndEntersTheNewAndForwardsTheCalls) {
  std::vector<std::string> log;
  StateMachine m;
  m.Update();
  m.FixedUpdate();
  EXPECT_TRUE(log.empty()) << "nothing to forward to";
  m.ChangeState(std::make_unique<Recorder>(log, "A"));
  EXPECT_EQ(log, (std::vector<std::string>{"A.Enter"})) << "an empty machine only enters";
  m.Update();
  m.FixedUpdate();
  m.ChangeState(std::make_unique<Recorder>(log, "B"));
  m.Update();
  // The whole order is compared, so A has to be left before B is entered, and B must not run until
  // the next Update.
  EXPECT_EQ(log, (std::vector<std::string>{"A.Enter", "A.Execute", "A.FixedExecute", "A.Exit", "B.Enter",
                                           "B.Execute"}));
}

class BotPilotTest : public test::WorldTest {
 protected:
  // A player-type ship at the origin facing +z: a body and the flight controller.
  GameObject* Ship(float maxSpeed = 870) {
    GameObject* s = world.CreateGameObject("Ship");
    auto* rb = s->AddComponent<Rigidbody>();
    rb->useGravity = false;
    rb->drag = 0;
    auto* input = s->AddComponent<ThirdPersonInput>();
    input->forward_max_speed = maxSpeed;
    // The bot field follows the newest ship, so calling Ship again points State at the new one.
    bot = s->AddComponent<ZephBot>();
    return s;
  }
  GameObject* Marker(const char* tag, Vector3 at, const char* name = "Marker") {
    GameObject* g = world.CreateGameObject(name);
    g->SetTag(tag);
    g->transform().SetPosition(at);
    return g;
  }
  // The cast gives null when there is no current state or it is of another type, so tests assert
  // the result before using it.
  TestState* State() { return dynamic_cast<TestState*>(bot->stateMachine.currentState()); }
  ZephBot* bot = nullptr;
  LogCapture log;
};

TEST_F(BotPilotTest, StartsInTestStateWithTheTopSpeedAndTheSticksHandedOver) {
  GameObject* ship = Ship(500);
  Frames(1);
  ASSERT_NE(State(), nullptr);
  EXPECT_TRUE(log.Contains("entering test state"));
  // The state's speed comes from the controller's forward_max_speed, here 500 and not the usual
  // 870, so a fixed number would fail.
  EXPECT_FLOAT_EQ(State()->moveSpeed, 500);
  EXPECT_EQ(State()->tpi.get(), ship->GetComponent<ThirdPersonInput>());
  EXPECT_TRUE(ship->GetComponent<ThirdPersonInput>()->activeAI);
}

TEST_F(BotPilotTest, TargetIsTheNearerOfTheNearestBeaconAndTheNearestGate) {
  struct Case { const char* name; std::vector<float> beacons, gates; const char* want; };
  const Case cases[] = {
      {"beacon nearer", {30}, {40}, "Beacon0"},
      {"gate nearer", {30}, {20}, "WarpGate0"},
      {"a tie goes to the beacon", {25}, {25}, "Beacon0"},
      {"the nearest of several", {90, 35, 60}, {50, 45}, "Beacon1"},
      {"the first of equally near beacons", {35, 35}, {80}, "Beacon0"},
      {"no gate: no target", {30}, {}, ""},
      {"no beacon: no target", {}, {30}, ""},
  };
  for (const Case& c : cases) {
    // Markers and ship are removed at once before each row, so no target carries over. On the
    // first row there is no bot yet, hence the check below.
    for (GameObject* g : world.FindGameObjectsWithTag("Beacon")) world.DestroyImmediate(g);
    for (GameObject* g : world.FindGameObjectsWithTag("WarpGate")) world.DestroyImmediate(g);
    if (bot) world.DestroyImmediate(&bot->gameObject());
    Ship();
    // Around the ship in different directions, so only the distance decides.
    int i = 0;
    // The names carry the place in the list, so in the row with 90, 35 and 60 the winner is
    // Beacon1.
    for (float d : c.beacons) Marker("Beacon", Vector3{d, 0, 0}, ("Beacon" + std::to_string(i++)).c_str());
    i = 0;
    for (float d : c.gates) Marker("WarpGate", Vector3{0, 0, -d}, ("WarpGate" + std::to_string(i++)).c_str());
    Frames(2);
    ASSERT_NE(State(), nullptr);
    // A missing target is read as an empty name, which lets one comparison cover the rows without
    // a target too.
    EXPECT_EQ(State()->target ? State()->target->name() : std::string(), c.want) << c.name;
  }
  EXPECT_TRUE(log.Contains("FindClosestObject"));
}

TEST_F(BotPilotTest, WithATargetTheShipFliesStraightAheadAtTopSpeed) {
  GameObject* ship = Ship(870);
  // Both to the side and behind: the bot does not turn to them.
  Marker("Beacon", {30, 0, 0});
  Marker("WarpGate", {0, 0, -40});
  Frames(60);
  const Rigidbody* rb = ship->GetComponent<Rigidbody>();
  // The speed command is the controller's: forward_speed x step length units per second.
  EXPECT_NEAR(rb->velocity().z, 870 * 0.02f, 1e-3f);
  EXPECT_NEAR(rb->velocity().x, 0, 1e-4f);
  EXPECT_GT(ship->transform().position().z, 15.0f);
  EXPECT_NEAR(ship->transform().position().x, 0, 1e-3f);
  EXPECT_NEAR(Vector3::Dot(ship->transform().forward(), Vector3::forward()), 1, 1e-5f) << "heading kept";
}

TEST_F(BotPilotTest, WithoutAGateTheShipNeverMoves) {
  GameObject* ship = Ship();
  // The beacon lies straight ahead, but without a gate the bot takes no target, and without a
  // target it gives no thrust.
  Marker("Beacon", {0, 0, 30});
  Frames(120);
  EXPECT_EQ(State()->target.get(), nullptr);
  EXPECT_EQ(ship->GetComponent<Rigidbody>()->velocity(), Vector3::zero());
  EXPECT_EQ(ship->transform().position(), Vector3::zero());
}

TEST_F(BotPilotTest, WithoutSpeedAPhysicsStepGlidesAndDecaysTheKeptSpeed) {
  GameObject* ship = Ship();
  Marker("Beacon", {0, 0, 30});
  Marker("WarpGate", {0, 0, 40});
  Frames(10);
  TestState* s = State();
  ASSERT_NE(s, nullptr);
  Rigidbody* rb = ship->GetComponent<Rigidbody>();
  // The ship is at its top speed of 17.4 here, so the drop to 4 below can come only from the step
  // under test.
  ASSERT_NEAR(rb->velocity().magnitude(), 870 * 0.02f, 1e-3f);
  // One step with no speed command: the velocity is held to the kept speed, which decays by 8
  // per second and becomes the command.
  s->moveSpeed = 0;
  // The step first holds the velocity to 4, then takes 8 x 0.02 = 0.16 off the kept speed. The
  // remaining 3.84 becomes the new command.
  s->stopVelocity = 4;
  s->FixedExecute();
  EXPECT_NEAR(rb->velocity().magnitude(), 4, 1e-4f);
  EXPECT_NEAR(s->stopVelocity, 4 - 8 * 0.02f, 1e-5f);
  EXPECT_FLOAT_EQ(s->moveSpeed, s->stopVelocity);
  // Nothing kept: the command stays 0 and the velocity is left alone.
  s->moveSpeed = 0;
  // One step would take 0.16 from this 0.1, so the kept speed stops at 0 and does not go negative.
  // The body was set to 0.1 before that, and the second call leaves it there.
  s->stopVelocity = 0.1f;
  s->FixedExecute();
  EXPECT_EQ(s->stopVelocity, 0);
  s->FixedExecute();
  EXPECT_EQ(s->moveSpeed, 0);
  EXPECT_NEAR(rb->velocity().magnitude(), 0.1f, 1e-4f);
}

TEST_F(BotPilotTest, ATargetThatGoesIsReplacedByTheNextNearest) {
  Ship();
  GameObject* near = Marker("Beacon", {20, 0, 0}, "Near");
  Marker("Beacon", {60, 0, 0}, "Far");
  Marker("WarpGate", {0, 0, -100}, "Gate");
  Frames(2);
  EXPECT_EQ(State()->target.get(), near);
  // Once the near beacon is gone, the far one at about 60 still beats the gate at about 100.
  world.Destroy(near);
  Frames(3);
  ASSERT_NE(State()->target.get(), nullptr);
  EXPECT_EQ(State()->target->name(), "Far");
}

}  // namespace
}  // namespace zeph
