// Internal: exact ray, swept-sphere and sphere-overlap tests against the three shapes.
// Directions are unit length. A cast that starts inside (or overlapping) a shape does not
// report it. Touching counts as overlapping.
#pragma once

#include "platform/core/math.h"
#include "platform/physics/internal/records.h"

namespace zeph::detail {

struct CastHit {
  float t = 0;     // distance along the cast
  Vector3 point;   // on the shape's surface
  Vector3 normal;  // out of the shape
};

bool RayGeom(const Geom& g, Vector3 origin, Vector3 dir, float maxT, CastHit& out);
bool SweepSphereGeom(const Geom& g, Vector3 origin, Vector3 dir, float radius, float maxT,
                     CastHit& out);
bool SphereOverlapsGeom(const Geom& g, Vector3 center, float radius);

// Geometry of a shape with these sizes at this world pose.
Geom MakeGeom(const Dims& d, Vector3 center, Quaternion rotation);

}  // namespace zeph::detail
