/*
 * Pins down when the engine calls a component's hooks and what a World keeps to itself. Recorder
 * components write their hooks to an EventLog through a static sink, and the tests compare that
 * log after ticks of 0.02 s, each of which holds one fixed step. They cover activation, enabling,
 * deferred destruction, edits made during Update and exceptions. The rest checks that objects and
 * context stay within one World, and how lookups treat paths, tags, types and inactive objects.
 */
#include <gtest/gtest.h>

#include "platform/core/log.h"
#include "platform/engine/world.h"
#include "recorder.h"
#include "support/test_world.h"

namespace zeph::test {
namespace {

// The log is a base constructed before the World, so it outlives the World's teardown hooks.
struct LogHolder {
  EventLog log;
};

// Bases are built in the order listed and destroyed in reverse, so LogHolder must stay ahead of
// WorldTest.
class LifecycleTest : public LogHolder, public WorldTest {
 protected:
  // The sink is static and shared by all Recorders, so it is set here, before a test adds the
  // first one, and cleared again so that it never points at the log of a finished test.
  LifecycleTest() { Recorder::sink = &log; }
  ~LifecycleTest() override { Recorder::sink = nullptr; }
};

using Events = std::vector<std::string>;

TEST_F(LifecycleTest, FirstFrameRunsAwakeEnableStartThenPhasesInOrder) {
  GameObject* go = world.CreateGameObject("A");
  go->AddComponent<Recorder>();
  // Both hooks run inside AddComponent(), before any tick, because the object is active. Start
  // waits for the first frame.
  EXPECT_EQ(log.Of("A"), (Events{"Awake", "OnEnable"}));
  // 1/50 s is exactly one fixed step.
  world.Tick(0.02f);
  EXPECT_EQ(log.Of("A"), (Events{"Awake", "OnEnable", "Start", "FixedUpdate", "Update", "LateUpdate"}));
}

TEST_F(LifecycleTest, DestroyIsDeferredToFrameEndWithDisableThenDestroy) {
  GameObject* go = world.CreateGameObject("A");
  go->AddComponent<Recorder>();
  world.Tick(0.02f);
  // Drops the start-up events so that the last check sees only what follows the call to Destroy().
  log.events.clear();
  Ref<GameObject> ref(go);
  world.Destroy(go);
  EXPECT_TRUE(ref) << "still alive until the end of the frame";
  // Lookup and lifetime part here: Find() skips the object at once, while references to it hold
  // until the frame ends.
  EXPECT_EQ(world.Find("A"), nullptr) << "a destroyed object is no longer found";
  world.Tick(0.02f);
  EXPECT_FALSE(ref);
  // It still ran the frame it was destroyed in, then left.
  EXPECT_EQ(log.Of("A"), (Events{"FixedUpdate", "Update", "LateUpdate", "OnDisable", "OnDestroy"}));
}

TEST_F(LifecycleTest, InactiveObjectAwakesOnlyWhenActivated) {
  GameObject* go = world.CreateGameObject("A");
  go->SetActive(false);
  go->AddComponent<Recorder>();
  world.Tick(0.02f);
  // Even a whole frame does not wake a component on an inactive object; the hooks run inside
  // SetActive(true) instead.
  EXPECT_TRUE(log.Of("A").empty());
  go->SetActive(true);
  EXPECT_EQ(log.Of("A"), (Events{"Awake", "OnEnable"}));
  go->SetActive(false);
  EXPECT_EQ(log.Of("A").back(), "OnDisable");
}

TEST_F(LifecycleTest, DisabledComponentAwakesButDoesNotStartOrUpdate) {
  GameObject* go = world.CreateGameObject("A");
  auto* r = go->AddComponent<Recorder>();
  // Awake and OnEnable have already run in AddComponent(), so disabling adds OnDisable and nothing
  // else.
  r->SetEnabled(false);
  world.Tick(0.02f);
  EXPECT_EQ(log.Of("A"), (Events{"Awake", "OnEnable", "OnDisable"}));
  log.events.clear();
  r->SetEnabled(true);
  world.Tick(0.02f);
  // Awake is not repeated. Start was still owed from the first frame and comes now, before the
  // first update.
  EXPECT_EQ(log.Of("A"), (Events{"OnEnable", "Start", "FixedUpdate", "Update", "LateUpdate"}));
}

TEST_F(LifecycleTest, ParentActivatesBeforeChildren) {
  GameObject* parent = world.CreateGameObject("P");
  parent->SetActive(false);
  GameObject* child = world.CreateGameObject("C");
  child->transform().SetParent(&parent->transform());
  // The child's own flag was never cleared; it is inactive through its parent. So adding its
  // Recorder below triggers no hook until the parent is activated.
  EXPECT_FALSE(child->activeInHierarchy());
  parent->AddComponent<Recorder>();
  child->AddComponent<Recorder>();
  parent->SetActive(true);
  EXPECT_EQ(log.events, (Events{"P.Awake", "P.OnEnable", "C.Awake", "C.OnEnable"}));
}

// Creates a sibling and destroys itself during Update: both edits must wait for safe points.
class Spawner : public Component {
 public:
  void Update() override {
    if (done) return;
    done = true;
    GameObject* s = world().CreateGameObject("Spawned");
    s->AddComponent<Recorder>();
    // The object lives on until the frame ends, so it is still valid for the rest of this Update.
    world().Destroy(&gameObject());
  }
  bool done = false;
};

TEST_F(LifecycleTest, ComponentsCreatedDuringUpdateStartNextFrame) {
  world.CreateGameObject("S")->AddComponent<Spawner>();
  world.Tick(0.02f);
  // The new Recorder is awake at once, but the running frame gives it neither Start nor
  // LateUpdate, though LateUpdate was still to come when it was made.
  EXPECT_EQ(log.Of("Spawned"), (Events{"Awake", "OnEnable"}));
  world.Tick(0.02f);
  EXPECT_EQ(log.Of("Spawned"),
            (Events{"Awake", "OnEnable", "Start", "FixedUpdate", "Update", "LateUpdate"}));
  EXPECT_EQ(world.Find("S"), nullptr);
}

class Thrower : public Component {
 public:
  void Update() override { throw std::runtime_error("boom"); }
};

TEST_F(LifecycleTest, ExceptionInOneHookIsLoggedAndOthersStillRun) {
  LogCapture capture;
  // Made before "A", so the exception comes up ahead of A's own update.
  world.CreateGameObject("T")->AddComponent<Thrower>();
  world.CreateGameObject("A")->AddComponent<Recorder>();
  world.Tick(0.02f);
  EXPECT_TRUE(capture.Contains("boom"));
  // LateUpdate as the last entry shows that the frame went on through its later phases after the
  // exception.
  EXPECT_EQ(log.Of("A").back(), "LateUpdate");
}

TEST(WorldIsolation, TwoWorldsNeverSeeEachOthersObjects) {
  World a(TestOptions()), b(TestOptions());
  a.CreateGameObject("OnlyInA");
  EXPECT_NE(a.Find("OnlyInA"), nullptr);
  EXPECT_EQ(b.Find("OnlyInA"), nullptr);
  {
    // The scope makes b the current World for this block only; lookups on a and b name their World
    // and do not depend on it.
    World::Scope s(b);
    EXPECT_EQ(World::Current(), &b);
  }
  // An object of one World cannot be cloned into another by either overload.
  LogCapture capture;
  const GameObject& original = *a.Find("OnlyInA");
  EXPECT_EQ(b.Instantiate(original), nullptr);
  EXPECT_EQ(b.Instantiate(original, Vector3(1, 2, 3), Quaternion::identity()), nullptr);
  // One message for each refused call above.
  EXPECT_EQ(capture.Count("from another World"), 2);
}

struct Counter {
  int value = 0;
};

TEST_F(LifecycleTest, ContextIsPerWorld) {
  world.ctx<Counter>().value = 7;
  World other(TestOptions());
  // Asking another World for the same type yields a fresh Counter with its initial 0, not the 7
  // stored in the first.
  EXPECT_EQ(other.ctx<Counter>().value, 0);
  EXPECT_EQ(world.ctx<Counter>().value, 7);
}

TEST_F(LifecycleTest, FindByPathTagAndType) {
  GameObject* root = world.CreateGameObject("Canvas");
  GameObject* menu = world.CreateGameObject("StartMenu");
  menu->transform().SetParent(&root->transform());
  GameObject* button = world.CreateGameObject("PlayButton");
  button->transform().SetParent(&menu->transform());
  button->SetTag("Team2");
  button->AddComponent<Recorder>();
  EXPECT_EQ(world.Find("Canvas/StartMenu/PlayButton"), button);
  // A bare name also finds an object deep in the tree, with no need for the full path.
  EXPECT_EQ(world.Find("PlayButton"), button);
  EXPECT_EQ(world.FindWithTag("Team2"), button);
  EXPECT_EQ(world.FindObjectOfType<Recorder>(), button->GetComponent<Recorder>());
  // Only the middle object is switched off, but the button below it is inactive in the hierarchy
  // too, so lookups by path and by tag both lose it.
  menu->SetActive(false);
  EXPECT_EQ(world.Find("Canvas/StartMenu/PlayButton"), nullptr);
  EXPECT_EQ(world.FindGameObjectsWithTag("Team2").size(), 0u);
  // Passing true includes inactive objects, so the Recorder is found although the menu is off.
  EXPECT_NE(world.FindObjectOfType<Recorder>(true), nullptr);
}

}  // namespace
}  // namespace zeph::test
