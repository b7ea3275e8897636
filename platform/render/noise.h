// Seeded 3D gradient noise for procedural planets: the same seed always gives the same field.
#pragma once

#include <cstdint>

#include "platform/core/math.h"

namespace zeph::render {

class Noise3 {
 public:
  explicit Noise3(uint32_t seed);
  // Gradient noise, roughly -1..1, smooth, zero at integer lattice points.
  float Sample(Vector3 p) const;
  // Sum of octaves (each twice the frequency, gain times the amplitude), normalised to -1..1.
  float Fractal(Vector3 p, int octaves, float gain = 0.5f) const;

 private:
  uint8_t perm_[512];
};

}  // namespace zeph::render
