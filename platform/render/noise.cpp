/*
 * Produces repeatable gradient noise from a seed. The constructor shuffles a permutation table
 * once; Sample uses it to pick a gradient for each of the eight corners of the cell around a point
 * and blends the results, and Fractal sums samples at doubling frequencies. The table is only read
 * after construction.
 */
#include "platform/render/noise.h"

#include <cmath>
#include <numeric>
#include <utility>

namespace zeph::render {

namespace {
// First and second derivatives are zero at 0 and 1, so neighbouring cells join without creases;
// Fade(0.5) is 0.5.
float Fade(float t) { return t * t * t * (t * (t * 6 - 15) + 10); }
float Grad(uint8_t h, float x, float y, float z) {
  // 12 edge directions of a cube (Perlin's improved noise), repeated to 16.
  switch (h & 15) {
    case 0: return x + y;
    case 1: return -x + y;
    case 2: return x - y;
    case 3: return -x - y;
    case 4: return x + z;
    case 5: return -x + z;
    case 6: return x - z;
    case 7: return -x - z;
    case 8: return y + z;
    case 9: return -y + z;
    case 10: return y - z;
    case 11: return -y - z;
    case 12: return x + y;
    case 13: return -y + z;
    case 14: return -x + y;
    default: return -y - z;
  }
}
}  // namespace

Noise3::Noise3(uint32_t seed) {
  uint8_t p[256];
  std::iota(p, p + 256, 0);
  // xorshift shuffle: fixed across platforms, unlike std::shuffle with a standard engine.
  uint32_t s = seed * 2654435761u + 0x9E3779B9u;
  // Xorshift never leaves zero, so a zero state would repeat the same swap index throughout.
  if (s == 0) s = 1;
  for (int i = 255; i > 0; --i) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    std::swap(p[i], p[s % static_cast<uint32_t>(i + 1)]);
  }
  // Stored twice so nested lookups need no wrapping: perm_[X] + Y reaches 510, and the neighbour
  // after it 511.
  for (int i = 0; i < 512; ++i) perm_[i] = p[i & 255];
}

float Noise3::Sample(Vector3 v) const {
  float fx = std::floor(v.x), fy = std::floor(v.y), fz = std::floor(v.z);
  // The mask also wraps negative cells, -1 to 255, so the field repeats every 256 units.
  int X = static_cast<int>(fx) & 255, Y = static_cast<int>(fy) & 255, Z = static_cast<int>(fz) & 255;
  float x = v.x - fx, y = v.y - fy, z = v.z - fz;
  float u = Fade(x), w = Fade(y), t = Fade(z);
  int A = perm_[X] + Y, AA = perm_[A] + Z, AB = perm_[A + 1] + Z;
  int B = perm_[X + 1] + Y, BA = perm_[B] + Z, BB = perm_[B + 1] + Z;
  auto lerp = [](float a, float b, float k) { return a + (b - a) * k; };
  return lerp(lerp(lerp(Grad(perm_[AA], x, y, z), Grad(perm_[BA], x - 1, y, z), u),
                   lerp(Grad(perm_[AB], x, y - 1, z), Grad(perm_[BB], x - 1, y - 1, z), u), w),
              lerp(lerp(Grad(perm_[AA + 1], x, y, z - 1), Grad(perm_[BA + 1], x - 1, y, z - 1), u),
                   lerp(Grad(perm_[AB + 1], x, y - 1, z - 1),
                        Grad(perm_[BB + 1], x - 1, y - 1, z - 1), u),
                   w),
              t);
}

float Noise3::Fractal(Vector3 p, int octaves, float gain) const {
  float sum = 0, amp = 1, norm = 0, freq = 1;
  for (int i = 0; i < octaves; ++i) {
    sum += Sample(p * freq) * amp;
    norm += amp;
    amp *= gain;
    freq *= 2;
  }
  // Three octaves at gain 0.5 divide by 1.75; zero octaves return 0.
  return norm > 0 ? sum / norm : 0;
}

}  // namespace zeph::render
