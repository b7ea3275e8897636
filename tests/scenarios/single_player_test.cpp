// Single-player scenarios played through the UI as a player would: every step is a press on a
// visible button of the real main scene (tests/support/ui_driver.h), in a headless World that
// runs the game's whole start-up. Progress goes to a real SQLite file in a temporary folder, so
// "restart the program" is a second World on the same file.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "game/flow/app_context.h"
#include "game/flow/game_manager.h"
#include "game/flow/game_world.h"
#include "game/flow/level_button.h"
#include "game/flow/level_manager.h"
#include "game/flow/level_select.h"
#include "game/flow/mission.h"
#include "platform/ui/graphic.h"
#include "game/ui/system_message.h"
#include "platform/core/log.h"
#include "platform/engine/storage/settings_store.h"
#include "platform/net/client/net_service.h"
#include "platform/net/client/net_view.h"
#include "platform/ui/rect_transform.h"
#include "support/scenario_steps.h"
#include "support/test_world.h"
#include "support/ui_driver.h"

namespace zeph {
namespace {

using test::GameWorld;
namespace ui = test::ui;

// Plays missions from the start menu to victory or defeat by pressing buttons, then compares the
// visible panels, GameManager's state and the stored save. The tests share one path: OpenLevelMap
// reaches the map, StartAndLaunch gets the ship out of the hangar, and RemoveTargets wins the
// mission by destroying its targets. Time limits are checked from both sides, by running to just
// before the moment and then just past it. Pausing sets timeScale to 0 while frames go on, so
// waiting in a paused game moves real time only.
const std::string kMap = "Canvas/LevelSelectPanel/LevelScroll/Viewport/Content/";
const std::string kLaunch = "Canvas/MenuMusic/InventoryPanel/ResumeButton";

// Missions are counted in two ways here: buttons and these helpers from 1, while missionLevel,
// levelToUnlock and the save's lists count from 0. Mission 2 is button "Level2" but missionLevel
// 1.
class SinglePlayerScenario : public test::ScenarioTest {
 protected:
  // Uses EXPECT because ASSERT needs a function that returns void. The mission must have a button
  // on the map, and the map must be in the current world, since the reference doesn't survive a
  // Launch.
  LevelButton& Marks(int mission) {
    GameObject* b = world().Find(kMap + "Level" + std::to_string(mission));
    EXPECT_NE(b, nullptr) << "Level" << mission;
    return *b->GetComponent<LevelButton>();
  }
  // Mission numbers from 1, as the buttons show them.
  bool Locked(int mission) { return Shown(Marks(mission).lockImage); }
  // The sight image marks the selected mission, which may be a locked one, so Highlighted and
  // Locked can both be true.
  bool Highlighted(int mission) { return Shown(Marks(mission).sightImage); }
  bool Completed(int mission) { return Shown(Marks(mission).jetImage); }

  // Start menu → Single Player → (consent on the first run) → level map.
  void OpenLevelMap() {
    ASSERT_NO_FATAL_FAILURE(test::OpenLevelMap(world(), gm()));
    ASSERT_TRUE(Shown(gm().levelSelectPanel));
  }

  // Start on the map, then Launch in the hangar the camera switch shows.
  void StartAndLaunch() {
    // Launching needs the hangar on screen; the macro stops here if the way there failed, as a
    // failed ASSERT in a helper returns only from that helper.
    ASSERT_NO_FATAL_FAILURE(test::StartToHangar(world(), gm()));
    test::LaunchFromHangar(world(), gm());
  }

  // Wins a mission without fighting. The frame run afterwards lets the game notice that no targets
  // are left, and callers then find it in GAMEEND.
  void RemoveTargets() {
    for (GameObject* t : world().FindGameObjectsWithTag("Team2")) world().Destroy(t);
    world().Run(1);
  }


  // Belongs to the fixture and so lives through a Launch; a check that some text is absent covers
  // the program before the restart as well.
  LogCapture log;
};

// One long run on purpose: each stage starts from the state the one before it left, and the
// restart at the end reads the save that the victory wrote. New checks have to fit the stage they
// are put in, because several depend on exact elapsed time.
TEST_F(SinglePlayerScenario, FreshInstallToVictoryAndBackToTheMapWithTheNextMission) {
  // Start menu with time stopped.
  EXPECT_TRUE(Shown(gm().startCanvas));
  EXPECT_EQ(world().time().timeScale, 0.0f);

  // Consent first, on a fresh install.
  ASSERT_TRUE(ui::Click(world(), "Canvas/StartCanvas/SinglePlayerButton"));
  ASSERT_TRUE(RunUntil([&] { return Shown(gm().policyPanel); }, 1));
  // Single player still goes through NetService, in offline mode, which is why the ship further
  // down has a NetView that counts as its own.
  EXPECT_TRUE(world().ctx<NetService>().OfflineMode());
  // Click returns false when the button can't be pressed, so this shows that the start menu no
  // longer takes input.
  EXPECT_FALSE(ui::Click(world(), "Canvas/StartCanvas/SinglePlayerButton")) << "the start menu is gone";
  ASSERT_TRUE(ui::Click(world(), "Canvas/PolicyPanel/AgreeButton"));
  world().Run(1);

  // The level map: mission 1 playable and highlighted, every other locked.
  ASSERT_EQ(gm().gameState, GameState::INLEVELSELECT);
  EXPECT_TRUE(Highlighted(1));
  EXPECT_FALSE(Locked(1));
  for (int m = 2; m <= 10; ++m) {
    EXPECT_TRUE(Locked(m)) << "mission " << m;
    EXPECT_FALSE(Highlighted(m)) << "mission " << m;
  }
  EXPECT_TRUE(Stored().policyAgreed);

  // Start: 2 s with the halo, then the game; the level 1.5 s after the ship.
  ASSERT_TRUE(ui::Click(world(), "Canvas/LevelSelectPanel/StartButton"));
  ASSERT_TRUE(RunUntil([&] { return gm().gameStarted; }, 3));
  EXPECT_TRUE(log.Contains("StartGame"));
  ASSERT_TRUE(gm().PlanetSPInstance);
  ASSERT_TRUE(gm().storyPlayer);
  // The ship jumps back to its base as the game starts: parked far out until it is set down.
  GameObject* base = world().Find("WarpAreaTeam1");
  ASSERT_NE(base, nullptr);
  EXPECT_GT(Vector3::Distance(gm().storyPlayer->transform().position(), base->transform().position()), 10000);
  NetView* view = gm().storyPlayer->GetComponent<NetView>();
  ASSERT_NE(view, nullptr) << "the ship is a networked instance";
  EXPECT_TRUE(view->IsMine());
  EXPECT_FALSE(gm().level);
  // 1.4 s and then 0.15 s make 1.55 s, which brackets the 1.5 s moment closely. Any extra frames
  // run between the start and this line would use up the margin of 0.1 s.
  g->Seconds(1.4f);
  EXPECT_FALSE(gm().level) << "not before 1.5 s";
  g->Seconds(0.15f);
  EXPECT_LT(Vector3::Distance(gm().storyPlayer->transform().position(), base->transform().position()), 2)
      << "set down at the base 1.5 s after the start";
  ASSERT_TRUE(gm().level);
  EXPECT_EQ(gm().level->name(), "Level01");
  EXPECT_EQ(world().FindGameObjectsWithTag("Team2").size(), 3u);

  // The hangar after the camera switch, then out.
  ASSERT_TRUE(RunUntil([&] { return Shown(gm().inventoryPanel); }, 3));
  // The hangar counts as PAUSED although the pause panel is not what is on screen; Launch is what
  // turns the state to PLAYING.
  EXPECT_EQ(gm().gameState, GameState::PAUSED);
  ASSERT_TRUE(ui::Click(world(), kLaunch));
  EXPECT_EQ(gm().gameState, GameState::PLAYING);
  EXPECT_TRUE(Shown(gm().scorePanel));

  // Every target gone: "Return to Base", then the victory screen with the reward.
  RemoveTargets();
  EXPECT_EQ(gm().gameState, GameState::GAMEEND);
  g->Seconds(1.1f);
  EXPECT_NE(ui::VisibleText(world(), "Canvas/Notice/Box/Text").find("Return to Base"), std::string::npos);
  // Read before the victory panel is up, so a player who quits during the flight home keeps the
  // completed mission.
  EXPECT_EQ(Stored().completedLevel, 1) << "progress is saved before the reward";
  ASSERT_TRUE(RunUntil([&] { return Shown(gm().victoryPanel); }, 8));
  EXPECT_EQ(ui::LabelText(world(), "Canvas/VictoryPanel/RewardText"), "Reward: 50 Gold");
  // A copy of the record, so the checks below look at one moment. completedLevel is a count, 1,
  // while the lists hold indexes from 0: mission 1 done is {0}, missions 1 and 2 open is {0, 1}.
  const SaveState saved = Stored();
  EXPECT_EQ(saved.completedLevel, 1);
  EXPECT_EQ(saved.completedLevels, (std::vector<int>{0}));
  EXPECT_EQ(saved.unlockedLevels, (std::vector<int>{0, 1}));
  EXPECT_EQ(saved.lithium, 150) << "100 to start with, 50 for the first mission";

  // Continue: back on the map, ship and planet kept, mission 2 highlighted, mission 1 completed.
  Ref<GameObject> ship = gm().storyPlayer, planet = gm().PlanetSPInstance;
  g->Seconds(2.1f);
  ASSERT_TRUE(ui::Click(world(), "Canvas/VictoryPanel/ContinueButton"));
  world().Run(1);
  EXPECT_EQ(gm().gameState, GameState::INLEVELSELECT);
  EXPECT_TRUE(Shown(gm().levelSelectPanel));
  EXPECT_TRUE(ship && planet) << "a restart keeps the ship and the planet";
  EXPECT_TRUE(Highlighted(2));
  EXPECT_TRUE(Completed(1));
  EXPECT_FALSE(Locked(2));
  EXPECT_TRUE(Locked(3));

  // Restart the program: no consent again, the map opens on mission 2.
  Launch();
  EXPECT_EQ(g->lm()->state.lithium, 150);
  OpenLevelMap();
  EXPECT_FALSE(log.Contains("[warning] Stored save record"));
  EXPECT_TRUE(Highlighted(2));
  EXPECT_TRUE(Completed(1));
  // With one mission completed, the next one has index 1, so the count also serves as the index of
  // the mission to offer.
  EXPECT_EQ(gm().missionLevel, 1);
  StartAndLaunch();
  ASSERT_TRUE(RunUntil([&] { return static_cast<bool>(gm().level); }, 2));
  EXPECT_EQ(gm().level->name(), "Level02");
}

// Starts from a handmade save instead of playing eleven missions. At the end completedLevel equals
// the number of missions and no longer points at a next one, the one case where the map must fall
// back to the last.
TEST_F(SinglePlayerScenario, WinningTheLastMissionHighlightsItFromThenOn) {
  SaveState nearlyDone;
  nearlyDone.policyAgreed = true;
  nearlyDone.levelsUpdated = true;
  nearlyDone.completedLevel = 11;
  // Fills in indexes 0 to 10, the eleven completed missions; index 11 is added to the unlocked
  // list below so that mission 12 can be played.
  for (int i = 0; i < 11; ++i) nearlyDone.completedLevels.push_back(i);
  nearlyDone.unlockedLevels = nearlyDone.completedLevels;
  nearlyDone.unlockedLevels.push_back(11);
  // Written to the settings before Launch, because it is the new program start that reads the
  // record.
  world().settings().SetString("VuvidedSave", nearlyDone.ToXml());
  Launch();
  OpenLevelMap();
  EXPECT_TRUE(Highlighted(12));
  StartAndLaunch();
  ASSERT_TRUE(RunUntil([&] { return static_cast<bool>(gm().level); }, 2));
  EXPECT_EQ(gm().level->name(), "Level12");
  for (GameObject* cargo : world().FindGameObjectsWithTag("VIP")) world().Destroy(cargo);  // an escort level
  RemoveTargets();
  ASSERT_TRUE(RunUntil([&] { return Shown(gm().victoryPanel); }, 9));
  // Twelve times the 50 gold that mission 1 pays.
  EXPECT_EQ(ui::LabelText(world(), "Canvas/VictoryPanel/RewardText"), "Reward: 600 Gold");
  EXPECT_EQ(Stored().completedLevel, 12) << "the number of missions";
  Launch();
  OpenLevelMap();
  EXPECT_TRUE(Highlighted(12)) << "all done: the last mission stays highlighted";
  // The count of 12 would be one past the last index, so the selection stays at 11.
  EXPECT_EQ(gm().missionLevel, 11);
}

TEST_F(SinglePlayerScenario, ALockedMissionIsOfferedNotStartedAndTheBriefingTypesItsText) {
  OpenLevelMap();
  // A locked mission: its unlock offer shows, and no Start is offered.
  ASSERT_TRUE(ui::Click(world(), kMap + "Level2"));
  EXPECT_TRUE(Shown(Marks(2).unlocker));
  EXPECT_TRUE(Highlighted(2));
  EXPECT_FALSE(Highlighted(1));
  // Counted from 0, so 1 stands for mission 2.
  EXPECT_EQ(LevelSelect::statics(world()).levelToUnlock, 1);
  EXPECT_FALSE(ui::IsPressable(world(), "Canvas/LevelSelectPanel/StartButton"));
  // Longer than the 2 s a real start takes, so a start set off by mistake would show by now.
  g->Seconds(3);
  EXPECT_FALSE(gm().gameStarted) << "a locked mission does not start";
  // Back to mission 1, then its briefing.
  ASSERT_TRUE(ui::Click(world(), kMap + "Level1"));
  EXPECT_FALSE(Shown(Marks(2).unlocker));
  EXPECT_TRUE(Highlighted(1));
  ASSERT_TRUE(ui::Click(world(), "Canvas/LevelSelectPanel/BriefingButton"));
  ASSERT_TRUE(Shown(gm().missionPanel));
  EXPECT_FALSE(Shown(gm().levelSelectPanel));
  const Mission& first = *g->lm()->missions()[0];
  EXPECT_EQ(world().Find("Canvas/MissionPanel/MissionImage")->GetComponent<Image>()->sprite.path,
            first.enemyPhoto.path);
  const std::string typed = ui::LabelText(world(), "Canvas/MissionPanel/MissionText");
  EXPECT_LT(typed.size(), first.missionDetails.size()) << "typed out, not shown at once";
  // rfind with position 0 can match only at the beginning, so this tests that the typed text is a
  // prefix of the whole.
  EXPECT_EQ(first.missionDetails.rfind(typed, 0), 0u);
  // Allows 1/60 s per character plus half a second to spare: a text of 120 characters gets 2.5 s.
  g->Seconds(first.missionDetails.size() / 60.0f + 0.5f);
  EXPECT_EQ(ui::LabelText(world(), "Canvas/MissionPanel/MissionText"), first.missionDetails);
  ASSERT_TRUE(ui::Click(world(), "Canvas/MissionPanel/BackButton"));
  EXPECT_EQ(gm().gameState, GameState::INLEVELSELECT);
  ASSERT_TRUE(ui::Click(world(), "Canvas/LevelSelectPanel/StartButton"));
  ASSERT_TRUE(RunUntil([&] { return gm().gameStarted; }, 3));
}

TEST_F(SinglePlayerScenario, PauseAndContinueByButtonAndBackKey) {
  OpenLevelMap();
  StartAndLaunch();
  ASSERT_TRUE(ui::Click(world(), "Canvas/PlayerPanel/PauseButton"));
  EXPECT_EQ(gm().gameState, GameState::PAUSED);
  EXPECT_TRUE(Shown(gm().pausePanel));
  EXPECT_FALSE(gm().leftJoystick->gameObject().activeInHierarchy());
  EXPECT_EQ(world().time().timeScale, 0.0f);
  // Game time is noted after the pause took hold; one second of frames must then leave it exactly
  // equal, which is why a plain comparison of floats is right here.
  const float t = world().time().time;
  g->Seconds(1);
  EXPECT_EQ(world().time().time, t) << "game time stands still while paused";
  ASSERT_TRUE(ui::Click(world(), "Canvas/PausePanel/ContinueButton"));
  EXPECT_EQ(gm().gameState, GameState::PLAYING);
  EXPECT_FALSE(Shown(gm().pausePanel));
  EXPECT_EQ(world().time().timeScale, 1.0f);
  // The back key toggles the same way.
  world().ctx<BackKey>().Press();
  world().Run(1);
  EXPECT_EQ(gm().gameState, GameState::PAUSED);
  world().ctx<BackKey>().Press();
  world().Run(1);
  EXPECT_EQ(gm().gameState, GameState::PLAYING);
}

TEST_F(SinglePlayerScenario, TheNoticeBoxGrowsAndClearsWhilePaused) {
  OpenLevelMap();
  StartAndLaunch();
  ASSERT_TRUE(ui::Click(world(), "Canvas/PlayerPanel/PauseButton"));
  ASSERT_EQ(world().time().timeScale, 0.0f);
  SystemMessage* notice = SystemMessage::Instance();
  ASSERT_NE(notice, nullptr);
  GameObject* box = notice->bgPanel.get();
  ASSERT_NE(box, nullptr);
  EXPECT_FALSE(box->activeInHierarchy()) << "hidden until the first message";
  for (const char* line : {"Insufficient gold", "Added 50 gold", "Enemy carrier sighted"})
    notice->UpdateText(line);
  world().Run(1);
  ASSERT_TRUE(box->activeInHierarchy());
  // boxHeight is the height of the normal box and not the current one, so it can be read with
  // three lines showing. It must be above 0, or the comparisons of heights would hold for an empty
  // box.
  const float normal = notice->boxHeight;
  ASSERT_GT(normal, 0);
  EXPECT_EQ(ui::VisibleText(world(), "Canvas/Notice/Box/Text"),
            "Insufficient gold\nAdded 50 gold\nEnemy carrier sighted");
  EXPECT_FLOAT_EQ(RectTransformOf(*box)->rect().height, normal * 2.5f);
  // Three lines take 2.5 normal heights, and the fourth adds another half.
  notice->UpdateText("Our cargo ship has been destroyed!");
  world().Run(1);
  EXPECT_FLOAT_EQ(RectTransformOf(*box)->rect().height, normal * 3.0f);
  // Real time goes on while the game is paused: gone 5-6 s after the last line.
  g->Seconds(4.5f);
  EXPECT_TRUE(box->activeInHierarchy());
  g->Seconds(1.6f);
  EXPECT_FALSE(box->activeInHierarchy());
  // The text has to be emptied along with hiding the box, or the next message would appear below
  // the old lines.
  EXPECT_EQ(notice->systemText->text, "");
  EXPECT_EQ(world().time().timeScale, 0.0f) << "still paused";
  // The next message starts a fresh box of the normal size.
  notice->UpdateText("Return to Base");
  world().Run(1);
  EXPECT_EQ(notice->systemText->text, "Return to Base");
  EXPECT_FLOAT_EQ(RectTransformOf(*box)->rect().height, normal);
}

// A defeat must cost nothing and unlock nothing: gold is noted before it and compared with the
// save afterwards, and Retry leads to the map, not straight into the mission.
TEST_F(SinglePlayerScenario, DefeatShowsGameOverAndTheMapOffersTheSameMission) {
  OpenLevelMap();
  StartAndLaunch();
  const int64_t gold = g->lm()->state.lithium;
  gm().GameOver();  // as the ship's death calls it
  world().Run(1);
  EXPECT_TRUE(Shown(gm().gameOverPanel));
  // The level is already gone while the game-over panel shows, so the retry has to build a new
  // one, which the end of the test waits for.
  EXPECT_FALSE(gm().level);
  EXPECT_EQ(world().time().timeScale, 0.0f);
  EXPECT_EQ(gm().gameState, GameState::PLAYING) << "defeat leaves the state";
  ASSERT_TRUE(ui::Click(world(), "Canvas/GameOverPanel/RetryButton"));
  world().Run(1);
  EXPECT_EQ(gm().gameState, GameState::INLEVELSELECT);
  EXPECT_TRUE(Highlighted(1));
  EXPECT_TRUE(Locked(2));
  EXPECT_EQ(Stored().completedLevel, 0);
  EXPECT_EQ(Stored().lithium, gold);
  StartAndLaunch();
  ASSERT_TRUE(RunUntil([&] { return static_cast<bool>(gm().level); }, 2));
  EXPECT_EQ(gm().level->name(), "Level01");
}

// The same key means something different in each state, so the order of presses matters: map to
// start menu, hangar to flight, flight to pause and back, and nothing once the game has ended.
TEST_F(SinglePlayerScenario, BackKeyWalksBackThroughTheMenus) {
  auto back = [&] {
    world().ctx<BackKey>().Press();
    world().Run(1);
  };
  OpenLevelMap();
  back();
  EXPECT_EQ(gm().gameState, GameState::INITIALIZED);
  EXPECT_TRUE(Shown(gm().startCanvas));
  EXPECT_FALSE(Shown(gm().levelSelectPanel));
  OpenLevelMap();
  ASSERT_TRUE(ui::Click(world(), "Canvas/LevelSelectPanel/StartButton"));
  // The limit has to cover the 2 s start, the 1.5 s until the ship is set down and the camera's
  // switch to the hangar.
  ASSERT_TRUE(RunUntil([&] { return Shown(gm().inventoryPanel); }, 8));
  ASSERT_EQ(gm().gameState, GameState::PAUSED);
  back();  // the hangar reads PAUSED: the first press only brings the controls back
  EXPECT_EQ(gm().gameState, GameState::PLAYING);
  EXPECT_FALSE(Shown(gm().pausePanel));
  back();
  EXPECT_EQ(gm().gameState, GameState::PAUSED);
  EXPECT_TRUE(Shown(gm().pausePanel));
  back();
  RemoveTargets();
  ASSERT_EQ(gm().gameState, GameState::GAMEEND);
  back();
  EXPECT_EQ(gm().gameState, GameState::GAMEEND) << "nothing at the end of a game";
  EXPECT_FALSE(Shown(gm().pausePanel));
  // None of the presses above, not even the one that led back to the start menu, may end the
  // program.
  EXPECT_FALSE(world().quitRequested());
}

TEST_F(SinglePlayerScenario, QuitFromTheStartMenuAndFromThePause) {
  ASSERT_TRUE(ui::Click(world(), "Canvas/StartCanvas/QuitButton"));
  EXPECT_TRUE(world().quitRequested());
  // The quit request belongs to the old world; a new start gives one without it, as the check
  // during the pause confirms.
  Launch();
  OpenLevelMap();
  StartAndLaunch();
  ASSERT_TRUE(ui::Click(world(), "Canvas/PlayerPanel/PauseButton"));
  EXPECT_FALSE(world().quitRequested());
  ASSERT_TRUE(ui::Click(world(), "Canvas/PausePanel/QuitButton"));
  EXPECT_FALSE(world().quitRequested()) << "the pause menu's Quit asks first";
  ASSERT_TRUE(ui::Click(world(), "Canvas/QuitConfirm/Box/YesButton"));
  EXPECT_TRUE(world().quitRequested());
}

// Both buttons lead to INMPMENU with multiplayer set; useVESK and the panel shown tell them apart.
// The two ways back, the menu's button and the back key, are each tried once.
TEST_F(SinglePlayerScenario, OnlineButtonsReachTheOnlineAndSelfHostedMenus) {
  NetService& net = world().ctx<NetService>();
  // Consent is asked online too; it is not written in multiplayer, so it is asked again.
  ASSERT_TRUE(ui::Click(world(), "Canvas/StartCanvas/OnlineButton"));
  EXPECT_TRUE(Shown(gm().policyPanel));
  ASSERT_TRUE(ui::Click(world(), "Canvas/PolicyPanel/AgreeButton"));
  EXPECT_EQ(gm().gameState, GameState::INMPMENU);
  EXPECT_TRUE(Shown(gm().VESKMPPanel));
  EXPECT_FALSE(Shown(gm().MPPanel));
  EXPECT_TRUE(Shown(gm().MessageCanvas));
  EXPECT_TRUE(GameManager::statics(world()).multiplayer);
  EXPECT_TRUE(GameManager::statics(world()).useVESK);
  // The opposite of single player, where the same service runs in offline mode.
  EXPECT_FALSE(net.OfflineMode());
  EXPECT_EQ(world().time().timeScale, 1.0f) << "online never stops time";
  EXPECT_FALSE(Stored().policyAgreed) << "nothing is saved in multiplayer";
  EXPECT_FALSE(gm().roomPlayer) << "no single-player room record";

  ASSERT_TRUE(ui::Click(world(), "Canvas/VESKMPPanel/BackButton"));
  EXPECT_EQ(gm().gameState, GameState::INITIALIZED);
  EXPECT_TRUE(Shown(gm().startCanvas));
  // Going back must clear the flag, or a single-player game begun next would still count as
  // multiplayer.
  EXPECT_FALSE(GameManager::statics(world()).multiplayer);

  ASSERT_TRUE(ui::Click(world(), "Canvas/StartCanvas/SelfHostedButton"));
  // The panel shows a second time because the first consent was not stored, so this press is
  // needed before the menu opens.
  ASSERT_TRUE(ui::Click(world(), "Canvas/PolicyPanel/AgreeButton"));
  EXPECT_EQ(gm().gameState, GameState::INMPMENU);
  EXPECT_TRUE(Shown(gm().MPPanel));
  EXPECT_FALSE(Shown(gm().VESKMPPanel));
  EXPECT_TRUE(GameManager::statics(world()).multiplayer);
  EXPECT_FALSE(GameManager::statics(world()).useVESK);
  world().ctx<BackKey>().Press();
  world().Run(1);
  EXPECT_EQ(gm().gameState, GameState::INITIALIZED);
  EXPECT_FALSE(Shown(gm().MPPanel));
}

}  // namespace
}  // namespace zeph
