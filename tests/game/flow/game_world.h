// A headless World running the game's real start-up: the content registered, "OpeningScene"
// loaded, frames run until the main scene is up. Shared by the game-flow and scenario tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "content/game_content.h"
#include "game/flow/game_manager.h"
#include "game/common/item_manager.h"
#include "game/flow/level_manager.h"
#include "platform/core/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/storage/settings_store.h"
#include "platform/engine/world.h"
#include "support/test_world.h"

namespace zeph::test {

class GameWorld {
 public:
  // settingsPath ":memory:" for a fresh install; a file path to keep progress between Worlds.
  // assetRoot empty: the source tree's assets.
  explicit GameWorld(std::string settingsPath = ":memory:", uint64_t seed = 1, std::string assetRoot = {})
      : world(Options(settingsPath, seed, std::move(assetRoot))), scope(world) {
    content::RegisterGameContent(world);
  }

  static World::Options Options(const std::string& settingsPath, uint64_t seed, std::string assetRoot = {}) {
    World::Options o = TestOptions(seed, std::move(assetRoot));
    o.settingsPath = settingsPath;
    return o;
  }

  // Loads the loading scene and runs until the loader has finished (the main scene is up and
  // the loading scene unloaded). Fails the test when that takes more than 10 s of game time.
  ::testing::AssertionResult Boot() {
    const std::string error = world.scenes().LoadSceneNow(content::kOpeningScene);
    if (!error.empty()) return ::testing::AssertionFailure() << error;
    for (int i = 0; i < 600; ++i) {
      world.Run(1);
      if (world.scenes().GetSceneByName(content::kMainScene) &&
          !world.scenes().GetSceneByName(content::kOpeningScene) && gm())
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "the main scene did not come up";
  }

  GameManager* gm() { return GameManager::Instance(world); }
  LevelManager* lm() { return LevelManager::Instance(world); }
  ItemManager* im() { return ItemManager::Instance(world); }

  // Runs game seconds in frames of 1/60 s (real time advances even while time is stopped).
  void Seconds(float s) { world.Run(static_cast<int>(s * 60.0f + 0.5f)); }

  // From the start menu to the level map in story mode, the policy agreed.
  void ToLevelMap() {
    gm()->StartSPGame();
    world.Run(2);
    gm()->policyAgreed();
    world.Run(1);
  }
  // From the start menu straight into mission `index`, then 3.5 s of play: the camera switch and
  // the level are done and the player's ship flies.
  void StartMission(int index) {
    ToLevelMap();
    gm()->SetLevel(index);
    lm()->missionLevel = index;
    gm()->StartGame();
    Seconds(3.5f);
  }

  World world;
  World::Scope scope;
};

}  // namespace zeph::test
