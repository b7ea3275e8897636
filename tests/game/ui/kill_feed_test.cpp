// The kill feed's column: lines wait their turn (a second apart, after the newest moved a row),
// equal waiting lines show once, entries fade, the font follows the screen width, and a name
// with markup is drawn as typed.
#include "game/ui/kill_feed.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/render/components/immediate_gui.h"
#include "platform/ui/text.h"
#include "support/test_world.h"

namespace zeph {
namespace {

const std::string kLine = "0.3,0.4,1;Ann|1,1,1; splashed |1,0.4,0.5;Bob";

class KillFeedTest : public test::WorldTest {
 protected:
  // One drawing pass at game time `now` after a frame of dt.
  void Pass(float dt, int width = 1080) {
    now += dt;
    feed.Display(gui(), now, dt, width);
  }
  void Passes(float seconds, float dt = 1.0f / 60.0f) {
    for (int i = 0; i < static_cast<int>(seconds / dt + 0.5f); ++i) Pass(dt);
  }
  ImmediateGui& gui() { return world.ctx<ImmediateGui>(); }
  KillMessage feed;
  float now = 5;
};

TEST_F(KillFeedTest, ASecondKillWaitsUntilTheFirstHasMovedUpARowAndASecondHasPassed) {
  EXPECT_EQ(feed.EntryPosition(), (Vector2{10, 315}));
  feed.QueueMessage(kLine);
  feed.QueueMessage("1,0.4,0.5;Bob|1,1,1; splashed |0.3,0.4,1;Ann");
  Pass(1.0f / 60);
  ASSERT_EQ(feed.messages.size(), 1u);
  EXPECT_FLOAT_EQ(feed.messages[0].startTime, now);
  const float first = now;
  // Nothing moves within the first second; then the column moves up at 40 px/s while the second
  // waits, and it goes on screen once the first is a whole row (45 px, about 1.1 s) up.
  while (feed.messages.size() == 1 && now < first + 5) Pass(1.0f / 60);
  ASSERT_EQ(feed.messages.size(), 2u);
  EXPECT_NEAR(now - first, 1 + 45.0f / 40.0f, 0.05f);
  EXPECT_EQ(feed.messages[0].message.substr(0, 13), "1,0.4,0.5;Bob") << "newest first";
  EXPECT_FLOAT_EQ(feed.messages[0].position.y, 315);
  EXPECT_LE(feed.messages[1].position.y, 270.5f);
  EXPECT_TRUE(feed.queue.empty());
}

TEST_F(KillFeedTest, TheSameLineWaitingTwiceShowsOnce) {
  feed.QueueMessage(kLine);
  feed.QueueMessage(kLine);
  EXPECT_EQ(feed.queue.size(), 1u);
  Pass(1.0f / 60);
  // Once on screen, an equal line may queue again.
  feed.QueueMessage(kLine);
  EXPECT_EQ(feed.queue.size(), 1u);
  EXPECT_EQ(feed.messages.size(), 1u);
}

TEST_F(KillFeedTest, EntriesFadeInAndFadeOutWhenOldOrAboveTheFadeLine) {
  feed.QueueMessage(kLine);
  Pass(1.0f / 60);
  Passes(0.25f);
  EXPECT_FLOAT_EQ(feed.messages[0].alpha, 1) << "faded in within 0.2 s";
  // Risen above y = 150 while young: it fades out at 0.25 a second.
  feed.messages[0].position.y = 140;
  Passes(1);
  EXPECT_NEAR(feed.messages[0].alpha, 0.75f, 0.02f);
  Passes(3.1f);
  EXPECT_TRUE(feed.messages.empty()) << "gone once invisible";
  // An entry in the start row that has been up over 10 s fades too.
  feed.QueueMessage(kLine);
  Pass(1.0f / 60);
  Passes(10.5f);
  ASSERT_EQ(feed.messages.size(), 1u);
  EXPECT_LT(feed.messages[0].alpha, 1);
}

TEST_F(KillFeedTest, FontSizeAndSegmentWidthsFollowTheScreenWidth) {
  EXPECT_EQ(KillMessage::FontSize(1080), 35);
  EXPECT_EQ(KillMessage::FontSize(540), 17);
  gui().measure = [](std::string_view text, float) { return static_cast<float>(text.size()) * 10; };
  struct Case {
    int width, fontSize;
    float verbX, victimX;  // 10 + 30 × factor, then + 10 × 10 × factor
  };
  for (const Case c : {Case{1080, 35, 10 + 30 * 3, 10 + 30 * 3 + 100 * 3}, Case{540, 17, 10 + 30, 10 + 30 + 100}}) {
    SCOPED_TRACE(c.width);
    KillMessageEntry entry;
    entry.position = {10, 315};
    entry.message = kLine;
    entry.alpha = 1;
    KillMessage one;
    one.messages.push_back(entry);
    gui().OnRender(world);  // a fresh pass
    one.Display(gui(), 1, 0, c.width);
    const auto& labels = gui().labels();
    ASSERT_EQ(labels.size(), 3u);
    EXPECT_EQ(labels[0].fontSize, c.fontSize);
    EXPECT_FLOAT_EQ(labels[0].x, 10);
    EXPECT_FLOAT_EQ(labels[1].x, c.verbX);
    EXPECT_FLOAT_EQ(labels[2].x, c.victimX);
    EXPECT_EQ(labels[1].text, " splashed ");
    EXPECT_FLOAT_EQ(labels[0].color.b, 1);
    EXPECT_FLOAT_EQ(labels[2].color.r, 1);
    EXPECT_FLOAT_EQ(labels[2].color.g, 0.4f);
    EXPECT_FLOAT_EQ(labels[0].width, static_cast<float>(c.width));
  }
}

TEST_F(KillFeedTest, MarkupInANameIsDrawnAsTyped) {
  KillMessageEntry entry;
  entry.position = {10, 315};
  entry.message = "0.3,0.4,1;<color=green>Eve</noparse>|1,1,1; splashed |1,0.4,0.5;Bob";
  entry.alpha = 1;
  feed.messages.push_back(entry);
  gui().OnRender(world);
  feed.Display(gui(), 1, 0, 1080);
  ASSERT_EQ(gui().labels().size(), 3u);
  const auto runs = ParseRichText(gui().labels()[0].text, Color::white(), 35);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].text, "<color=green>Eve</noparse>");
  EXPECT_EQ(runs[0].color, Color::white()) << "no colour of its own";
}

}  // namespace
}  // namespace zeph
