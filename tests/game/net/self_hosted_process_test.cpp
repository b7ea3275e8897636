// The three programs of self-hosted play as processes on loopback: a zeph-master, a `zeph
// --headless` hosting a game through its menu and a second one joining it from the list; both
// games end in the same room, and the registration shows both players.
#include <gtest/gtest.h>

#include <csignal>
#include <regex>
#include <thread>
#include <string>
#include <vector>

#include "tests/server/master/master_process.h"

namespace zeph {
namespace {

using master::test::CertDir;
using master::test::Master;
using vesk::test::ChildProcess;
using namespace std::chrono_literals;

std::vector<std::string> GameArgs(const Master& m, const std::string& role, const std::string& name) {
  return {"--headless",  "--seconds", "60",
          "--master",    "https://127.0.0.1:" + std::to_string(m.port),
          "--master-cert", (CertDir() / "ca.pem").string(),
          "--stun",      "127.0.0.1:" + std::to_string(m.stunPort),
          "--bind",      "127.0.0.1",
          role,          "Alpha",
          "--name",      name};
}

std::string RoomOf(const std::string& line) {
  std::smatch m;
  return std::regex_search(line, m, std::regex("in room \"([^\"]+)\"")) ? m[1].str() : std::string();
}

TEST(SelfHostedProcesses, AHostingAndAJoiningGameEndInTheSameRoom) {
  Master master;
  ChildProcess host;
  ASSERT_TRUE(host.Start(ZEPH_PROGRAM, GameArgs(master, "--host-game", "Ann")));
  const auto registered = host.WaitForLine("self-hosted: registered", 30s);
  ASSERT_TRUE(registered) << host.Output();
  const int64_t id = std::stoll(registered->substr(registered->rfind(' ') + 1));
  const auto hostRoom = host.WaitForLine("with 1 players", 1s);
  ASSERT_TRUE(hostRoom) << host.Output();
  auto record = master.Find(id);
  ASSERT_TRUE(record);
  EXPECT_EQ((*record)["gameName"], "Alpha");

  ChildProcess guest;
  ASSERT_TRUE(guest.Start(ZEPH_PROGRAM, GameArgs(master, "--join-game", "Bob")));
  const auto guestRoom = guest.WaitForLine("with 2 players", 30s);
  ASSERT_TRUE(guestRoom) << guest.Output();
  ASSERT_TRUE(host.WaitForLine("with 2 players", 10s)) << host.Output();
  EXPECT_EQ(RoomOf(*guestRoom), RoomOf(*hostRoom));
  EXPECT_TRUE(guest.WaitForLine("self-hosted: joining Alpha at 127.0.0.1:" + std::to_string((*record)["port"].get<int>()), 1s))
      << guest.Output();
  // The master told each side of the other, and the registration counts both players.
  EXPECT_TRUE(master.proc.WaitForLine("master connect", 1s)) << master.proc.Output();
  bool counted = false;
  for (int i = 0; i < 100 && !counted; ++i) {
    auto r = master.Find(id);
    counted = r && (*r)["playerCount"] == 2;
    if (!counted) std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(counted);
  guest.Signal(SIGTERM);
  host.Signal(SIGTERM);
  EXPECT_TRUE(guest.Wait(5s));
  EXPECT_TRUE(host.Wait(5s));
}

}  // namespace
}  // namespace zeph
