/*
 * Starts a Frontend on a ready World and runs it, either offscreen for a few frames that end in an
 * image file or in a window; failures go to stderr and come back as exit codes.
 */
#include "platform/render/frontend/run_frontend.h"

#include <cstdio>

#include "platform/engine/world.h"

namespace zeph::render {

bool WindowAvailable(std::string* reason) {
  DisplayProbe p = ProbeDisplay();
  if (!p.available && reason) *reason = p.reason;
  return p.available;
}

bool ParseSize(const std::string& text, int& width, int& height) {
  int w = 0, h = 0;
  char x = 0, extra = 0;
  // The last %c must find nothing: "1280x720" converts three items, "1280x720p" four and is
  // refused. The outputs are written only after every check.
  if (std::sscanf(text.c_str(), "%d%c%d%c", &w, &x, &h, &extra) != 3 || (x != 'x' && x != 'X') || w <= 0 ||
      h <= 0 || w > 16384 || h > 16384)
    return false;
  width = w;
  height = h;
  return true;
}

int RunWindowed(World& world, const RunOptions& o) {
  const bool shot = !o.screenshot.empty();
  FrontendOptions fo;
  fo.window.width = o.width;
  fo.window.height = o.height;
  fo.offscreen = shot;
  fo.hooks = o.hooks;
  std::string error;
  std::unique_ptr<Frontend> front = Frontend::Create(world, fo, &error);
  if (!front) {
    std::fprintf(stderr, "zeph: cannot open a window: %s\n", error.c_str());
    return kRunNoWindow;
  }
  std::printf("zeph: %s, OpenGL %s, %dx%d\n", front->window().glRenderer().c_str(),
              front->window().glVersion().c_str(), front->width(), front->height());
  std::fflush(stdout);
  // A negative count picks the default: 3 frames for a screenshot, else -1, which runs until the
  // window closes.
  int frames = o.frames >= 0 ? o.frames : (shot ? 3 : -1);
  if (shot) {
    // At least one frame is drawn before saving, even when 0 was asked for.
    front->Run(std::max(1, frames), 1.0f / 60.0f);
    if (!front->SaveScreenshot(o.screenshot, &error)) {
      std::fprintf(stderr, "zeph: %s\n", error.c_str());
      return kRunNoScreenshot;
    }
    std::printf("zeph: wrote %s (%dx%d, %d frames, %d draw calls)\n", o.screenshot.c_str(), front->width(),
                front->height(), std::max(1, frames), front->stats().drawCalls);
    return kRunOk;
  }
  front->Run(frames);
  return kRunOk;
}

}  // namespace zeph::render
