#include "platform/device/toast_queue.h"

#include <gtest/gtest.h>

namespace zeph {
namespace {

std::string At(ToastQueue& q, double now) {
  const std::string* s = q.Current(now);
  return s ? *s : "<none>";
}

TEST(ToastQueueTest, EachToastShowsForItsDurationInTurn) {
  ToastQueue q;
  EXPECT_EQ(q.duration(), 2.0);
  EXPECT_EQ(At(q, 0), "<none>");
  q.Show("first", 10.0);
  q.Show("second", 10.5);
  q.Show("third", 11.0);
  struct Step { double now; const char* showing; };
  const Step steps[] = {
      {10.0, "first"},  {11.99, "first"},  {12.0, "second"}, {13.99, "second"},
      {14.0, "third"},  {15.99, "third"},  {16.0, "<none>"},
  };
  for (const Step& s : steps) EXPECT_EQ(At(q, s.now), s.showing) << s.now;
  EXPECT_EQ(q.size(), 0u);
}

TEST(ToastQueueTest, TimingDoesNotDependOnHowOftenItIsRead) {
  ToastQueue q;
  q.Show("a", 0);
  q.Show("b", 0);
  q.Show("c", 0);
  // Nobody looked for five seconds: "c" started at 4 and still has a second left.
  EXPECT_EQ(At(q, 5.0), "c");
  EXPECT_EQ(At(q, 6.0), "<none>");
  // A toast shown after a quiet spell starts at once.
  q.Show("d", 100);
  EXPECT_EQ(At(q, 100), "d");
  EXPECT_EQ(At(q, 101.9), "d");
  EXPECT_EQ(At(q, 102), "<none>");
}

TEST(ToastQueueTest, ALongToastKeepsItsOwnDurationAndTheNextWaitsForIt) {
  ToastQueue q;
  q.Show("long", 0, 12);
  q.Show("short", 0);
  EXPECT_EQ(At(q, 11.9), "long");
  EXPECT_EQ(At(q, 12.1), "short");
  EXPECT_EQ(At(q, 14.1), "<none>");
}

TEST(ToastQueueTest, BacklogIsBoundedAndClearable) {
  ToastQueue q(1.0);
  for (int i = 0; i < 40; ++i) q.Show("t" + std::to_string(i), 0);
  EXPECT_EQ(q.size(), ToastQueue::kMaxPending + 1);
  EXPECT_EQ(At(q, 0), "t0");   // the showing one stays
  EXPECT_EQ(At(q, 1), "t24");  // oldest waiting ones were dropped
  EXPECT_EQ(At(q, 16.5), "t39");
  q.Clear();
  EXPECT_EQ(At(q, 16.5), "<none>");
}

}  // namespace
}  // namespace zeph
