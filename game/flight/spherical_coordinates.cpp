/*
 * Converts positions to and from spherical form, with the formulas kept in the two static
 * out-parameter functions; the value-returning versions only wrap them.
 */
#include "game/flight/spherical_coordinates.h"

#include <cmath>

namespace zeph {

ZEPH_REFLECT_STRUCT(SphericalCoordinates, radius, polar, elevation)

Vector3 SphericalCoordinates::ToCartesian() const {
  Vector3 v;
  SphericalToCartesian(radius, polar, elevation, v);
  return v;
}

void SphericalCoordinates::SphericalToCartesian(float radius, float polar, float elevation,
                                                Vector3& outCart) {
  // Distance from the Y axis: radius 2 at elevation pi/6 gives a = 1.73 and y = 1, and polar then
  // splits a between x and z.
  const float a = radius * std::cos(elevation);
  outCart.x = a * std::cos(polar);
  outCart.y = radius * std::sin(elevation);
  outCart.z = a * std::sin(polar);
}

SphericalCoordinates SphericalCoordinates::CartesianToSpherical(Vector3 cartCoords) {
  SphericalCoordinates s;
  CartesianToSpherical(cartCoords, s.radius, s.polar, s.elevation);
  return s;
}

void SphericalCoordinates::CartesianToSpherical(Vector3 cartCoords, float& outRadius,
                                                float& outPolar, float& outElevation) {
  // cartCoords is a by-value copy, so this nudge never reaches the caller's vector.
  if (cartCoords.x == 0) cartCoords.x = Scalar::Epsilon;
  outRadius = cartCoords.magnitude();
  outPolar = std::atan2(cartCoords.z, cartCoords.x);
  // At the origin y / r is 0 / 0; rounding can also push |y / r| a hair past 1.
  outElevation = outRadius > 0 ? std::asin(Scalar::Clamp(cartCoords.y / outRadius, -1.0f, 1.0f)) : 0.0f;
}

}  // namespace zeph
