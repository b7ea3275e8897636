/*
 * Runs particle systems for a set number of frames and checks how many particles live, where they
 * are and which state the system reports. AddSystem gives the tests a common setup, which they
 * then adjust for bursts, caps, spaces or hierarchies. Systems start playing without a call to
 * Play, so emission begins with the first frames. Expected counts come from frame arithmetic at 60
 * frames a second, so changing a rate, a lifetime or a frame count means working the others out
 * again.
 */
#include <gtest/gtest.h>

#include "platform/engine/world.h"
#include "platform/render/components/particle_system.h"
#include "support/test_world.h"

namespace zeph {
namespace {

using ParticleTest = test::WorldTest;

// With 30 particles a second and a life of 1 second, the system settles at about 30 live
// particles. The tests' counts rest on these defaults.
ParticleSystem* AddSystem(World& world, const char* name = "Sparks") {
  GameObject* go = world.CreateGameObject(name);
  ParticleSystem* ps = go->AddComponent<ParticleSystem>();
  ps->rateOverTime = 30;
  ps->startLifetime = 1;
  ps->startSpeed = 4;
  ps->speedVariation = 0.5f;
  ps->shape = ParticleShape::Sphere;
  return ps;
}

// Keeps the order of particles(), so two runs can be compared index by index.
std::vector<Vector3> Positions(const ParticleSystem& ps) {
  std::vector<Vector3> out;
  for (const auto& p : ps.particles()) out.push_back(ps.WorldPositionOf(p));
  return out;
}

TEST(ParticleDeterminismTest, SameSeedSameParticlesOtherSeedOthers) {
  // Each run has a World of its own, so the seed is the only input that differs between them. The
  // positions are copied out before that World is destroyed.
  auto run = [](uint64_t seed) {
    World w(test::TestOptions(seed));
    World::Scope scope(w);
    ParticleSystem* ps = AddSystem(w);
    w.Run(45);
    return Positions(*ps);
  };
  std::vector<Vector3> a = run(5), b = run(5), c = run(6);
  ASSERT_FALSE(a.empty());
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i], b[i]) << i;
  ASSERT_EQ(a.size(), c.size());  // same counts: emission does not depend on the seed
  int differ = 0;
  for (size_t i = 0; i < a.size(); ++i) differ += !(a[i] == c[i]);
  // More than half must differ, so a few chance matches between seeds do no harm.
  EXPECT_GT(differ, static_cast<int>(a.size()) / 2);
}

TEST_F(ParticleTest, RateLifetimeAndTheCapSetTheCount) {
  ParticleSystem* ps = AddSystem(world);
  Frames(30);  // half a second at 30 per second
  EXPECT_NEAR(ps->particleCount(), 15, 1);
  Frames(90);  // steady state: rate × lifetime
  EXPECT_NEAR(ps->particleCount(), 30, 1);
  ps->maxParticles = 10;
  ps->Clear();
  // One second would bring about 30 particles at this rate, so a count of exactly 10 comes from
  // the cap.
  Frames(60);
  EXPECT_EQ(ps->particleCount(), 10);
  for (const auto& p : ps->particles()) EXPECT_LT(p.age, p.lifetime);
}

TEST_F(ParticleTest, EmissionOffLetsLiveParticlesRunOutWhilePlaying) {
  ParticleSystem* ps = AddSystem(world);
  Frames(30);
  ps->emissionEnabled = false;
  int live = ps->particleCount();
  Frames(1);
  EXPECT_LE(ps->particleCount(), live);
  EXPECT_TRUE(ps->isPlaying());
  EXPECT_FALSE(ps->isEmitting());
  // With the frame above this makes 62 frames, a little over the 1 second life, so even the
  // youngest particle has expired.
  Frames(61);
  EXPECT_EQ(ps->particleCount(), 0);
  ps->emissionEnabled = true;
  Frames(10);
  EXPECT_GT(ps->particleCount(), 0);
}

TEST_F(ParticleTest, ANonLoopingBurstPlaysUntilItsLastParticleDies) {
  ParticleSystem* ps = AddSystem(world, "Explosion");
  ps->looping = false;
  ps->duration = 0.5f;
  ps->rateOverTime = 0;
  ps->burstCount = 40;
  // Clearing and playing again starts a new cycle under the settings above, so the whole burst is
  // out after one frame.
  ps->Stop(true, ParticleStopBehavior::StopEmittingAndClear);
  ps->Play();
  Frames(1);
  EXPECT_EQ(ps->particleCount(), 40);
  // 41 frames are about 0.68 s: past the 0.5 s duration but short of the 1 s life. The 30 frames
  // after that reach about 1.18 s, when every particle is dead and the system stops by itself.
  Frames(40);  // past the cycle, particles still alive (1 s life)
  EXPECT_TRUE(ps->isPlaying());
  EXPECT_FALSE(ps->isEmitting());
  EXPECT_EQ(ps->particleCount(), 40);
  Frames(30);
  EXPECT_EQ(ps->particleCount(), 0);
  EXPECT_FALSE(ps->isPlaying());
  EXPECT_TRUE(ps->isStopped());
  ps->Play();  // a second burst
  Frames(1);
  EXPECT_EQ(ps->particleCount(), 40);
}

TEST_F(ParticleTest, WorldSpaceParticlesStayBehindLocalOnesFollow) {
  ParticleSystem* local = AddSystem(world, "Local");
  ParticleSystem* trail = AddSystem(world, "World");
  trail->simulationSpace = ParticleSimulationSpace::World;
  for (ParticleSystem* ps : {local, trail}) {
    ps->startSpeed = 0;
    ps->shape = ParticleShape::Point;
    ps->rateOverTime = 0;
    ps->burstCount = 5;
    ps->looping = false;
    ps->startLifetime = 10;
  }
  // The bursts must come out while both objects are still at the origin. With no speed, a point
  // shape and a 10 s life, any later change in position can only come from the simulation space.
  Frames(1);
  for (ParticleSystem* ps : {local, trail}) ps->transform().SetPosition({100, 0, 0});
  Frames(1);
  for (Vector3 p : Positions(*local)) EXPECT_NEAR(p.x, 100, 1e-4f);
  for (Vector3 p : Positions(*trail)) EXPECT_NEAR(p.x, 0, 1e-4f);
}

TEST_F(ParticleTest, ColourAndSizeChangeOverLife) {
  ParticleSystem* ps = AddSystem(world);
  ps->startColor = Color(1, 1, 1, 1);
  ps->colorOverLifetime = {{0, Color(1, 1, 0, 1)}, {1, Color(1, 0, 0, 0)}};
  ps->sizeOverLifetimeEnd = 0;
  ps->startSize = 2;
  ParticleSystem::Particle p;
  p.lifetime = 2;
  struct Case {
    float age;
    Color color;
    float size;
  } cases[] = {{0, Color(1, 1, 0, 1), 2}, {1, Color(1, 0.5f, 0, 0.5f), 1}, {2, Color(1, 0, 0, 0), 0}};
  for (const Case& c : cases) {
    p.age = c.age;
    p.size = 2;
    Color got = ps->ColorOf(p);
    EXPECT_NEAR(got.g, c.color.g, 1e-5f) << c.age;
    EXPECT_NEAR(got.a, c.color.a, 1e-5f) << c.age;
    EXPECT_NEAR(ps->SizeOf(p), c.size, 1e-5f) << c.age;
  }
}

TEST_F(ParticleTest, HidingClearsAndShowingPlaysAgain) {
  ParticleSystem* ps = AddSystem(world, "MineralSparkle");
  Frames(20);
  ASSERT_GT(ps->particleCount(), 0);
  ps->gameObject().SetActive(false);
  // No frame has run since the object was hidden, so the clearing happens inside SetActive.
  EXPECT_EQ(ps->particleCount(), 0);
  Frames(5);
  EXPECT_EQ(ps->particleCount(), 0);
  ps->gameObject().SetActive(true);
  EXPECT_TRUE(ps->isPlaying());
  Frames(10);
  EXPECT_GT(ps->particleCount(), 0);
}

TEST_F(ParticleTest, PlayAndStopReachChildSystems) {
  ParticleSystem* parent = AddSystem(world, "Effect");
  ParticleSystem* child = AddSystem(world, "Glow");
  // The parent's calls reach the child through the transform hierarchy, so this must come before
  // them.
  child->transform().SetParent(&parent->transform());
  parent->Stop(true, ParticleStopBehavior::StopEmittingAndClear);
  EXPECT_FALSE(child->isPlaying());
  EXPECT_EQ(child->particleCount(), 0);
  parent->Play();
  EXPECT_TRUE(child->isPlaying());
  parent->Pause();
  EXPECT_TRUE(child->isPaused());
  Frames(10);
  // The child was cleared and then paused before any frame ran, so a single particle here would
  // mean that it emits while paused.
  EXPECT_EQ(child->particleCount(), 0);
}

}  // namespace
}  // namespace zeph
