/*
 * Checks how attractors pull, turn and place bodies in a headless physics world. The GravityTest
 * fixture builds planets and bodies, then advances them in frames of one physics step each. A body
 * binds to an attractor in its first frame and from then on is either placed or attracted. The
 * pull acts beyond 79 units from the centre and up to 140; farther out, a body may be put back at
 * 79. Forces and turns take effect in the following physics step, so many tests run one step more
 * than the call they check. The last tests let bodies fall for three seconds and look only at
 * where and how they come to rest.
 */
#include <gtest/gtest.h>

#include "game/flight/faux_gravity_attractor.h"
#include "game/flight/faux_gravity_body.h"
#include "game/flight/faux_gravity_body_player.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"
#include "support/test_world.h"

namespace zeph {
namespace {

// Stands in for a ship's teleporter, which only has to say whether it is jumping.
class JumpingShip : public Component, public TeleportingBody {
 public:
  // Starts true, so adding the component is enough to make a body count as being in mid-jump.
  bool jumping = true;
  bool isTeleporting() const override { return jumping; }
};

// Angle in degrees between the body's own up axis and the line from the centre to the body; 0
// means upright. It needs a body away from the centre, where that line has a direction.
float UpError(const Rigidbody& rb, Vector3 center) {
  return Vector3::Angle(rb.rotation() * Vector3::up(), rb.position() - center);
}

class GravityTest : public test::WorldTest {
 protected:
  static constexpr float kStep = 0.02f;  // frames of one physics step each

  // The planet has no collider, so bodies can be placed at any distance, even inside it. A test
  // that needs a surface adds one itself.
  FauxGravityAttractor* Planet(Vector3 at, bool enabled = true, const char* name = "Planet") {
    GameObject* go = world.CreateGameObject(name);
    go->transform().SetPosition(at);
    auto* a = go->AddComponent<FauxGravityAttractor>();
    a->gravityenabled = enabled;
    return a;
  }
  // The Rigidbody is added ahead of the gravity component, which does nothing without one. Binding
  // and set-up wait for the first frame, so a test can still change the body's fields between this
  // call and Steps().
  template <class BodyType = FauxGravityBody>
  BodyType* Body(Vector3 at, Quaternion rotation = Quaternion::identity(), float mass = 1) {
    GameObject* go = world.CreateGameObject("Body");
    go->transform().SetPositionAndRotation(at, rotation);
    go->AddComponent<Rigidbody>()->mass = mass;
    go->AddComponent<SphereCollider>()->radius = 1;
    return go->AddComponent<BodyType>();
  }
  // Fetches the component from the object because the body's own `bodyrb` is filled only in its
  // first frame.
  static Rigidbody& Rb(FauxGravityBody* b) { return *b->GetComponent<Rigidbody>(); }
  void Steps(int n) { world.Run(n, kStep); }
};

// An off-origin centre and a tilted start expose any calculation that measures from the world
// origin or assumes an upright body.
const Vector3 kCenter{10, -5, 3};
const Quaternion kTilted = Quaternion::Euler(30, 0, 40);

// Asks PullAt() directly, without stepping the physics. The distances stay 0.1 clear of 79 and
// 140, because scaling a normalised direction rounds and could land on either side of an edge; the
// next test covers the edges themselves.
TEST_F(GravityTest, PullIsFixedInTheBandAndZeroOutsideIt) {
  FauxGravityAttractor* planet = Planet(kCenter);
  const Vector3 dir = Vector3(1, 2, -0.5f).normalized();
  struct Case {
    float distance;
    bool pulled;
  };
  const Case cases[] = {{0, false}, {50, false}, {78.9f, false}, {79.1f, true},
                        {100, true}, {139.9f, true}, {140.1f, false}, {500, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    const Vector3 f = planet->PullAt(kCenter + dir * c.distance);
    if (!c.pulled) {
      EXPECT_EQ(f, Vector3::zero());
      continue;
    }
    EXPECT_NEAR(f.magnitude(), 9.81f * 25, 1e-3f) << "245.25 with the default gravity";
    EXPECT_NEAR(Vector3::Angle(f, -dir), 0.0f, 0.05f) << "toward the centre";
  }
  // The sign of `gravity` sets the direction, and the band applies to either sign; 100 units is
  // well inside it.
  planet->gravity = 4;  // a positive gravity pushes away
  EXPECT_NEAR(Vector3::Angle(planet->PullAt(kCenter + dir * 100), dir), 0.0f, 0.05f);
}

// The inner edge is excluded and the outer one included: exactly 79 gives no pull, while exactly
// 140 does.
TEST_F(GravityTest, TheBandsEdgesInThePhysicsWorld) {
  Planet(kCenter);
  struct Case {
    float distance;
    bool pulled;
  };
  // Straight above the centre, so each distance is exact in floats.
  const Case cases[] = {{79, false}, {79.01f, true}, {140, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    FauxGravityBody* b = Body(kCenter + Vector3(0, c.distance, 0), kTilted, 2);
    Steps(2);  // the force added after frame 1 acts in frame 2's step
    Rigidbody& rb = Rb(b);
    EXPECT_LT(UpError(rb, kCenter), 0.01f) << "turned upright whether pulled or not";
    // One step of force on a mass of 2: 245.25 x 0.02 / 2 = 2.4525 units per second, downward
    // because the body is straight above the centre. The mass shows that the pull is a force and
    // not a fixed acceleration.
    if (c.pulled)
      EXPECT_NEAR(rb.velocity().y, -245.25f * kStep / 2, 1e-3f);
    else
      EXPECT_EQ(rb.velocity(), Vector3::zero());
    EXPECT_NEAR(rb.velocity().x, 0.0f, 1e-5f);
    EXPECT_NEAR(rb.velocity().z, 0.0f, 1e-5f);
    world.DestroyImmediate(&b->gameObject());
  }
}

TEST_F(GravityTest, EscapedBodiesArePutBackAt79UnlessJumpingOrAllowed) {
  struct Case {
    const char* what;
    bool preventescape, jumping, putBack;
  };
  const Case cases[] = {{"escaped", true, false, true},
                        {"teleporting", true, true, false},
                        {"escape allowed", false, false, false}};
  FauxGravityAttractor* planet = Planet(kCenter);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    planet->preventescape = c.preventescape;
    // The offset (30, 150, -20) is about 154 units long, past the outer limit of 140.
    const Vector3 start = kCenter + Vector3(30, 150, -20);
    FauxGravityBody* b = Body(start, kTilted);
    if (c.jumping) b->gameObject().AddComponent<JumpingShip>();
    Steps(1);
    Rigidbody& rb = Rb(b);
    if (c.putBack) {
      EXPECT_NEAR(Vector3::Distance(rb.position(), kCenter), 79.0f, 1e-3f);
      // The transform must agree with the rigidbody within the same frame, or the object would be
      // drawn at the old place.
      EXPECT_NEAR(Vector3::Distance(b->transform().position(), kCenter), 79.0f, 1e-3f);
    } else {
      EXPECT_EQ(rb.position(), start);
      EXPECT_EQ(rb.rotation(), kTilted) << "no turn beyond the outer limit";
      Steps(2);
      EXPECT_EQ(rb.velocity(), Vector3::zero()) << "no pull beyond the outer limit";
    }
    world.DestroyImmediate(&b->gameObject());
  }
}

TEST_F(GravityTest, PutBackDirectionsAreRandom) {
  Planet(kCenter);
  std::vector<Vector3> landed;
  for (int i = 0; i < 8; ++i) {
    FauxGravityBody* b = Body(kCenter + Vector3(0, 0, 200 + i));
    Steps(1);
    // Dividing the offset by the placing distance of 79 gives a direction of length 1, so the
    // checks below compare directions alone.
    landed.push_back((Rb(b).position() - kCenter) / 79.0f);
    world.DestroyImmediate(&b->gameObject());
  }
  // Eight equal directions would average to a length of 1, and spread ones partly cancel out. The
  // limit of 0.8 leaves room for an uneven draw.
  Vector3 mean;
  for (size_t i = 0; i < landed.size(); ++i) {
    for (size_t j = 0; j < i; ++j) EXPECT_GT(Vector3::Distance(landed[i], landed[j]), 1e-3f);
    mean += landed[i] / float(landed.size());
  }
  EXPECT_LT(mean.magnitude(), 0.8f) << "not all to one side";
}

TEST_F(GravityTest, ADisabledAttractorLeavesItsBodiesAlone) {
  Planet(kCenter, /*enabled=*/false);
  // 100 units is inside the pulling band, so an enabled planet would both pull and turn this body.
  const Vector3 start = kCenter + Vector3(0, 100, 0);
  FauxGravityBody* b = Body(start, kTilted);
  Steps(5);
  EXPECT_TRUE(b->attractor) << "bound all the same";
  EXPECT_EQ(Rb(b).position(), start);
  EXPECT_EQ(Rb(b).rotation(), kTilted);
}

TEST_F(GravityTest, StartFreezesRotationAndSwitchesEngineGravityOff) {
  Planet(kCenter);
  FauxGravityBody* b = Body(kCenter + Vector3(0, 75, 0));
  // Still true before the first frame: the switch happens when the body starts, not when it is
  // added.
  EXPECT_TRUE(Rb(b).useGravity);
  Steps(1);
  EXPECT_EQ(b->bodyrb.get(), &Rb(b));
  EXPECT_TRUE(Rb(b).freezeRotation);
  EXPECT_FALSE(Rb(b).useGravity);
  // At 75 units the planet does not pull, so any speed after 30 more steps could only come from
  // engine gravity left on.
  Steps(30);
  EXPECT_EQ(Rb(b).velocity(), Vector3::zero()) << "inside 79 nothing pulls, not even the engine";
}

// `placeOnSurface` takes the place of attraction even when the placement itself moves nothing. At
// 100 units the body would otherwise be pulled and turned upright.
TEST_F(GravityTest, PlacementAtTheDefaultDistanceDoesNothing) {
  Planet(kCenter);
  const Vector3 start = kCenter + Vector3(0, 100, 0);
  FauxGravityBody* b = Body(start, kTilted);
  b->placeOnSurface = true;  // distanceFromCenter stays 77
  Steps(5);
  EXPECT_TRUE(b->placeOnSurface);
  EXPECT_EQ(Rb(b).position(), start);
  EXPECT_EQ(Rb(b).rotation(), kTilted);
  EXPECT_EQ(Rb(b).velocity(), Vector3::zero()) << "placing, so not attracting";
}

// With `stopPlacingOnSurface` the first placement clears the flag, and the second frame leaves the
// body where it was put. Without it the flag stays set, and each frame puts the body at 79 again
// in a new random direction, which is why the two positions must differ.
TEST_F(GravityTest, PlacementPutsTheBodyAt79OnceOrEveryFrame) {
  Planet(kCenter);
  for (bool once : {true, false}) {
    SCOPED_TRACE(once ? "once" : "every frame");
    FauxGravityBody* b = Body(kCenter + Vector3(0, 120, 0), kTilted);
    b->placeOnSurface = true;
    b->distanceFromCenter = 250;
    b->stopPlacingOnSurface = once;
    Steps(1);
    Rigidbody& rb = Rb(b);
    const Vector3 first = rb.position();
    EXPECT_NEAR(Vector3::Distance(first, kCenter), 79.0f, 1e-3f);
    EXPECT_EQ(b->placeOnSurface, !once);
    Steps(1);
    EXPECT_NEAR(Vector3::Distance(rb.position(), kCenter), 79.0f, 1e-3f);
    if (once)
      EXPECT_NEAR(Vector3::Distance(rb.position(), first), 0.0f, 1e-3f) << "placed once, then attracted";
    else
      EXPECT_GT(Vector3::Distance(rb.position(), first), 1e-3f) << "placed again";
    if (once) {
      EXPECT_LT(UpError(rb, kCenter), 0.5f);
    }
    world.DestroyImmediate(&b->gameObject());
  }
}

// RotateBody() hands the turn to the physics, so the rotation is unchanged until the next step.
// The gravity is switched off to keep the attractor from turning the body by itself.
TEST_F(GravityTest, RotateBodyTurnsThroughThePhysicsStep) {
  FauxGravityAttractor* planet = Planet(kCenter);
  planet->gravityenabled = false;  // only RotateBody turns it here
  FauxGravityBody* b = Body(kCenter + Vector3(20, 60, 0), kTilted);
  Steps(1);
  Rigidbody& rb = Rb(b);
  const float before = UpError(rb, kCenter);
  // Makes sure there is a real tilt to correct; a body that was nearly upright already would pass
  // the later check without turning.
  ASSERT_GT(before, 20.0f);
  planet->RotateBody(&rb);  // 50 x 0.02 s: the whole way
  EXPECT_EQ(rb.rotation(), kTilted) << "not at once";
  Steps(1);
  EXPECT_LT(UpError(rb, kCenter), 0.05f);
  // Null bodies must be ignored. There is nothing to compare here: returning without a crash is
  // the whole check.
  planet->RotateBody(nullptr);
  planet->Attract(nullptr);
  planet->PlaceOnSurface(nullptr, 500);
}

// Tries every start rotation with every wanted up axis. Identity with down is the half turn, where
// the shortest arc has no single axis, yet the up axis must still arrive and the angle must be
// 180. The yaw of 90 with up needs no turn at all, so the heading has to survive.
TEST_F(GravityTest, UprightTurnsOnlyTheUpAxis) {
  const Quaternion rotations[] = {Quaternion::identity(), kTilted, Quaternion::Euler(170, 20, 5),
                                  Quaternion::Euler(0, 90, 0)};
  const Vector3 ups[] = {Vector3::up(), Vector3(1, 1, 0).normalized(), Vector3::down(),
                         Vector3(0.2f, -0.3f, 0.9f).normalized()};
  for (Quaternion q : rotations) {
    for (Vector3 u : ups) {
      const Quaternion r = FauxGravityAttractor::Upright(u, q);
      EXPECT_LT(Vector3::Angle(r * Vector3::up(), u), 0.05f);
      // The shortest arc: the turn is exactly the angle between the old and new up.
      EXPECT_NEAR(Quaternion::Angle(q, r), Vector3::Angle(q * Vector3::up(), u), 0.1f);
    }
  }
}

// Home and Moon are 500 apart, so the body at x = 100 is nearer Home and the one at x = 400 nearer
// Moon. The third is nearer Home too but was given Moon before its first frame, and must keep it.
TEST_F(GravityTest, BodiesBindToTheNearestAttractorAndKeepIt) {
  FauxGravityAttractor* home = Planet({0, 0, 0}, true, "Home");
  FauxGravityAttractor* moon = Planet({500, 0, 0}, true, "Moon");
  FauxGravityBody* nearHome = Body({100, 0, 0});
  FauxGravityBody* nearMoon = Body({400, 0, 0});
  FauxGravityBody* given = Body({0, 90, 0});
  given->attractor = moon;  // set by another part: no search
  Steps(1);
  EXPECT_EQ(nearHome->attractor.get(), home);
  EXPECT_EQ(nearMoon->attractor.get(), moon);
  EXPECT_EQ(given->attractor.get(), moon);
  // Now 90 units from Home and 410 from Moon, so a repeated search would switch it to Home.
  Rb(nearMoon).SetPosition({90, 0, 0});
  Steps(3);
  EXPECT_EQ(nearMoon->attractor.get(), moon) << "kept until another part changes it";
  nearMoon->attractor = home;
  Steps(1);
  EXPECT_EQ(nearMoon->attractor.get(), home);
}

// The far planet is outside the search range throughout, so the body stays unbound until a near
// one appears and then binds in the next frame. Once that planet is destroyed the reference reads
// as empty, and the renewed search again finds nothing.
TEST_F(GravityTest, WithoutAnAttractorABodyKeepsSearching) {
  Planet({200000, 0, 0}, true, "FarAway");  // beyond the search's starting distance
  FauxGravityBody* b = Body({0, 100, 0});
  Steps(3);
  EXPECT_FALSE(b->attractor);
  EXPECT_EQ(FauxGravityBody::FindNearestAttractor(world, {0, 0, 0}), nullptr);
  EXPECT_EQ(Rb(b).velocity(), Vector3::zero()) << "no gravity of any kind meanwhile";
  FauxGravityAttractor* late = Planet({0, 0, 0});
  Steps(1);
  EXPECT_EQ(b->attractor.get(), late);
  world.DestroyImmediate(&late->gameObject());
  Steps(1);
  EXPECT_FALSE(b->attractor) << "its planet is gone";
  Steps(1);
  EXPECT_FALSE(b->attractor);
}

// The body still finds its attractor, but without a Rigidbody there is nothing to push or turn,
// and the transform is not moved in its place.
TEST_F(GravityTest, ABodyWithoutARigidBodyIsInert) {
  Planet(kCenter);
  GameObject* go = world.CreateGameObject("Loose");
  go->transform().SetPositionAndRotation(kCenter + Vector3(0, 100, 0), kTilted);
  auto* b = go->AddComponent<FauxGravityBody>();
  Steps(3);
  EXPECT_TRUE(b->attractor);
  EXPECT_FALSE(b->bodyrb);
  EXPECT_EQ(go->transform().rotation(), kTilted);
}

// No collider is added here, so the template has to bring the surface that stops the ship. It
// starts about 88 units out, inside the pulling band.
TEST_F(GravityTest, ThePlanetTemplateHoldsShipsOnItsSurface) {
  GameObject* planet = world.Instantiate("Planet", Vector3::zero(), Quaternion::identity());
  ASSERT_NE(planet, nullptr);
  auto* attractor = planet->GetComponent<FauxGravityAttractor>();
  ASSERT_NE(attractor, nullptr);
  EXPECT_TRUE(attractor->gravityenabled);
  FauxGravityBody* ship = Body({-20, 85, 10}, kTilted);
  world.RunSeconds(3, 1.0f / 60);
  EXPECT_EQ(ship->attractor.get(), attractor);
  const float d = Rb(ship).position().magnitude();
  EXPECT_GT(d, 70.0f);
  EXPECT_LT(d, 79.0f);
  EXPECT_LT(UpError(Rb(ship), Vector3::zero()), 2.0f);
}

// A ship dropped at an angle above the planet falls onto it and ends upright.
template <class T>
class LandingTest : public GravityTest {};
using BodyTypes = testing::Types<FauxGravityBody, FauxGravityBodyPlayer>;
// Runs each LandingTest once per type in BodyTypes, so the plain and the player body must meet the
// same limits. It has to come before the first TYPED_TEST of the suite.
TYPED_TEST_SUITE(LandingTest, BodyTypes);

TYPED_TEST(LandingTest, ADroppedBodyLandsUpright) {
  FauxGravityAttractor* planet = this->Planet({0, 0, 0});
  // A surface at 70 and a body of radius 1 put the resting centre at about 71. The pull ends at
  // 79, so the body covers the last 8 units on the speed it has gained.
  planet->gameObject().AddComponent<SphereCollider>()->radius = 70;
  const Vector3 start(40, 80, 30);  // 94 units out
  auto* b = this->template Body<TypeParam>(start, Quaternion::Euler(35, 20, 50));
  this->world.RunSeconds(3, 1.0f / 60);
  Rigidbody& rb = this->Rb(b);
  const float d = rb.position().magnitude();
  EXPECT_GT(d, 70.0f);
  EXPECT_LT(d, 73.0f) << "resting on the surface";
  EXPECT_LT(UpError(rb, Vector3::zero()), 2.0f);
  // Compares directions from the centre, so sliding or drifting sideways shows as an angle
  // whatever the final height.
  EXPECT_LT(Vector3::Angle(rb.position(), start), 5.0f) << "fell straight down";
}

}  // namespace
}  // namespace zeph
