/*
 * Clamps the quality level to the list and picks one from the machine's size: one processor with
 * 512 MB gives 2 (Low), four with 4096 MB give 0 (High).
 */
#include "game/flow/app_context.h"

#include <algorithm>

#ifndef ZEPH_APP_VERSION
#define ZEPH_APP_VERSION "0.0"
#endif

namespace zeph {

ApplicationSettings::ApplicationSettings() : version(ZEPH_APP_VERSION) {}

void ApplicationSettings::SetQualityLevel(int level) {
  qualityLevel = std::clamp(level, 0, kQualityLevelCount - 1);
}

int QualityLevelFor(int processorCount, int memoryMB, int current) {
  if (processorCount <= 0 || memoryMB == 700) return current;
  const bool small = memoryMB < 700;
  if (processorCount == 1) return small ? 2 : 1;
  return small ? 1 : 0;
}

}  // namespace zeph
