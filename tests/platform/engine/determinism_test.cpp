/*
 * Runs the same small simulation several times and compares a hash of the final transforms. Twenty
 * objects draw from their World's random generator both in FixedUpdate and in a coroutine, so a
 * change in the order of draws or resumptions spreads into the positions. Each run builds a new
 * World from its seed, and nothing is shared between runs but the code. Equal seeds must give
 * equal hashes, and a different seed a different one.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/engine/world.h"
#include "support/test_world.h"

namespace zeph::test {
namespace {

// Wanders with the World's random generator and a routine, so both feed the state.
struct Wanderer : Component {
  Vector3 velocity;
  void Start() override { (void)StartCoroutine(Kick()); }
  void FixedUpdate() override {
    // Objects share one generator, so the order in which they are updated decides which numbers
    // each gets.
    velocity += world().random().insideUnitSphere() * 0.1f;
    transform().SetPosition(transform().position() + velocity * world().time().deltaTime);
    transform().Rotate(Vector3::up(), world().random().Range(-2.0f, 2.0f));
  }
  Routine Kick() {
    for (;;) {
      // The wait itself is random, which makes the moment of each later draw part of what is
      // tested.
      co_await WaitForSeconds(world().random().Range(0.5f, 2.0f));
      velocity = world().random().onUnitSphere() * 3.0f;
    }
  }
};

uint64_t HashTransforms(World& w) {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&](const void* p, size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    // Works on raw bytes, with no tolerance: a difference in the last bit of a float counts. The
    // multiplication after each byte makes the order of bytes, and so of objects, matter.
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  };
  w.ForEachObject(
      [&](GameObject& g) {
        Vector3 p = g.transform().position();
        Quaternion q = g.transform().rotation();
        mix(&p, sizeof p);
        mix(&q, sizeof q);
      },
      true);
  return h;
}

uint64_t RunOnce(uint64_t seed) {
  World w(TestOptions(seed));
  World::Scope s(w);
  for (int i = 0; i < 20; ++i) {
    GameObject* g = w.CreateGameObject("W" + std::to_string(i));
    g->transform().SetPosition(w.random().insideUnitSphere() * 50.0f);
    g->AddComponent<Wanderer>();
  }
  // 36,000 fixed steps: one per frame of 1/50 s.
  w.Run(36000, 0.02f);
  // 36000 frames of 0.02 s are 720 s of game time, long enough for a small difference to grow.
  return HashTransforms(w);
}

TEST(Determinism, SameSeedSameStateAfter36000FixedSteps) {
  const uint64_t a = RunOnce(42);
  EXPECT_EQ(a, RunOnce(42));
  // Guards against a hash that ignores the state, which would pass the line above.
  EXPECT_NE(a, RunOnce(43));
}

}  // namespace
}  // namespace zeph::test
