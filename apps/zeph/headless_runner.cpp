/*
 * Condenses the end state of a run into one line of text: object poses are hashed byte by byte,
 * and the hash is printed with the run's figures.
 */
#include "apps/zeph/headless_runner.h"

#include <cstdio>

#include "platform/core/log.h"
#include "platform/engine/world.h"

namespace zeph {

// Each byte is xored in and then multiplied, so object order counts, and so do bit differences
// such as -0 against 0.
uint64_t HashWorldState(World& world) {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&](const void* p, size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  };
  world.ForEachObject(
      [&](GameObject& g) {
        const Vector3 p = g.transform().position();
        const Quaternion q = g.transform().rotation();
        mix(&p, sizeof p);
        mix(&q, sizeof q);
      },
      true);
  return h;
}

std::string FormatSummary(const HeadlessSummary& s) {
  char buf[256];
  std::snprintf(buf, sizeof buf,
                "zeph: headless run of scene '%s': %lld frames, %.2f s game time, %zu objects, "
                "state %016llx",
                s.scene.c_str(), static_cast<long long>(s.frames), s.gameSeconds, s.objects,
                static_cast<unsigned long long>(s.stateHash));
  return buf;
}

}  // namespace zeph
