// A hidden window with a GL context on a private Xvfb, shared by the drawing tests of one binary.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/render/renderer.h"
#include "platform/render/virtual_display.h"
#include "platform/render/window.h"

namespace zeph::render {

class GlTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;

  // Renders list into a fresh size × size target and reads it back.
  Image Draw(const DrawList& list, int size, FrameStats* stats = nullptr);

  static std::unique_ptr<VirtualDisplay> display_;
  static std::unique_ptr<Window> window_;
  static std::unique_ptr<Renderer> renderer_;
  static std::string skipReason_;
};

// Average colour of the pixels in [x0, x1) × [y0, y1) (top-left origin), 0..255.
struct Rgb {
  double r = 0, g = 0, b = 0;
};
Rgb Mean(const Image& img, int x0, int y0, int x1, int y1);
double Distance(Rgb a, Rgb b);

}  // namespace zeph::render
