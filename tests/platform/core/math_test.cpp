/*
 * Checks the math helpers for scalars, vectors, colours and transforms against values worked out
 * by hand, many of them in tables of cases. Most attention goes to the edges: halves, wrapped
 * angles, zero lengths, opposite directions and steps that would pass their target. The smoothing
 * functions are also run for many steps, since their promise concerns the whole path and not a
 * single result.
 */
#include "platform/core/math.h"

#include <gtest/gtest.h>

namespace zeph {
namespace {

// Wide enough for the float rounding of a few trigonometric steps at the small sizes used here.
constexpr float kTol = 1e-4f;

// Compares each axis separately, so a failure names the axis that is off.
void ExpectVec(Vector3 actual, Vector3 expected, float tol = kTol) {
  EXPECT_NEAR(actual.x, expected.x, tol);
  EXPECT_NEAR(actual.y, expected.y, tol);
  EXPECT_NEAR(actual.z, expected.z, tol);
}

TEST(Scalar, RoundHalvesToEven) {
  struct Case { float in, out; };
  // A half goes to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. For -0.5 a result of
  // negative zero passes as well, because it compares equal to 0.
  const Case cases[] = {{0.5f, 0}, {1.5f, 2}, {2.5f, 2}, {3.5f, 4}, {-0.5f, 0}, {-1.5f, -2},
                        {-2.5f, -2}, {0.49f, 0}, {0.51f, 1}, {-0.51f, -1}, {7.0f, 7}};
  for (const Case& c : cases) {
    EXPECT_EQ(Scalar::Round(c.in), c.out) << c.in;
    EXPECT_EQ(Scalar::RoundToInt(c.in), static_cast<int>(c.out)) << c.in;
  }
}

TEST(Scalar, RepeatPingPongAndDeltaAngle) {
  struct Case { float t, length, repeat; };
  // Repeat takes away whole lengths, rounding down for negative input: -7.5 over 5 is -1.5
  // lengths, so two lengths are added and 2.5 is left.
  const Case cases[] = {{-1, 3, 2}, {4, 3, 1}, {3, 3, 0}, {-3, 3, 0}, {-7.5f, 5, 2.5f}, {0.25f, 1, 0.25f}};
  for (const Case& c : cases) EXPECT_NEAR(Scalar::Repeat(c.t, c.length), c.repeat, 1e-6f) << c.t;
  // Adding 360 to such a small negative number rounds to 360 in float, so the function needs a
  // limit beyond the plain formula.
  EXPECT_LT(Scalar::Repeat(-1e-9f, 360.0f), 360.0f);  // never the length itself
  // Past the length the value runs back: 3.5 with length 2 gives 4 - 3.5 = 0.5.
  EXPECT_NEAR(Scalar::PingPong(3.5f, 2), 0.5f, 1e-6f);
  EXPECT_NEAR(Scalar::PingPong(1.5f, 2), 1.5f, 1e-6f);
  EXPECT_NEAR(Scalar::DeltaAngle(350, 10), 20, 1e-4f);
  EXPECT_NEAR(Scalar::DeltaAngle(10, 350), -20, 1e-4f);
  // A half turn is as long either way, and both directions give plus 180.
  EXPECT_NEAR(Scalar::DeltaAngle(0, 180), 180, 1e-4f);
  EXPECT_NEAR(Scalar::DeltaAngle(0, -180), 180, 1e-4f);
  // Takes the short way across 0 and does not wrap the result: 350 plus half of 20 is 360.
  EXPECT_NEAR(Scalar::LerpAngle(350, 10, 0.5f), 360, 1e-4f);
  EXPECT_NEAR(Scalar::MoveTowardsAngle(350, 10, 5), 355, 1e-4f);
}

TEST(Scalar, ClampLerpAndMoveTowards) {
  EXPECT_EQ(Scalar::Clamp(5, 0, 3), 3);
  EXPECT_EQ(Scalar::Clamp(-1.0f, 0.0f, 3.0f), 0.0f);
  EXPECT_EQ(Scalar::Lerp(0, 10, 1.5f), 10);
  EXPECT_EQ(Scalar::LerpUnclamped(0, 10, 1.5f), 15);
  // Both ends are equal here, so the plain formula would divide by zero; the answer is 0.
  EXPECT_EQ(Scalar::InverseLerp(2, 2, 5), 0);
  EXPECT_FLOAT_EQ(Scalar::InverseLerp(2, 4, 3), 0.5f);
  EXPECT_EQ(Scalar::MoveTowards(0, 10, 3), 3);
  EXPECT_EQ(Scalar::MoveTowards(9, 10, 3), 10);
  EXPECT_EQ(Scalar::MoveTowards(0, -10, 3), -3);
  // Zero counts as positive, so the result is 1 or -1 for these inputs and not 0.
  EXPECT_EQ(Scalar::Sign(0), 1);
  EXPECT_EQ(Scalar::Sign(-0.1f), -1);
  EXPECT_FLOAT_EQ(Scalar::SmoothStep(0, 1, 0.5f), 0.5f);
  // The curve is 3t² - 2t³, which at 0.25 is 0.1875 - 0.03125.
  EXPECT_FLOAT_EQ(Scalar::SmoothStep(0, 1, 0.25f), 0.15625f);
}

TEST(Scalar, Approximately) {
  // The allowed difference grows with the size of the numbers: 0.5 is close enough at one million,
  // while 0.00001 is too much at 1. Near zero a tiny fixed limit takes over, between 1e-45 and
  // 1e-40.
  EXPECT_TRUE(Scalar::Approximately(1.0f, 1.0f + 5e-7f));
  EXPECT_FALSE(Scalar::Approximately(1.0f, 1.00001f));
  EXPECT_TRUE(Scalar::Approximately(0.0f, 1e-45f));
  EXPECT_FALSE(Scalar::Approximately(0.0f, 1e-40f));
  EXPECT_TRUE(Scalar::Approximately(1e6f, 1e6f + 0.5f));
}

TEST(Scalar, SmoothDampConvergesWithoutOvershoot) {
  struct Case { float from, to, smoothTime, maxSpeed; };
  // The cases cover both directions, a speed limit and a smoothing time of 0, which must not lead
  // to a division by zero.
  const Case cases[] = {{0, 10, 0.3f, Scalar::Infinity}, {10, -5, 0.1f, Scalar::Infinity},
                        {0, 100, 1.0f, 20.0f}, {0, 1, 0.0f, Scalar::Infinity}};
  for (const Case& c : cases) {
    float v = 0, x = c.from;
    // Multiplying by the direction lets the same two checks serve rising and falling values.
    float dir = Scalar::Sign(c.to - c.from);
    for (int i = 0; i < 2000; ++i) {
      float before = x;
      x = Scalar::SmoothDamp(x, c.to, v, c.smoothTime, c.maxSpeed, 0.02f);
      EXPECT_GE((x - before) * dir, -1e-6f) << "moved backwards";
      EXPECT_LE((x - c.to) * dir, 1e-6f) << "overshot";
      if (c.maxSpeed < Scalar::Infinity) {
        // With a limit of 20 and steps of 0.02 s, one step may cover at most 0.4.
        EXPECT_LE(std::fabs(x - before), c.maxSpeed * 0.02f + 1e-3f);
      }
    }
    EXPECT_NEAR(x, c.to, 1e-3f);
    EXPECT_NEAR(v, 0, 1e-2f);
  }
  // One hand-computed step: omega = 2/1, x = 0.04, e = 1/(1.04 + 0.000768 + 0.00001504).
  float v = 0;
  float out = Scalar::SmoothDamp(0, 1, v, 1.0f, Scalar::Infinity, 0.02f);
  float e = 1.0f / (1.0f + 0.04f + 0.48f * 0.0016f + 0.235f * 0.000064f);
  // The start is 1 below the target, so temp is -0.04. With e about 0.9608 the new value is 1 -
  // 1.04e, about 0.00075, and the speed is 0.08e, about 0.0769.
  float temp = (0 + 2.0f * -1.0f) * 0.02f;
  EXPECT_NEAR(out, 1.0f + (-1.0f + temp) * e, 1e-6f);
  EXPECT_NEAR(v, (0 - 2.0f * temp) * e, 1e-6f);
  // No time passing changes nothing and never produces NaN.
  float v2 = 0;
  EXPECT_EQ(Scalar::SmoothDamp(1, 1, v2, 0.3f, Scalar::Infinity, 0.0f), 1.0f);
  EXPECT_EQ(v2, 0.0f);
}

TEST(Vector3Test, NormalizeAndMagnitude) {
  ExpectVec(Vector3(3, 0, 4).normalized(), {0.6f, 0, 0.8f});
  // A vector this short has no dependable direction, so the result is zero and not a unit vector.
  EXPECT_EQ(Vector3(1e-6f, 0, 0).normalized(), Vector3::zero());
  EXPECT_FLOAT_EQ(Vector3(3, 0, 4).magnitude(), 5);
  EXPECT_FLOAT_EQ(Vector3::Distance({1, 1, 1}, {1, 4, 5}), 5);
  // The order of the operands fixes the handedness; swapping them would give left instead of
  // right.
  ExpectVec(Vector3::Cross(Vector3::up(), Vector3::forward()), Vector3::right());
  ExpectVec(Vector3::Cross(Vector3::forward(), Vector3::right()), Vector3::up());
}

TEST(Vector3Test, AngleAndSignedAngle) {
  struct Case { Vector3 from, to, axis; float signedAngle; };
  // Looking down from +Y, turning forward to right is clockwise in screen terms, but positive about +Y
  // in this left-handed convention (matches a positive yaw).
  const Case cases[] = {
      {Vector3::forward(), Vector3::right(), Vector3::up(), 90},
      {Vector3::forward(), Vector3::left(), Vector3::up(), -90},
      {Vector3::forward(), Vector3::right(), Vector3::down(), -90},
      {Vector3::forward(), Vector3(1, 0, 1), Vector3::up(), 45},
      {Vector3::forward(), Vector3::back(), Vector3::up(), 180},
      {Vector3::forward(), Vector3::up(), Vector3::right(), -90},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(Vector3::SignedAngle(c.from, c.to, c.axis), c.signedAngle, 1e-3f);
    // Angle has no axis and gives just the size, so -90 about an axis is compared as 90.
    EXPECT_NEAR(Vector3::Angle(c.from, c.to), std::fabs(c.signedAngle), 1e-3f);
  }
  // A zero vector has no direction, and the result must be 0 rather than NaN.
  EXPECT_EQ(Vector3::Angle(Vector3::zero(), Vector3::up()), 0);
}

TEST(Vector3Test, MoveTowardsClampAndProjections) {
  ExpectVec(Vector3::MoveTowards({0, 0, 0}, {10, 0, 0}, 3), {3, 0, 0});
  ExpectVec(Vector3::MoveTowards({0, 0, 0}, {1, 0, 0}, 3), {1, 0, 0});
  // The distance is 5, so a step of 2.5 goes half the way.
  ExpectVec(Vector3::MoveTowards({0, 0, 0}, {3, 4, 0}, 2.5f), {1.5f, 2, 0});
  ExpectVec(Vector3::ClampMagnitude({3, 4, 0}, 1), {0.6f, 0.8f, 0});
  // A vector of length 0.5 is already under the limit and must not be stretched to 1.
  ExpectVec(Vector3::ClampMagnitude({0.3f, 0.4f, 0}, 1), {0.3f, 0.4f, 0});
  ExpectVec(Vector3::Project({2, 3, 4}, {0, 2, 0}), {0, 3, 0});
  ExpectVec(Vector3::ProjectOnPlane({2, 3, 4}, {0, 1, 0}), {2, 0, 4});
  ExpectVec(Vector3::Reflect({1, -1, 0}, {0, 1, 0}), {1, 1, 0});
  ExpectVec(Vector3::Lerp({0, 0, 0}, {10, 0, 0}, 2), {10, 0, 0});
  ExpectVec(Vector3::LerpUnclamped({0, 0, 0}, {10, 0, 0}, 2), {20, 0, 0});
}

TEST(Vector3Test, SlerpAndRotateTowards) {
  // The sine and cosine of 45 degrees, the parts of a unit vector halfway between two axes.
  float h = std::sqrt(0.5f);
  ExpectVec(Vector3::Slerp(Vector3::forward(), Vector3::right(), 0.5f), {h, 0, h});
  // The length is blended along with the direction: halfway between 1 and 3 it is 2.
  ExpectVec(Vector3::Slerp(Vector3::forward(), 3 * Vector3::right(), 0.5f), 2 * Vector3(h, 0, h));
  // Opposite directions fix no single plane to turn in, so the test asks only for a finite unit
  // vector at a right angle to the start.
  Vector3 opposite = Vector3::Slerp(Vector3::forward(), Vector3::back(), 0.5f);
  EXPECT_TRUE(opposite.isFinite());
  EXPECT_NEAR(opposite.magnitude(), 1, kTol);
  EXPECT_NEAR(Vector3::Dot(opposite, Vector3::forward()), 0, kTol);

  struct Case { float maxRad, maxMag; Vector3 expected; };
  // Each case goes from length 1 towards length 3 at a right angle, and the angle and the length
  // are limited independently.
  const Case cases[] = {
      {Scalar::PI / 4, 0, {h, 0, h}},             // limited by angle, length kept
      {Scalar::PI, 0, {1, 0, 0}},                 // reaches the direction
      {Scalar::PI, 1, {2, 0, 0}},                 // and length moves by at most 1
      {0, 10, {0, 0, 3}},                        // no turn, full length change
  };
  for (const Case& c : cases)
    ExpectVec(Vector3::RotateTowards(Vector3::forward(), 3 * Vector3::right(), c.maxRad, c.maxMag), c.expected);
}

TEST(Vector3Test, SmoothDampVectorConverges) {
  Vector3 v, x(0, 0, 0), target(3, -4, 12);
  float prevDist = Vector3::Distance(x, target);
  for (int i = 0; i < 1000; ++i) {
    x = Vector3::SmoothDamp(x, target, v, 0.25f, Scalar::Infinity, 0.02f);
    float d = Vector3::Distance(x, target);
    EXPECT_LE(d, prevDist + 1e-5f);
    // The path starts at the origin, so the target vector is also the direction of travel. A
    // positive product would mean that the point has gone beyond the target.
    EXPECT_LE(Vector3::Dot(x - target, target), 1e-4f) << "overshot";
    prevDist = d;
  }
  ExpectVec(x, target, 1e-3f);
}

TEST(ColorTest, FromHtml) {
  struct Case { const char* text; bool ok; Color expected; };
  const Case cases[] = {
      {"#FF0000", true, Color::red()},
      {"#00ff0080", true, Color(0, 1, 0, 128.0f / 255.0f)},
      {"#336699", true, Color(0.2f, 0.4f, 0.6f)},
      {"FF0000", false, {}},
      {"#FF00", false, {}},
      {"#GG0000", false, {}},
      {"#FF0000FF00", false, {}},
      {nullptr, false, {}},
  };
  for (const Case& c : cases) {
    // Starts as a colour that no case produces, so a failed parse is seen to leave the output
    // untouched.
    Color out = Color::magenta();
    EXPECT_EQ(Color::FromHtml(c.text, out), c.ok) << (c.text ? c.text : "null");
    EXPECT_EQ(out, c.ok ? c.expected : Color::magenta()) << (c.text ? c.text : "null");
  }
}

TEST(TrsTest, MatchesTransformOfPoint) {
  Quaternion r = Quaternion::Euler(10, 70, -20);
  glm::mat4 m = TRS({1, 2, 3}, r, {2, 2, 2});
  // The matrix scales first, then rotates, then moves: (1, 0, 0) becomes (2, 0, 0) before the
  // turn. The fourth component must be 1 for the move to apply.
  glm::vec4 p = m * glm::vec4(1, 0, 0, 1);
  ExpectVec({p.x, p.y, p.z}, Vector3(1, 2, 3) + r * Vector3(2, 0, 0));
}

}  // namespace
}  // namespace zeph
