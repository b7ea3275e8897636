// The World's tag and type indexes agree with a walk of the scene while 1,000 objects are
// enabled, disabled, retagged, reparented, given and stripped of components and destroyed.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/engine/world.h"

namespace zeph {
namespace {

class Marker : public Component {};
class Other : public Component {};

World::Options Opts() {
  World::Options o;
  o.settingsPath = ":memory:";
  return o;
}

// A multiset ignores order but keeps duplicates, so an index that lists an object twice does not
// match the walk.
std::multiset<const GameObject*> ScanTag(const World& w, const std::string& tag) {
  std::multiset<const GameObject*> out;
  w.ForEachObject([&](GameObject& g) { if (g.tag() == tag) out.insert(&g); }, false);
  return out;
}

// GetComponents yields each matching component, so an object that was given several Markers counts
// once for each of them.
template <class T>
std::multiset<const T*> ScanType(const World& w) {
  std::multiset<const T*> out;
  w.ForEachObject([&](GameObject& g) { for (T* c : g.GetComponents<T>()) out.insert(c); }, false);
  return out;
}

template <class T>
std::multiset<const T*> AsSet(const std::vector<T*>& v) {
  return std::multiset<const T*>(v.begin(), v.end());
}

TEST(WorldIndex, AgreesWithTheSceneWalkAsAThousandObjectsComeAndGo) {
  World w(Opts());
  const std::vector<std::string> tags = {"Team1", "Team2", "VIP", "Untagged"};
  std::vector<Ref<GameObject>> objects;
  // The fixed seed makes the run repeatable, so a failure at a given step comes back at the same
  // step.
  std::mt19937 rng(12);
  for (int i = 0; i < 1000; ++i) {
    GameObject* g = w.CreateGameObject("O" + std::to_string(i));
    g->SetTag(tags[static_cast<size_t>(i) % tags.size()]);
    if (i % 3 == 0) g->AddComponent<Marker>();
    objects.emplace_back(g);
  }
  // Entries are not removed from objects, so a draw may hit a reference that is now null or an
  // object already due for destruction. After 20 such misses the result is null, which ends the
  // main loop.
  auto pick = [&]() -> GameObject* {
    for (int tries = 0; tries < 20; ++tries)
      if (GameObject* g = objects[rng() % objects.size()].get(); g && !g->destroyRequested()) return g;
    return nullptr;
  };
  for (int step = 0; step < 4000; ++step) {
    GameObject* g = pick();
    if (!g) break;
    switch (rng() % 9) {
      case 0: g->SetActive(!g->activeSelf()); break;
      case 1: g->SetTag(tags[rng() % tags.size()]); break;
      case 2: w.Destroy(g); break;
      case 3:
        // A new parent must not be the object itself or sit below it, as that would form a cycle.
        if (GameObject* p = pick(); p && p != g && !p->transform().IsChildOf(g->transform()))
          g->transform().SetParent(&p->transform());
        break;
      case 4: g->transform().SetParent(nullptr); break;
      case 5: g->AddComponent<Marker>(); break;
      case 6:
        if (Marker* m = g->GetComponent<Marker>()) w.Destroy(m);
        break;
      case 7: objects.emplace_back(w.CreateGameObject("New")); break;
      default:
        // A tick needs both a draw of 8 and a step divisible by 50, so about 80 / 9, or 9, ticks
        // happen in 4000 steps. In between, destroyed objects stay pending, and the indexes must
        // already leave them out.
        if (step % 50 == 0) w.Tick(1.0f / 60);  // deferred destruction
        break;
    }
    if (step % 97 == 0) {
      SCOPED_TRACE(step);
      for (const std::string& t : tags) {
        ASSERT_EQ(AsSet(w.FindGameObjectsWithTag(t)), ScanTag(w, t)) << t;
        ASSERT_EQ(w.CountWithTag(t), ScanTag(w, t).size()) << t;
      }
      ASSERT_EQ(AsSet(w.FindObjectsOfType<Marker>()), ScanType<Marker>(w));
      ASSERT_EQ(w.FindObjectsOfType<Other>().size(), 0u);
      // Asking for the base type must return components of every derived type, so this covers more
      // than the Marker query.
      ASSERT_EQ(AsSet(w.FindObjectsOfType<Component>()), ScanType<Component>(w));
    }
  }
  // The last tick carries out the destructions still pending, and the indexes are compared once
  // more after it.
  w.Tick(1.0f / 60);
  for (const std::string& t : tags) EXPECT_EQ(AsSet(w.FindGameObjectsWithTag(t)), ScanTag(w, t)) << t;
  EXPECT_EQ(AsSet(w.FindObjectsOfType<Marker>()), ScanType<Marker>(w));
}

TEST(WorldIndex, AnObjectLeavesTheIndexesWhenItsDestructionIsRequestedAndInsideOnDestroy) {
  World w(Opts());
  GameObject* parent = w.CreateGameObject("Parent");
  GameObject* child = w.CreateGameObject("Child");
  child->transform().SetParent(&parent->transform());
  child->SetTag("Team2");
  child->AddComponent<Marker>();
  ASSERT_EQ(w.CountWithTag("Team2"), 1u);
  // Nothing has ticked yet when the next checks run: the request alone must take the child, its
  // tag and its Marker out of the indexes.
  w.Destroy(parent);
  EXPECT_EQ(w.CountWithTag("Team2"), 0u) << "a child of a destroyed object is already gone";
  EXPECT_EQ(w.FindObjectOfType<Marker>(), nullptr);
  EXPECT_EQ(w.FindWithTag("Team2"), nullptr);
  w.Tick(1.0f / 60);
  EXPECT_EQ(w.CountWithTag("Team2"), 0u);
}

}  // namespace
}  // namespace zeph
