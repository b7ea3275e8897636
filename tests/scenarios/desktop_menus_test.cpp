// The desktop player's way through the menus, through the real buttons and the back key: the
// question before quitting, the pause menu, the panel on top taking Escape, focus loss, the
// briefing and the level map agreeing on the mission that starts, options and key help from
// buttons. Headless Worlds of the real main scene, progress in a real SQLite file.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "game/combat/weapon_controller.h"
#include "game/flight/third_person_input.h"
#include "game/flow/app_context.h"
#include "game/flow/game_manager.h"
#include "game/flow/game_world.h"
#include "game/flow/level_button.h"
#include "game/flow/level_manager.h"
#include "game/flow/level_select.h"
#include "platform/engine/storage/settings_store.h"
#include "platform/render/controls/control_bindings.h"
#include "platform/render/frontend/frontend_settings.h"
#include "platform/render/frontend/help_panel.h"
#include "platform/render/frontend/input_router.h"
#include "platform/render/frontend/options_panel.h"
#include "platform/ui/joystick.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/scroll_rect.h"
#include "support/scenario_steps.h"
#include "support/test_world.h"
#include "support/ui_driver.h"

namespace zeph {
namespace {

using test::GameWorld;
namespace ui = test::ui;

// Walks through the menus with clicks, the back key and focus events, and checks after each step
// which panel shows, which state the game is in and whether time runs. The base fixture supplies
// the world, the game manager and the stored save; this one adds look-up by path, a Back press and
// prepared saves. A test that needs a flight goes in a fixed order: level map, start, hangar,
// launch. Many steps are followed by one frame, so that what they triggered has run before the
// check. The last tests feed pointer and stick input down to the ship's controls.
const std::string kMap = "Canvas/LevelSelectPanel/LevelScroll/Viewport/Content/";
const std::string kQuitBox = "Canvas/QuitConfirm/Box/";

class DesktopMenus : public test::ScenarioTest {
 protected:
  using ScenarioTest::Shown;
  // The using declaration above keeps the base overload for object references visible, which this
  // one would otherwise hide. Some callers wrap a literal in std::string to pick this overload.
  bool Shown(const std::string& path) { return ui::Find(world(), path) != nullptr; }
  void Back() {
    // The frame after the press gives the menus their turn to react, so callers can check the
    // result at once.
    world().ctx<BackKey>().Press();
    world().Run(1);
  }
  // Expects the level map to be open with a playable mission selected, and leaves the player in
  // flight.
  void StartAndLaunch() {
    ASSERT_NO_FATAL_FAILURE(StartToHangar());
    test::LaunchFromHangar(world(), gm());
  }
  // Takes the mission number as written on the map, counting from 1. A missing button counts as
  // not highlighted.
  bool Highlighted(int mission) {
    GameObject* b = world().Find(kMap + "Level" + std::to_string(mission));
    return b && Shown(b->GetComponent<LevelButton>()->sightImage);
  }
  // A save with missions 1..done won, so done + 1 missions are playable.
  void SaveWithWon(int done) {
    SaveState st;
    st.policyAgreed = true;
    st.levelsUpdated = true;
    st.completedLevel = done;
    // The lists count missions from 0. SaveWithWon(2) stores completedLevels {0, 1} and
    // unlockedLevels {0, 1, 2}, so mission 3 is the next to play.
    for (int i = 0; i < done; ++i) st.completedLevels.push_back(i);
    st.unlockedLevels = st.completedLevels;
    st.unlockedLevels.push_back(done);
    world().settings().SetString("VuvidedSave", st.ToXml());
    // The relaunch makes the game start from the record just written; without it the running world
    // would carry on with the progress it has.
    Launch();
  }

};

TEST_F(DesktopMenus, EscapeOnTheStartMenuAsksBeforeQuittingAndEscapeOrNoKeepsPlaying) {
  Back();
  ASSERT_TRUE(Shown(kQuitBox + "YesButton")) << "Quit Zeph? with Yes and No";
  EXPECT_EQ(ui::VisibleText(world(), kQuitBox + "Question"), "Quit Zeph?");
  EXPECT_FALSE(world().quitRequested());
  EXPECT_FALSE(ui::IsPressable(world(), "Canvas/StartCanvas/SinglePlayerButton")) << "the question is on top";
  Back();  // Escape answers No
  EXPECT_FALSE(Shown(kQuitBox + "YesButton"));
  EXPECT_FALSE(world().quitRequested());
  Back();
  ASSERT_TRUE(ui::Click(world(), kQuitBox + "NoButton"));
  EXPECT_FALSE(Shown(kQuitBox + "YesButton"));
  EXPECT_FALSE(world().quitRequested());
  EXPECT_TRUE(ui::IsPressable(world(), "Canvas/StartCanvas/SinglePlayerButton"));
  // Enter presses the selected answer, which is Yes.
  Back();
  // The selection is checked first because Submit acts on whatever is selected; with No selected,
  // it would close the question instead.
  EXPECT_EQ(ui::SelectedName(world()), "YesButton");
  ui::Submit(world());
  EXPECT_TRUE(world().quitRequested());
}

TEST_F(DesktopMenus, TheStartMenuQuitButtonQuitsAtOnce) {
  // Unlike the back key and the Quit button of the pause menu, this button raises no question.
  ASSERT_TRUE(ui::Click(world(), "Canvas/StartCanvas/QuitButton"));
  EXPECT_TRUE(world().quitRequested());
}

TEST_F(DesktopMenus, EscapeOnThePrivacyNoticeGoesBackToTheStartMenu) {
  ASSERT_TRUE(ui::Click(world(), "Canvas/StartCanvas/SinglePlayerButton"));
  ASSERT_TRUE(RunUntil([&] { return Shown(gm().policyPanel); }, 1));
  Back();
  EXPECT_FALSE(world().quitRequested());
  EXPECT_FALSE(Shown(gm().policyPanel));
  EXPECT_TRUE(Shown(gm().startCanvas));
  // The key must be used up by the notice. If the same press also reached the start menu beneath,
  // the quit question would open.
  EXPECT_FALSE(Shown(kQuitBox + "YesButton"));
}

TEST_F(DesktopMenus, PauseMenuOffersContinueOptionsHelpAbandonAndQuit) {
  OpenLevelMap();
  StartAndLaunch();
  ASSERT_TRUE(ui::Click(world(), "Canvas/PlayerPanel/PauseButton"));
  // Being pressable asks for more than being shown: a button under another panel fails this check,
  // as the ones below the options do further down.
  for (const char* b : {"ContinueButton", "OptionsButton", "HelpButton", "AbandonButton", "QuitButton"})
    EXPECT_TRUE(ui::IsPressable(world(), std::string("Canvas/PausePanel/") + b)) << b;
  EXPECT_EQ(ui::LabelText(world(), "Canvas/PausePanel/AbandonButton"), "Abandon mission");
  EXPECT_FALSE(Shown(gm().playerPanel)) << "the pause menu is the only panel";

  ASSERT_TRUE(ui::Click(world(), "Canvas/PausePanel/OptionsButton"));
  render::OptionsPanel* options = render::OptionsPanel::Find(world());
  ASSERT_NE(options, nullptr);
  EXPECT_TRUE(options->visible());
  EXPECT_FALSE(ui::IsPressable(world(), "Canvas/PausePanel/ContinueButton")) << "options on top";
  ASSERT_TRUE(ui::Click(world(), "OptionsPanel/Panel/Close"));
  EXPECT_FALSE(options->visible());

  ASSERT_TRUE(ui::Click(world(), "Canvas/PausePanel/HelpButton"));
  render::HelpPanel* help = render::HelpPanel::Find(world());
  ASSERT_NE(help, nullptr);
  EXPECT_TRUE(help->visible());
  EXPECT_NE(ui::LabelText(world(), "HelpPanel/Panel/Column1").find("Throttle up: Up, W"), std::string::npos)
      << ui::LabelText(world(), "HelpPanel/Panel/Column1");
  ASSERT_TRUE(ui::Click(world(), "HelpPanel/Panel/Close"));

  ASSERT_TRUE(ui::Click(world(), "Canvas/PausePanel/QuitButton"));
  EXPECT_FALSE(world().quitRequested());
  // Two layers are open here, the question above the pause menu, and one press may close only the
  // upper one.
  Back();  // No
  EXPECT_FALSE(Shown(kQuitBox + "YesButton"));
  EXPECT_EQ(gm().gameState, GameState::PAUSED) << "Escape closed the question, not the pause";
  EXPECT_TRUE(Shown(gm().pausePanel));
  ASSERT_TRUE(ui::Click(world(), "Canvas/PausePanel/ContinueButton"));
  EXPECT_EQ(gm().gameState, GameState::PLAYING);
  EXPECT_TRUE(Shown(gm().playerPanel));
}

TEST_F(DesktopMenus, OptionsAndHelpFromTheStartMenu) {
  ASSERT_TRUE(ui::Click(world(), "Canvas/StartCanvas/OptionsButton"));
  ASSERT_NE(render::OptionsPanel::Find(world()), nullptr);
  EXPECT_TRUE(render::OptionsPanel::Find(world())->visible());
  ASSERT_TRUE(ui::Click(world(), "OptionsPanel/Panel/Close"));
  ASSERT_TRUE(ui::Click(world(), "Canvas/StartCanvas/HelpButton"));
  EXPECT_TRUE(render::HelpPanel::Find(world())->visible());
}

TEST_F(DesktopMenus, AbandonMissionReturnsToTheMapKeepingNothingAndNeverWinsLater) {
  OpenLevelMap();
  // Taken once the map is open, so that the first-run steps are already in the save and a later
  // difference can only come from the mission.
  const SaveState before = Stored();
  StartAndLaunch();
  // The level appears some time after the start, and leaving before that would give the checks
  // below nothing to see removed.
  ASSERT_TRUE(RunUntil([&] { return static_cast<bool>(gm().level); }, 2));
  // Fly off a little so the return to the spawn point shows.
  gm().storyPlayer->transform().SetPosition({30, 60, 10});
  ASSERT_TRUE(ui::Click(world(), "Canvas/PlayerPanel/PauseButton"));
  ASSERT_TRUE(ui::Click(world(), "Canvas/PausePanel/AbandonButton"));
  world().Run(1);
  EXPECT_EQ(gm().gameState, GameState::INLEVELSELECT);
  EXPECT_TRUE(Shown(gm().levelSelectPanel));
  EXPECT_FALSE(Shown(gm().pausePanel));
  EXPECT_FALSE(Shown(gm().scorePanel));
  EXPECT_FALSE(gm().level) << "the level is gone";
  EXPECT_TRUE(world().FindGameObjectsWithTag("Team2").empty());
  // The position must equal the spawn point exactly, so the ship is put back there and not merely
  // moved closer.
  EXPECT_EQ(gm().storyPlayer->transform().position(), world().Find("StorySpawnpoint")->transform().position());
  // The first count of the left mission (10 s after its start) must not win it on the map.
  g->Seconds(12);
  EXPECT_EQ(gm().gameState, GameState::INLEVELSELECT);
  EXPECT_FALSE(Shown(gm().victoryPanel));
  const SaveState after = Stored();
  // A win would raise both the completed level and the gold, so both are compared with the save
  // from before the flight.
  EXPECT_EQ(after.completedLevel, before.completedLevel);
  EXPECT_EQ(after.lithium, before.lithium);
  EXPECT_TRUE(Highlighted(1));
  // And it can be played again.
  StartAndLaunch();
  ASSERT_TRUE(RunUntil([&] { return static_cast<bool>(gm().level); }, 2));
  // Exactly three targets means the mission was built anew: leftovers from the abandoned run would
  // raise the number.
  EXPECT_EQ(world().FindGameObjectsWithTag("Team2").size(), 3u);
}

TEST_F(DesktopMenus, ADefeatInTheFirstSecondsIsNotWonOnTheMap) {
  OpenLevelMap();
  StartAndLaunch();
  // The defeat is forced right after the launch, before the mission's first enemy count at 10 s.
  gm().GameOver();
  ASSERT_TRUE(ui::Click(world(), "Canvas/GameOverPanel/RetryButton"));
  // Waiting 12 s carries the world past that count while the map is showing.
  g->Seconds(12);
  EXPECT_EQ(gm().gameState, GameState::INLEVELSELECT);
  EXPECT_EQ(Stored().completedLevel, 0);
}

TEST_F(DesktopMenus, EscapeInTheHangarLaunchesAndTheNextOnePausesAlone) {
  OpenLevelMap();
  StartToHangar();
  EXPECT_FALSE(Shown(gm().playerPanel)) << "the hangar is the only panel";
  EXPECT_FALSE(Shown(gm().scorePanel)) << "the hangar shows the gold once";
  Back();
  EXPECT_EQ(gm().gameState, GameState::PLAYING);
  EXPECT_FALSE(Shown(gm().inventoryPanel));
  EXPECT_TRUE(Shown(gm().playerPanel));
  Back();
  EXPECT_EQ(gm().gameState, GameState::PAUSED);
  EXPECT_TRUE(Shown(gm().pausePanel));
  // The hangar also runs in the PAUSED state, so the state alone cannot tell it from the pause
  // menu; the panels have to be checked too.
  EXPECT_FALSE(Shown(gm().inventoryPanel));
  EXPECT_FALSE(Shown(gm().playerPanel));
  Back();
  EXPECT_EQ(gm().gameState, GameState::PLAYING);
  EXPECT_FALSE(Shown(gm().pausePanel));
}

TEST_F(DesktopMenus, TheShopCoversTheHangarAndEscapeClosesIt) {
  OpenLevelMap();
  StartToHangar();
  ASSERT_TRUE(ui::Click(world(), "Canvas/MenuMusic/InventoryPanel/ShopButton"));
  EXPECT_TRUE(ui::IsPressable(world(), "Canvas/MenuMusic/ItemShopPanel/CloseButton"));
  EXPECT_FALSE(ui::IsPressable(world(), "Canvas/MenuMusic/InventoryPanel/ResumeButton"));
  Back();
  EXPECT_FALSE(Shown(gm().itemShopPanel));
  EXPECT_TRUE(Shown(gm().inventoryPanel));
  // Closing the shop must go back one step only. The hangar keeps the game paused, and a second
  // effect of the same press would launch the ship.
  EXPECT_EQ(gm().gameState, GameState::PAUSED);
}

TEST_F(DesktopMenus, FocusLossInFlightShowsThePauseMenuAndItStaysOnReturn) {
  OpenLevelMap();
  StartAndLaunch();
  world().SendApplicationFocus(false);
  world().SendApplicationPause(true);
  world().Run(1);
  EXPECT_EQ(gm().gameState, GameState::PAUSED);
  EXPECT_TRUE(Shown(gm().pausePanel));
  EXPECT_EQ(world().time().timeScale, 0.0f);
  // The return sends the opposite signals, and neither may set time running again; only the
  // Continue button does.
  world().SendApplicationFocus(true);
  world().SendApplicationPause(false);
  world().Run(1);
  EXPECT_EQ(gm().gameState, GameState::PAUSED) << "paused until the player continues";
  EXPECT_EQ(world().time().timeScale, 0.0f);
  ASSERT_TRUE(ui::Click(world(), "Canvas/PausePanel/ContinueButton"));
  EXPECT_EQ(world().time().timeScale, 1.0f);
}

TEST_F(DesktopMenus, FocusLossOnTheStartMenuLeavesTimeStopped) {
  // A return that simply set the time scale to 1 would start the world behind the start menu.
  world().SendApplicationPause(true);
  world().SendApplicationPause(false);
  world().Run(1);
  EXPECT_EQ(world().time().timeScale, 0.0f) << "the menus keep the world still";
  EXPECT_TRUE(Shown(gm().startCanvas));
}

// The highlight and the mission that starts are the same, however the player got back to the
// map: each row picks a mission, goes through the briefing and back, then starts.
TEST_F(DesktopMenus, TheHighlightedMissionIsTheOneThatStartsAfterTheBriefing) {
  struct Row {
    int pick;               // mission number clicked on the map
    bool viaBriefingStart;  // start from the briefing's Start instead of the map's
    const char* level;
  };
  // With this save the map highlights mission 3 by itself. Picks 1 and 2 therefore show that the
  // click decides and not the default, and pick 3 covers the case where both agree.
  const Row rows[] = {{1, false, "Level01"}, {2, false, "Level02"}, {3, false, "Level03"},
                      {1, true, "Level01"},  {3, true, "Level03"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string("pick ") + std::to_string(row.pick) + (row.viaBriefingStart ? " via briefing" : ""));
    // Each row gets a fresh save and a new launch, so the mission started by the row before cannot
    // influence it.
    SaveWithWon(2);  // missions 1, 2 won; 3 next
    OpenLevelMap();
    ASSERT_TRUE(Highlighted(3));
    ASSERT_TRUE(ui::Click(world(), kMap + "Level" + std::to_string(row.pick)));
    ASSERT_TRUE(ui::Click(world(), "Canvas/LevelSelectPanel/BriefingButton"));
    const std::string name = ui::LabelText(world(), "Canvas/MissionPanel/MissionName");
    // Only a match at the start of the name counts, and the colon ends the number, so "Mission 1:
    // " does not match mission 11.
    EXPECT_EQ(name.rfind("Mission " + std::to_string(row.pick) + ": ", 0), 0u) << name;
    if (row.viaBriefingStart) {
      ASSERT_TRUE(ui::Click(world(), "Canvas/MissionPanel/StartButton"));
    } else {
      ASSERT_TRUE(ui::Click(world(), "Canvas/MissionPanel/BackButton"));
      world().Run(1);
      // All three buttons are checked, so a second highlight left on mission 3 fails as surely as
      // a missing one.
      for (int m = 1; m <= 3; ++m) EXPECT_EQ(Highlighted(m), m == row.pick) << "mission " << m;
      EXPECT_EQ(ui::LabelText(world(), "Canvas/LevelSelectPanel/MissionName"), name);
      ASSERT_TRUE(ui::Click(world(), "Canvas/LevelSelectPanel/StartButton"));
    }
    // No launch from the hangar is needed here, because the level object appears after the start
    // alone.
    ASSERT_TRUE(RunUntil([&] { return static_cast<bool>(gm().level); }, 6));
    EXPECT_EQ(gm().level->name(), row.level);
  }
}

TEST_F(DesktopMenus, ALockedMissionsBriefingHasNoStartAndTheMapSaysLocked) {
  OpenLevelMap();
  ASSERT_TRUE(ui::Click(world(), kMap + "Level2"));
  EXPECT_EQ(ui::LabelText(world(), "Canvas/LevelSelectPanel/MissionName"), "Mission 2: Relay Defence (locked)");
  ASSERT_TRUE(ui::Click(world(), "Canvas/LevelSelectPanel/BriefingButton"));
  EXPECT_NE(ui::LabelText(world(), "Canvas/MissionPanel/MissionName").find("Mission 2"), std::string::npos);
  EXPECT_FALSE(Shown(std::string("Canvas/MissionPanel/StartButton")));
  Back();  // Escape on the briefing goes back to the map
  EXPECT_EQ(gm().gameState, GameState::INLEVELSELECT);
  EXPECT_TRUE(Shown(gm().levelSelectPanel));
  // The locked pick is dropped on the way back, so the highlight and the title return to a mission
  // that can be started.
  EXPECT_TRUE(Highlighted(1)) << "back on the playable mission";
  EXPECT_EQ(ui::LabelText(world(), "Canvas/LevelSelectPanel/MissionName"), "Mission 1: First Contact");
}

TEST_F(DesktopMenus, AWheelNotchScrollsTheMapByAboutOneMission) {
  OpenLevelMap();
  ScrollRect* scroll = world().Find("Canvas/LevelSelectPanel/LevelScroll")->GetComponent<ScrollRect>();
  const float before = scroll->content->anchoredPosition.y;
  // A notch of -1 scrolls down, which moves the content up and makes its y grow. A move of 180
  // passes; 40 would hardly show the next mission and 400 would skip past it.
  ASSERT_TRUE(ui::ScrollOver(world(), "Canvas/LevelSelectPanel/LevelScroll", -1));
  const float moved = scroll->content->anchoredPosition.y - before;
  EXPECT_GE(moved, 100.0f) << "one notch down shows the next mission";
  EXPECT_LE(moved, 300.0f);
}

TEST_F(DesktopMenus, HoverBrightensAButtonVisibly) {
  EventSystem& es = ui::System(world());
  Vector2 p;
  ASSERT_TRUE(ui::VisiblePoint(world(), "Canvas/StartCanvas/OnlineButton", p));
  Graphic* g = world().Find("Canvas/StartCanvas/OnlineButton")->GetComponent<Graphic>();
  // The resting colour has to be read before the pointer arrives, since the same graphic is read
  // again afterwards.
  const Color rest = g->finalColor();
  es.PointerMove(-1, p);
  world().Run(1);
  es.UpdateLayout();
  const Color hover = g->finalColor();
  // A resting blue of 0.5 has to rise above 0.65.
  EXPECT_GT(hover.b, rest.b * 1.3f) << "at least 30 % brighter under the mouse";
}

// With mouse and keyboard the touch controls stay hidden (the keys still drive them) and a
// reticle shows; a finger brings them up; the option can always show or always hide them.
TEST_F(DesktopMenus, TouchControlsWaitForAFingerUnlessTheOptionSaysOtherwise) {
  // Pointer -1 is the mouse and 0, used for the tap below, is a finger. The way into flight is
  // clicked here step by step with the mouse, because one touch on the way would already bring up
  // the controls.
  constexpr int kMouse = -1;
  const std::string stick = "Canvas/PlayerPanel/LeftJoystick";
  auto mouseClick = [&](const std::string& path) { return ui::Click(world(), path, kMouse); };
  ASSERT_TRUE(mouseClick("Canvas/StartCanvas/SinglePlayerButton"));
  ASSERT_TRUE(RunUntil([&] { return Shown(gm().policyPanel); }, 1));
  ASSERT_TRUE(mouseClick("Canvas/PolicyPanel/AgreeButton"));
  world().Run(1);
  ASSERT_TRUE(mouseClick("Canvas/LevelSelectPanel/StartButton"));
  ASSERT_TRUE(RunUntil([&] { return Shown(gm().inventoryPanel); }, 8));
  ASSERT_TRUE(mouseClick("Canvas/MenuMusic/InventoryPanel/ResumeButton"));
  world().Run(1);
  EXPECT_FALSE(ui::IsPressable(world(), stick)) << "hidden for a mouse player";
  EXPECT_TRUE(Shown(std::string("Canvas/PlayerPanel/Reticle")));
  EXPECT_TRUE(ui::IsPressable(world(), "Canvas/PlayerPanel/PauseButton"));
  // The keys still drive the hidden stick.
  world().ctx<ControlBindings>().SetInput({{}, {0, 1}, {}});
  world().Run(2);
  EXPECT_GT(gm().leftJoystick->Vertical(), 0.5f);
  // Lets go of the stick again, so the gamepad check that follows does not start with an axis
  // held.
  world().ctx<ControlBindings>().SetInput({});
  world().Run(2);

  // A gamepad shows them: its sticks stand for the on-screen ones.
  {
    ControlInput pad;
    // The flag alone is enough to show the controls; no stick is moved.
    pad.pad = true;
    world().ctx<ControlBindings>().SetInput(pad);
    world().Run(1);
    EXPECT_TRUE(ui::IsPressable(world(), stick));
    world().ctx<ControlBindings>().SetInput({});
  }
  ui::Tap(world(), {5, 5}, 0);  // a finger anywhere
  world().Run(1);
  EXPECT_TRUE(ui::IsPressable(world(), stick));
  EXPECT_FALSE(Shown(std::string("Canvas/PlayerPanel/Reticle")));

  render::PlayerOptions& options = world().ctx<render::PlayerOptions>();
  // Starts from a copy of the current settings, so only the touch option changes. Value 2 must
  // hide the controls even though a finger has just brought them up, and value 1 must show them
  // again.
  render::FrontendSettings never = options.settings();
  never.touchControls = 2;
  options.Set(never);
  world().Run(1);
  EXPECT_FALSE(ui::IsPressable(world(), stick)) << "always hidden";
  render::FrontendSettings always = never;
  always.touchControls = 1;
  options.Set(always);
  world().Run(1);
  EXPECT_TRUE(ui::IsPressable(world(), stick));
  // Set also writes the choice to the settings store, not only to the running options.
  EXPECT_EQ(world().settings().GetInt("Options.TouchControls"), 1);
}

// The mouse aims the mounts and its button fires them, through the same input path the window
// uses (the front-end's router), on the real ship of mission 1.
TEST_F(DesktopMenus, TheMouseButtonFiresTheShipsWeaponsWhereTheMouseAims) {
  OpenLevelMap();
  StartAndLaunch();
  GameObject* ship = ThirdPersonInput::LocalPlayerInstance(world());
  ASSERT_NE(ship, nullptr);
  WeaponController* weapons = ship->GetComponent<WeaponController>();
  ASSERT_NE(weapons, nullptr);
  int fired = 0;
  // The listener counts into a local variable, so the world must not run on once this test has
  // returned.
  weapons->Fired.AddListener([&] { ++fired; });
  const Vector2 screen = ui::System(world()).screenSize();
  render::InputRouter router(world());
  // The pointer is routed before the world steps, so each frame acts on the input given for it.
  // The position is sent again every time, whether or not it has moved.
  auto frame = [&](Vector2 at, bool down) {
    render::InputFrame f;
    render::InputPointer mouse;
    mouse.position = at;
    mouse.down = down;
    f.pointers.push_back(mouse);
    router.Route(f, screen);
    world().Run(1);
  };
  // Aiming without the button turns the turrets and does not fire.
  const Vector2 right = screen * 0.5f + Vector2{screen.y * 0.3f, 0};
  // The point lies 30 % of the screen height to the right of the centre: on a 1280 by 720 screen
  // that is (856, 360).
  for (int i = 0; i < 30; ++i) frame(right, false);
  EXPECT_EQ(fired, 0);
  // Here vert2 is the value that follows the aim to the right, so it must have grown although the
  // button was never pressed.
  EXPECT_GT(weapons->vert2, 0.3f) << "aimed to the right";
  for (int i = 0; i < 60; ++i) frame(right, true);
  EXPECT_GT(fired, 0) << "the held button fires";
  // Taken straight after the last held frame, so even one shot fired after the release would fail
  // the check.
  const int afterHold = fired;
  for (int i = 0; i < 30; ++i) frame(right, false);
  EXPECT_EQ(fired, afterHold) << "letting go stops";
}

}  // namespace
}  // namespace zeph
