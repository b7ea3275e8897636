// Steps the scenario tests share: a player's way from the start menu to a mission, through the
// real buttons of the main scene (see ui_driver.h), in a headless World on the virtual clock.
// Each step asserts its own outcome; a caller that must stop on it wraps it in
// ASSERT_NO_FATAL_FAILURE.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "game/flow/game_manager.h"
#include "game/flow/save_state.h"
#include "platform/engine/world.h"
#include "support/test_world.h"
#include "support/ui_driver.h"

namespace zeph::test {

inline bool Shown(const Ref<GameObject>& go) { return go && go->activeInHierarchy(); }
template <class C>
bool Shown(const Ref<C>& c) {
  return c && c->gameObject().activeInHierarchy();
}

// Runs frames of 1/60 s until pred holds; false after seconds of virtual time.
inline bool RunUntil(World& world, const std::function<bool()>& pred, float seconds) {
  for (int i = 0; i < static_cast<int>(seconds * 60); ++i) {
    if (pred()) return true;
    world.Run(1);
  }
  return pred();
}

// Start menu → Single Player → consent, which a first run must ask for → level map.
inline void AgreeOnFirstRun(World& world, GameManager& gm) {
  ASSERT_TRUE(ui::Click(world, "Canvas/StartCanvas/SinglePlayerButton"));
  ASSERT_TRUE(RunUntil(world, [&] { return Shown(gm.policyPanel); }, 1));
  ASSERT_TRUE(ui::Click(world, "Canvas/PolicyPanel/AgreeButton"));
  world.Run(1);
}

// Start menu → Single Player → (consent when asked) → level map.
inline void OpenLevelMap(World& world, GameManager& gm) {
  ASSERT_TRUE(ui::Click(world, "Canvas/StartCanvas/SinglePlayerButton"));
  ASSERT_TRUE(RunUntil(world, [&] { return Shown(gm.policyPanel) || Shown(gm.levelSelectPanel); }, 1));
  if (Shown(gm.policyPanel)) {
    ASSERT_TRUE(ui::Click(world, "Canvas/PolicyPanel/AgreeButton"));
  }
  ASSERT_EQ(gm.gameState, GameState::INLEVELSELECT);
  world.Run(1);  // the map scrolls its next mission into view
}

// Start on the level map → the hangar the camera switch shows.
inline void StartToHangar(World& world, GameManager& gm) {
  ASSERT_TRUE(ui::Click(world, "Canvas/LevelSelectPanel/StartButton"));
  ASSERT_TRUE(RunUntil(world, [&] { return Shown(gm.inventoryPanel); }, 8));
}

// The hangar's Launch: the mission plays.
inline void LaunchFromHangar(World& world, GameManager& gm) {
  ASSERT_TRUE(ui::Click(world, "Canvas/MenuMusic/InventoryPanel/ResumeButton"));
  ASSERT_EQ(gm.gameState, GameState::PLAYING);
}


// The fixture of the scenario tests: the whole game on a save file of the test's own, started in
// SetUp; Launch() again is a restart of the program on the same file.
class ScenarioTest : public ::testing::Test {
 protected:
  void SetUp() override { Launch(); }
  void Launch() {
    g.reset();
    g = std::make_unique<GameWorld>((dir.path() / "zeph.sqlite").string());
    ASSERT_TRUE(g->Boot());
  }
  World& world() { return g->world; }
  GameManager& gm() { return *g->gm(); }
  static bool Shown(const Ref<GameObject>& go) { return test::Shown(go); }
  bool RunUntil(const std::function<bool()>& pred, float seconds) { return test::RunUntil(world(), pred, seconds); }
  void OpenLevelMap() { test::OpenLevelMap(world(), gm()); }
  void StartToHangar() { test::StartToHangar(world(), gm()); }
  // The save record as the store holds it now.
  SaveState Stored() {
    SaveState st;
    EXPECT_TRUE(SaveState::FromXml(world().settings().GetString("VuvidedSave"), st).ok);
    return st;
  }

  TempDir dir;
  std::unique_ptr<GameWorld> g;
};

}  // namespace zeph::test
