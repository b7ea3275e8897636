// Sections: Scalar · Vector2 · Vector3 · Quaternion · Color · TRS.
#include "platform/core/math.h"

#include <algorithm>

#include <glm/gtc/matrix_transform.hpp>

namespace zeph {

// ---------------------------------------------------------------- Scalar
namespace Scalar {

// NaN fails both comparisons and comes back unchanged, here and in Clamp01.
float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
float Clamp01(float v) { return Clamp(v, 0.0f, 1.0f); }

float Round(float v) {
  // Written out rather than std::nearbyint so the result never depends on the FPU rounding mode.
  if (!std::isfinite(v)) return v;
  float lo = std::floor(v);
  float diff = v - lo;
  if (diff > 0.5f) return lo + 1.0f;
  if (diff < 0.5f) return lo;
  // An exact half goes to the even neighbour: 2.5 gives 2, 3.5 gives 4, and -2.5 (floor -3, odd)
  // gives -2.
  return std::fmod(lo, 2.0f) == 0.0f ? lo : lo + 1.0f;
}
// The result must fit an int, here and in the two below; converting NaN or a larger float is
// undefined.
int RoundToInt(float v) { return static_cast<int>(Round(v)); }
int FloorToInt(float v) { return static_cast<int>(std::floor(v)); }
int CeilToInt(float v) { return static_cast<int>(std::ceil(v)); }

float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
float LerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
// An empty range has no position in it, so a == b gives 0 instead of dividing by 0.
float InverseLerp(float a, float b, float v) { return a != b ? Clamp01((v - a) / (b - a)) : 0.0f; }

float Repeat(float t, float length) {
  if (length == 0.0f) return 0.0f;
  // floor rather than a truncating remainder makes negative values wrap upwards: Repeat(-30, 360)
  // is -30 + 360 = 330.
  float r = Clamp(t - std::floor(t / length) * length, 0.0f, length);
  // A tiny negative t would otherwise come back as exactly length.
  return r >= length ? 0.0f : r;
}

float PingPong(float t, float length) {
  t = Repeat(t, length * 2.0f);
  // The distance from the middle of a double-length cycle gives the way up and back: for t = 5 and
  // length 3, 3 - |5 - 3| = 1.
  return length - std::fabs(t - length);
}

bool Approximately(float a, float b) {
  // The tolerance grows with the values, about 0.001 at 1000; the Epsilon term takes over near
  // zero, where a relative one would vanish.
  return std::fabs(b - a) < std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), Epsilon * 8.0f);
}

float MoveTowards(float current, float target, float maxDelta) {
  if (std::fabs(target - current) <= maxDelta) return target;
  // A negative maxDelta fails the test above and moves away from the target.
  return current + Sign(target - current) * maxDelta;
}

float DeltaAngle(float current, float target) {
  // Gives the shorter turn, in (-180, 180]: from 350 to 10 is 20, and from 10 to 350 is 340, then
  // -20.
  float d = Repeat(target - current, 360.0f);
  if (d > 180.0f) d -= 360.0f;
  return d;
}

float LerpAngle(float a, float b, float t) { return a + DeltaAngle(a, b) * Clamp01(t); }

float MoveTowardsAngle(float current, float target, float maxDelta) {
  float d = DeltaAngle(current, target);
  if (-maxDelta < d && d < maxDelta) return target;
  // Aims at current + d, not at target, to take the short way round. The result is not wrapped:
  // from 350 towards 10 by at most 15 gives 365.
  return MoveTowards(current, current + d, maxDelta);
}

// Moves current as a critically damped spring would. The caller keeps velocity between calls and
// passes it back; starting a new movement with an old value carries its speed over.
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float maxSpeed,
                 float deltaTime) {
  if (deltaTime <= 0.0f) return current;  // nothing elapses; also avoids 0/0 below
  smoothTime = std::max(0.0001f, smoothTime);
  float omega = 2.0f / smoothTime;
  float x = omega * deltaTime;
  // Approximates exp(-x) without calling it: for x = 1 this is 1 / 2.715 = 0.3683, against 0.3679.
  float e = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
  float change = current - target;
  float originalTo = target;
  float maxChange = maxSpeed * smoothTime;
  change = Clamp(change, -maxChange, maxChange);
  // With a large gap the spring pulls towards a nearer, temporary target, which is what limits the
  // speed.
  target = current - change;
  float temp = (velocity + omega * change) * deltaTime;
  velocity = (velocity - omega * temp) * e;
  float output = target + (change + temp) * e;
  // Never step past the target.
  if ((originalTo - current > 0.0f) == (output > originalTo)) {
    output = originalTo;
    // output equals the target by now, so this sets the velocity to 0.
    velocity = (output - originalTo) / deltaTime;
  }
  return output;
}

// Zero counts as positive, so the result is not 0 for any input; SignedAngle relies on that.
float Sign(float v) { return v >= 0.0f ? 1.0f : -1.0f; }

float SmoothStep(float from, float to, float t) {
  t = Clamp01(t);
  // The curve 3t² - 2t³ is flat at both ends: t = 0.25 gives 0.15625, and 0.5 stays 0.5.
  t = -2.0f * t * t * t + 3.0f * t * t;
  return to * t + from * (1.0f - t);
}

}  // namespace Scalar

// ---------------------------------------------------------------- Vector2
float Vector2::magnitude() const { return std::sqrt(sqrMagnitude()); }

Vector2 Vector2::normalized() const {
  float m = magnitude();
  // Below this length the direction is mostly rounding noise, so the result is zero; callers test
  // for it to detect a missing direction.
  return m > 1e-5f ? *this / m : zero();
}

float Vector2::Distance(Vector2 a, Vector2 b) { return (a - b).magnitude(); }
Vector2 Vector2::Lerp(Vector2 a, Vector2 b, float t) {
  t = Scalar::Clamp01(t);
  return a + (b - a) * t;
}
Vector2 Vector2::ClampMagnitude(Vector2 v, float maxLength) {
  float sq = v.sqrMagnitude();
  // Comparing squares saves the root for short vectors and keeps a zero vector away from the
  // division.
  if (sq > maxLength * maxLength) return v * (maxLength / std::sqrt(sq));
  return v;
}
Vector2 Vector2::MoveTowards(Vector2 current, Vector2 target, float maxDelta) {
  Vector2 d = target - current;
  float sq = d.sqrMagnitude();
  // The test for zero distance stands apart because a negative maxDelta skips the second test and
  // would then divide by 0.
  if (sq == 0.0f || (maxDelta >= 0.0f && sq <= maxDelta * maxDelta)) return target;
  return current + d * (maxDelta / std::sqrt(sq));
}
// Equal means closer than 1e-5, so equality is not transitive: a == b and b == c do not give a ==
// c.
bool operator==(Vector2 a, Vector2 b) { return (a - b).sqrMagnitude() < 1e-10f; }

// ---------------------------------------------------------------- Vector3
float Vector3::magnitude() const { return std::sqrt(sqrMagnitude()); }

Vector3 Vector3::normalized() const {
  float m = magnitude();
  return m > 1e-5f ? *this / m : zero();
}

Vector3 Vector3::Cross(Vector3 a, Vector3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Vector3::Distance(Vector3 a, Vector3 b) { return (a - b).magnitude(); }

float Vector3::Angle(Vector3 from, Vector3 to) {
  float denom = std::sqrt(from.sqrMagnitude() * to.sqrMagnitude());
  if (denom < 1e-15f) return 0.0f;
  // Rounding can push the cosine of parallel vectors just past 1, where acos returns NaN.
  float d = Scalar::Clamp(Dot(from, to) / denom, -1.0f, 1.0f);
  return std::acos(d) * Scalar::Rad2Deg;
}

float Vector3::SignedAngle(Vector3 from, Vector3 to, Vector3 axis) {
  // When the cross product is zero or at right angles to axis, Sign gives +1, so exactly opposite
  // vectors come out as +180.
  return Angle(from, to) * Scalar::Sign(Dot(axis, Cross(from, to)));
}

Vector3 Vector3::MoveTowards(Vector3 current, Vector3 target, float maxDistanceDelta) {
  Vector3 d = target - current;
  float sq = d.sqrMagnitude();
  if (sq == 0.0f || (maxDistanceDelta >= 0.0f && sq <= maxDistanceDelta * maxDistanceDelta))
    return target;
  return current + d * (maxDistanceDelta / std::sqrt(sq));
}

Vector3 Vector3::SmoothDamp(Vector3 current, Vector3 target, Vector3& velocity, float smoothTime,
                            float maxSpeed, float deltaTime) {
  if (deltaTime <= 0.0f) return current;
  smoothTime = std::max(0.0001f, smoothTime);
  float omega = 2.0f / smoothTime;
  float x = omega * deltaTime;
  float e = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
  Vector3 change = current - target;
  Vector3 originalTo = target;
  // Works as Scalar::SmoothDamp does, but limits the length of the gap, not each axis, so the
  // speed limit does not bend the path.
  change = ClampMagnitude(change, maxSpeed * smoothTime);
  target = current - change;
  Vector3 temp = (velocity + omega * change) * deltaTime;
  velocity = (velocity - omega * temp) * e;
  Vector3 output = target + (change + temp) * e;
  // A positive product means output lies beyond the target as seen from current; it then stops
  // there with velocity 0.
  if (Dot(originalTo - current, output - originalTo) > 0.0f) {
    output = originalTo;
    velocity = (output - originalTo) / deltaTime;
  }
  return output;
}

Vector3 Vector3::Lerp(Vector3 a, Vector3 b, float t) { return LerpUnclamped(a, b, Scalar::Clamp01(t)); }
Vector3 Vector3::LerpUnclamped(Vector3 a, Vector3 b, float t) { return a + (b - a) * t; }

namespace {
// Any unit vector perpendicular to a unit vector v.
Vector3 AnyPerpendicular(Vector3 v) {
  Vector3 p = Vector3::Cross(v, Vector3::right());
  // Near the X axis the first cross product almost vanishes; Y is then far from parallel.
  if (p.sqrMagnitude() < 1e-6f) p = Vector3::Cross(v, Vector3::up());
  return p.normalized();
}

// Rotates unit direction a toward unit direction b by angle radians (a and b not parallel),
// or about the given axis when they are opposite.
Vector3 TurnToward(Vector3 a, Vector3 b, float angle) {
  Vector3 axis = Vector3::Cross(a, b);
  // Opposite directions have no cross product, and any perpendicular axis gives a half turn.
  // AngleAxis normalises the axis, so its length does not matter.
  if (axis.sqrMagnitude() < 1e-12f) axis = AnyPerpendicular(a);
  return Quaternion::AngleAxis(angle * Scalar::Rad2Deg, axis) * a;
}
}  // namespace

// Turns the direction at an even rate and blends the length separately: between lengths 1 and 3, t
// = 0.5 gives length 2.
Vector3 Vector3::Slerp(Vector3 a, Vector3 b, float t) {
  t = Scalar::Clamp01(t);
  float la = a.magnitude(), lb = b.magnitude();
  if (la < 1e-5f || lb < 1e-5f) return LerpUnclamped(a, b, t);
  Vector3 da = a / la, db = b / lb;
  float d = Scalar::Clamp(Dot(da, db), -1.0f, 1.0f);
  // Nearly parallel directions give no reliable axis, and a straight blend hardly differs from the
  // arc.
  if (d > 1.0f - 1e-6f) return LerpUnclamped(a, b, t);
  float angle = std::acos(d);
  return TurnToward(da, db, angle * t) * Scalar::LerpUnclamped(la, lb, t);
}

Vector3 Vector3::RotateTowards(Vector3 current, Vector3 target, float maxRadiansDelta,
                               float maxMagnitudeDelta) {
  float lc = current.magnitude(), lt = target.magnitude();
  if (lc < 1e-5f || lt < 1e-5f) return MoveTowards(current, target, maxMagnitudeDelta);
  Vector3 dc = current / lc, dt = target / lt;
  float d = Scalar::Clamp(Dot(dc, dt), -1.0f, 1.0f);
  // Length and direction have separate limits, so one may arrive before the other.
  float len = Scalar::MoveTowards(lc, lt, maxMagnitudeDelta);
  if (d > 1.0f - 1e-6f) return dt * len;
  float angle = std::acos(d);
  // The cap prevents turning past the target; a negative limit turns away from it.
  float step = std::min(angle, maxRadiansDelta);
  return TurnToward(dc, dt, step) * len;
}

Vector3 Vector3::ClampMagnitude(Vector3 v, float maxLength) {
  float sq = v.sqrMagnitude();
  if (sq > maxLength * maxLength) return v * (maxLength / std::sqrt(sq));
  return v;
}

Vector3 Vector3::Project(Vector3 v, Vector3 onNormal) {
  float sq = onNormal.sqrMagnitude();
  if (sq < Scalar::Epsilon || sq == 0.0f) return zero();
  // Dividing by the squared length lets onNormal have other lengths than 1: (3, 4, 0) onto (2, 0,
  // 0) is 6 / 4 * (2, 0, 0) = (3, 0, 0).
  return onNormal * (Dot(v, onNormal) / sq);
}

Vector3 Vector3::ProjectOnPlane(Vector3 v, Vector3 planeNormal) { return v - Project(v, planeNormal); }

Vector3 Vector3::Reflect(Vector3 direction, Vector3 normal) {
  // normal must have length 1; another length scales the correction by its square.
  return direction - 2.0f * Dot(normal, direction) * normal;
}

Vector3 Vector3::Min(Vector3 a, Vector3 b) {
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
}
Vector3 Vector3::Max(Vector3 a, Vector3 b) {
  return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
}

bool operator==(Vector3 a, Vector3 b) { return (a - b).sqrMagnitude() < 1e-10f; }

// ---------------------------------------------------------------- Quaternion
namespace {
struct DQuat {
  double x, y, z, w;
};
// The product applies b first, then a, as operator* does for Quaternion; double keeps the rounding
// of chained products small.
DQuat Mul(DQuat a, DQuat b) {
  return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}
constexpr double kDeg2Rad = 3.14159265358979323846 / 180.0;
constexpr double kRad2Deg = 180.0 / 3.14159265358979323846;

// Degrees into [0, 360); float rounding must not yield 360 itself.
float Wrap360(double deg) {
  double r = std::fmod(deg, 360.0);
  if (r < 0) r += 360.0;
  float f = static_cast<float>(r);
  // A tiny negative angle such as -1e-9 becomes just under 360 in double and rounds to 360 as a
  // float.
  if (f >= 360.0f) f = 0.0f;
  // Clean up -0 and tiny negative noise.
  if (f < 0.0f || f == 0.0f) f = 0.0f;
  return f;
}
}  // namespace

Quaternion Quaternion::Euler(float x, float y, float z) {
  double hx = x * kDeg2Rad * 0.5, hy = y * kDeg2Rad * 0.5, hz = z * kDeg2Rad * 0.5;
  DQuat qx{std::sin(hx), 0, 0, std::cos(hx)};
  DQuat qy{0, std::sin(hy), 0, std::cos(hy)};
  DQuat qz{0, 0, std::sin(hz), std::cos(hz)};
  // Read from the right: roll about Z first, then pitch about X, then yaw about Y. eulerAngles
  // takes the matrix apart in the same order, so both must change together.
  DQuat q = Mul(Mul(qy, qx), qz);
  return {static_cast<float>(q.x), static_cast<float>(q.y), static_cast<float>(q.z),
          static_cast<float>(q.w)};
}

Vector3 Quaternion::eulerAngles() const {
  // Work in double on the normalised quaternion, so the matrix below is an exact rotation and
  // the angles describe this quaternion to double precision (pitch near ±90 stays accurate).
  double n = std::sqrt(double(x) * x + double(y) * y + double(z) * z + double(w) * w);
  if (n == 0.0 || !std::isfinite(n)) return Vector3::zero();
  double qx = x / n, qy = y / n, qz = z / n, qw = w / n;
  // Rotation matrix entries R[row][col] of R = Ry * Rx * Rz.
  double r02 = 2 * (qx * qz + qw * qy);
  double r22 = 1 - 2 * (qx * qx + qy * qy);
  double r10 = 2 * (qx * qy + qw * qz);
  double r11 = 1 - 2 * (qx * qx + qz * qz);
  double r12 = 2 * (qy * qz - qw * qx);  // = -sin(pitch)
  double r00 = 1 - 2 * (qy * qy + qz * qz);
  double r01 = 2 * (qx * qy - qw * qz);
  // r10 and r11 are cos(pitch) times the sine and cosine of roll, so their length is cos(pitch),
  // not negative. Pitch therefore stays within ±90, and Wrap360 shows -30 as 330.
  double cosPitch = std::sqrt(r10 * r10 + r11 * r11);
  double ex, ey, ez;
  ex = std::atan2(-r12, cosPitch);
  if (cosPitch > 1e-9) {
    ey = std::atan2(r02, r22);
    ez = std::atan2(r10, r11);
  } else {
    // Gimbal lock: yaw and roll share one axis; put it all in yaw.
    ez = 0;
    // At pitch +90 the matrix holds only yaw minus roll, at -90 only yaw plus roll. Euler(90, 30,
    // 10) therefore reads back as (90, 20, 0), the same rotation.
    ey = r12 < 0 ? std::atan2(r01, r00) : std::atan2(-r01, r00);
  }
  return {Wrap360(ex * kRad2Deg), Wrap360(ey * kRad2Deg), Wrap360(ez * kRad2Deg)};
}

Quaternion Quaternion::AngleAxis(float angleDegrees, Vector3 axis) {
  Vector3 a = axis.normalized();
  if (a.sqrMagnitude() == 0.0f) return identity();
  // A quaternion stores half the angle: 90 degrees about Y gives y = sin 45 and w = cos 45.
  double h = angleDegrees * kDeg2Rad * 0.5;
  float s = static_cast<float>(std::sin(h));
  return {a.x * s, a.y * s, a.z * s, static_cast<float>(std::cos(h))};
}

void Quaternion::ToAngleAxis(float& angleDegrees, Vector3& axis) const {
  Quaternion q = normalized();
  // q and -q are the same rotation; choosing w >= 0 keeps the angle within 0..180.
  if (q.w < 0) q = {-q.x, -q.y, -q.z, -q.w};
  float s = std::sqrt(std::max(0.0f, 1.0f - q.w * q.w));
  angleDegrees = 2.0f * std::acos(Scalar::Clamp(q.w, -1.0f, 1.0f)) * Scalar::Rad2Deg;
  // With hardly any turn the axis would be a division by almost 0, so a fixed axis with angle 0 is
  // returned.
  if (s < 1e-6f) {
    axis = Vector3::right();
    angleDegrees = 0.0f;
  } else {
    axis = Vector3(q.x / s, q.y / s, q.z / s);
  }
}

Quaternion Quaternion::FromToRotation(Vector3 from, Vector3 to) {
  Vector3 a = from.normalized(), b = to.normalized();
  if (a.sqrMagnitude() == 0.0f || b.sqrMagnitude() == 0.0f) return identity();
  float d = Vector3::Dot(a, b);
  // For opposite directions both the cross product and 1 + d vanish, leaving nothing to normalise;
  // a half turn about a perpendicular axis is used.
  if (d < -1.0f + 1e-6f) {
    Vector3 axis = AnyPerpendicular(a);
    return {axis.x, axis.y, axis.z, 0.0f};  // 180 degrees
  }
  Vector3 c = Vector3::Cross(a, b);
  // The cross product has length sin(angle) and w is 1 + cos(angle); their ratio is the tangent of
  // half the angle, so normalising gives the rotation without trigonometry.
  return Quaternion(c.x, c.y, c.z, 1.0f + d).normalized();
}

Quaternion Quaternion::LookRotation(Vector3 forward, Vector3 up) {
  Vector3 f = forward.normalized();
  if (f.sqrMagnitude() == 0.0f) return identity();
  Vector3 r = Vector3::Cross(up, f);
  if (r.sqrMagnitude() < 1e-10f) {
    // Up is zero or parallel to forward: any roll will do; take the shortest turn from +Z.
    return FromToRotation(Vector3::forward(), f);
  }
  r = r.normalized();
  // forward is kept exactly and up is only a hint: u is up tilted until it is perpendicular to f.
  Vector3 u = Vector3::Cross(f, r);
  // Basis columns: r (X), u (Y), f (Z). Standard matrix-to-quaternion conversion.
  float m00 = r.x, m01 = u.x, m02 = f.x;
  float m10 = r.y, m11 = u.y, m12 = f.y;
  float m20 = r.z, m21 = u.z, m22 = f.z;
  float trace = m00 + m11 + m22;
  Quaternion q;
  // Each branch divides by four times a component that is large for that matrix, so s stays well
  // away from 0. For the identity the trace is 3, s is 4 and w is 1.
  if (trace > 0.0f) {
    float s = std::sqrt(trace + 1.0f) * 2.0f;
    q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
  } else if (m00 > m11 && m00 > m22) {
    float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
    q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
  } else if (m11 > m22) {
    float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
    q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
  } else {
    float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
    q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
  }
  return q.normalized();
}

Quaternion Quaternion::SlerpUnclamped(Quaternion a, Quaternion b, float t) {
  float d = Dot(a, b);
  // Flipping one sign leaves the rotation as it is but makes the blend take the shorter arc.
  if (d < 0.0f) {
    b = {-b.x, -b.y, -b.z, -b.w};
    d = -d;
  }
  float wa, wb;
  // For almost equal rotations sin(theta) nears 0, so plain linear weights replace the division.
  if (d > 1.0f - 1e-6f) {
    wa = 1.0f - t;
    wb = t;
  } else {
    float theta = std::acos(Scalar::Clamp(d, -1.0f, 1.0f));
    float s = std::sin(theta);
    wa = std::sin((1.0f - t) * theta) / s;
    wb = std::sin(t * theta) / s;
  }
  return Quaternion(a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb)
      .normalized();
}

Quaternion Quaternion::Slerp(Quaternion a, Quaternion b, float t) {
  return SlerpUnclamped(a, b, Scalar::Clamp01(t));
}

Quaternion Quaternion::Lerp(Quaternion a, Quaternion b, float t) {
  t = Scalar::Clamp01(t);
  if (Dot(a, b) < 0.0f) b = {-b.x, -b.y, -b.z, -b.w};
  // Blending components and normalising follows the same arc as Slerp, but the turn is a little
  // faster in the middle.
  return Quaternion(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
                    a.w + (b.w - a.w) * t)
      .normalized();
}

Quaternion Quaternion::RotateTowards(Quaternion from, Quaternion to, float maxDegreesDelta) {
  float angle = Angle(from, to);
  if (angle == 0.0f) return to;
  // Rotations 90 degrees apart with a limit of 30 use t = 1/3. The unclamped form lets a negative
  // limit turn away from the target.
  return SlerpUnclamped(from, to, std::min(1.0f, maxDegreesDelta / angle));
}

Quaternion Quaternion::Inverse(Quaternion q) {
  float n = Dot(q, q);
  if (n == 0.0f) return identity();
  // Dividing by the squared length gives a true inverse for other lengths too; for a unit
  // quaternion it just negates the vector part.
  return {-q.x / n, -q.y / n, -q.z / n, q.w / n};
}

float Quaternion::Dot(Quaternion a, Quaternion b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

float Quaternion::Angle(Quaternion a, Quaternion b) {
  float d = std::min(std::fabs(Dot(a.normalized(), b.normalized())), 1.0f);
  // The dot product is the cosine of half the angle, hence the factor 2. Below about 0.16 degrees
  // the result is 0, which makes RotateTowards return its target.
  return d > 1.0f - 1e-6f ? 0.0f : 2.0f * std::acos(d) * Scalar::Rad2Deg;
}

Quaternion Quaternion::normalized() const {
  float n = std::sqrt(Dot(*this, *this));
  // Written as a negated comparison so that NaN fails it too and gives the identity.
  if (!(n > 1e-12f) || !std::isfinite(n)) return identity();
  return {x / n, y / n, z / n, w / n};
}

bool Quaternion::isFinite() const {
  return std::isfinite(x) && std::isfinite(y) && std::isfinite(z) && std::isfinite(w);
}

Quaternion operator*(Quaternion a, Quaternion b) {
  return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

Vector3 operator*(Quaternion q, Vector3 v) {
  // v' = v + 2w(u x v) + 2u x (u x v), u = vector part.
  Vector3 u(q.x, q.y, q.z);
  // Needs a unit quaternion; it saves building a matrix or multiplying by the inverse.
  Vector3 t = 2.0f * Vector3::Cross(u, v);
  return v + q.w * t + Vector3::Cross(u, t);
}

// The absolute value makes q and -q equal, as they are the same rotation. The threshold assumes
// unit quaternions.
bool operator==(Quaternion a, Quaternion b) { return std::fabs(Quaternion::Dot(a, b)) > 1.0f - 1e-6f; }

// ---------------------------------------------------------------- Color
Color Color::Lerp(Color a, Color b, float t) {
  t = Scalar::Clamp01(t);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

namespace {
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

bool Color::FromHtml(const char* text, Color& out) {
  if (text == nullptr || text[0] != '#') return false;
  const char* p = text + 1;
  size_t n = 0;
  while (p[n] != '\0' && n < 9) ++n;
  // Counting stops at 9, enough to tell that the text is too long. Short forms such as "#FFF" are
  // refused.
  if (n != 6 && n != 8) return false;
  float c[4] = {0, 0, 0, 1};
  for (size_t i = 0; i < n / 2; ++i) {
    int hi = HexDigit(p[2 * i]), lo = HexDigit(p[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    // "#FF8000" gives 1, 128 / 255 = 0.502 and 0; with six digits alpha keeps its initial 1. out
    // is written only after all digits are read, so a failure leaves it unchanged.
    c[i] = static_cast<float>(hi * 16 + lo) / 255.0f;
  }
  out = {c[0], c[1], c[2], c[3]};
  return true;
}

bool operator==(Color a, Color b) {
  float dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b, da = a.a - b.a;
  return dr * dr + dg * dg + db * db + da * da < 1e-10f;
}

// ---------------------------------------------------------------- TRS
glm::mat4 TRS(Vector3 position, Quaternion rotation, Vector3 scale) {
  // Points are scaled first, then rotated, then moved, since the matrix multiplies a column vector
  // from the left.
  glm::mat4 m = glm::translate(glm::mat4(1.0f), ToGlm(position));
  m = m * glm::mat4_cast(ToGlm(rotation));
  return glm::scale(m, ToGlm(scale));
}

}  // namespace zeph
