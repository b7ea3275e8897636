// The seven engine and animation calls of the flight controller through the room service
// (offline, as single-player plays): each is sent once per change of state, never every frame,
// and the flags they set are the sender's at once. LocalPlayerInstance belongs to its World.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "flight_fixture.h"
#include "game/ui/player_gui_ref.h"
#include "platform/ui/slider.h"
#include "platform/engine/templates.h"
#include "platform/net/client/net_service.h"
#include "platform/net/client/net_view.h"
#include "platform/net/client/rpc.h"

namespace zeph::test {

// Sits beside the controller and hears the same calls.
class FlightCallLog : public Component {
 public:
  std::vector<std::string> calls;
  void Engine(bool on) { calls.push_back(on ? "Engine on" : "Engine off"); }
  void Burner(bool on) { calls.push_back(on ? "Burner on" : "Burner off"); }
  void Idle() { calls.push_back("Idle"); }
  void BankLeft() { calls.push_back("BankLeft"); }
  void BankRight() { calls.push_back("BankRight"); }
  void RollLeft() { calls.push_back("RollLeft"); }
  void RollRight() { calls.push_back("RollRight"); }
};
ZEPH_REFLECT(FlightCallLog, Component)

namespace {

// The constant exists for its initialiser: the lambda makes the registrations during static
// initialisation, before any test runs. The strings are the names the calls are sent under, so
// each has to match the sender's spelling exactly for the log to hear it.
const bool kLogRegistered = [] {
  using L = FlightCallLog;
  NetRpc<L>::Register("VeskRpcActivateEngine", &L::Engine, RpcSender::Owner);
  NetRpc<L>::Register("VeskRpcActivateABEngine", &L::Burner, RpcSender::Owner);
  NetRpc<L>::Register("VeskRpcAnimateIdle", &L::Idle, RpcSender::Owner);
  NetRpc<L>::Register("VeskRpcAnimateBankLeft", &L::BankLeft, RpcSender::Owner);
  NetRpc<L>::Register("VeskRpcAnimateBankRight", &L::BankRight, RpcSender::Owner);
  NetRpc<L>::Register("VeskRpcAnimateRollLeft", &L::RollLeft, RpcSender::Owner);
  NetRpc<L>::Register("VeskRpcAnimateRollRight", &L::RollRight, RpcSender::Owner);
  return true;
}();

const char* const kShipDocument = R"({
  "name": "CallShip",
  "components": [
    {"type": "NetView"},
    {"type": "Rigidbody", "drag": 0, "useGravity": false, "freezeRotation": true},
    {"type": "FlightTestHealth", "energy": 200},
    {"type": "ThirdPersonInput"},
    {"type": "FlightCallLog"}
  ],
  "children": [{"name": "Model", "components": [{"type": "Animator", "preset": "Ship"}]}]
})";

class FlightCallsTest : public WorldTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(net.SetOfflineMode(true));
    world.Run(1, 0.02f);
    world.templates().Add("CallShip", nlohmann::json::parse(kShipDocument), "flight_rpc_test");
    controls = MakeFlightControls(world);
  }
  // The craft type is written after Instantiate but before the world's next step, and Spawn runs
  // no step itself. A failed Instantiate gives null, which each test asserts on.
  ThirdPersonInput* Spawn(int spacecrafttype = 0) {
    GameObject* go = net.Instantiate("CallShip", {0, 78, 0}, Quaternion::identity());
    if (!go) return nullptr;
    auto* ship = go->GetComponent<ThirdPersonInput>();
    ship->spacecrafttype = spacecrafttype;
    return ship;
  }
  void Seconds(float s) { world.RunSeconds(s, 0.02f); }
  // At 0.02 s a step the button stays down for about five steps, so a controller that acted on
  // every held step would log several calls. No step runs after the release, so checks right after
  // a tap see the state of the last held step.
  void Tap(FixedButton* b) {
    b->Pressed = true;
    Seconds(0.1f);  // held over several frames: still one call
    b->Pressed = false;
  }
  NetService& net = world.ctx<NetService>();
  FlightControls controls;
};

TEST_F(FlightCallsTest, EachCallIsSentOncePerChangeOfState) {
  ThirdPersonInput* ship = Spawn();
  ASSERT_NE(ship, nullptr);
  auto& log = ship->GetComponent<FlightCallLog>()->calls;
  Seconds(1);
  EXPECT_EQ(log, (std::vector<std::string>{"Engine on"})) << "the first step shows the engine";
  EXPECT_TRUE(ship->isEngineActive);

  struct Phase {
    const char* what;
    Vector2 stick;
    std::vector<std::string> calls;
  };
  // The phases form one chain, each starting from the state the last one left, so their order
  // matters. Going from 1 to 0.8 stays in the same bank and logs nothing; 0.15 falls under 0.2 and
  // levels the model, so centring the stick afterwards has nothing left to announce.
  const Phase phases[] = {
      {"steering right banks left", {1, 0}, {"BankLeft"}},
      {"a little more right changes nothing", {0.8f, 0}, {}},
      {"steering left", {-0.5f, 0}, {"BankRight"}},
      {"inside 0.2 the model levels", {0.15f, 0}, {"Idle"}},
      {"centred", {0, 0}, {}},
      {"pulled back to a stop", {0, -1}, {"Engine off"}},
      {"pushed again", {0, 1}, {"Engine on"}},
  };
  for (const Phase& p : phases) {
    SCOPED_TRACE(p.what);
    log.clear();
    HoldStick(world, p.stick);
    Seconds(1.5f);
    EXPECT_EQ(log, p.calls);
  }
  EXPECT_TRUE(ship->isEngineActive);
  EXPECT_TRUE(ship->isIdleAnimation);

  log.clear();
  Tap(controls.rollLeft);
  EXPECT_TRUE(ship->rollLeft) << "the sender's flags are set before the call returns";
  Seconds(2);
  Tap(controls.rollRight);  // within the cooldown
  // The left button yields the animation named RollRight. The list holds that one call because the
  // 2 s wait outlasts the roll but not the cooldown, so the right button's tap sends nothing.
  EXPECT_EQ(log, (std::vector<std::string>{"RollRight"}));

  log.clear();
  Tap(controls.afterBurner);
  EXPECT_TRUE(ship->burnActive);
  Seconds(8);
  EXPECT_EQ(log, (std::vector<std::string>{"Burner on", "Burner off"}));
}

TEST_F(FlightCallsTest, AFamilyOneShipAnnouncesItsLeftBankOnceButShowsNone) {
  ThirdPersonInput* ship = Spawn(1);
  ASSERT_NE(ship, nullptr);
  // The ship set-up hands a family-1 model's animator over itself.
  ship->animator = ship->GetComponentInChildren<Animator>();
  auto& log = ship->GetComponent<FlightCallLog>()->calls;
  Seconds(0.5f);
  log.clear();
  HoldStick(world, {1, 0});
  Seconds(2);
  EXPECT_EQ(log, (std::vector<std::string>{"BankLeft"}));
  // The call and this flag follow the steering, while the animator's bool also depends on the
  // craft type; the checks here keep the two apart.
  EXPECT_TRUE(ship->isbankLAnimation);
  ASSERT_NE(ship->animator.get(), nullptr);
  EXPECT_FALSE(ship->animator->GetBool("BankLeft")) << "the family-1 model has no left bank";
  HoldStick(world, {-1, 0});
  Seconds(0.5f);
  EXPECT_TRUE(ship->animator->GetBool("BankRight"));
}

TEST_F(FlightCallsTest, DisableAnnouncesTheEngineTrailAndIdleOnce) {
  ThirdPersonInput* ship = Spawn();
  ASSERT_NE(ship, nullptr);
  auto& log = ship->GetComponent<FlightCallLog>()->calls;
  HoldStick(world, {1, 1});
  Seconds(0.5f);
  log.clear();
  ship->Disable(1);
  // No step runs between Disable and this check, so the calls are delivered inside Disable itself.
  // Burner off is sent although this test never pressed the afterburner button.
  EXPECT_EQ(log, (std::vector<std::string>{"Engine off", "Burner off", "Idle"}));
  Seconds(0.9f);
  EXPECT_EQ(log.size(), 3u) << "nothing while disabled";
  Seconds(0.3f);
  // By now 1.2 s have passed since a disable of 1 s, so the controller is running again. The stick
  // was held throughout, and Disable had put the engine out and levelled the model, so both are
  // announced anew.
  EXPECT_EQ(log, (std::vector<std::string>{"Engine off", "Burner off", "Idle", "Engine on", "BankLeft"}));
}

TEST_F(FlightCallsTest, OnlyTheLocalShipDrivesTheThrustBar) {
  GameObject* hud = CreateUiObject(world, "HUD");
  auto* gui = hud->AddComponent<PlayerGUIRef>();
  Slider* thrust = CreateUiObject(world, "ThrustSlider", &hud->transform())->AddComponent<Slider>();
  thrust->maxValue = 100;
  gui->thrustSlider = thrust;
  ThirdPersonInput* local = Spawn();
  ASSERT_NE(local, nullptr);
  ThirdPersonInput* other = MakeShip(world, {0, -78, 0});  // flown here, but not the player's
  Seconds(0.2f);
  // On a limit of 870 this speed would show as about 11.5, far from the 54.02 expected below, so a
  // bar driven by the wrong ship is noticed.
  other->forward_speed = 100;
  Seconds(0.2f);
  EXPECT_NEAR(thrust->value, 470.0f / 870 * 100, 0.01f);
  HoldStick(world, {0, 1});
  // Short enough to stay under the limit, where the bar is still the plain ratio of speed to
  // limit; beyond it the ratio would pass 100 while the bar stays at its maxValue.
  Seconds(0.3f);
  EXPECT_NEAR(thrust->value, local->forward_speed / local->forward_max_speed * 100, 0.01f);
  Seconds(1);
  EXPECT_FLOAT_EQ(thrust->value, 100) << "pushed to the limit (the bar holds at full)";
}

TEST_F(FlightCallsTest, TheLocalShipIsKnownToItsOwnWorldOnly) {
  ThirdPersonInput* ship = Spawn();
  ASSERT_NE(ship, nullptr);
  EXPECT_EQ(ThirdPersonInput::LocalPlayerInstance(world), &ship->gameObject());
  EXPECT_EQ(ThirdPersonInput::LocalPlayerInstance(), &ship->gameObject());
  World other(TestOptions(2));
  EXPECT_EQ(ThirdPersonInput::LocalPlayerInstance(other), nullptr);
  {
    // The scope makes the second world the current one while the component is added, and it ends
    // before the first world's ship is destroyed.
    World::Scope scope(other);
    GameObject* lone = other.CreateGameObject("NotNetworked");
    lone->AddComponent<ThirdPersonInput>();
    EXPECT_EQ(ThirdPersonInput::LocalPlayerInstance(other), nullptr)
        << "only a ship this client owns through the room service";
  }
  world.Destroy(&ship->gameObject());
  world.Run(1, 0.02f);
  EXPECT_EQ(ThirdPersonInput::LocalPlayerInstance(world), nullptr);
}

}  // namespace
}  // namespace zeph::test
