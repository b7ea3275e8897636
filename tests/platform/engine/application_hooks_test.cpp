// Pause, focus and quit reach every component as a phase does: a throwing hook is logged and the
// walk goes on, and a hook that deletes other objects leaves the broadcast safe.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/log.h"
#include "platform/engine/world.h"

namespace zeph {
namespace {

World::Options Opts() {
  World::Options o;
  o.settingsPath = ":memory:";
  return o;
}

// Each hook writes the object's name and what it heard to a shared log, so a test reads off both
// who was reached and in which order. The two references are empty unless a test sets them.
class Hooks : public Component {
 public:
  std::vector<std::string>* log = nullptr;
  bool throwOnPause = false;
  Ref<GameObject> destroyOnQuit;  // deleted at once from the quit hook
  Ref<GameObject> destroyLaterOnFocus;

  void OnApplicationPause(bool paused) override {
    // Thrown before the log is written, so a throwing object leaves no line of its own.
    if (throwOnPause) throw std::runtime_error("pause failed");
    log->push_back(gameObject().name() + (paused ? " paused" : " resumed"));
  }
  void OnApplicationFocus(bool focused) override {
    log->push_back(gameObject().name() + (focused ? " focused" : " unfocused"));
    if (GameObject* g = destroyLaterOnFocus.get()) world().Destroy(g);
  }
  void OnApplicationQuit() override {
    log->push_back(gameObject().name() + " quit");
    if (GameObject* g = destroyOnQuit.get()) world().DestroyImmediate(g);
  }
};

class ApplicationHooksTest : public ::testing::Test {
 protected:
  Hooks* Make(const std::string& name) {
    Hooks* h = w.CreateGameObject(name)->AddComponent<Hooks>();
    // The hooks use this pointer unchecked, so it must be set before the first broadcast.
    h->log = &log;
    return h;
  }
  World w{Opts()};
  std::vector<std::string> log;
};

TEST_F(ApplicationHooksTest, AThrowingPauseHookIsLoggedAndTheOthersStillHearIt) {
  Make("A");
  Make("B")->throwOnPause = true;
  Make("C");
  LogCapture capture;
  EXPECT_NO_THROW(w.SendApplicationPause(true));
  EXPECT_EQ(log, (std::vector<std::string>{"A paused", "C paused"}));
  EXPECT_TRUE(capture.Contains("Exception in"));
  // The logged message carries the hook, the object's name and the exception's text.
  EXPECT_TRUE(capture.Contains("OnApplicationPause on 'B': pause failed"));
}

TEST_F(ApplicationHooksTest, AQuitHookThatDeletesAnotherObjectLeavesTheBroadcastSafe) {
  Hooks* a = Make("A");
  Hooks* b = Make("B");
  Make("C");
  // A was made first and hears the quit first, so B is gone before its turn comes. The walk must
  // skip B and still reach C.
  a->destroyOnQuit = &b->gameObject();  // B has not heard the quit yet
  w.SendApplicationQuit();
  EXPECT_EQ(log, (std::vector<std::string>{"A quit", "C quit"}));
  EXPECT_EQ(w.Find("B"), nullptr);
}

TEST_F(ApplicationHooksTest, AnObjectDestroyedDuringFocusStillHearsItAndGoesAtTheFrameEnd) {
  Hooks* a = Make("A");
  Hooks* b = Make("B");
  a->destroyLaterOnFocus = &b->gameObject();
  w.SendApplicationFocus(false);
  EXPECT_EQ(log, (std::vector<std::string>{"A unfocused", "B unfocused"}))
      << "a deferred destruction keeps the object until the frame ends, as in a phase";
  // This tick ends the frame and carries out the destruction that the focus hook asked for, so the
  // second broadcast finds A alone.
  w.Tick(1.0f / 60);
  EXPECT_EQ(w.Find("B"), nullptr);
  log.clear();
  w.SendApplicationFocus(true);
  EXPECT_EQ(log, (std::vector<std::string>{"A focused"}));
}

}  // namespace
}  // namespace zeph
