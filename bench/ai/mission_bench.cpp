// A whole mission headless: the game starts from a fresh install and the bot plays the first
// mission through the menus (start menu, level map, hangar, launch, the fight with its enemy
// ships and turrets, the reward) until it quits, on the virtual clock of 1/60 s frames. One
// iteration is one whole run; "x_real_time" is the game time a player would spend (frames / 60)
// divided by the wall time the run took. Target: 100 or more.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "apps/zeph/mission_bot.h"
#include "content/game_content.h"
#include "platform/engine/scene.h"
#include "platform/engine/world.h"

namespace zeph {
namespace {

constexpr int kFrameLimit = 240 * 60;  // the program's own bound on a bot run

World::Options Options() {
  World::Options o;
  o.settingsPath = ":memory:";
  o.seed = 1;
  o.headless = true;
  o.assetRoot = std::string(ZEPH_SOURCE_DIR) + "/assets";
  return o;
}

void BM_WholeMission(benchmark::State& state) {
  double gameSeconds = 0, wallSeconds = 0;
  int won = 0, kills = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    World world(Options());
    World::Scope scope(world);
    content::RegisterGameContent(world);
    if (!world.scenes().LoadSceneNow(content::kOpeningScene).empty()) {
      state.SkipWithError("the opening scene does not load");
      return;
    }
    MissionBot& bot = world.ctx<MissionBot>();
    bot.Configure([](const std::string&) {}, BotStage::Done);
    int frames = 0;
    while (frames < kFrameLimit && !world.quitRequested()) {
      world.Run(1);
      ++frames;
    }
    wallSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    gameSeconds += frames / 60.0;
    won += bot.finished() && !bot.lost();
    kills += bot.targetsKilledByPlayer();
  }
  state.counters["game_s"] = gameSeconds / static_cast<double>(state.iterations());
  state.counters["x_real_time"] = wallSeconds > 0 ? gameSeconds / wallSeconds : 0;
  state.counters["won"] = won;
  state.counters["kills"] = kills;
}
BENCHMARK(BM_WholeMission)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zeph

BENCHMARK_MAIN();
