// The game started on asset files this build cannot read, as after an update of the files
// without the program: a template naming a component type or field the build lacks, a field of
// the wrong kind, a template that includes itself. Each is refused with a clear error, the game
// does not crash, and a main scene that cannot load is told on the loading screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "game/flow/loader.h"
#include "game_world.h"
#include "platform/core/log.h"
#include "platform/ui/text.h"
#include "support/scenario_steps.h"
#include "support/ui_driver.h"

namespace zeph::test {
namespace {

namespace fs = std::filesystem;

enum class Break { UnknownType, UnknownField, WrongKind, IncludesItself };

struct BrokenCase {
  const char* name;
  const char* templateName;  // the template file broken
  Break how;
  bool mainSceneLoads;
  const char* expect;  // a warning that must appear
};

// A copy of the game's assets with one template broken (the other folders linked).
void CopyAssets(const fs::path& to, const BrokenCase& c) {
  const fs::path from = fs::path(ZEPH_SOURCE_DIR) / "assets";
  fs::create_directories(to);
  for (const auto& e : fs::directory_iterator(from))
    if (e.path().filename() != "templates") fs::create_directory_symlink(e.path(), to / e.path().filename());
  fs::create_directories(to / "templates");
  for (const auto& e : fs::directory_iterator(from / "templates")) {
    if (e.path().stem() != c.templateName) {
      fs::copy_file(e.path(), to / "templates" / e.path().filename());
      continue;
    }
    std::ifstream in(e.path());
    nlohmann::json j = nlohmann::json::parse(in);
    nlohmann::json& comps = j["components"];
    switch (c.how) {
      case Break::UnknownType: comps.push_back({{"type", "ComponentOfANewerBuild"}}); break;
      case Break::UnknownField: comps[0]["fieldOfANewerBuild"] = 1; break;
      case Break::WrongKind: comps[0]["synchronization"] = 5; break;
      case Break::IncludesItself: j["children"].push_back({{"template", c.templateName}}); break;
    }
    std::ofstream(to / "templates" / e.path().filename()) << j.dump();
  }
}

class BrokenAssetsTest : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenAssetsTest, AreRefusedWithAClearErrorAndTheGameGoesOn) {
  const BrokenCase& c = GetParam();
  TempDir dir;
  ASSERT_NO_FATAL_FAILURE(CopyAssets(dir.path() / "assets", c));
  LogCapture log;
  GameWorld g((dir.path() / "zeph.sqlite").string(), 1, (dir.path() / "assets").string());
  World& w = g.world;
  if (!c.mainSceneLoads) {
    EXPECT_FALSE(g.Boot());
    GameObject* label = ui::Find(w, "LoadingCanvas/Loading");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->GetComponent<Text>()->text, Loader::kFailedText) << "the loading screen tells the player";
    EXPECT_TRUE(log.Contains("The main scene could not be loaded"));
  } else {
    ASSERT_TRUE(g.Boot());
    GameManager& gm = *g.gm();
    ASSERT_NO_FATAL_FAILURE(OpenLevelMap(w, gm));
    ASSERT_NO_FATAL_FAILURE(StartToHangar(w, gm));
    ASSERT_NO_FATAL_FAILURE(LaunchFromHangar(w, gm));
    g.Seconds(5);
  }
  EXPECT_TRUE(log.Contains(std::string("Template \"") + c.templateName + "\" failed to load"));
  EXPECT_TRUE(log.Contains(c.expect)) << "no warning says \"" << c.expect << "\"";
}

INSTANTIATE_TEST_SUITE_P(
    Table, BrokenAssetsTest,
    ::testing::Values(
        BrokenCase{"PlanetOfTheMainScene", "Earth", Break::UnknownType, false,
                   "unknown component type \"ComponentOfANewerBuild\""},
        BrokenCase{"TheFirstLevel", "Level01", Break::WrongKind, true,
                   "Cannot instantiate \"Level01\": the template did not load"},
        BrokenCase{"AnEnemyInsideTheFirstLevel", "EnemyScout", Break::IncludesItself, true,
                   "template \"EnemyScout\" includes itself"},
        BrokenCase{"ThePlayersShip", "PlayerShip", Break::UnknownField, true, "fieldOfANewerBuild: unknown field"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zeph::test
