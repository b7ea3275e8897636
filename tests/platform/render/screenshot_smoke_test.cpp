// The screenshot path end to end: render-demo draws its test scene offscreen on the suite's
// Xvfb and writes a PNG, which must have the asked size and show the planet and the text.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "tests/platform/render/gl_fixture.h"

namespace zeph::render {
namespace {

using ScreenshotSmokeTest = GlTest;

TEST_F(ScreenshotSmokeTest, DemoSceneWritesANonBlankPng) {
  std::filesystem::path png = std::filesystem::temp_directory_path() /
                              ("zeph_render_smoke_" + std::to_string(getpid()) + ".png");
  std::filesystem::remove(png);
  std::string cmd = std::string(ZEPH_BINARY_DIR) + "/bin/render-demo --screenshot " + png.string() +
                    " --frames 3 --size 640x360 > /dev/null";
  int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << cmd << " → " << status;

  Image img;
  std::string error;
  ASSERT_TRUE(LoadImageFile(png.string(), img, &error)) << error;
  std::filesystem::remove(png);
  EXPECT_EQ(img.width, 640);
  EXPECT_EQ(img.height, 360);

  std::set<uint32_t> colours;
  for (size_t i = 0; i < img.rgba.size(); i += 4)
    colours.insert(img.rgba[i] << 16 | img.rgba[i + 1] << 8 | img.rgba[i + 2]);
  EXPECT_GT(colours.size(), 500u);

  Rgb background = Mean(img, 600, 0, 640, 30);   // top-right: stars only
  Rgb planet = Mean(img, 290, 150, 350, 210);    // the planet fills the middle
  Rgb title = Mean(img, 13, 10, 120, 35);        // "Zeph render" top left
  EXPECT_LT(background.r + background.g + background.b, 60);
  EXPECT_GT(Distance(planet, background), 60);
  EXPECT_GT(Distance(title, background), 30);
  // The planet is more than one flat colour.
  std::set<uint32_t> planetColours;
  for (int y = 120; y < 240; ++y)
    for (int x = 260; x < 380; ++x) {
      const uint8_t* p = img.Pixel(x, y);
      planetColours.insert((p[0] / 16) << 8 | (p[1] / 16) << 4 | (p[2] / 16));
    }
  EXPECT_GT(planetColours.size(), 10u);
}

}  // namespace
}  // namespace zeph::render
