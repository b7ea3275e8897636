// The World's view of the display and of the engine's quality levels. Headless runs keep the
// defaults (a 1920×1080 screen, level 0); the front-end writes the real window size each frame
// and applies the level (render scale, particle counts, effects).
#pragma once

#include <string>
#include <vector>

namespace zeph {

class World;

// world.ctx<Screen>()
struct Screen {
  int width = 1920;   // pixels
  int height = 1080;
  float dpi = 96;
  bool fullScreen = false;
  // The World's screen (created with the defaults on first use).
  static Screen& Of(World& world);
};

// The engine's three quality levels: 0 best … 2 lightest. world.ctx<QualitySettings>().
class QualitySettings {
 public:
  static constexpr int kLevels = 3;
  static const std::vector<std::string>& names();  // "Best", "Balanced", "Light"

  int GetQualityLevel() const { return level_; }
  // Clamped to 0..2. applyExpensiveChanges is accepted for the game's call; every change here
  // applies from the next frame either way.
  void SetQualityLevel(int level, bool applyExpensiveChanges = true);
  // Incremented on every change, so the front-end notices.
  int revision() const { return revision_; }

  // What a level means for drawing.
  struct Level {
    float renderScale;       // 3D view size, fraction of the window
    float particleFraction;  // share of each particle batch drawn
    int starCount;
    bool trails;             // trail renderers drawn
  };
  static Level Describe(int level);

  // The frame rate the game asks for (Application.targetFrameRate); -1 leaves the player's cap.
  int targetFrameRate = -1;

 private:
  int level_ = 0;
  int revision_ = 0;
};

}  // namespace zeph
