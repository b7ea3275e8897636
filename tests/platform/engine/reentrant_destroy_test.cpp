// Hooks that delete things while the World is already deleting or deactivating them.
#include <gtest/gtest.h>

#include <functional>

#include "platform/engine/world.h"
#include "support/test_world.h"

namespace zeph::test {
namespace {

// Counts its hooks and runs a test's action from OnDisable or OnDestroy.
class Hooked : public Component {
 public:
  std::function<void(Hooked&)> onDisable, onDestroy;
  int disables = 0, destroys = 0;
  int* destroyCounter = nullptr;
  void OnDisable() override {
    ++disables;
    if (auto f = std::exchange(onDisable, nullptr)) f(*this);
  }
  void OnDestroy() override {
    ++destroys;
    if (destroyCounter) ++*destroyCounter;
    if (auto f = std::exchange(onDestroy, nullptr)) f(*this);
  }
};

using ReentrantDestroyTest = WorldTest;

TEST_F(ReentrantDestroyTest, ComponentDestroyedAgainFromItsOwnDisableIsDeletedOnce) {
  GameObject* go = world.CreateGameObject("A");
  int destroyed = 0;
  auto* c = go->AddComponent<Hooked>();
  c->destroyCounter = &destroyed;
  c->onDisable = [this](Hooked& self) { world.DestroyImmediate(&self); };
  Ref<Hooked> ref(c);
  world.DestroyImmediate(c);
  EXPECT_FALSE(ref);
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(go->GetComponent<Hooked>(), nullptr);
  world.Tick(0.02f);
}

TEST_F(ReentrantDestroyTest, ComponentWhoseHookDeletesItsObjectStopsCleanly) {
  GameObject* go = world.CreateGameObject("A");
  auto* c = go->AddComponent<Hooked>();
  c->onDestroy = [this, go](Hooked&) { world.DestroyImmediate(go); };
  Ref<GameObject> ref(go);
  world.DestroyImmediate(c);
  EXPECT_FALSE(ref);
  world.Tick(0.02f);
}

// A hook that deletes another component or a child while its object is switched off: every
// survivor is still disabled, nothing freed is touched.
TEST_F(ReentrantDestroyTest, DeactivationSurvivesHooksThatDeleteComponentsAndChildren) {
  struct Case {
    const char* name;
    int victim;  // index of the component the first one deletes; -1: delete child 0 instead
  };
  for (Case k : {Case{"earlier sibling deleted", 0}, Case{"later sibling deleted", 2},
                 Case{"child deleted", -1}}) {
    SCOPED_TRACE(k.name);
    GameObject* go = world.CreateGameObject("Parent");
    std::vector<Ref<Hooked>> comps;
    for (int i = 0; i < 4; ++i) comps.emplace_back(go->AddComponent<Hooked>());
    std::vector<Ref<GameObject>> kids;
    for (int i = 0; i < 3; ++i) {
      GameObject* kid = world.CreateGameObject("Kid");
      kid->transform().SetParent(&go->transform(), false);
      kid->AddComponent<Hooked>();
      kids.emplace_back(kid);
    }
    Ref<Hooked> victim = k.victim >= 0 ? comps[k.victim] : nullptr;
    Ref<GameObject> kidVictim = kids[0];
    comps[1]->onDisable = [&, this](Hooked&) {
      if (victim) world.DestroyImmediate(victim.get());
      else world.DestroyImmediate(kidVictim.get());
    };
    go->SetActive(false);
    for (auto& c : comps) {
      if (!c) continue;
      EXPECT_FALSE(c->isActiveAndEnabled());
      EXPECT_EQ(c->disables, 1);
    }
    for (auto& kid : kids) {
      if (!kid) continue;
      EXPECT_FALSE(kid->activeInHierarchy());
      EXPECT_FALSE(kid->GetComponent<Hooked>()->isActiveAndEnabled());
    }
    if (k.victim >= 0)
      EXPECT_FALSE(victim);
    else
      EXPECT_FALSE(kidVictim);
    world.DestroyImmediate(go);
  }
  world.Tick(0.02f);
}

TEST_F(ReentrantDestroyTest, ObjectDeletedAgainFromItsOwnDestroyHookIsDeletedOnce) {
  GameObject* go = world.CreateGameObject("A");
  GameObject* kid = world.CreateGameObject("Kid");
  kid->transform().SetParent(&go->transform(), false);
  int destroyed = 0;
  auto* c = go->AddComponent<Hooked>();
  c->destroyCounter = &destroyed;
  auto* k = kid->AddComponent<Hooked>();
  k->destroyCounter = &destroyed;
  // Both the object and its child's component asked again from inside the deletion.
  c->onDestroy = [this, go, k](Hooked&) {
    world.DestroyImmediate(go);
    world.DestroyImmediate(k);
  };
  Ref<GameObject> ref(go);
  world.DestroyImmediate(go);
  EXPECT_FALSE(ref);
  EXPECT_EQ(destroyed, 2);
  world.Tick(0.02f);
}

}  // namespace
}  // namespace zeph::test
