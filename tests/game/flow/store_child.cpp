// store_child: the game as a second process for the store tests.
//   store_child load STORE [nobody]        start up, print what loaded and what the player was told
//   store_child victories STORE COUNT GO   win COUNT missions in a row through the victory sequence
//   store_child gold STORE COUNT GO        add 7 gold COUNT times, then set "Options.Quality"
// GO is a file to wait for before the loop (so two copies run at once); "-" starts at once.
// With "nobody" (when run as root) the process drops to user and group 65534 first.
#include <grp.h>
#include <unistd.h>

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
  if (mode == "load") {
    if (argc > 3 && std::string(argv[3]) == "nobody" && ::geteuid() == 0) {
      if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) return 3;
    }
    std::printf("%s", zeph::test::BootAndSummarize(store).ToText().c_str());
    return 0;
  }
  if (argc < 5) return 64;
  if (mode == "victories") return Victories(store, std::stoi(argv[3]), argv[4]);
  if (mode == "gold") return Gold(store, std::stoi(argv[3]), argv[4]);
  return 64;
}
