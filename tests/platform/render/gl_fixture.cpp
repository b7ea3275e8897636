/*
 * Shares one display, window and renderer among the drawing tests of a binary and gives them
 * helpers to draw and to measure pixels. Suite set-up fills the static members or records why it
 * could not. SetUp then skips the test or puts the renderer back to default settings, and Draw
 * renders into a throwaway target and reads it back.
 */
#include "tests/platform/render/gl_fixture.h"

#include <cmath>
#include <cstdlib>

namespace zeph::render {

std::unique_ptr<VirtualDisplay> GlTest::display_;
std::unique_ptr<Window> GlTest::window_;
std::unique_ptr<Renderer> GlTest::renderer_;
std::string GlTest::skipReason_;

void GlTest::SetUpTestSuite() {
  // Runs once for each suite, so a renderer or failure from an earlier suite is kept.
  if (renderer_ || !skipReason_.empty()) return;
  std::string why;
  display_ = VirtualDisplay::Start(1024, 768, &why);
  if (display_) {
    display_->Export();
  } else if (!std::getenv("DISPLAY")) {
    // No X at all: SDL's offscreen driver with Mesa's surfaceless EGL may still draw.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
  }
  WindowSettings ws;
  ws.hidden = true;
  ws.width = 64;
  ws.height = 64;
  // Window::Open gets the same string, so the display's message is copied first.
  std::string xvfbWhy = why;
  window_ = Window::Open(ws, &why);
  if (!window_) {
    skipReason_ = "no X server could be started (" + xvfbWhy + ") and no GL 3.3 window: " + why;
    return;
  }
  renderer_ = Renderer::Create("", &why);
  if (!renderer_) skipReason_ = why;
}

// Nothing is freed here, so the next suite can reuse the renderer.
void GlTest::TearDownTestSuite() {}

void GlTest::SetUp() {
  if (!skipReason_.empty()) GTEST_SKIP() << skipReason_;
  renderer_->SetSettings(RenderSettings{});
}

Image GlTest::Draw(const DrawList& list, int size, FrameStats* stats) {
  std::string error;
  auto target = RenderTarget::Create(size, size, &error);
  EXPECT_TRUE(target) << error;
  if (!target) return {};
  FrameStats s = renderer_->Render(list, size, size, target->framebuffer());
  if (stats) *stats = s;
  return renderer_->ReadPixels(size, size, target->framebuffer());
}

Rgb Mean(const Image& img, int x0, int y0, int x1, int y1) {
  Rgb m;
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const uint8_t* p = img.Pixel(x, y);
      m.r += p[0], m.g += p[1], m.b += p[2];
      ++n;
    }
  // An empty rectangle leaves n at zero and gives black.
  if (n) m.r /= n, m.g /= n, m.b /= n;
  return m;
}

double Distance(Rgb a, Rgb b) {
  return std::sqrt((a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b));
}

}  // namespace zeph::render
