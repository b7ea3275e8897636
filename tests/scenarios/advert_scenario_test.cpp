// The game's own adverts played through the real main scene: the level map's unlock offer and the
// shop's gold video, skipped and watched, on a real save file.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "game/flow/game_manager.h"
#include "game/flow/game_world.h"
#include "game/flow/level_manager.h"
#include "game/flow/local_adverts.h"
#include "platform/device/advert_provider.h"
#include "support/scenario_steps.h"
#include "support/test_world.h"
#include "support/ui_driver.h"

namespace zeph {
namespace {

using test::GameWorld;
namespace ui = test::ui;

// Plays the rewarded adverts by clicking through the real menus. Launch builds a world over one
// save file, installs the local advert provider and only then boots; a test opens an offer, waits
// for the countdown or skips it, and closes the card. State is read only after the card has closed
// and some frames have run, except where a test checks that nothing was granted early. Calling
// Launch again on the same file shows what was saved.
const std::string kMap = "Canvas/LevelSelectPanel/LevelScroll/Viewport/Content/";
const std::string kCard = "AdvertCanvas/Card/";
const std::string kShop = "Canvas/MenuMusic/ItemShopPanel/";

class AdvertScenario : public ::testing::Test {
 protected:
  void SetUp() override { Launch(); }
  void Launch() {
    // The old world has to be gone before the new one opens the same file. Assignment alone would
    // build the new world first, and both would hold the save at once.
    g.reset();
    g = std::make_unique<GameWorld>((dir.path() / "zeph.sqlite").string());
    LocalAdvertProvider::InstallIn(g->world);
    ASSERT_TRUE(g->Boot());
  }
  World& world() { return g->world; }
  GameManager& gm() { return *g->gm(); }
  LevelManager& lm() { return *g->lm(); }
  bool RunUntil(const std::function<bool()>& pred, float seconds) { return test::RunUntil(world(), pred, seconds); }
  bool CardShown() { return ui::Find(world(), kCard + "CloseButton") != nullptr; }
  // Waits for the card's countdown to run out.
  void WatchToTheEnd() {
    // A fatal assertion leaves only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
    // stop the test as well.
    ASSERT_TRUE(RunUntil([&] { return ui::LabelText(world(), kCard + "Countdown") == "Reward earned"; }, 10));
  }
  bool Unlocked(int mission) {
    // Missions are stored counting from 0, so the button Level2 on the map is mission 1 here.
    const auto& u = lm().state.unlockedLevels;
    return std::find(u.begin(), u.end(), mission) != u.end();
  }

  // Members are destroyed in reverse order, so the world closes its save file before the directory
  // is removed.
  test::TempDir dir;
  std::unique_ptr<GameWorld> g;
};

TEST_F(AdvertScenario, ALockedMissionIsUnlockedByAWatchedVideoAndNotByASkippedOne) {
  ASSERT_NO_FATAL_FAILURE(test::OpenLevelMap(world(), gm()));
  const std::string level2 = kMap + "Level2";
  ASSERT_FALSE(Unlocked(1));
  ASSERT_TRUE(ui::Click(world(), level2));
  ASSERT_TRUE(ui::Click(world(), level2 + "/Unlocker"));
  world().Run(1);
  ASSERT_TRUE(CardShown());
  EXPECT_EQ(ui::LabelText(world(), kCard + "CloseButton/Text"), "Skip");
  EXPECT_FALSE(ui::IsPressable(world(), level2)) << "the card covers the map";
  ASSERT_TRUE(ui::Click(world(), kCard + "CloseButton"));
  world().Run(2);
  EXPECT_FALSE(CardShown());
  EXPECT_FALSE(Unlocked(1)) << "skipped";

  // This attempt goes straight to the Unlocker, so the offer must still be there after a skipped
  // video.
  ASSERT_TRUE(ui::Click(world(), level2 + "/Unlocker"));
  world().Run(1);
  ASSERT_NO_FATAL_FAILURE(WatchToTheEnd());
  EXPECT_FALSE(Unlocked(1)) << "not while the advert has the screen";
  ASSERT_TRUE(ui::Click(world(), kCard + "CloseButton"));
  world().Run(2);
  EXPECT_TRUE(Unlocked(1));

  // The mission now starts from the map, and stays unlocked after a restart of the program.
  ASSERT_TRUE(ui::Click(world(), level2));
  ASSERT_NO_FATAL_FAILURE(test::StartToHangar(world(), gm()));
  EXPECT_EQ(gm().missionLevel, 1);
  Launch();
  EXPECT_TRUE(Unlocked(1));
}

TEST_F(AdvertScenario, TheShopsGoldVideoPaysFiftyGoldOncePerWatchedVideo) {
  ASSERT_NO_FATAL_FAILURE(test::OpenLevelMap(world(), gm()));
  ASSERT_NO_FATAL_FAILURE(test::StartToHangar(world(), gm()));
  world().Run(1);
  ASSERT_TRUE(ui::Click(world(), "Canvas/MenuMusic/InventoryPanel/ShopButton"));
  world().Run(1);
  // The gold shown in the shop is kept in the field lithium.
  const int64_t before = lm().state.lithium;

  ASSERT_TRUE(ui::Click(world(), kShop + "GoldVideoButton"));
  world().Run(1);
  ASSERT_TRUE(CardShown());
  ASSERT_TRUE(ui::Click(world(), kCard + "CloseButton"));  // skipped
  world().Run(2);
  EXPECT_EQ(lm().state.lithium, before);

  // Two views show that the offer can be repeated and pays once each time: starting from 100, the
  // label must read "150 G" and then "200 G".
  for (int view = 1; view <= 2; ++view) {
    ASSERT_TRUE(ui::Click(world(), kShop + "GoldVideoButton"));
    world().Run(1);
    ASSERT_NO_FATAL_FAILURE(WatchToTheEnd());
    ASSERT_TRUE(ui::Click(world(), kCard + "CloseButton"));
    world().Run(2);
    EXPECT_EQ(lm().state.lithium, before + 50 * view);
    EXPECT_EQ(ui::LabelText(world(), kShop + "MoneyText"), std::to_string(before + 50 * view) + " G");
    EXPECT_NE(ui::LabelText(world(), "Canvas/Notice/Box/Text").find("You are rewarded with 50 gold!"), std::string::npos);
  }
  Launch();
  // The 100 is two watched videos at 50 each; the skipped one adds nothing.
  EXPECT_EQ(lm().state.lithium, before + 100) << "the gold was saved";
}

}  // namespace
}  // namespace zeph
