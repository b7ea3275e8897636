/*
 * Checks how a log line is put together and where it goes: placeholders are filled from the
 * arguments, and the finished text reaches the live captures and, when switched on, the console.
 * The console switch is shared by the whole process. Tests that turn it off to keep the output
 * quiet must turn it on again, because the last test needs the lines on stderr.
 */
#include "platform/core/log.h"

#include <gtest/gtest.h>

#include <thread>

namespace zeph {
namespace {

TEST(LogFormat, Placeholders) {
  struct Case { const char* format; std::vector<std::string> args; const char* expected; };
  // A placeholder without a matching argument and braces that form no valid index stay in the text
  // as they are. The index may have two digits, so {10} is the eleventh argument and not {1}
  // followed by a 0.
  const Case cases[] = {
      {"Player Count = {0}", {"3"}, "Player Count = 3"},
      {"{1} before {0}", {"a", "b"}, "b before a"},
      {"{0}{0}", {"x"}, "xx"},
      {"missing {1}", {"a"}, "missing {1}"},
      {"no args {0}", {}, "no args {0}"},
      {"{10} ten", {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "X"}, "X ten"},
      {"braces {} {x} { {0", {"a"}, "braces {} {x} { {0"},
      {"Population: {0:#,#}", {"1234567"}, "Population: 1,234,567"},
      {"Population: {0:#,#}", {"999"}, "Population: 999"},
      {"{0:#,#}", {"-1000"}, "-1,000"},
  };
  for (const Case& c : cases) EXPECT_EQ(detail::FormatArgs(c.format, c.args), c.expected) << c.format;
}

TEST(LogFormat, ArgumentKinds) {
  EXPECT_EQ(Format("{0} {1} {2} {3}", 7, true, std::string("s"), 1.5f), "7 True s 1.5");
  EXPECT_EQ(Format("{0}", "text"), "text");
}

TEST(LogCaptureTest, SeesLinesWithLevels) {
  Log::SetConsole(false);
  LogCapture capture;
  Log::Info("Loaded Item {0}", "Laser");
  Log::Warning("abilitymanager is null");
  Log::Error("bad {0}", 1);
  auto lines = capture.lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].level, LogLevel::Info);
  EXPECT_EQ(lines[0].text, "Loaded Item Laser");
  EXPECT_EQ(lines[1].level, LogLevel::Warning);
  // Errors count as warnings too: one Warning and one Error make 2.
  EXPECT_EQ(capture.Warnings(), 2);
  EXPECT_TRUE(capture.Contains("Laser"));
  // Counts lines, not occurrences. The letter appears several times in the first two lines, yet
  // the result is 3.
  EXPECT_EQ(capture.Count("a"), 3);
  capture.Clear();
  EXPECT_TRUE(capture.lines().empty());
  Log::SetConsole(true);
}

TEST(LogCaptureTest, OnlyLinesWhileAliveAndFromAllThreads) {
  Log::SetConsole(false);
  Log::Info("before");
  LogCapture capture;
  {
    LogCapture inner;
    Log::Info("both");
    // The outer capture receives this line as well, so a nested capture does not take lines away
    // from it.
    EXPECT_EQ(inner.Count("both"), 1);
  }
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 250; ++i) Log::Info("thread {0} line {1}", t, i);
    });
  // All threads must have finished before counting; 4 threads with 250 lines each make exactly
  // 1000 if none is lost.
  for (auto& th : threads) th.join();
  EXPECT_FALSE(capture.Contains("before"));
  EXPECT_EQ(capture.Count("both"), 1);
  EXPECT_EQ(capture.Count("thread "), 1000);
  EXPECT_EQ(capture.Count("thread 3 line 249"), 1);
  Log::SetConsole(true);
}

TEST(LogConsole, WritesPrefixedLinesToStderr) {
  testing::internal::CaptureStderr();
  Log::Info("hello {0}", 1);
  Log::Warning("careful");
  Log::Error("broken");
  // Switched off before the last line, so "silent" must be missing from the captured text.
  Log::SetConsole(false);
  Log::Info("silent");
  Log::SetConsole(true);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[info] hello 1\n[warning] careful\n[error] broken\n");
}

}  // namespace
}  // namespace zeph
