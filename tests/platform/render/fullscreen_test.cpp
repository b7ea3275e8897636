// Full screen on the suite's private Xvfb, where no window manager runs: SDL alone would report
// the display's size while the window stays where it was, so drawing and clicks would no longer
// line up. The window must end up covering the display, with SDL's size (what the input and
// the drawing use) equal to the window's real size.
#include <gtest/gtest.h>

#include <SDL.h>

#include "tests/platform/render/gl_fixture.h"

namespace zeph::render {
namespace {

class FullscreenTest : public GlTest {};

// Events and frames for ms milliseconds, as the game's loop runs them.
void Pump(Window& w, int ms) {
  const Uint64 end = SDL_GetTicks64() + static_cast<Uint64>(ms);
  while (SDL_GetTicks64() < end) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
    }
    w.Present();
    SDL_Delay(10);
  }
}

TEST_F(FullscreenTest, WithoutAWindowManagerTheWindowStillCoversTheDisplayAndSizesAgree) {
  WindowSettings ws;
  ws.width = 640;
  ws.height = 360;
  ws.frameCap = 0;
  std::string why;
  std::unique_ptr<Window> w = Window::Open(ws, &why);
  ASSERT_NE(w, nullptr) << why;
  Pump(*w, 100);
  int x = 0, y = 0, width = 0, height = 0;
  if (!w->ScreenGeometry(x, y, width, height)) GTEST_SKIP() << "not an X11 window";
  EXPECT_EQ(width, 640);
  EXPECT_FALSE(w->coversDisplay());

  w->SetFullscreen(true);
  Pump(*w, 600);
  ASSERT_TRUE(w->ScreenGeometry(x, y, width, height));
  EXPECT_TRUE(w->coversDisplay()) << x << "," << y << " " << width << "x" << height;
  int sw = 0, sh = 0;
  SDL_GetWindowSize(w->sdl(), &sw, &sh);
  EXPECT_EQ(sw, width) << "SDL's size is the window's real size, so clicks map to the drawing";
  EXPECT_EQ(sh, height);
  EXPECT_EQ(w->drawableWidth(), width);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);

  w->SetFullscreen(false);
  Pump(*w, 300);
  ASSERT_TRUE(w->ScreenGeometry(x, y, width, height));
  EXPECT_EQ(width, 640) << "back to the window it was";
  EXPECT_EQ(height, 360);
  SDL_GetWindowSize(w->sdl(), &sw, &sh);
  EXPECT_EQ(sw, 640);
}

}  // namespace
}  // namespace zeph::render
