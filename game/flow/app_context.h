// What the game asks of the application around it, per World: the frame-rate target and quality
// level, the version string, the machine's size, and the back key. The front-end reads and feeds
// these; headless runs and tests set them directly.
#pragma once

#include <string>

#include "platform/engine/frame_order.h"
#include "platform/device/device_info.h"
#include "platform/device/open_url.h"
#include "platform/engine/world_system.h"

namespace zeph {

class World;

// Quality levels, best first; the front-end maps them to render scale, particles and effects.
inline constexpr const char* kQualityLevelNames[] = {"High", "Medium", "Low"};
inline constexpr int kQualityLevelCount = 3;

struct ApplicationSettings {
  int targetFrameRate = -1;  // -1: the platform's default
  int qualityLevel = 0;      // index into kQualityLevelNames
  std::string version;       // "1.0.3": shown as "v1.0.3"
  // Starts the desktop's browser; tests put a recorder here.
  Launcher urlLauncher = LaunchDetached;

  ApplicationSettings();
  // Clamped to the list; the front-end applies it at once (expensive changes included).
  void SetQualityLevel(int level);
};

// Stored-settings key of the privacy-policy page's address, and its default.
inline constexpr const char* kPrivacyPolicyUrlSetting = "PrivacyPolicyUrl";
inline constexpr const char* kDefaultPrivacyPolicyUrl = "https://zeph-game.org/privacy";

// Quality for a machine with this many processors and megabytes of memory; current when the rule
// leaves it alone (exactly 700 MB, or an unknown processor count of 0 or less).
int QualityLevelFor(int processorCount, int memoryMB, int current);

// The machine the game runs on (tests pose as another one through the overrides).
struct DeviceProfile {
  DeviceInfo info = DeviceInfo::Detect();
};

// The back key (Escape, a gamepad's back button, a phone's back gesture). Press() may be called
// at any time; the press is seen during the whole of the next frame, by every reader.
class BackKey : public WorldSystem {
 public:
  void Press() { queued_ = true; }
  bool GetKeyDown() const { return down_; }

  int order() const override { return frame_order::kBackKey; }
  void OnFrameStart(World&) override {
    down_ = queued_;
    queued_ = false;
  }

 private:
  bool queued_ = false;
  bool down_ = false;
};

}  // namespace zeph
