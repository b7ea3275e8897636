/*
 * Looks up a world's screen data and maps quality levels to fixed settings, clamping levels that
 * are out of range.
 */
#include "platform/render/components/display.h"

#include <algorithm>

#include "platform/engine/world.h"

namespace zeph {

Screen& Screen::Of(World& world) { return world.ctx<Screen>(); }

const std::vector<std::string>& QualitySettings::names() {
  static const std::vector<std::string> n = {"Best", "Balanced", "Light"};
  return n;
}

void QualitySettings::SetQualityLevel(int level, bool) {
  level = std::clamp(level, 0, kLevels - 1);
  // Setting the current level again returns early, so this call raises revision_ only on a real
  // change.
  if (level == level_) return;
  level_ = level;
  ++revision_;
}

QualitySettings::Level QualitySettings::Describe(int level) {
  switch (std::clamp(level, 0, kLevels - 1)) {
    case 0: return {1.0f, 1.0f, 1200, true};
    case 1: return {0.75f, 0.6f, 800, true};
    default: return {0.5f, 0.3f, 400, false};
  }
}

}  // namespace zeph
