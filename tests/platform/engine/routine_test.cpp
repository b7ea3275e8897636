/*
 * Runs coroutines on components in a test world and checks when each kind of wait resumes and what
 * ends a routine. StartCoroutine runs a routine up to its first wait at once; the tests then
 * advance the world with Frames, RunSeconds or Tick and look at the trace, flag or counter the
 * routine leaves behind. The scheduler's count of active routines shows whether an ended routine
 * was really dropped.
 */
#include <gtest/gtest.h>

#include "platform/engine/routine_scheduler.h"
#include "platform/engine/world.h"
#include "support/test_world.h"

namespace zeph::test {
namespace {

class Scripted : public Component {
 public:
  std::vector<std::string> trace;
  Routine Child() {
    trace.push_back("child-start");
    co_await WaitForSeconds(0.5f);
    trace.push_back("child-end");
  }
  // Chains a frame wait, a nested routine and a real-time wait. Child starts in the same step that
  // awaits it, so "child-start" follows "main-frame" with no frame between.
  Routine Main() {
    trace.push_back("main-start");
    co_await NextFrame();
    trace.push_back("main-frame");
    co_await Child();
    trace.push_back("main-after-child");
    co_await WaitForSecondsRealtime(1.0f);
    trace.push_back("main-realtime");
  }
  // Never ends by itself. It counts before it waits, so the first count falls inside
  // StartCoroutine and n frames later ticks is n + 1.
  Routine Forever() {
    for (;;) {
      ++ticks;
      co_await NextFrame();
    }
  }
  int ticks = 0;
};

class RoutineTest : public WorldTest {};

TEST_F(RoutineTest, StartsAtOnceAndNestedChildResumesParent) {
  auto* s = world.CreateGameObject("S")->AddComponent<Scripted>();
  auto h = s->StartCoroutine(s->Main());
  EXPECT_EQ(s->trace, (std::vector<std::string>{"main-start"}));
  Frames(1);
  EXPECT_EQ(s->trace.back(), "child-start");
  // Just over the child's 0.5 seconds, so the child ends and the parent goes on to its next wait
  // within this run.
  world.RunSeconds(0.51f);
  EXPECT_EQ(s->trace.back(), "main-after-child");
  world.RunSeconds(1.01f);
  EXPECT_EQ(s->trace.back(), "main-realtime");
  EXPECT_FALSE(world.routines().IsRunning(h.id()));
}

TEST_F(RoutineTest, GameWaitsFreezeAtTimeScaleZeroButRealtimeWaitsGoOn) {
  struct W : Component {
    bool game = false, real = false;
    Routine G() {
      co_await WaitForSeconds(1);
      game = true;
    }
    Routine R() {
      co_await WaitForSecondsRealtime(1);
      real = true;
    }
  };
  auto* w = world.CreateGameObject("W")->AddComponent<W>();
  (void)w->StartCoroutine(w->G());
  (void)w->StartCoroutine(w->R());
  // Set before any frame has run, so neither wait has used up any of its second. Game time then
  // stays at 0 for the three real seconds, and G still needs its full second afterwards, which
  // 1.05 covers.
  world.time().timeScale = 0;
  world.RunSeconds(3);
  EXPECT_FALSE(w->game);
  EXPECT_TRUE(w->real);
  EXPECT_EQ(world.time().time, 0.0f);
  world.time().timeScale = 1;
  world.RunSeconds(1.05f);
  EXPECT_TRUE(w->game);
}

TEST_F(RoutineTest, DeactivatingTheOwnerStopsRoutinesButDisablingDoesNot) {
  auto* s = world.CreateGameObject("S")->AddComponent<Scripted>();
  (void)s->StartCoroutine(s->Forever());
  Frames(3);
  // One count at the start plus three frames. Two more frames while disabled give 6, and after
  // deactivation the count stays at 6.
  EXPECT_EQ(s->ticks, 4);
  s->SetEnabled(false);
  Frames(2);
  EXPECT_EQ(s->ticks, 6);
  s->gameObject().SetActive(false);
  Frames(2);
  EXPECT_EQ(s->ticks, 6);
  EXPECT_EQ(world.routines().activeCount(), 0u);
}

TEST_F(RoutineTest, StopCoroutineAndDestroyEndRoutines) {
  auto* s = world.CreateGameObject("S")->AddComponent<Scripted>();
  auto h = s->StartCoroutine(s->Forever());
  Frames(1);
  s->StopCoroutine(h);
  Frames(2);
  // One count at the start and one from the single frame before the stop; the two later frames add
  // nothing.
  EXPECT_EQ(s->ticks, 2);
  (void)s->StartCoroutine(s->Forever());
  // From here the test reads only the scheduler's count, because s goes away with its object.
  world.Destroy(&s->gameObject());
  Frames(2);
  EXPECT_EQ(world.routines().activeCount(), 0u);
}

TEST_F(RoutineTest, WaitUntilFixedUpdateAndEndOfFrameOrder) {
  struct O : Component {
    // Must point at a trace before the first tick, since the hooks write through it without a
    // check.
    std::vector<std::string>* out;
    bool flag = false;
    void Update() override { out->push_back("Update"); }
    void FixedUpdate() override { out->push_back("FixedUpdate"); }
    void LateUpdate() override { out->push_back("LateUpdate"); }
    Routine A() {
      co_await WaitForFixedUpdate();
      out->push_back("AfterFixed");
      co_await WaitForEndOfFrame();
      out->push_back("EndOfFrame");
      co_await WaitUntil([this] { return flag; });
      out->push_back("Until");
    }
  };
  std::vector<std::string> trace;
  auto* o = world.CreateGameObject("O")->AddComponent<O>();
  o->out = &trace;
  (void)o->StartCoroutine(o->A());
  world.Tick(0.02f);
  // Both waits finish inside one tick: the first right after FixedUpdate, the second after
  // LateUpdate.
  EXPECT_EQ(trace, (std::vector<std::string>{"FixedUpdate", "AfterFixed", "Update", "LateUpdate",
                                             "EndOfFrame"}));
  Frames(2);
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "Until"), 0);
  o->flag = true;
  trace.clear();
  Frames(1);
  // Routines resume between Update and LateUpdate.
  EXPECT_EQ(trace, (std::vector<std::string>{"FixedUpdate", "Update", "Until", "LateUpdate"}));
}

TEST_F(RoutineTest, InvokeRepeatingFollowsGameTimeAndCancels) {
  auto* c = world.CreateGameObject("C")->AddComponent<Component>();
  int fired = 0;
  c->InvokeRepeating("Regen", [&] { ++fired; }, 4, 4);
  world.RunSeconds(12.01f);
  // Fires at 4, 8 and 12 seconds. After the cancel, 8 more seconds would have covered 16 and 20,
  // but the count stays at 3.
  EXPECT_EQ(fired, 3);
  EXPECT_TRUE(c->IsInvoking("Regen"));
  c->CancelInvoke("Regen");
  world.RunSeconds(8);
  EXPECT_EQ(fired, 3);
  int once = 0;
  c->Invoke("Once", [&] { ++once; }, 0.5f);
  world.RunSeconds(2);
  EXPECT_EQ(once, 1);
}

TEST_F(RoutineTest, ExceptionEndsOnlyThatRoutine) {
  struct E : Component {
    Routine Bad() {
      co_await NextFrame();
      throw std::runtime_error("bad");
    }
  };
  auto* e = world.CreateGameObject("E")->AddComponent<E>();
  auto* s = world.CreateGameObject("S")->AddComponent<Scripted>();
  (void)e->StartCoroutine(e->Bad());
  (void)s->StartCoroutine(s->Forever());
  Frames(3);
  // The exception is thrown during the first of these frames. It neither leaves Frames nor
  // disturbs the other routine, which reaches 1 + 3 counts and is the one still active.
  EXPECT_EQ(s->ticks, 4);
  EXPECT_EQ(world.routines().activeCount(), 1u);
}

}  // namespace
}  // namespace zeph::test
