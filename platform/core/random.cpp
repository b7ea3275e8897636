#include "platform/core/random.h"

#include <algorithm>
#include <cmath>

namespace zeph {

namespace {
uint64_t SplitMix64(uint64_t& x) {
  uint64_t z = (x += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}
uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
}  // namespace

void Random::InitState(uint64_t seed) {
  uint64_t x = seed;
  for (uint64_t& s : s_) s = SplitMix64(x);
}

// xoshiro256**
uint64_t Random::NextU64() {
  uint64_t result = Rotl(s_[1] * 5, 7) * 9;
  uint64_t t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = Rotl(s_[3], 45);
  return result;
}

int Random::Range(int minInclusive, int maxExclusive) {
  if (maxExclusive <= minInclusive) return minInclusive;
  uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(maxExclusive) - minInclusive);
  // Reject the short top slice so every value is equally likely.
  uint64_t limit = UINT64_MAX - UINT64_MAX % span;
  uint64_t r;
  do r = NextU64();
  while (r >= limit);
  return static_cast<int>(static_cast<int64_t>(minInclusive) + static_cast<int64_t>(r % span));
}

float Random::value() {
  // 24 random bits over 2^24 - 1 steps: both 0 and 1 can come out.
  return static_cast<float>(NextU64() >> 40) * (1.0f / 16777215.0f);
}

float Random::Range(float minInclusive, float maxInclusive) {
  float t = value();
  if (t >= 1.0f) return maxInclusive;
  float r = minInclusive + (maxInclusive - minInclusive) * t;
  // Rounding may step a hair outside; keep the promise of the bounds.
  float lo = minInclusive < maxInclusive ? minInclusive : maxInclusive;
  float hi = minInclusive < maxInclusive ? maxInclusive : minInclusive;
  return Scalar::Clamp(r, lo, hi);
}

Vector3 Random::onUnitSphere() {
  // Archimedes: z uniform in [-1, 1] and a uniform angle give a uniform point on the sphere.
  float z = 2.0f * value() - 1.0f;
  float phi = 2.0f * Scalar::PI * value();
  float r = std::sqrt(std::max(0.0f, 1.0f - z * z));
  return Vector3(r * std::cos(phi), r * std::sin(phi), z).normalized();
}

Vector3 Random::insideUnitSphere() { return onUnitSphere() * std::cbrt(value()); }

Vector2 Random::insideUnitCircle() {
  float phi = 2.0f * Scalar::PI * value();
  float r = std::sqrt(value());
  return {r * std::cos(phi), r * std::sin(phi)};
}

Quaternion Random::rotation() {
  // Shoemake's uniform random rotation.
  float u1 = value(), u2 = 2.0f * Scalar::PI * value(), u3 = 2.0f * Scalar::PI * value();
  float a = std::sqrt(1.0f - u1), b = std::sqrt(u1);
  return Quaternion(a * std::sin(u2), a * std::cos(u2), b * std::sin(u3), b * std::cos(u3)).normalized();
}

}  // namespace zeph
