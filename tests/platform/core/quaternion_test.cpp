/*
 * Pins down the rotation conventions of the quaternion type: the order in which Euler angles
 * apply, the direction of positive turns, and what degenerate input gives. Most tests run a table
 * of cases and judge a quaternion by where it sends vectors, through the two helpers, so that
 * different but equivalent components still pass. Angles are in degrees. Tests are independent of
 * one another, and each builds its own values.
 */
#include <gtest/gtest.h>

#include "platform/core/math.h"

namespace zeph {
namespace {

// Compares each component with an absolute tolerance. The checks are non-fatal, so one bad case
// does not hide the rest of a table, and a NaN component fails because it is never within the
// tolerance.
void ExpectVec(Vector3 actual, Vector3 expected, float tol = 1e-4f) {
  EXPECT_NEAR(actual.x, expected.x, tol);
  EXPECT_NEAR(actual.y, expected.y, tol);
  EXPECT_NEAR(actual.z, expected.z, tol);
}

// Same rotation: both turn the three axes the same way.
void ExpectSameRotation(Quaternion a, Quaternion b, float tol = 1e-4f) {
  // Comparing rotated axes instead of components lets q and -q pass as equal, since both describe
  // the same rotation.
  ExpectVec(a * Vector3::forward(), b * Vector3::forward(), tol);
  ExpectVec(a * Vector3::up(), b * Vector3::up(), tol);
  ExpectVec(a * Vector3::right(), b * Vector3::right(), tol);
}

TEST(QuaternionTest, EulerTurnsAxesAsExpected) {
  struct Case { Vector3 euler, input, expected; };
  // Sine and cosine of 45 degrees, about 0.7071: a 45 degree yaw leaves forward halfway between
  // forward and right.
  const float h = std::sqrt(0.5f);
  const Case cases[] = {
      {{0, 90, 0}, Vector3::forward(), Vector3::right()},   // yaw right
      {{0, 90, 0}, Vector3::right(), Vector3::back()},
      {{90, 0, 0}, Vector3::forward(), Vector3::down()},    // pitch down
      {{-90, 0, 0}, Vector3::forward(), Vector3::up()},
      {{0, 0, 90}, Vector3::right(), Vector3::up()},        // roll
      {{0, 0, 90}, Vector3::up(), Vector3::left()},
      {{0, 45, 0}, Vector3::forward(), {h, 0, h}},
      {{0, 180, 0}, Vector3::forward(), Vector3::back()},
      // Z first, then X, then Y: roll 90 turns right to up, pitch 90 turns up to forward, yaw 90 forward to right.
      {{90, 90, 0}, Vector3::forward(), Vector3::down()},
      {{0, 90, 90}, Vector3::right(), Vector3::up()},
      {{90, 0, 90}, Vector3::right(), Vector3::forward()},
      {{90, 90, 90}, Vector3::right(), Vector3::right()},
  };
  for (const Case& c : cases) {
    // The helper reports its own line on failure, so the trace is what names the failing case.
    SCOPED_TRACE(testing::Message() << "euler " << c.euler.x << "," << c.euler.y << "," << c.euler.z);
    ExpectVec(Quaternion::Euler(c.euler) * c.input, c.expected);
  }
}

TEST(QuaternionTest, EulerIsYTimesXTimesZ) {
  Quaternion q = Quaternion::Euler(30, 50, 70);
  // The rightmost factor acts first: roll 70 about forward, then pitch 30 about right, then yaw 50
  // about up. Three different angles make a swapped order or a swapped argument show.
  Quaternion composed = Quaternion::AngleAxis(50, Vector3::up()) * Quaternion::AngleAxis(30, Vector3::right()) *
                        Quaternion::AngleAxis(70, Vector3::forward());
  ExpectSameRotation(q, composed);
}

TEST(QuaternionTest, EulerAnglesRoundTrip) {
  struct Case { Vector3 in, expected; };
  // The expected values fix one canonical form: components in [0, 360) and pitch within 90 degrees
  // of level. So -10 comes back as 350, 400 as 40, and a pitch of 180 moves into yaw and roll.
  const Case cases[] = {
      {{0, 0, 0}, {0, 0, 0}},
      {{10, 20, 30}, {10, 20, 30}},
      {{-10, -20, -30}, {350, 340, 330}},
      {{0, 180, 0}, {0, 180, 0}},
      {{0, -180, 0}, {0, 180, 0}},
      {{0, 0, 180}, {0, 0, 180}},
      {{0, 0, -180}, {0, 0, 180}},
      {{180, 0, 0}, {0, 180, 180}},   // pitch past vertical is the same as yaw and roll by 180
      {{89.9f, 30, 40}, {89.9f, 30, 40}},
      {{-89.9f, 200, 10}, {270.1f, 200, 10}},
      {{45, 360, 720}, {45, 0, 0}},
      {{30, 400, -400}, {30, 40, 320}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "euler " << c.in.x << "," << c.in.y << "," << c.in.z);
    Vector3 e = Quaternion::Euler(c.in).eulerAngles();
    for (int i = 0; i < 3; ++i) {
      EXPECT_GE(e[i], 0.0f);
      // The upper bound is strict: a full turn has to come back as 0, not 360.
      EXPECT_LT(e[i], 360.0f);
      // Measures the difference around the circle, so 359.999 against an expected 0 counts as
      // 0.001 off, not almost 360.
      EXPECT_NEAR(Scalar::DeltaAngle(e[i], c.expected[i]), 0, 2e-3f) << "component " << i << " = " << e[i];
    }
    ExpectSameRotation(Quaternion::Euler(e), Quaternion::Euler(c.in));
  }
}

TEST(QuaternionTest, EulerAnglesAtGimbalLockStillRoundTrip) {
  // At pitch ±90 yaw and roll share an axis; only the rotation itself must survive.
  const Vector3 cases[] = {{90, 30, 40}, {-90, 30, 40}, {90, 0, 0}, {270, 10, 0}, {90, 180, -180}};
  // The angles read back are therefore not compared with the input; they are turned into a
  // quaternion again and the two rotations compared, with a tolerance ten times looser than the
  // default.
  for (Vector3 in : cases) {
    SCOPED_TRACE(testing::Message() << "euler " << in.x << "," << in.y << "," << in.z);
    Vector3 e = Quaternion::Euler(in).eulerAngles();
    EXPECT_TRUE(e.isFinite());
    for (int i = 0; i < 3; ++i) EXPECT_LT(e[i], 360.0f);
    ExpectSameRotation(Quaternion::Euler(e), Quaternion::Euler(in), 1e-3f);
  }
}

TEST(QuaternionTest, AngleAxisAndToAngleAxis) {
  ExpectVec(Quaternion::AngleAxis(90, Vector3::up()) * Vector3::forward(), Vector3::right());
  ExpectVec(Quaternion::AngleAxis(90, {0, 5, 0}) * Vector3::forward(), Vector3::right());  // axis normalised
  // A zero axis has no direction to normalise, so the result must be no rotation.
  EXPECT_EQ(Quaternion::AngleAxis(90, Vector3::zero()), Quaternion::identity());
  float angle;
  Vector3 axis;
  // The axis is read back at unit length: (1, 1, 0) returns as about (0.7071, 0.7071, 0).
  Quaternion::AngleAxis(120, Vector3(1, 1, 0)).ToAngleAxis(angle, axis);
  EXPECT_NEAR(angle, 120, 1e-3f);
  ExpectVec(axis, Vector3(1, 1, 0).normalized());
  // A negative angle comes back positive about the opposite axis: -60 about up reads as 60 about
  // down.
  Quaternion::AngleAxis(-60, Vector3::up()).ToAngleAxis(angle, axis);
  EXPECT_NEAR(angle, 60, 1e-3f);
  ExpectVec(axis, Vector3::down());
}

TEST(QuaternionTest, FromToRotation) {
  struct Case { Vector3 from, to; };
  // Opposite vectors are the hard case: their cross product is zero and many axes give a half
  // turn, so one has to be picked. The pair with lengths 2 and 7 shows that length plays no part.
  const Case cases[] = {
      {Vector3::forward(), Vector3::right()}, {Vector3::up(), Vector3(1, 1, 0)},
      {Vector3::forward(), Vector3::back()},  {Vector3::up(), Vector3::down()},
      {Vector3(2, 0, 0), Vector3(0, 0, 7)},    {Vector3::right(), Vector3::right()},
  };
  for (const Case& c : cases) {
    Quaternion q = Quaternion::FromToRotation(c.from, c.to);
    EXPECT_TRUE(q.isFinite());
    // Both sides are normalised because a rotation cannot change a vector's length.
    ExpectVec(q * c.from.normalized(), c.to.normalized());
    // Shortest arc: the turn equals the angle between the vectors.
    EXPECT_NEAR(Quaternion::Angle(Quaternion::identity(), q), Vector3::Angle(c.from, c.to), 1e-2f);
  }
  EXPECT_EQ(Quaternion::FromToRotation(Vector3::zero(), Vector3::up()), Quaternion::identity());
}

TEST(QuaternionTest, LookRotationWithUp) {
  struct Case { Vector3 forward, up, expectedUp; };
  const float h = std::sqrt(0.5f);
  // The given up is only a hint; its part along forward is removed. For forward (0, 1, 1), up
  // loses (0, 0.5, 0.5), which leaves (0, 0.5, -0.5), or (0, h, -h) at unit length.
  const Case cases[] = {
      {Vector3::forward(), Vector3::up(), Vector3::up()},
      {Vector3::right(), Vector3::up(), Vector3::up()},
      {Vector3::back(), Vector3::up(), Vector3::up()},
      {Vector3::forward(), Vector3::right(), Vector3::right()},       // rolled on its side
      {Vector3(0, 1, 1), Vector3::up(), Vector3(0, h, -h)},           // up bends to stay perpendicular
      {Vector3(1, 0, 0), Vector3(0, 1, 1), Vector3(0, h, h)},
  };
  for (const Case& c : cases) {
    Quaternion q = Quaternion::LookRotation(c.forward, c.up);
    ExpectVec(q * Vector3::forward(), c.forward.normalized());
    ExpectVec(q * Vector3::up(), c.expectedUp);
    ExpectVec(q * Vector3::right(), Vector3::Cross(c.expectedUp, c.forward.normalized()));
  }
  EXPECT_EQ(Quaternion::LookRotation(Vector3::right()), Quaternion::Euler(0, 90, 0));
  // Looking straight down with the up argument left out must settle on pure pitch, with no yaw or
  // roll.
  EXPECT_EQ(Quaternion::LookRotation(Vector3::down()), Quaternion::Euler(90, 0, 0));
}

TEST(QuaternionTest, LookRotationDegenerateInputsNeverNaN) {
  struct Case { Vector3 forward, up; };
  // Covers forward parallel or opposite to up, a zero up, a zero forward, and both zero.
  const Case cases[] = {
      {Vector3::up(), Vector3::up()}, {Vector3::down(), Vector3::up()}, {Vector3(0, 3, 0), Vector3(0, -2, 0)},
      {Vector3::forward(), Vector3::zero()}, {Vector3::zero(), Vector3::up()}, {Vector3::zero(), Vector3::zero()},
  };
  for (const Case& c : cases) {
    Quaternion q = Quaternion::LookRotation(c.forward, c.up);
    ASSERT_TRUE(q.isFinite());
    EXPECT_NEAR(Quaternion::Dot(q, q), 1, 1e-4f);
    // An unusable up may leave the roll open, but the view direction must still be met. Only a
    // zero forward falls back to identity.
    if (c.forward.sqrMagnitude() > 0) ExpectVec(q * Vector3::forward(), c.forward.normalized());
    else EXPECT_EQ(q, Quaternion::identity());
  }
}

TEST(QuaternionTest, SlerpLerpAndRotateTowards) {
  Quaternion a = Quaternion::identity(), b = Quaternion::Euler(0, 90, 0);
  ExpectSameRotation(Quaternion::Slerp(a, b, 0.5f), Quaternion::Euler(0, 45, 0));
  // Normalised linear blending meets Slerp at the midpoint by symmetry; at a fraction such as 0.25
  // the two would differ slightly.
  ExpectSameRotation(Quaternion::Lerp(a, b, 0.5f), Quaternion::Euler(0, 45, 0));
  ExpectSameRotation(Quaternion::Slerp(a, b, 2.0f), b);               // clamped
  // Unclamped, a fraction of 2 carries on past b to twice its 90 degrees.
  ExpectSameRotation(Quaternion::SlerpUnclamped(a, b, 2.0f), Quaternion::Euler(0, 180, 0));
  // Shortest path even when the second is stored with the opposite sign.
  Quaternion negB{-b.x, -b.y, -b.z, -b.w};
  ExpectSameRotation(Quaternion::Slerp(a, negB, 0.5f), Quaternion::Euler(0, 45, 0));
  // The short way from 350 to 10 is 20 degrees through 0. Averaging the numbers would give 180,
  // facing backwards.
  ExpectSameRotation(Quaternion::Slerp(Quaternion::Euler(0, 350, 0), Quaternion::Euler(0, 10, 0), 0.5f),
                     Quaternion::identity());

  struct Case { float maxDegrees, expectedYaw; };
  const Case cases[] = {{10, 10}, {89, 89}, {90, 90}, {500, 90}, {0, 0}};
  for (const Case& c : cases) {
    Quaternion r = Quaternion::RotateTowards(a, b, c.maxDegrees);
    EXPECT_NEAR(Quaternion::Angle(a, r), c.expectedYaw, 1e-2f) << c.maxDegrees;
    // Together with the check above, this places r on the arc between a and b: after a step of 10,
    // at most 80 degrees may remain. A step of 500 stops at b.
    EXPECT_LE(Quaternion::Angle(r, b), 90 - c.expectedYaw + 1e-2f);
  }
}

TEST(QuaternionTest, InverseMultiplicationAndAngle) {
  Quaternion q = Quaternion::Euler(20, 130, -40);
  EXPECT_EQ(q * Quaternion::Inverse(q), Quaternion::identity());
  Vector3 v(1, 2, 3);
  ExpectVec(Quaternion::Inverse(q) * (q * v), v);
  // a * b applies b first.
  Quaternion yaw = Quaternion::Euler(0, 90, 0), pitch = Quaternion::Euler(90, 0, 0);
  ExpectVec((yaw * pitch) * Vector3::up(), yaw * (pitch * Vector3::up()));
  // Pitch takes up to forward, then yaw takes forward to right. In the other order yaw would leave
  // up alone and the result would be forward, so this case tells the two orders apart.
  ExpectVec((yaw * pitch) * Vector3::up(), Vector3::right());
  EXPECT_NEAR(Quaternion::Angle(Quaternion::identity(), Quaternion::Euler(0, 0, 30)), 30, 1e-3f);
  // The angle is that of the shorter way round: 270 one way is 90 the other.
  EXPECT_NEAR(Quaternion::Angle(Quaternion::identity(), Quaternion::Euler(0, 270, 0)), 90, 1e-3f);
  EXPECT_EQ(Quaternion(0, 0, 0, 0).normalized(), Quaternion::identity());
}

}  // namespace
}  // namespace zeph
