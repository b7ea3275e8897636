/*
 * Checks the conversion between Cartesian points and radius, polar and elevation angles, in both
 * directions. Known angles are turned into points first, then points are converted and brought
 * back, which catches a mismatch between the two directions. The forms that write to output
 * parameters must agree with the ones that return a value. The last two tests take inputs where
 * dividing by x or by the radius would fail.
 */
#include "game/flight/spherical_coordinates.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zeph {
namespace {

constexpr float kPi = Scalar::PI;

// Polar turns from +x towards +z and elevation lifts towards +y: radius 2 at elevation pi/6 gives
// x = 2 cos 30° = sqrt(3) and y = 2 sin 30° = 1.
TEST(SphericalCoordinatesTest, ToCartesianFollowsTheAngles) {
  struct Case {
    float r, polar, elevation;
    Vector3 expect;
  };
  const Case cases[] = {
      {2, 0, 0, {2, 0, 0}},
      {2, kPi / 2, 0, {0, 0, 2}},
      {2, kPi, 0, {-2, 0, 0}},
      {3, 0, kPi / 2, {0, 3, 0}},
      {3, 0, -kPi / 2, {0, -3, 0}},
      {std::sqrt(2.0f), kPi / 4, 0, {1, 0, 1}},
      {2, 0, kPi / 6, {std::sqrt(3.0f), 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.r << " " << c.polar << " " << c.elevation);
    Vector3 v = SphericalCoordinates(c.r, c.polar, c.elevation).ToCartesian();
    EXPECT_NEAR(v.x, c.expect.x, 1e-5f);
    EXPECT_NEAR(v.y, c.expect.y, 1e-5f);
    EXPECT_NEAR(v.z, c.expect.z, 1e-5f);
    Vector3 out;
    SphericalCoordinates::SphericalToCartesian(c.r, c.polar, c.elevation, out);
    EXPECT_EQ(out, v);
  }
}

TEST(SphericalCoordinatesTest, RoundTripsPointsAllAround) {
  const Vector3 points[] = {{1, 2, 3},    {-4, 0.5f, 2},  {-1, -1, -1}, {79, 0, 0},
                            {0.3f, -77, 5}, {100, 40, -60}, {-0.001f, 0.002f, 0.0005f}};
  for (Vector3 p : points) {
    SCOPED_TRACE(testing::Message() << p.x << " " << p.y << " " << p.z);
    SphericalCoordinates s = SphericalCoordinates::CartesianToSpherical(p);
    // The tolerance scales with the point, since magnitudes here run from about 0.002 to 123.
    EXPECT_NEAR(s.radius, p.magnitude(), 1e-5f * p.magnitude());
    EXPECT_GT(s.polar, -kPi - 1e-6f);
    EXPECT_LE(s.polar, kPi + 1e-6f);
    EXPECT_GE(s.elevation, -kPi / 2);
    EXPECT_LE(s.elevation, kPi / 2);
    Vector3 back = s.ToCartesian();
    EXPECT_NEAR(Vector3::Distance(back, p), 0.0f, 1e-5f * std::max(1.0f, p.magnitude()));
    float r, polar, elevation;
    SphericalCoordinates::CartesianToSpherical(p, r, polar, elevation);
    EXPECT_EQ(r, s.radius);
    EXPECT_EQ(polar, s.polar);
    EXPECT_EQ(elevation, s.elevation);
  }
}

TEST(SphericalCoordinatesTest, AnXOfZeroStillGivesAPolarAngle) {
  struct Case {
    Vector3 p;
    float polar, elevation;
  };
  // On the y axis x and z are both zero, so the polar angle is settled as 0.
  const Case cases[] = {
      {{0, 0, 5}, kPi / 2, 0},
      {{0, 0, -5}, -kPi / 2, 0},
      {{0, 3, 0}, 0, kPi / 2},
      {{0, -3, 0}, 0, -kPi / 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.p.y << " " << c.p.z);
    SphericalCoordinates s = SphericalCoordinates::CartesianToSpherical(c.p);
    EXPECT_NEAR(s.polar, c.polar, 1e-6f);
    EXPECT_NEAR(s.elevation, c.elevation, 1e-6f);
    EXPECT_NEAR(Vector3::Distance(s.ToCartesian(), c.p), 0.0f, 1e-5f);
  }
}

TEST(SphericalCoordinatesTest, TheOriginIsRadiusZeroNotNaN) {
  SphericalCoordinates s = SphericalCoordinates::CartesianToSpherical(Vector3::zero());
  EXPECT_EQ(s.radius, 0.0f);
  EXPECT_EQ(s.elevation, 0.0f);
  // At radius 0 every angle gives the origin, so polar need only be finite.
  EXPECT_TRUE(std::isfinite(s.polar));
  EXPECT_EQ(s.ToCartesian(), Vector3::zero());
}

}  // namespace
}  // namespace zeph
