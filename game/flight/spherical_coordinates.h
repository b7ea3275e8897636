// SphericalCoordinates: a position as radius, polar angle (around Y, from +X toward +Z) and
// elevation (up from the XZ plane), both angles in radians.
//   x = r cos(elevation) cos(polar),  y = r sin(elevation),  z = r cos(elevation) sin(polar)
#pragma once

#include "platform/core/math.h"
#include "platform/engine/reflect.h"

namespace zeph {

struct SphericalCoordinates {
  ZEPH_STRUCT_TAG(SphericalCoordinates);
  float radius = 0;
  float polar = 0;      // radians, in (-pi, pi]
  float elevation = 0;  // radians, in [-pi/2, pi/2]

  SphericalCoordinates() = default;
  SphericalCoordinates(float r, float p, float e) : radius(r), polar(p), elevation(e) {}

  Vector3 ToCartesian() const;

  static void SphericalToCartesian(float radius, float polar, float elevation, Vector3& outCart);
  // An x of exactly 0 is taken as the smallest positive float, so polar is +-pi/2 rather than
  // undefined. The origin gives radius 0 and elevation 0.
  static SphericalCoordinates CartesianToSpherical(Vector3 cartCoords);
  static void CartesianToSpherical(Vector3 cartCoords, float& outRadius, float& outPolar,
                                   float& outElevation);
};

}  // namespace zeph
