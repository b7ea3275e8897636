// The bot of `zeph --headless` plays the first mission through the menus of the real game.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "apps/zeph/mission_bot.h"
#include "game/flight/zeph_input.h"
#include "game/flow/game_manager.h"
#include "game/flow/game_world.h"
#include "game/flow/level_manager.h"
#include "game/flow/save_state.h"
#include "platform/engine/storage/settings_store.h"

namespace zeph {
namespace {

bool Has(const std::vector<std::string>& lines, const std::string& part) {
  for (const auto& l : lines)
    if (l.find(part) != std::string::npos) return true;
  return false;
}

struct BotRun {
  test::GameWorld g;
  std::vector<std::string> lines;
  MissionBot* bot = nullptr;

  explicit BotRun(BotStage until, std::string settingsPath = ":memory:") : g(std::move(settingsPath)) {
    EXPECT_EQ(g.world.scenes().LoadSceneNow(content::kOpeningScene), "");
    bot = &g.world.ctx<MissionBot>();
    bot->Configure([this](const std::string& l) { lines.push_back(l); }, until);
  }
  // Frames until the bot quits the game or holds; bounded in virtual time.
  void Play(int seconds = 240) {
    for (int i = 0; i < seconds * 60 && !g.world.quitRequested() && !bot->holding(); ++i) g.world.Run(1);
  }
};

TEST(MissionBot, PlaysTheFirstMissionToVictoryAndQuits) {
  BotRun run(BotStage::Done);
  run.Play();
  ASSERT_TRUE(run.bot->finished()) << "stuck at " << BotStageName(run.bot->stage());
  EXPECT_TRUE(run.g.world.quitRequested());
  EXPECT_FALSE(run.bot->lost());
  // Every target died from a shot of the player's ship, fired through the right stick.
  EXPECT_EQ(run.bot->targetsKilledByPlayer(), 3);
  for (const char* expected : {"time stopped", "I agree", "playable 1; locked 2 3 4 5 6 7 8 9 10 11 12; highlighted 1",
                               "level Level01 with 3 targets", "bot: aiming at Target", "bot: hit Target",
                               "destroyed by a shot of the player's ship, 0 left",
                               "\"Reward: 50 Gold\"", "completedLevel 1, gold 100 -> "})
    EXPECT_TRUE(Has(run.lines, expected)) << expected;
  EXPECT_EQ(run.g.lm()->state.completedLevel, 1);
  // The reward, and whatever loot crates the ship flew through on the way.
  EXPECT_GE(run.g.lm()->state.lithium, 150);
}

// From a fresh install, three runs over one settings file: each plays the next mission against
// its enemy ships and turrets and wins it; every target dies of a shot of the player's ship.
TEST(MissionBot, WinsTheFirstThreeMissionsOneAfterAnother) {
  test::TempDir dir;
  const std::string store = (dir.path() / "zeph.sqlite").string();
  const int targets[] = {3, 4, 5};
  for (int mission = 1; mission <= 3; ++mission) {
    BotRun run(BotStage::Done, store);
    run.Play();
    ASSERT_TRUE(run.bot->finished()) << "mission " << mission << " stuck at " << BotStageName(run.bot->stage());
    EXPECT_FALSE(run.bot->lost()) << "mission " << mission;
    EXPECT_TRUE(Has(run.lines, "highlighted " + std::to_string(mission))) << mission;
    EXPECT_EQ(run.bot->targetsKilledByPlayer(), targets[mission - 1]) << "mission " << mission;
    EXPECT_EQ(run.g.lm()->state.completedLevel, mission);
  }
}

// The first escort mission, on a store whose first ten missions are won: the bot keeps with the
// cargo ship, shoots down the ambush and the guards, and the cargo ship reaches home.
TEST(MissionBot, EscortsTheCargoShipOfTheFirstCargoMissionToVictory) {
  test::TempDir dir;
  const std::string store = (dir.path() / "zeph.sqlite").string();
  {
    // A fresh install's own record (its bag and equipment), with the first ten missions won.
    { BotRun first(BotStage::LevelMap, store); first.Play(); }
    SettingsStore st(store);
    SaveState s;
    ASSERT_TRUE(SaveState::FromXml(st.GetString("VuvidedSave"), s).ok);
    ASSERT_FALSE(s.equippedItems.empty());
    s.completedLevel = 10;
    s.completedLevels.clear();
    for (int i = 0; i < 10; ++i) s.completedLevels.push_back(i);
    s.unlockedLevels = s.completedLevels;
    s.unlockedLevels.push_back(10);
    st.SetString("VuvidedSave", s.ToXml());
  }
  BotRun run(BotStage::Done, store);
  run.Play(400);
  ASSERT_TRUE(run.bot->finished()) << "stuck at " << BotStageName(run.bot->stage());
  EXPECT_FALSE(run.bot->lost()) << "the cargo ship was lost";
  for (const char* expected : {"highlighted 11", "level Level11", "escorting it", "bot: hit ",
                               "victory sequence running", "completedLevel 11"})
    EXPECT_TRUE(Has(run.lines, expected)) << expected;
  EXPECT_GE(run.bot->targetsKilledByPlayer(), 1);
  if (::testing::Test::HasFailure()) for (const auto& l : run.lines) std::printf("%s\n", l.c_str());
  EXPECT_EQ(run.g.lm()->state.completedLevel, 11);
}

TEST(MissionBot, HoldsAtItsStopStage) {
  struct Case {
    BotStage until;
    GameState state;
  };
  for (const Case& c : {Case{BotStage::LevelMap, GameState::INLEVELSELECT}, Case{BotStage::Fighting, GameState::PLAYING}}) {
    SCOPED_TRACE(BotStageName(c.until));
    BotRun run(c.until);
    run.Play();
    ASSERT_TRUE(run.bot->holding());
    run.g.world.Run(120);  // holding: nothing more happens
    EXPECT_EQ(run.g.gm()->gameState, c.state);
    EXPECT_EQ(run.bot->targetsKilledByPlayer(), 0);
    EXPECT_FALSE(run.g.world.quitRequested());
  }
}

// --bot-until flying: launched, then the left stick held forward; the ship speeds up and the bot
// holds with the stick still forward and the targets left alone.
TEST(MissionBot, FliesWithTheStickForwardAndHolds) {
  BotRun run(BotStage::Flying);
  run.Play();
  ASSERT_TRUE(run.bot->holding()) << "stuck at " << BotStageName(run.bot->stage());
  EXPECT_EQ(run.bot->stage(), BotStage::Flying);
  EXPECT_TRUE(Has(run.lines, "holding the left stick forward"));
  EXPECT_TRUE(Has(run.lines, "thrust 100"));
  run.g.world.Run(60);
  EXPECT_EQ(run.g.gm()->gameState, GameState::PLAYING);
  EXPECT_EQ(run.bot->targetsKilledByPlayer(), 0);
  EXPECT_GT(ZephInput::GetAxis1V(run.g.world), 0.9f) << "the stick stays forward";
}

TEST(MissionBot, StageNamesParseBack) {
  for (int i = 0; i <= static_cast<int>(BotStage::Flying); ++i) {
    BotStage s;
    ASSERT_TRUE(ParseBotStage(BotStageName(static_cast<BotStage>(i)), s));
    EXPECT_EQ(static_cast<int>(s), i);
  }
  BotStage s;
  EXPECT_FALSE(ParseBotStage("orbit", s));
  EXPECT_TRUE(ParseBotStage("mission-start", s));
  EXPECT_EQ(s, BotStage::Fighting);
}

}  // namespace
}  // namespace zeph
