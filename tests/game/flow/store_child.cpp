// store_child: the game as a second process for the store tests.
//   store_child victories STORE COUNT GO   win COUNT missions in a row through the victory sequence
//   store_child gold STORE COUNT GO        add 7 gold COUNT times, then set "Options.Quality"
// GO is a file to wait for before the loop (so two copies run at once); "-" starts at once.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "game/flow/store_probe.h"

namespace {

using namespace zeph;

void WaitFor(const std::string& go) {
  if (go == "-") return;
  for (int i = 0; i < 30000 && !std::filesystem::exists(go); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

int Victories(const std::string& store, int count, const std::string& go) {
  test::GameWorld g(store);
  if (!g.Boot()) return 2;
  std::printf("ready\n");
  std::fflush(stdout);
  WaitFor(go);
  GameManager* gm = g.gm();
  for (int i = 0; i < count; ++i) {
    const int mission = i % g.lm()->missionCount();
    gm->missionLevel = mission;
    g.world.time().timeScale = 1;
    gm->GameVictory();
    g.Seconds(9.5f);  // the whole sequence: record at 1 s, reward shown at 7 s
    std::printf("won %d\n", mission);
    std::fflush(stdout);
  }
  return 0;
}

int Gold(const std::string& store, int count, const std::string& go) {
  test::GameWorld g(store);
  if (!g.Boot()) return 2;
  std::printf("ready\n");
  std::fflush(stdout);
  WaitFor(go);
  for (int i = 0; i < count; ++i) {
    g.lm()->AddGold(7);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  g.world.settings().SetInt("Options.Quality", 2);
  std::printf("done\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 64;
  const std::string mode = argv[1], store = argv[2];
  if (argc < 5) return 64;
  if (mode == "victories") return Victories(store, std::stoi(argv[3]), argv[4]);
  if (mode == "gold") return Gold(store, std::stoi(argv[3]), argv[4]);
  return 64;
}
