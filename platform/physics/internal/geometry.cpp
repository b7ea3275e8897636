#include "platform/physics/internal/geometry.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace zeph::detail {
namespace {

constexpr float kNoHit = std::numeric_limits<float>::infinity();
constexpr float kParallel = 1e-12f;

using V = Vector3;
float Dot(V a, V b) { return V::Dot(a, b); }

// Inverse of a unit quaternion applied to v.
V Unrotate(Quaternion q, V v) { return Quaternion{-q.x, -q.y, -q.z, q.w} * v; }

// Ray against a sphere whose inside the origin is not in.
bool RaySphere(V o, V d, V c, float r, float maxT, float& t) {
  V m = o - c;
  float b = Dot(m, d);
  if (Dot(m, m) < r * r) return false;  // starts inside
  if (b > 0) return false;              // heading away
  V perp = m - d * b;                   // avoids b*b - c cancellation on long rays
  float disc = r * r - Dot(perp, perp);
  if (disc < 0) return false;
  t = std::max(0.0f, -b - std::sqrt(disc));
  return t <= maxT;
}

// Ray against the capsule around segment p-q; the union of a side and two caps, so the first
// hit is the nearest of the three.
bool RayCapsule(V o, V d, V p, V q, float r, float maxT, float& t, V& n) {
  V ax = q - p;
  float len = ax.magnitude();
  if (len < 1e-6f) {
    if (!RaySphere(o, d, p, r, maxT, t)) return false;
    n = (o + d * t - p).normalized();
    return true;
  }
  V u = ax / len;
  V m = o - p;
  float s = std::clamp(Dot(m, u), 0.0f, len);
  if ((o - (p + u * s)).sqrMagnitude() < r * r) return false;  // starts inside

  float best = kNoHit;
  V bestN;
  V mPerp = m - u * Dot(m, u);
  V dPerp = d - u * Dot(d, u);
  float a = Dot(dPerp, dPerp);
  if (a > kParallel) {
    float c = Dot(mPerp, mPerp) - r * r;
    float b = Dot(mPerp, dPerp);
    if (c >= 0 && b < 0) {
      V cr = V::Cross(mPerp, dPerp);
      float disc = a * r * r - Dot(cr, cr);
      if (disc >= 0) {
        float tc = std::max(0.0f, (-b - std::sqrt(disc)) / a);
        float y = Dot(m + d * tc, u);
        if (y >= 0 && y <= len && tc <= maxT) {
          best = tc;
          bestN = (mPerp + dPerp * tc).normalized();
        }
      }
    }
  }
  float ts;
  if (RaySphere(o, d, p, r, maxT, ts) && ts < best) {
    best = ts;
    bestN = (o + d * ts - p).normalized();
  }
  if (RaySphere(o, d, q, r, maxT, ts) && ts < best) {
    best = ts;
    bestN = (o + d * ts - q).normalized();
  }
  if (best == kNoHit) return false;
  t = best;
  n = bestN;
  return true;
}

// Slab entry into the box [-h, h] (local frame). inside: the origin is strictly within the
// box, t = 0 and no axis. An origin on the surface heading in enters at t = 0.
bool SlabEntry(V o, V d, V h, float maxT, float& t, int& axis, float& sign, bool& inside) {
  inside = std::fabs(o.x) < h.x && std::fabs(o.y) < h.y && std::fabs(o.z) < h.z;
  float tmin = 0, tmax = maxT;
  axis = -1;
  sign = 0;
  for (int i = 0; i < 3; ++i) {
    if (std::fabs(d[i]) < kParallel) {
      if (o[i] < -h[i] || o[i] > h[i]) return false;
      continue;
    }
    float inv = 1.0f / d[i];
    float t1 = (-h[i] - o[i]) * inv, t2 = (h[i] - o[i]) * inv;
    float s = -1;  // heading +: enters through the -h face
    if (t1 > t2) {
      std::swap(t1, t2);
      s = 1;
    }
    if (t1 > tmin || (axis < 0 && t1 >= tmin)) {
      tmin = t1;
      axis = i;
      sign = s;
    }
    tmax = std::min(tmax, t2);
    if (tmin > tmax) return false;
  }
  t = tmin;
  return inside || axis >= 0;
}

bool RayBoxLocal(V o, V d, V h, float maxT, float& t, V& n) {
  int axis;
  float sign;
  bool inside;
  if (!SlabEntry(o, d, h, maxT, t, axis, sign, inside) || inside || axis < 0) return false;
  n = V::zero();
  n[axis] = sign;
  return true;
}

V Corner(V h, int negBits, int posBits, V base) {
  V c = base;
  for (int i = 0; i < 3; ++i) {
    if (negBits >> i & 1) c[i] = -h[i];
    if (posBits >> i & 1) c[i] = h[i];
  }
  return c;
}

// Sphere of radius R swept against the box [-h, h]: the ray against the box grown by R with
// rounded edges. Where the grown box is entered decides: a face region is a flat hit; an edge
// or corner region can only be hit on the capsules of that edge or corner.
bool SweepSphereBoxLocal(V o, V d, V h, float R, float maxT, CastHit& out) {
  V closest{std::clamp(o.x, -h.x, h.x), std::clamp(o.y, -h.y, h.y), std::clamp(o.z, -h.z, h.z)};
  if ((o - closest).sqrMagnitude() < R * R) return false;  // overlapping at the start
  V e = h + V(R, R, R);
  float t;
  int axis;
  float sign;
  bool inside;
  if (!SlabEntry(o, d, e, maxT, t, axis, sign, inside)) return false;
  V p = o + d * t;
  int neg = 0, pos = 0;
  for (int i = 0; i < 3; ++i) {
    if (p[i] < -h[i]) neg |= 1 << i;
    if (p[i] > h[i]) pos |= 1 << i;
  }
  const int outside = neg | pos;
  const int count = std::popcount(static_cast<unsigned>(outside));
  if (count <= 1) {
    if (axis < 0) return false;  // cannot happen outside the rounded box
    V n = V::zero();
    n[axis] = sign;
    out.t = t;
    out.normal = n;
    out.point = p - n * R;
    return true;
  }
  float best = kNoHit;
  V bestN;
  auto tryEdge = [&](V a, V b) {
    float te;
    V ne;
    if (RayCapsule(o, d, a, b, R, maxT, te, ne) && te < best) {
      best = te;
      bestN = ne;
    }
  };
  if (count == 2) {
    int k = 0;
    while (outside >> k & 1) ++k;
    V a = Corner(h, neg, pos, V::zero());
    V b = a;
    a[k] = -h[k];
    b[k] = h[k];
    tryEdge(a, b);
  } else {
    V c = Corner(h, neg, pos, V::zero());
    for (int i = 0; i < 3; ++i) {
      V b = c;
      b[i] = -c[i];
      tryEdge(c, b);
    }
  }
  if (best == kNoHit) return false;
  out.t = best;
  out.normal = bestN;
  out.point = o + d * best - bestN * R;
  return true;
}

void CapsuleEnds(const Geom& g, V& p, V& q) {
  p = g.center - g.axis * g.halfHeight;
  q = g.center + g.axis * g.halfHeight;
}

}  // namespace

bool RayGeom(const Geom& g, V origin, V dir, float maxT, CastHit& out) {
  switch (g.kind) {
    case ShapeKind::Sphere: {
      float t;
      if (!RaySphere(origin, dir, g.center, g.radius, maxT, t)) return false;
      out.t = t;
      out.point = origin + dir * t;
      out.normal = (out.point - g.center).normalized();
      return true;
    }
    case ShapeKind::Capsule: {
      V p, q, n;
      CapsuleEnds(g, p, q);
      float t;
      if (!RayCapsule(origin, dir, p, q, g.radius, maxT, t, n)) return false;
      out.t = t;
      out.point = origin + dir * t;
      out.normal = n;
      return true;
    }
    case ShapeKind::Box: {
      V o = Unrotate(g.rotation, origin - g.center), d = Unrotate(g.rotation, dir), n;
      float t;
      if (!RayBoxLocal(o, d, g.halfExtents, maxT, t, n)) return false;
      out.t = t;
      out.point = origin + dir * t;
      out.normal = g.rotation * n;
      return true;
    }
  }
  return false;
}

bool SweepSphereGeom(const Geom& g, V origin, V dir, float radius, float maxT, CastHit& out) {
  switch (g.kind) {
    case ShapeKind::Sphere: {
      float t;
      if (!RaySphere(origin, dir, g.center, g.radius + radius, maxT, t)) return false;
      out.t = t;
      out.normal = (origin + dir * t - g.center).normalized();
      out.point = g.center + out.normal * g.radius;
      return true;
    }
    case ShapeKind::Capsule: {
      V p, q, n;
      CapsuleEnds(g, p, q);
      float t;
      if (!RayCapsule(origin, dir, p, q, g.radius + radius, maxT, t, n)) return false;
      out.t = t;
      out.normal = n;
      out.point = origin + dir * t - n * radius;
      return true;
    }
    case ShapeKind::Box: {
      V o = Unrotate(g.rotation, origin - g.center), d = Unrotate(g.rotation, dir);
      CastHit local;
      if (!SweepSphereBoxLocal(o, d, g.halfExtents, radius, maxT, local)) return false;
      out.t = local.t;
      out.normal = g.rotation * local.normal;
      out.point = g.center + g.rotation * local.point;
      return true;
    }
  }
  return false;
}

// Touching counts; the slack of a few float steps keeps that true for turned shapes.
constexpr float kTouchSlack = 1 + 4e-6f;

bool SphereOverlapsGeom(const Geom& g, V c, float radius) {
  switch (g.kind) {
    case ShapeKind::Sphere: {
      float r = g.radius + radius;
      return (c - g.center).sqrMagnitude() <= r * r * kTouchSlack;
    }
    case ShapeKind::Capsule: {
      float s = std::clamp(Dot(c - g.center, g.axis), -g.halfHeight, g.halfHeight);
      float r = g.radius + radius;
      return (c - (g.center + g.axis * s)).sqrMagnitude() <= r * r * kTouchSlack;
    }
    case ShapeKind::Box: {
      V l = Unrotate(g.rotation, c - g.center);
      const V& h = g.halfExtents;
      V k{std::clamp(l.x, -h.x, h.x), std::clamp(l.y, -h.y, h.y), std::clamp(l.z, -h.z, h.z)};
      return (l - k).sqrMagnitude() <= radius * radius * kTouchSlack;
    }
  }
  return false;
}

Geom MakeGeom(const Dims& d, V center, Quaternion rotation) {
  Geom g;
  g.kind = d.kind;
  g.center = center;
  g.rotation = rotation;
  g.radius = d.radius;
  g.halfHeight = d.halfHeight;
  g.halfExtents = d.halfExtents;
  V a = V::zero();
  a[d.axis] = 1;
  g.axis = rotation * a;
  return g;
}

}  // namespace zeph::detail
