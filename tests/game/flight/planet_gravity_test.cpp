/*
 * Checks a component that pulls a rigid body towards a target transform and switches off the
 * engine's own gravity when it starts. The tests place objects around the target, run a few steps
 * of 0.02 s and read back what physics did. The order within a frame matters: a force added in one
 * frame's update shows in the velocity one step later.
 */
#include "game/flight/planet_gravity.h"

#include <gtest/gtest.h>

#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"
#include "support/test_world.h"

namespace zeph {
namespace {

class PlanetGravityTest : public test::WorldTest {
 protected:
  void SetUp() override {
    target = world.CreateGameObject("Core");
    // Off the origin, so that a pull towards the world's centre would give the wrong offsets.
    target->transform().SetPosition({5, 0, 0});
  }
  PlanetGravity* Pulled(Vector3 at, float mass = 1) {
    GameObject* go = world.CreateGameObject("Rock");
    go->transform().SetPosition(at);
    go->AddComponent<Rigidbody>()->mass = mass;
    go->AddComponent<SphereCollider>();
    auto* g = go->AddComponent<PlanetGravity>();
    g->planetTarget = &target->transform();
    return g;
  }
  GameObject* target = nullptr;
};

TEST_F(PlanetGravityTest, StartTurnsTheEnginesGravityOff) {
  EXPECT_EQ(world.ctx<PhysicsWorld>().gravity(), Vector3(0, -9.81f, 0));
  Pulled({5, 30, 0});
  world.Run(1, 0.02f);
  EXPECT_EQ(world.ctx<PhysicsWorld>().gravity(), Vector3::zero());
}

TEST_F(PlanetGravityTest, PullsWithinTheRadiusByDistanceAndFrameTime) {
  struct Case {
    Vector3 at;
    bool pulled;
  };
  // Distances to the target are 30, 69, 71 and 75, which puts the edge of the pull between 69 and
  // 71. For the first, the offset of -30 in y gives a force of -60, an acceleration of -30 at mass
  // 2 and a velocity of -0.6 after one step.
  const Case cases[] = {{{5, 30, 0}, true}, {{5, 0, -69}, true}, {{5, 71, 0}, false}, {{80, 0, 0}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.at.x << " " << c.at.y << " " << c.at.z);
    PlanetGravity* g = Pulled(c.at, 2);
    world.Run(2, 0.02f);  // the force added in frame 1's Update acts in frame 2's step
    Rigidbody* rb = g->GetComponent<Rigidbody>();
    const Vector3 offset = Vector3(5, 0, 0) - c.at;
    EXPECT_EQ(g->targetDirection, Vector3(5, 0, 0) - rb->position()) << "not normalised";
    if (c.pulled) {
      // force = offset * forceAmount * frame time; one step: dv = force / mass * step.
      const Vector3 expect = offset * 100 * 0.02f / 2 * 0.02f;
      EXPECT_NEAR(Vector3::Distance(rb->velocity(), expect), 0.0f, 1e-4f);
    } else {
      EXPECT_EQ(rb->velocity(), Vector3::zero());
    }
    world.DestroyImmediate(&g->gameObject());
  }
}

TEST_F(PlanetGravityTest, WithoutTargetOrBodyNothingHappens) {
  PlanetGravity* g = Pulled({5, 10, 0});
  g->planetTarget = nullptr;
  GameObject* bare = world.CreateGameObject("Bare");
  auto* loose = bare->AddComponent<PlanetGravity>();
  loose->planetTarget = &target->transform();
  world.Run(3, 0.02f);
  EXPECT_EQ(g->GetComponent<Rigidbody>()->velocity(), Vector3::zero());
  // Without a body there is nothing to push, yet the direction is still worked out from the
  // object's place at the origin.
  EXPECT_EQ(loose->targetDirection, Vector3(5, 0, 0));
}

}  // namespace
}  // namespace zeph
