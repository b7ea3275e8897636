/*
 * Drives two drawing helpers directly and reads back what they kept. The overlay test needs no
 * World: it stacks layers by order, presses points given as fractions of the screen and checks
 * which handler ran and whether the press was taken. The immediate GUI test lets frames run
 * instead, so the GUI calls its registered drawer and the test reads the labels left by the latest
 * pass. Feed adds itself when enabled, which lets the test switch it off, on and finally destroy
 * its object.
 */
#include <gtest/gtest.h>

#include "platform/engine/world.h"
#include "platform/render/components/immediate_gui.h"
#include "platform/render/components/screen_overlay.h"
#include "support/test_world.h"

namespace zeph {
namespace {

TEST(ScreenOverlayTest, PressesGoToTheTopMostClickableElementOfBlockingLayers) {
  ScreenOverlay overlay;
  EXPECT_FALSE(overlay.Press({0.5f, 0.5f}));
  std::vector<std::string> clicks;
  ScreenOverlay::Layer& ad = overlay.Show("ad", 10);
  OverlayElement backdrop;
  backdrop.color = Color::black();
  ad.elements.push_back(backdrop);
  OverlayElement close;
  close.x = 0.9f, close.y = 0.9f, close.width = 0.1f, close.height = 0.1f;
  close.text = "X";
  close.onClick = [&] {
    clicks.push_back("close");
    overlay.Hide("ad");  // hides the layer from inside its own handler
  };
  ad.elements.push_back(close);
  OverlayElement under = close;
  under.onClick = [&] { clicks.push_back("under"); };
  // Same rectangle as the ad's close button but at order 0 against 10, so a press at (0.95, 0.95)
  // hits both and only the higher one may answer.
  overlay.Show("fade", 0).elements.push_back(under);

  EXPECT_TRUE(overlay.blocksInput());
  EXPECT_TRUE(overlay.Press({0.2f, 0.2f}));  // blocked, nothing clicked
  EXPECT_TRUE(clicks.empty());
  EXPECT_TRUE(overlay.Press({0.95f, 0.95f}));
  EXPECT_EQ(clicks, std::vector<std::string>{"close"});
  EXPECT_EQ(overlay.Find("ad"), nullptr);
  ASSERT_EQ(overlay.ordered().size(), 1u);
  overlay.Find("fade")->blocksInput = false;
  // The element spans 0.9 to 1.0 on both axes, so 0.95 hits it and 0.1 misses; with blocking off,
  // a miss falls through.
  EXPECT_TRUE(overlay.Press({0.95f, 0.95f}));  // a click handler still takes it
  EXPECT_FALSE(overlay.Press({0.1f, 0.1f}));
}

class Feed : public Component, public IGuiDrawer {
 public:
  int passes = 0;
  void OnEnable() override { world().ctx<ImmediateGui>().Add(*this, *this); }
  void OnGUI(ImmediateGui& gui) override {
    ++passes;
    EXPECT_EQ(gui.color, Color::white());  // each pass starts white
    gui.color = Color(1, 1, 1, 0.5f);
    gui.Label(10, 315, 1000, 1000, "splashed", 35);
    gui.color = Color(1, 1, 1, 0);
    // Alpha 0 must leave no label, so the test expects one label and not two.
    gui.Label(10, 360, 1000, 1000, "invisible");
  }
};

using ImmediateGuiTest = test::WorldTest;

TEST_F(ImmediateGuiTest, DrawersRunOncePerFrameWhileLiveAndLeaveWhenDestroyed) {
  GameObject* hud = world.CreateGameObject("HUD");
  Feed* feed = hud->AddComponent<Feed>();
  Frames(3);
  EXPECT_EQ(feed->passes, 3);
  ImmediateGui& gui = world.ctx<ImmediateGui>();
  ASSERT_EQ(gui.labels().size(), 1u);
  EXPECT_EQ(gui.labels()[0].text, "splashed");
  EXPECT_EQ(gui.labels()[0].fontSize, 35);
  EXPECT_FLOAT_EQ(gui.labels()[0].color.a, 0.5f);
  feed->SetEnabled(false);
  Frames(1);
  EXPECT_EQ(feed->passes, 3);
  EXPECT_TRUE(gui.labels().empty());
  // OnEnable adds the same drawer a second time; the count going from 3 to 4, not 5, shows it
  // still gets one call a frame.
  feed->SetEnabled(true);
  Frames(1);
  EXPECT_EQ(feed->passes, 4);
  world.Destroy(hud);
  Frames(2);  // the dead drawer is dropped, not called
  EXPECT_TRUE(gui.labels().empty());

  EXPECT_FLOAT_EQ(gui.CalcWidth("abcd", 10), 20);  // default measure: half the size a character
  gui.measure = [](std::string_view s, float size) { return s.size() * size; };
  EXPECT_FLOAT_EQ(gui.CalcWidth("abcd"), 4 * ImmediateGui::kDefaultFontSize);
}

}  // namespace
}  // namespace zeph
