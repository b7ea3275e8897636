// A short recorded flight with the game's own player ship and planet templates, single-player
// (the offline room): once planet gravity holds the ship, stick forward for 5 s, then right for
// 3 s. Every frame the ship stays in the band that gravity keeps (77..81 units from the centre)
// with its up axis on the surface normal.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "content/game_content.h"
#include "flight_fixture.h"
#include "platform/net/client/net_service.h"

namespace zeph {
namespace {

using test::HoldStick;

class FlightRecordingTest : public test::WorldTest {
 protected:
  struct Sample {
    float time, distance, upError, speed;
  };
  void SetUp() override {
    content::DefineGameLayers(world);
    ASSERT_TRUE(net.SetOfflineMode(true));
    Frames(1);
    planet = world.Instantiate("Planet", Vector3::zero(), Quaternion::identity());
    ASSERT_NE(planet, nullptr);
    controls = test::MakeFlightControls(world);
    GameObject* go = net.Instantiate("PlayerShip", {0, 80, 0}, Quaternion::identity());
    ASSERT_NE(go, nullptr);
    ship = go->GetComponent<ThirdPersonInput>();
    ASSERT_NE(ship, nullptr) << "the player ship template carries the flight controller";
  }
  void Record(float seconds) {
    const int frames = static_cast<int>(std::lround(seconds * 60));
    for (int i = 0; i < frames; ++i) {
      Frames(1);
      const Vector3 p = ship->transform().position() - planet->transform().position();
      samples.push_back({world.time().time, p.magnitude(),
                         Vector3::Angle(ship->transform().up(), p), ship->forward_speed});
    }
  }
  NetService& net = world.ctx<NetService>();
  GameObject* planet = nullptr;
  test::FlightControls controls;
  ThirdPersonInput* ship = nullptr;
  std::vector<Sample> samples;
};

TEST_F(FlightRecordingTest, StickForwardThenRightSkimsThePlanet) {
  EXPECT_EQ(ThirdPersonInput::LocalPlayerInstance(), &ship->gameObject());
  Frames(90);  // start-up: planet gravity comes on after 1 s
  ASSERT_TRUE(ship->GetComponent<FauxGravityBody>()->enabled());
  samples.clear();

  const Vector3 start = ship->transform().position();
  HoldStick(world, {0, 1});
  Record(5);
  const size_t turnStart = samples.size();
  const Vector3 normalAtTurn = ship->transform().position().normalized();
  const Vector3 forwardAtTurn = ship->transform().forward();
  HoldStick(world, {1, 0});
  Record(3);

  float nearest = 1e9f, farthest = 0, worstUp = 0;
  for (const Sample& s : samples) {
    nearest = std::min(nearest, s.distance);
    farthest = std::max(farthest, s.distance);
    worstUp = std::max(worstUp, s.upError);
    EXPECT_GE(s.distance, 77) << "at " << s.time << " s";
    EXPECT_LE(s.distance, 81) << "at " << s.time << " s";
    EXPECT_LE(s.upError, 2) << "at " << s.time << " s";
  }
  RecordProperty("nearest", std::to_string(nearest));
  RecordProperty("farthest", std::to_string(farthest));
  RecordProperty("worstUpDegrees", std::to_string(worstUp));

  // It flew: up to the speed limit, far along the surface.
  EXPECT_FLOAT_EQ(samples[turnStart - 1].speed, ship->forward_max_speed + 9.9f);
  const float arc = Vector3::Angle(start, ship->transform().position()) * Scalar::Deg2Rad * 79;
  EXPECT_GT(arc, 60);
  // And turned right by about 0.4 x 80 degrees a second for 3 s, measured about the normal once
  // the heading of the turn's start is carried over to where the ship is now.
  const Vector3 normal = ship->transform().position().normalized();
  const Vector3 carried = Quaternion::FromToRotation(normalAtTurn, normal) * forwardAtTurn;
  EXPECT_NEAR(Vector3::SignedAngle(carried, ship->transform().forward(), normal), 96, 10);
}

// The roll slides the real ship sideways although planet gravity turns it upright every frame:
// 19 units a second along its own x axis for 0.8 s, to the left for the roll-left button.
TEST_F(FlightRecordingTest, ARollSlidesTheShipSidewaysUnderPlanetGravity) {
  Frames(90);
  ASSERT_TRUE(ship->GetComponent<FauxGravityBody>()->enabled());
  ship->TurnOffEngine();  // only the slide moves it
  Frames(30);
  const Vector3 start = ship->transform().position();
  const Vector3 right = ship->transform().right();
  controls.rollLeft->Pressed = true;
  Frames(1);
  controls.rollLeft->Pressed = false;
  ASSERT_TRUE(ship->rollLeft);
  Record(1);
  EXPECT_FALSE(ship->rollLeft);
  const Vector3 moved = ship->transform().position() - start;
  // 15.2 units along the curve; its chord along the starting x axis is a little shorter.
  EXPECT_NEAR(Vector3::Dot(moved, right), -15.2f, 0.8f);
  EXPECT_LT(std::abs(Vector3::Dot(moved, ship->transform().forward())), 0.5f) << "no forward drift";
  for (const Sample& s : samples) {
    EXPECT_GE(s.distance, 77) << "at " << s.time << " s";
    EXPECT_LE(s.distance, 81) << "at " << s.time << " s";
  }
}

}  // namespace
}  // namespace zeph
