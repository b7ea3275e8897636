/*
 * Covers the path from a URL to a started program: a filter decides which addresses may be opened,
 * OpenUrl passes accepted ones to a launcher, and LaunchDetached starts a process from an argument
 * list. The launcher is a parameter, so the OpenUrl test records calls and opens no browser.
 */
#include "platform/device/open_url.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/core/log.h"

namespace zeph {
namespace {

TEST(OpenUrlTest, AcceptsOnlyPlainWebAddresses) {
  // The URL is a std::string so that it can hold a NUL byte. That case passes its length, 22,
  // because the literal would otherwise end at the NUL and become a valid address.
  struct Case { std::string url; bool ok; };
  const Case cases[] = {
      {"https://example.com/privacy", true},
      {"http://example.com", true},
      {"HTTPS://Example.com/a?b=c&d=e#top", true},
      {"https://user@example.com:8443/p%20q", true},
      {"https://example.com/it's(fine);ok", true},
      {"ftp://example.com", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"https://", false},
      {"https:///path", false},
      {"https://:80/", false},
      {"https://example.com/a b", false},
      {"https://example.com/\n--help", false},
      {std::string("https://example.com/\0x", 22), false},
      {"https://example.com/\x1b[31m", false},
      {"https://example.com/\x7f", false},
      {"https://example.com/\"quoted\"", false},
      {"https://example.com/`id`", false},
      {"https://example.com/\\x", false},
      {"https://exämple.com/", false},
      {"--help", false},
      {"", false},
      {"https://example.com/" + std::string(9000, 'a'), false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsOpenableUrl(c.url), c.ok) << c.url;
}

TEST(OpenUrlTest, HandsTheUrlToXdgOpenAsOneArgument) {
  // Expected warnings would clutter the test output, so the console is muted here and turned back
  // on at the end.
  Log::SetConsole(false);
  std::vector<std::vector<std::string>> calls;
  Launcher record = [&](const std::vector<std::string>& argv) {
    calls.push_back(argv);
    return true;
  };
  LogCapture log;
  EXPECT_TRUE(OpenUrl("https://example.com/a?x=1;y=$(id)", record));
  // Fatal, because the next check reads calls[0].
  ASSERT_EQ(calls.size(), 1u);
  // The semicolon and $(id) arrive unchanged inside one argument.
  EXPECT_EQ(calls[0], (std::vector<std::string>{"xdg-open", "https://example.com/a?x=1;y=$(id)"}));
  EXPECT_EQ(log.Warnings(), 0);

  EXPECT_FALSE(OpenUrl("file:///etc/passwd", record));
  EXPECT_FALSE(OpenUrl("https://example.com/\n", record));
  EXPECT_EQ(calls.size(), 1u) << "refused URLs never reach the launcher";
  EXPECT_EQ(log.Warnings(), 2);
  EXPECT_FALSE(log.lines().back().text.find('\n') != std::string::npos) << "control characters are not logged";

  Launcher missing = [](const std::vector<std::string>&) { return false; };
  // A launcher that returns false makes OpenUrl fail too, and the reason is logged.
  EXPECT_FALSE(OpenUrl("https://example.com", missing));
  EXPECT_TRUE(log.Contains("xdg-open is not available"));
  Log::SetConsole(true);
}

TEST(LaunchDetachedTest, RunsTheProgramWithoutAShell) {
  namespace fs = std::filesystem;
  // The process id keeps test runs at the same time out of each other's directory.
  fs::path dir = fs::temp_directory_path() / ("zeph-launch-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // A shell would split this at the space and run the substitution and the second command.
  fs::path target = dir / "a b;touch x $(touch y)";
  ASSERT_TRUE(LaunchDetached({"touch", target.string()}));
  // The launched program runs on its own, so the file may appear after the call returns. Waits up
  // to 500 times 10 ms, about 5 seconds.
  for (int i = 0; i < 500 && !fs::exists(target); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(fs::exists(target));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

  // A program that cannot be started, whether looked up by name or given by path, is reported to
  // the caller, as is an empty argument list.
  EXPECT_FALSE(LaunchDetached({"zeph-no-such-program-here"}));
  EXPECT_FALSE(LaunchDetached({"/nonexistent/prog"}));
  EXPECT_FALSE(LaunchDetached({}));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace zeph
