/*
 * Checks how a window size and a match factor become a canvas scale and size against a 1920 by
 * 1080 reference, and that pixels convert to canvas units and back.
 */
#include <gtest/gtest.h>

#include "platform/render/canvas.h"

namespace zeph::render {
namespace {

struct CanvasCase {
  Vector2 window;
  float match;
  float scale;
  Vector2 size;
};

TEST(Canvas, ScalesWithTheWindowFromTheReference) {
  // The canvas size is the window divided by the scale: 1920 / 0.7071 = 2715.29. An empty window
  // gets scale 1, which keeps that division defined.
  const CanvasCase cases[] = {
      {{1920, 1080}, 0.5f, 1.0f, {1920, 1080}},
      {{960, 540}, 0.5f, 0.5f, {1920, 1080}},
      {{3840, 2160}, 0.0f, 2.0f, {1920, 1080}},
      {{1920, 540}, 0.0f, 1.0f, {1920, 540}},     // match width
      {{1920, 540}, 1.0f, 0.5f, {3840, 1080}},    // match height
      {{1920, 540}, 0.5f, 0.70710677f, {2715.29f, 763.68f}},  // geometric mean of 1 and 0.5
      {{0, 0}, 0.5f, 1.0f, {0, 0}},
  };
  for (const CanvasCase& c : cases) {
    CanvasMetrics m = ComputeCanvas(c.window, {1920, 1080}, c.match);
    EXPECT_NEAR(m.scale, c.scale, 1e-4f) << c.window.x << "x" << c.window.y << " match " << c.match;
    EXPECT_NEAR(m.size.x, c.size.x, 0.05f);
    EXPECT_NEAR(m.size.y, c.size.y, 0.05f);
  }
}

TEST(Canvas, PixelsAndCanvasUnitsRoundTrip) {
  // Both axes give 1280 / 1920 = 0.667, so pixel 640 becomes 960.
  CanvasMetrics m = ComputeCanvas({1280, 720}, {1920, 1080}, 0.5f);
  Vector2 p{640, 360};
  Vector2 c = PixelsToCanvas(m, p);
  EXPECT_NEAR(c.x, 960, 1e-3f);
  EXPECT_NEAR(c.y, 540, 1e-3f);
  Vector2 back = CanvasToPixels(m, c);
  EXPECT_NEAR(back.x, p.x, 1e-3f);
  EXPECT_NEAR(back.y, p.y, 1e-3f);
}

}  // namespace
}  // namespace zeph::render
