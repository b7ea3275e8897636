/*
 * Checks that the random generator repeats from a seed, keeps its ranges and spreads its samples
 * evenly. Seeds are fixed, so the statistical checks see the same numbers on each run and do not
 * fail by chance.
 */
#include "platform/core/random.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace zeph {
namespace {

// Builds a new generator for each call, so the result depends on the seed and the count alone.
std::vector<uint64_t> Draw(uint64_t seed, int n) {
  Random r(seed);
  std::vector<uint64_t> out;
  for (int i = 0; i < n; ++i) out.push_back(r.NextU64());
  return out;
}

TEST(RandomTest, RepeatableBySeed) {
  EXPECT_EQ(Draw(42, 100), Draw(42, 100));
  EXPECT_NE(Draw(42, 100), Draw(43, 100));
  Random r(7);
  auto first = Draw(7, 10);
  // Moves the state on by one draw, so a re-seed that left anything behind would shift the
  // sequence.
  r.NextU64();
  r.InitState(7);  // re-seeding restarts the sequence
  for (uint64_t v : first) EXPECT_EQ(r.NextU64(), v);
  // Seed 0 must not produce the all-zero xoshiro state (which would return zeros forever).
  auto zero = Draw(0, 4);
  EXPECT_NE(zero[0] | zero[1] | zero[2] | zero[3], 0u);
}

TEST(RandomTest, IntRangeNeverReturnsMax) {
  struct Case { int lo, hi; };
  const Case cases[] = {{0, 2}, {53, 87}, {-5, 5}, {1000, 10000}, {0, 1}, {INT32_MIN, INT32_MAX}};
  Random r(3);
  for (const Case& c : cases) {
    std::map<int, int> seen;
    for (int i = 0; i < 20000; ++i) {
      int v = r.Range(c.lo, c.hi);
      ASSERT_GE(v, c.lo);
      ASSERT_LT(v, c.hi);
      ++seen[v];
    }
    // The width is taken in 64 bits because INT32_MAX - INT32_MIN overflows an int. Only narrow
    // ranges must show each value: 34 values in 20000 draws get about 588 hits apiece, while 9000
    // values could leave gaps.
    if (c.hi - static_cast<int64_t>(c.lo) <= 40) {
      EXPECT_EQ(static_cast<int64_t>(seen.size()), c.hi - static_cast<int64_t>(c.lo)) << c.lo << ".." << c.hi;
      EXPECT_EQ(seen.begin()->first, c.lo);
      EXPECT_EQ(seen.rbegin()->first, c.hi - 1);
    }
  }
  EXPECT_EQ(r.Range(5, 5), 5);
  // An empty or reversed range gives back its first argument.
  EXPECT_EQ(r.Range(5, 2), 5);
}

TEST(RandomTest, FloatRangeAndValueStayInBounds) {
  Random r(11);
  float lo = 1e9f, hi = -1e9f;
  for (int i = 0; i < 100000; ++i) {
    float v = r.Range(-2.5f, 4.0f);
    ASSERT_GE(v, -2.5f);
    ASSERT_LE(v, 4.0f);
    float u = r.value();
    ASSERT_GE(u, 0.0f);
    ASSERT_LE(u, 1.0f);
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  // The outer 0.1 of a range 6.5 wide should catch about 1.5% of 100000 draws, so both ends are
  // sure to be approached.
  EXPECT_LT(lo, -2.4f);
  EXPECT_GT(hi, 3.9f);
  EXPECT_EQ(r.Range(3.0f, 3.0f), 3.0f);
}

TEST(RandomTest, SpheresCirclesAndRotations) {
  Random r(5);
  Vector3 sum;
  int innerHalf = 0;
  const int n = 20000;
  for (int i = 0; i < n; ++i) {
    Vector3 s = r.onUnitSphere();
    ASSERT_NEAR(s.magnitude(), 1.0f, 1e-4f);
    sum += s;
    Vector3 b = r.insideUnitSphere();
    ASSERT_LE(b.magnitude(), 1.0f + 1e-5f);
    // Volume grows with the cube of the radius: 0.5 cubed is 0.125, or about 2500 of 20000 points.
    // Picking the radius evenly would put half of them here.
    if (b.magnitude() < 0.5f) ++innerHalf;
    ASSERT_LE(r.insideUnitCircle().magnitude(), 1.0f + 1e-5f);
    Quaternion q = r.rotation();
    ASSERT_NEAR(Quaternion::Dot(q, q), 1.0f, 1e-4f);
  }
  // Uniform on the sphere: the mean is near the centre (bound is ~5 standard errors).
  EXPECT_LT((sum / float(n)).magnitude(), 0.03f);
  // Uniform in the ball: an eighth of the points fall within radius 0.5.
  EXPECT_NEAR(innerHalf / float(n), 0.125f, 0.015f);
}

}  // namespace
}  // namespace zeph
