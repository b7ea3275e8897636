/*
 * Loads, adds and unloads small scenes built from JSON and checks when their objects appear and
 * vanish. Each scene has one named root object, so finding that name in the world tells whether
 * the scene is loaded. LoadSceneNow acts at once and returns an error text, empty on success.
 * LoadScene and the async calls are requests that a later frame carries out, which is why the
 * tests run frames before checking.
 */
#include <gtest/gtest.h>

#include "platform/core/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/world.h"
#include "recorder.h"
#include "support/test_world.h"

namespace zeph::test {
namespace {

nlohmann::json SceneDoc(const char* rootName) {
  // The extra brace layers make arrays, giving {"objects": [{"name": rootName, "components":
  // [{"type": "Transform"}]}]}.
  return {{"objects", {{{"name", rootName}, {"components", {{{"type", "Transform"}}}}}}}};
}

class SceneTest : public WorldTest {
 protected:
  void SetUp() override {
    // The first argument is the build index, which LoadSceneAsync(1, ...) and buildIndex() refer
    // to later.
    world.scenes().Register(0, "OpeningScene", {"", [] { return SceneDoc("Loader"); }});
    world.scenes().Register(1, "Main", {"", [] { return SceneDoc("GameManager"); }});
    world.scenes().Register(2, "Broken", {"", [] {
                              return nlohmann::json{{"objects", {{{"name", "X"}, {"components", {{{"type", "Nope"}}}}}}}};
                            }});
  }
};

TEST_F(SceneTest, SingleLoadReplacesScenesButKeepsSurvivors) {
  ASSERT_EQ(world.scenes().LoadSceneNow("OpeningScene"), "");
  GameObject* keeper = world.CreateGameObject("LevelManager");
  world.DontDestroyOnLoad(keeper);
  // True means the request was accepted, not that the scene is loaded.
  EXPECT_TRUE(world.scenes().LoadScene("Main"));
  EXPECT_NE(world.Find("Loader"), nullptr) << "a load request completes at the end of the frame";
  Frames(1);
  EXPECT_EQ(world.Find("Loader"), nullptr);
  EXPECT_NE(world.Find("GameManager"), nullptr);
  EXPECT_NE(world.Find("LevelManager"), nullptr);
  EXPECT_EQ(world.scenes().GetActiveScene()->name(), "Main");
  EXPECT_EQ(world.scenes().GetActiveScene()->buildIndex(), 1);
}

TEST_F(SceneTest, AsyncAdditiveLoadHoldsAtNinetyPercentUntilActivationAllowed) {
  ASSERT_EQ(world.scenes().LoadSceneNow("OpeningScene"), "");
  auto op = world.scenes().LoadSceneAsync(1, LoadSceneMode::Additive);
  ASSERT_TRUE(op);
  // Set before the first frame, so the load can get ready but not activate.
  op->allowSceneActivation = false;
  EXPECT_EQ(op->progress(), 0.0f);
  Frames(3);
  EXPECT_FLOAT_EQ(op->progress(), 0.9f);
  EXPECT_FALSE(op->isDone());
  EXPECT_EQ(world.Find("GameManager"), nullptr);
  op->allowSceneActivation = true;
  Frames(1);
  EXPECT_TRUE(op->isDone());
  EXPECT_NE(world.Find("GameManager"), nullptr);
  EXPECT_NE(world.Find("Loader"), nullptr);
  auto unload = world.scenes().UnloadSceneAsync("OpeningScene");
  Frames(1);
  EXPECT_TRUE(unload->isDone());
  EXPECT_EQ(world.Find("Loader"), nullptr);
  EXPECT_EQ(world.scenes().sceneCount(), 1);
}

TEST_F(SceneTest, BrokenSceneLeavesTheLoadedScenesUntouched) {
  ASSERT_EQ(world.scenes().LoadSceneNow("Main"), "");
  // Installed before the load because the failure comes out in the log; the LoadScene request
  // itself returns before the scene is read.
  LogCapture capture;
  world.scenes().LoadScene("Broken");
  Frames(1);
  EXPECT_NE(world.Find("GameManager"), nullptr);
  EXPECT_EQ(world.Find("X"), nullptr);
  EXPECT_TRUE(capture.Contains("unknown component type \"Nope\""));
  // A name that was never registered is refused right away, unlike "Broken", which fails while
  // loading.
  EXPECT_FALSE(world.scenes().LoadScene("NotRegistered"));
}

TEST_F(SceneTest, UnloadRunsOnDestroyOfSceneObjects) {
  EventLog log;
  // A Recorder copies sink when it is constructed, so this has to come before AddComponent.
  Recorder::sink = &log;
  ASSERT_EQ(world.scenes().LoadSceneNow("OpeningScene"), "");
  world.Find("Loader")->AddComponent<Recorder>();
  world.scenes().LoadScene("Main");
  Frames(1);
  // sink is static and would otherwise still point at this test's local log in later tests.
  Recorder::sink = nullptr;
  EXPECT_EQ(log.Of("Loader").back(), "OnDestroy");
}

}  // namespace
}  // namespace zeph::test
