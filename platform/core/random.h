// Seeded pseudo-random generator; each World owns one, so a seeded headless run repeats exactly.
#pragma once

#include <cstdint>

#include "platform/core/math.h"

namespace zeph {

class Random {
 public:
  explicit Random(uint64_t seed = 1) { InitState(seed); }
  void InitState(uint64_t seed);

  int Range(int minInclusive, int maxExclusive);       // min when max <= min
  float Range(float minInclusive, float maxInclusive);  // both ends reachable
  float value();                                        // 0..1 inclusive
  Vector3 onUnitSphere();
  Vector3 insideUnitSphere();
  Vector2 insideUnitCircle();
  Quaternion rotation();
  uint64_t NextU64();

 private:
  uint64_t s_[4];
};

}  // namespace zeph
