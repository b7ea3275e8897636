// The frames-per-second readout counts what was drawn in real time and shows only while the
// option is on.
#include <gtest/gtest.h>

#include "platform/render/frontend/fps_readout.h"
#include "tests/support/test_world.h"
#include "tests/support/ui_driver.h"

namespace zeph::render {
namespace {

class FpsReadoutTest : public test::WorldTest {};

TEST_F(FpsReadoutTest, CountsTheFramesOfEachHalfSecondAndFollowsTheOption) {
  FpsReadout readout(world);
  EXPECT_FALSE(readout.visible()) << "off by default";
  for (int i = 0; i < 15; ++i) readout.Frame(1.0f / 30, true);  // a slow half second
  EXPECT_TRUE(readout.visible());
  EXPECT_NEAR(readout.fps(), 30, 0.5f);
  Frames(1);
  EXPECT_EQ(test::ui::LabelText(world, "FpsReadout/Box/Text"), "30 fps");
  for (int i = 0; i < 200; ++i) readout.Frame(1.0f / 120, true);  // windows of its own
  EXPECT_NEAR(readout.fps(), 120, 1);
  readout.Frame(1.0f / 120, false);
  EXPECT_FALSE(readout.visible());
  // Nonsense frame times are not counted.
  const float before = readout.fps();
  for (int i = 0; i < 100; ++i) readout.Frame(-1, true);
  EXPECT_EQ(readout.fps(), before);
}

}  // namespace
}  // namespace zeph::render
