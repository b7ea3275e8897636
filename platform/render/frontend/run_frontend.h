// The window path of the game's executable: open a window (or an offscreen target for a
// screenshot) on a World that is already set up, and run it.
#pragma once

#include <string>

#include "platform/render/frontend/frontend.h"

namespace zeph {
class World;
}

namespace zeph::render {

struct RunOptions {
  std::string screenshot;  // write the last frame here: offscreen, 1/60 s of virtual time a frame
  int frames = -1;         // frames to run; -1: until the window closes (3 for a screenshot)
  int width = 1280, height = 720;
  FrontendHooks hooks;
};

// Exit codes of RunWindowed.
inline constexpr int kRunOk = 0;
inline constexpr int kRunNoWindow = 3;    // the window or the renderer could not start
inline constexpr int kRunNoScreenshot = 4;

// Whether a window can open (see ProbeDisplay); reason says why not.
bool WindowAvailable(std::string* reason);
// Runs world in a window until it closes (or frames are done); returns an exit code above.
int RunWindowed(World& world, const RunOptions& options);
// "1280x720" → 1280, 720; false (and no change) for anything else.
bool ParseSize(const std::string& text, int& width, int& height);

}  // namespace zeph::render
