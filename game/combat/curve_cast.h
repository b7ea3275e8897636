// Curved casts: a chain of short rays that bends steadily towards a gravity direction, so a beam
// or a skill's reach follows the curve of the planet.
#pragma once

#include <cstdint>

#include "platform/core/math.h"
#include "platform/physics/physics_types.h"

namespace zeph {

class World;

struct ExtensionMethods {
  // Segment k+1 = segment k + step length x gravity / smoothness^2; stops at the first hit or
  // after maxDistance of path (500 when infinite). end = the start of the last segment.
  static bool CurveCast(Vector3 origin, Vector3 direction, Vector3 gravityDirection, float smoothness,
                        RaycastHit& hitInfo, float maxDistance, uint32_t mask, Vector3& end);
  // The same path to its full length; the result and hitInfo are those of the final segment.
  static bool CurveCastFull(Vector3 origin, Vector3 direction, Vector3 gravityDirection, float smoothness,
                            RaycastHit& hitInfo, float maxDistance, uint32_t mask, Vector3& end);
};

}  // namespace zeph
