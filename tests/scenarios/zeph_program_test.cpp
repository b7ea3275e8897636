// The zeph program itself: run headless as a player without a display would, it plays the first
// mission with its bot and exits 0; with a settings file the bot keeps its progress and plays the
// next mission on each run; the plain frame run and bad arguments behave too.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

struct ProgramRun {
  int exitCode = -1;
  std::string out;
};

// Runs zeph with args (stderr dropped), from a folder without assets so the built-in path is used.
ProgramRun Zeph(const std::string& args) {
  const std::string cmd = "cd / && env -u DISPLAY -u WAYLAND_DISPLAY -u ZEPH_ASSETS " + std::string(ZEPH_PROGRAM) +
                          " " + args + " 2>/dev/null";
  ProgramRun r;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf;
  while (size_t n = fread(buf.data(), 1, buf.size(), p)) r.out.append(buf.data(), n);
  const int status = pclose(p);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

TEST(ZephProgram, WithoutADisplayTheBotPlaysTheFirstMissionAndExitsZero) {
  const ProgramRun r = Zeph("");
  EXPECT_EQ(r.exitCode, 0) << r.out;
  for (const char* line : {"no display found, running headless", "pressing Single Player",
                           "highlighted 1", "destroyed by a shot of the player's ship, 0 left", "\"Reward: 50 Gold\"",
                           "completedLevel 1, gold 100 -> ", "bot: done, quitting"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
}

TEST(ZephProgram, WithASettingsFileTheBotPlaysTheNextMissionOnEachRun) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("zeph-program-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string store = (dir / "zeph.sqlite").string();
  for (int mission = 1; mission <= 3; ++mission) {
    SCOPED_TRACE("run " + std::to_string(mission));
    const ProgramRun r = Zeph("--headless --bot --settings " + store);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    for (const std::string& line : {"highlighted " + std::to_string(mission), "completedLevel " + std::to_string(mission),
                                   std::string("bot: done, quitting")})
      EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

// The whole campaign from a fresh install: each run plays the next mission and wins it, until the
// level map shows every mission played.
TEST(ZephProgram, FromAFreshInstallTheBotWinsEveryMissionInOrder) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("zeph-campaign-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string store = (dir / "zeph.sqlite").string();
  bool last = false, scanner = false;
  for (int mission = 1; mission <= 30 && !last; ++mission) {
    SCOPED_TRACE("mission " + std::to_string(mission));
    const ProgramRun r = Zeph("--headless --bot --settings " + store);
    ASSERT_EQ(r.exitCode, 0) << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0);
    for (const std::string& line : {"highlighted " + std::to_string(mission), "completedLevel " + std::to_string(mission),
                                   std::string("bot: done, quitting")})
      ASSERT_NE(r.out.find(line), std::string::npos) << line;
    scanner = scanner || r.out.find("bot: bought the Scanner") != std::string::npos;
    last = r.out.find("; locked none;") != std::string::npos &&
           r.out.find(" " + std::to_string(mission) + "; locked none;") != std::string::npos;
  }
  EXPECT_TRUE(last) << "the level map never showed every mission played";
  EXPECT_TRUE(scanner) << "against the stealth ships the bot bought a Scanner";
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

TEST(ZephProgram, PlainHeadlessRunsAndBadArguments) {
  ProgramRun r = Zeph("--headless --frames 30");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("headless run of scene 'OpeningScene': 30 frames"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("bot:"), std::string::npos) << "no bot when frames are asked for";
  r = Zeph("--headless --scene RenderTest --frames 5");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("scene 'RenderTest'"), std::string::npos) << r.out;
  EXPECT_EQ(Zeph("--headless --bot-until orbit").exitCode, 2);
  EXPECT_EQ(Zeph("--headless --scene NoSuchScene --frames 1").exitCode, 2);
  EXPECT_EQ(Zeph("--headless --bot --scene RenderTest").exitCode, 2);
}

}  // namespace
