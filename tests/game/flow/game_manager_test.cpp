/*
 * Drives GameManager through the real start-up and whole missions, and checks the game state, the
 * visible panels, the clock and the stored save after each step. Boot builds a fresh GameWorld and
 * has to come before the other helpers, which reach the managers through it. Input and destruction
 * take effect when the World next runs, so helpers press or destroy and then run one step. Later
 * stages of a mission are timed, and the tests advance the clock just before or past them with
 * Seconds.
 */
#include <gtest/gtest.h>

#include <random>

#include "game/common/game_events.h"
#include "game/flight/faux_gravity_attractor.h"
#include "game/flight/third_person_input.h"
#include "game/flow/app_context.h"
#include "game/flow/count_on_removal.h"
#include "game/flow/game_manager.h"
#include "game/flow/level_manager.h"
#include "game/flow/game_world.h"
#include "platform/core/log.h"
#include "platform/engine/storage/settings_store.h"
#include "platform/net/client/net_service.h"
#include "platform/render/components/camera.h"
#include "platform/ui/text.h"

namespace zeph {
namespace {

using test::GameWorld;

// Memory is compared with 700 MB on both sides, and exactly 700 changes nothing. One processor
// gives 2 below and 1 above; two or more give 1 below and 0 above. A count of zero or less leaves
// the level as it was.
TEST(QualityRule, FollowsTheTable) {
  struct Case {
    int processors, memoryMB, expected;
  };
  // Not a level the rule itself returns, so it cannot be mistaken for a computed result.
  const int kept = 7;  // "unchanged" shows as the current level passed in
  for (const Case& c : std::vector<Case>{{1, 512, 2}, {1, 699, 2}, {1, 700, kept}, {1, 701, 1},
                                         {1, 8000, 1}, {2, 699, 1}, {2, 700, kept}, {2, 701, 0},
                                         {8, 16000, 0}, {0, 512, kept}, {0, 8000, kept},
                                         {-1, 8000, kept}}) {
    EXPECT_EQ(QualityLevelFor(c.processors, c.memoryMB, kept), c.expected)
        << c.processors << " processors, " << c.memoryMB << " MB";
  }
}

// Boots the real start-up on a machine posing with the given size.
class GameManagerTest : public ::testing::Test {
 public:
  // The machine's size must be set before g->Boot(), since start-up picks the quality level from
  // it. The level is preset to 1 so that a change to 0 or 2 can be told from no change.
  void Boot(int memoryMB = 4096, int processors = 4) {
    g = std::make_unique<GameWorld>();
    DeviceProfile& d = g->world.ctx<DeviceProfile>();
    d.info.OverrideSystemMemorySize(memoryMB);
    d.info.OverrideProcessorCount(processors);
    g->world.ctx<ApplicationSettings>().qualityLevel = 1;
    ASSERT_TRUE(g->Boot());
  }
  GameManager& gm() { return *g->gm(); }
  World& world() { return g->world; }
  // A reference that is unset or whose object was destroyed counts as not shown, and so does a
  // panel under an inactive parent.
  bool Shown(const Ref<GameObject>& panel) { return panel && panel->activeInHierarchy(); }
  // The key press is acted on during the next step, so the state can be checked as soon as this
  // returns.
  void Back() {
    world().ctx<BackKey>().Press();
    world().Run(1);
  }
  // Single-player up to the level map, consent given.
  void ToLevelMap() { g->ToLevelMap(); }
  // Starts mission index and runs until the camera switch and the level are done.
  void StartMission(int index) { g->StartMission(index); }
  // Destroy only requests the removal; the step carries it out. Removing a level's last target
  // also makes the game recount, so the mission may already be won when this returns, unless a VIP
  // is still there.
  void RemoveTargets() {
    for (GameObject* t : world().FindGameObjectsWithTag("Team2")) world().Destroy(t);
    world().Run(1);
  }

  std::unique_ptr<GameWorld> g;
  // Exists before any Boot, so it also holds what start-up logs.
  LogCapture log;
};

TEST_F(GameManagerTest, StartUpShowsTheStartMenuWithTimeStopped) {
  Boot();
  EXPECT_EQ(gm().gameState, GameState::INITIALIZED);
  EXPECT_TRUE(Shown(gm().startCanvas));
  EXPECT_FALSE(Shown(gm().levelSelectPanel));
  EXPECT_EQ(world().time().timeScale, 0.0f);
  EXPECT_EQ(world().ctx<ApplicationSettings>().targetFrameRate, 60);
  EXPECT_EQ(world().ctx<ApplicationSettings>().qualityLevel, 0) << "4 processors, 4 GB";
  EXPECT_TRUE(world().ctx<NetService>().AutomaticallySyncScene());
  EXPECT_GE(g->lm()->missionCount(), 8);
  EXPECT_GE(g->im()->items().size(), 3u);
  EXPECT_TRUE(log.Contains("Loaded Mission First Contact"));
}

// Boot presets level 1, and 700 MB leaves it there while 699 MB with one processor gives 2.
TEST_F(GameManagerTest, ExactlySevenHundredMegabytesKeepsTheQualityLevel) {
  Boot(700, 1);
  EXPECT_EQ(world().ctx<ApplicationSettings>().qualityLevel, 1);
  // Ends the first game before the second is built, so that the two never exist side by side.
  g.reset();
  Boot(699, 1);
  EXPECT_EQ(world().ctx<ApplicationSettings>().qualityLevel, 2);
}

// Each case gets a freshly booted game, has the state forced by hand, presses back once and checks
// the outcome. No panels are opened to match the forced state, so the checks cover just what the
// key itself changes.
TEST_F(GameManagerTest, BackKeyActsByState) {
  struct Case {
    GameState state;
    std::function<void(GameManagerTest&)> check;
  };
  const std::vector<Case> cases = {
      {GameState::INITIALIZED,
       [](GameManagerTest& t) {
         EXPECT_FALSE(t.world().quitRequested()) << "the root menu asks first";
         EXPECT_TRUE(t.Shown(t.world().Find("Canvas/QuitConfirm")));
       }},
      {GameState::PLAYING,
       [](GameManagerTest& t) {
         EXPECT_EQ(t.gm().gameState, GameState::PAUSED);
         EXPECT_TRUE(t.Shown(t.gm().pausePanel));
         EXPECT_EQ(t.world().time().timeScale, 0.0f);
       }},
      {GameState::PAUSED,
       [](GameManagerTest& t) {
         EXPECT_EQ(t.gm().gameState, GameState::PLAYING);
         EXPECT_EQ(t.world().time().timeScale, 1.0f);
       }},
      {GameState::INLEVELSELECT,
       [](GameManagerTest& t) {
         EXPECT_EQ(t.gm().gameState, GameState::INITIALIZED);
         EXPECT_TRUE(t.Shown(t.gm().startCanvas));
       }},
      {GameState::INMPMENU,
       [](GameManagerTest& t) {
         EXPECT_EQ(t.gm().gameState, GameState::INITIALIZED);
         EXPECT_FALSE(t.Shown(t.gm().VESKMPPanel));
       }},
      {GameState::CONNECTING,
       [](GameManagerTest& t) {
         EXPECT_EQ(t.gm().gameState, GameState::INMPMENU);
         EXPECT_TRUE(t.Shown(t.gm().MPPanel));
       }},
      {GameState::GAMEEND,
       [](GameManagerTest& t) {
         EXPECT_EQ(t.gm().gameState, GameState::GAMEEND);
         EXPECT_FALSE(t.world().quitRequested());
         EXPECT_FALSE(t.Shown(t.gm().pausePanel));
       }},
      {GameState::INROOM,
       [](GameManagerTest& t) {
         // The key leaves the room but does not touch the state, so INROOM remains after this one
         // step.
         EXPECT_FALSE(t.world().ctx<NetService>().InRoom());
         EXPECT_EQ(t.gm().gameState, GameState::INROOM) << "the left-room event decides";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(GameStateName(c.state)));
    Boot();
    NetService& net = world().ctx<NetService>();
    // Offline mode puts the client in a room at once, which the INROOM case needs in order to show
    // that back leaves it.
    net.SetOfflineMode(true);
    ASSERT_TRUE(net.InRoom());
    gm().gameState = c.state;
    Back();
    c.check(*this);
    g.reset();
  }
}

TEST_F(GameManagerTest, SinglePlayerPathCreatesTheRoomPlayerAndOpensTheLevelMap) {
  Boot();
  gm().StartSPGame();
  // On a first run the consent panel stops the path here: no room player is created and the level
  // map stays closed until policyAgreed is called.
  world().Run(2);
  EXPECT_TRUE(world().ctx<NetService>().OfflineMode());
  EXPECT_TRUE(Shown(gm().policyPanel)) << "first run: consent first";
  EXPECT_FALSE(Shown(gm().startCanvas));
  EXPECT_FALSE(gm().roomPlayer);
  gm().policyAgreed();
  world().Run(1);
  EXPECT_EQ(gm().gameState, GameState::INLEVELSELECT);
  EXPECT_TRUE(Shown(gm().levelSelectPanel));
  EXPECT_TRUE(Shown(gm().firstCrate));
  EXPECT_TRUE(GameManager::statics(world()).firstload);
  ASSERT_TRUE(gm().roomPlayer);
  EXPECT_EQ(gm().roomPlayer->name(), "ZephVeskRoomPlayer");
  EXPECT_TRUE(g->lm()->state.policyAgreed);
  EXPECT_EQ(g->lm()->state.inventoryItems, (std::vector<int>{0, 2}));
  SaveState stored;
  // Parses the stored text instead of trusting the state in memory, to prove that the consent was
  // written and would survive a restart.
  ASSERT_TRUE(SaveState::FromXml(world().settings().GetString("VuvidedSave"), stored).ok);
  EXPECT_TRUE(stored.policyAgreed);
}

TEST_F(GameManagerTest, StartGameSpawnsPlanetShipAndLevel) {
  Boot();
  ToLevelMap();
  gm().StartGame();
  EXPECT_TRUE(log.Contains("StartGame"));
  EXPECT_EQ(gm().gameState, GameState::PLAYING);
  EXPECT_EQ(world().time().timeScale, 1.0f);
  ASSERT_TRUE(gm().PlanetSPInstance);
  ASSERT_TRUE(gm().storyPlayer);
  // The ship starts where the story begins and jumps back to its base at once: parked far out
  // for 1.5 s, then set down at the base arrival point.
  GameObject* base = world().Find("WarpAreaTeam1");
  ASSERT_NE(base, nullptr);
  auto* jump = gm().storyPlayer->GetComponent<TeleportingBody>();
  ASSERT_NE(jump, nullptr);
  EXPECT_TRUE(jump->isTeleporting());
  EXPECT_GT(Vector3::Distance(gm().storyPlayer->transform().position(), base->transform().position()), 10000);
  EXPECT_FALSE(gm().level) << "the level comes 1.5 s later";
  // One step is enough for the requested removal of the room player to happen.
  world().Run(1);
  EXPECT_FALSE(gm().roomPlayer) << "the room-player record is removed";
  g->Seconds(1.5f);
  EXPECT_LT(Vector3::Distance(gm().storyPlayer->transform().position(), base->transform().position()), 1);
  ASSERT_TRUE(gm().level);
  EXPECT_EQ(gm().level->name(), "Level01");
  EXPECT_GE(world().FindGameObjectsWithTag("Team2").size(), 3u);
  // A second call during the game must do nothing; the log line counted next would appear twice if
  // it ran again.
  gm().StartGame();
  EXPECT_EQ(log.Count("StartGame"), 1) << "StartGame runs once per game";
  g->Seconds(1.6f);
  EXPECT_EQ(gm().gameState, GameState::PAUSED) << "the camera switch shows the inventory";
  EXPECT_TRUE(Shown(gm().inventoryPanel));
  EXPECT_TRUE(gm().PlayerCamera->enabled());
  EXPECT_FALSE(gm().GUICamera->gameObject().activeSelf());
}

// StartMission returns with the game paused on the inventory, so ContinueGame is needed before the
// ship can move. The wait of 7.1 s after the last target takes the test just past the moment the
// victory panel opens.
TEST_F(GameManagerTest, TheStoryShipIsPlayerOneOfTeamOneAndStopsAtTheVictory) {
  Boot();
  StartMission(0);
  ASSERT_TRUE(gm().storyPlayer);
  auto* input = gm().storyPlayer->GetComponent<ThirdPersonInput>();
  ASSERT_NE(input, nullptr);
  EXPECT_EQ(input->playername, "");
  EXPECT_EQ(input->team, 1);
  EXPECT_EQ(input->index, 0);
  EXPECT_EQ(input->spacecraftindex, 0);
  gm().ContinueGame();
  g->Seconds(1);
  EXPECT_GT(input->forward_speed, 0.0f) << "single-player ships start moving";
  RemoveTargets();
  g->Seconds(7.1f);
  EXPECT_EQ(input->forward_speed, 0.0f) << "the engine is off on the victory screen";
  EXPECT_TRUE(Shown(gm().victoryPanel));
}

// The inventory already holds the game in PAUSED without the pause panel, so the first press
// resumes play and the second one really pauses.
TEST_F(GameManagerTest, TheFirstBackPressInAGameOnlyShowsTheControls) {
  Boot();
  StartMission(0);
  ASSERT_EQ(gm().gameState, GameState::PAUSED);
  Back();
  EXPECT_EQ(gm().gameState, GameState::PLAYING);
  EXPECT_FALSE(Shown(gm().pausePanel));
  Back();
  EXPECT_EQ(gm().gameState, GameState::PAUSED);
  EXPECT_TRUE(Shown(gm().pausePanel));
  EXPECT_EQ(world().time().timeScale, 0.0f);
}

// Mission index 2 is won without playing 0 and 1. completedLevel becomes index + 1 = 3, while
// completedLevels lists only the mission won and unlockedLevels gets that mission and the next.
TEST_F(GameManagerTest, VictoryRecordsProgressAndPaysOnce) {
  Boot();
  StartMission(2);
  const int64_t gold = g->lm()->state.lithium;
  RemoveTargets();
  EXPECT_EQ(gm().gameState, GameState::GAMEEND);
  // Counts zero enemies once more after the end; a second victory would pay the 150 again.
  gm().CountEnemies();
  // Long enough for all the timed steps after a victory: recording, the return to base and the
  // panel.
  g->Seconds(10);
  const SaveState& st = g->lm()->state;
  EXPECT_EQ(st.completedLevel, 3);
  EXPECT_EQ(st.completedLevels, (std::vector<int>{2}));
  EXPECT_EQ(st.unlockedLevels, (std::vector<int>{2, 3}));
  EXPECT_EQ(st.lithium, gold + 150) << "(100 x 2 + 100) / 2, paid once";
  EXPECT_TRUE(Shown(gm().victoryPanel));
  EXPECT_FALSE(gm().level);
  EXPECT_EQ(world().ctx<HudTexts>().rewardText->text, "Reward: 150 Gold");
  Back();
  EXPECT_EQ(gm().gameState, GameState::GAMEEND) << "back does nothing at the end";
}

// The reward is stored with the progress at once, yet the screens show it in their old order: the
// gold readouts change with the victory panel, 6 s after the progress was recorded.
TEST_F(GameManagerTest, TheRewardIsStoredWithTheProgressAndShownWithTheVictoryPanel) {
  Boot();
  StartMission(1);
  // Mission index 1 pays (100 x 1 + 100) / 2 = 100, the amount added in the checks below.
  const int64_t gold = g->lm()->state.lithium;
  Text* readout = world().ctx<HudTexts>().inGameGoldText.get();
  ASSERT_NE(readout, nullptr);
  RemoveTargets();
  g->Seconds(1.2f);  // the progress is recorded 1 s in
  SaveState stored;
  // Reads the settings text, not the live state, because the point is what a game closed at this
  // moment would have kept.
  ASSERT_TRUE(SaveState::FromXml(world().settings().GetString("VuvidedSave"), stored).ok);
  EXPECT_EQ(stored.completedLevels, (std::vector<int>{1}));
  EXPECT_EQ(stored.lithium, gold + 100) << "progress and reward in the same write";
  EXPECT_EQ(readout->text, std::to_string(gold)) << "not shown yet";
  EXPECT_FALSE(Shown(gm().victoryPanel));
  g->Seconds(5.6f);  // 6.8 s in: still the return to base
  EXPECT_EQ(readout->text, std::to_string(gold));
  g->Seconds(0.4f);  // 7.2 s: the victory panel and the gold together
  EXPECT_TRUE(Shown(gm().victoryPanel));
  EXPECT_EQ(readout->text, std::to_string(gold + 100));
  // Past 10 s in total, so a second payment made together with the panel would be in the store by
  // now.
  g->Seconds(3);
  ASSERT_TRUE(SaveState::FromXml(world().settings().GetString("VuvidedSave"), stored).ok);
  EXPECT_EQ(stored.lithium, gold + 100) << "paid once";
}

// An object tagged VIP blocks the victory even with no enemies left. CountEnemies still returns
// the true count of 0, so callers cannot read a win from that number alone.
TEST_F(GameManagerTest, AnEscortedShipHoldsTheVictoryBack) {
  Boot();
  StartMission(0);
  GameObject* cargo = world().CreateGameObject("Cargo");
  cargo->SetTag("VIP");
  RemoveTargets();
  EXPECT_EQ(gm().CountEnemies(), 0);
  EXPECT_NE(gm().gameState, GameState::GAMEEND);
  world().Destroy(cargo);
  world().Run(1);
  // The cargo is a bare object without CountOnRemoval, so the test asks for the recount itself.
  gm().CountEnemies();
  EXPECT_EQ(gm().gameState, GameState::GAMEEND);
}

// The enemy count stays the scene's as 1,000 enemies are disabled, retagged and destroyed in a
// running mission, and the last one gone ends the mission once.
TEST_F(GameManagerTest, TheEnemyCountStaysRightAsAThousandEnemiesComeAndGo) {
  Boot();
  StartMission(0);
  RemoveTargets();  // the level's own targets: the mission is won; play on with new ones
  world().Run(1);   // their emptying is news of its own, delivered before the count below
  int emptied = 0;
  // Subscribed after the level's own targets are gone and their event delivered, so only the
  // emptying of the thousand is counted.
  world().events().Subscribe<TeamEmptied>([&](const TeamEmptied& e) { emptied += e.tag == "Team2"; });
  // The removal above ended the mission. Putting the state back lets a second victory be seen at
  // the end.
  gm().gameState = GameState::PLAYING;
  // References rather than raw pointers: an enemy destroyed in an earlier round reads as null and
  // can be skipped.
  std::vector<Ref<GameObject>> enemies;
  for (int i = 0; i < 1000; ++i) {
    GameObject* e = world().CreateGameObject("Enemy" + std::to_string(i));
    e->SetTag("Team2");
    // This component makes the destruction of an enemy trigger a recount.
    e->AddComponent<CountOnRemoval>();
    enemies.emplace_back(e);
  }
  // Counts by walking the objects, independently of the count the game keeps.
  auto scan = [&] {
    int n = 0;
    world().ForEachObject([&](GameObject& g) { n += g.CompareTag("Team2"); }, false);
    return n;
  };
  EXPECT_EQ(gm().CountEnemies(), 1000);
  // A fixed seed, so a failing round fails again in the same way.
  std::mt19937 rng(7);
  for (int round = 0; round < 40; ++round) {
    for (int k = 0; k < 40; ++k) {
      GameObject* e = enemies[rng() % enemies.size()].get();
      // Skips enemies already gone and those marked in this round, which still exist until the
      // step below.
      if (!e || e->destroyRequested()) continue;
      switch (rng() % 4) {
        case 0: e->SetActive(!e->activeSelf()); break;
        case 1: e->SetTag(e->CompareTag("Team2") ? "Team1" : "Team2"); break;
        // Two of the four values land here, so about half of the picks destroy, a quarter toggle
        // and a quarter change team.
        default: world().Destroy(e); break;
      }
    }
    world().Run(1);  // destruction: each removal recounts
    // Checked before CountEnemies is called, since that call would refresh the number and hide a
    // removal that failed to update it.
    ASSERT_EQ(gm().enemyCount, scan()) << "after the removals of round " << round;
    ASSERT_EQ(gm().CountEnemies(), scan()) << "round " << round;
  }
  EXPECT_EQ(gm().gameState, GameState::PLAYING);
  // Takes all that remain, including the disabled ones and those moved to Team1.
  for (const Ref<GameObject>& e : enemies)
    if (e) world().Destroy(e.get());
  world().Run(2);
  EXPECT_EQ(gm().enemyCount, 0);
  EXPECT_EQ(gm().gameState, GameState::GAMEEND);
  EXPECT_EQ(emptied, 1) << "the last enemy gone is news once";
}

TEST_F(GameManagerTest, WinningTheLastMissionCompletesTheCatalog) {
  Boot();
  const int last = g->lm()->missionCount() - 1;
  StartMission(last);
  // An object tagged VIP would hold the victory back. The step inside RemoveTargets carries out
  // these removals too.
  for (GameObject* cargo : world().FindGameObjectsWithTag("VIP")) world().Destroy(cargo);  // an escort level
  RemoveTargets();
  g->Seconds(10);
  EXPECT_EQ(g->lm()->state.completedLevel, g->lm()->missionCount());
  // All done: the next start offers the last mission.
  gm().RestartGame();
  // completedLevel now equals the number of missions, one past the last index, so the choice has
  // to be limited to the last mission.
  EXPECT_EQ(gm().missionLevel, last);
  EXPECT_EQ(gm().currentLevel.name, g->lm()->missions()[last]->level.name);
}

// Defeat is a flag beside the state, not a state of its own: gameState stays PLAYING while
// gameOver is set and time stops.
TEST_F(GameManagerTest, DefeatKeepsTheStateAndStopsTime) {
  Boot();
  StartMission(0);
  Back();  // playing
  ASSERT_EQ(gm().gameState, GameState::PLAYING);
  gm().GameOver();
  world().Run(1);
  EXPECT_TRUE(gm().gameOver);
  EXPECT_TRUE(Shown(gm().gameOverPanel));
  EXPECT_FALSE(gm().level);
  EXPECT_EQ(world().time().timeScale, 0.0f);
  EXPECT_EQ(gm().gameState, GameState::PLAYING);
  // The level was removed together with its enemies, so this count must not be taken for a
  // victory.
  gm().CountEnemies();
  EXPECT_NE(gm().gameState, GameState::GAMEEND) << "no victory after a defeat";
  Back();
  EXPECT_EQ(gm().gameState, GameState::PAUSED) << "back acts as in the state before";
}

TEST_F(GameManagerTest, RestartKeepsShipAndPlanetAndReopensTheLevelMap) {
  Boot();
  StartMission(0);
  RemoveTargets();
  g->Seconds(10);
  // Kept to compare by identity after the restart, since a newly spawned ship would be a different
  // object.
  Ref<GameObject> ship = gm().storyPlayer;
  Ref<GameObject> planet = gm().PlanetSPInstance;
  gm().RestartGame();
  world().Run(1);
  EXPECT_TRUE(LevelManager::statics(world()).continuing);
  EXPECT_EQ(gm().gameState, GameState::INLEVELSELECT);
  // Mission 0 was won, so the next one, index 1, is offered and Level02 loads below.
  EXPECT_EQ(gm().missionLevel, 1);
  EXPECT_EQ(world().time().timeScale, 1.0f);
  EXPECT_FALSE(Shown(gm().victoryPanel));
  gm().StartGame();
  // Covers the 1.5 s that pass between StartGame and the arrival of the level.
  g->Seconds(2);
  EXPECT_EQ(gm().storyPlayer, ship.get()) << "the ship is not spawned again";
  EXPECT_EQ(gm().PlanetSPInstance, planet.get());
  ASSERT_TRUE(gm().level);
  EXPECT_EQ(gm().level->name(), "Level02");
}

// Does not use the Boot helper, because the save must be in the settings before start-up reads it.
// With 12 missions a completedLevel of 12 has no mission of that index, so index 11 and its level,
// Level12, are chosen in both managers.
TEST_F(GameManagerTest, AllMissionsDoneStartsOnTheLastOne) {
  g = std::make_unique<GameWorld>();
  SaveState done;
  done.levelsUpdated = true;
  done.completedLevel = 12;
  g->world.settings().SetString("VuvidedSave", done.ToXml());
  ASSERT_TRUE(g->Boot());
  ASSERT_EQ(g->lm()->missionCount(), 12);
  EXPECT_EQ(gm().missionLevel, 11);
  EXPECT_EQ(g->lm()->missionLevel, 11);
  EXPECT_EQ(gm().currentLevel.name, "Level12");
}

// The two buttons lead to different panels: StartOnlineGame opens VESKMPPanel and StartMPGame
// opens MPPanel. Going back to the start menu in between clears the multiplayer flag.
TEST_F(GameManagerTest, OnlineButtonsReachTheirMenus) {
  Boot();
  g->lm()->state.policyAgreed = true;
  gm().StartOnlineGame();
  EXPECT_TRUE(GameManager::statics(world()).multiplayer);
  EXPECT_TRUE(GameManager::statics(world()).useVESK);
  EXPECT_EQ(gm().gameState, GameState::INMPMENU);
  EXPECT_TRUE(Shown(gm().VESKMPPanel));
  EXPECT_TRUE(Shown(gm().MessageCanvas));
  EXPECT_EQ(world().time().timeScale, 1.0f);
  gm().ShowStartMenu();
  EXPECT_FALSE(GameManager::statics(world()).multiplayer);
  gm().StartMPGame();
  EXPECT_TRUE(Shown(gm().MPPanel)) << "self-hosted";
  EXPECT_FALSE(Shown(gm().VESKMPPanel));
}

// The name is built from team and index: 2 and 1 give T2Spawnpoint1. A name the scene lacks gives
// null and a log line, so callers have to check the result.
TEST_F(GameManagerTest, TeamSpawnPointsAreFoundByName) {
  Boot();
  EXPECT_NE(GameManager::FindTeamSpawnPoint(world(), 2, 1), nullptr);
  EXPECT_TRUE(log.Contains("T2Spawnpoint1"));
  EXPECT_EQ(GameManager::FindTeamSpawnPoint(world(), 3, 0), nullptr);
  EXPECT_TRUE(log.Contains("T3Spawnpoint0 is null "));
}

TEST_F(GameManagerTest, ThePolicyPageOpensTheConfiguredAddress) {
  Boot();
  std::vector<std::string> opened;
  // Stands in for the real launcher, so no browser starts. It receives the program and the address
  // as separate arguments.
  world().ctx<ApplicationSettings>().urlLauncher = [&](const std::vector<std::string>& argv) {
    opened = argv;
    return true;
  };
  world().settings().SetString(kPrivacyPolicyUrlSetting, "https://example.org/zeph-privacy");
  gm().showPolicyOnBrowser();
  EXPECT_EQ(opened, (std::vector<std::string>{"xdg-open", "https://example.org/zeph-privacy"}));
  // Emptied first, so that an empty list afterwards proves the launcher was not called for the
  // second address. The setting is read at each call, which is why changing it here takes effect.
  opened.clear();
  world().settings().SetString(kPrivacyPolicyUrlSetting, "https://x.org/a b; rm -rf /");
  gm().showPolicyOnBrowser();
  EXPECT_TRUE(opened.empty()) << "an address that is not a plain URL is refused";
}

}  // namespace
}  // namespace zeph
