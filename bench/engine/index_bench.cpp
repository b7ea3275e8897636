// Finding by tag and counting the enemies among 5,000 objects: the World's tag index against the
// walk of the scene that every look-up used to make (kept here for comparison).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/engine/world.h"

namespace zeph {
namespace {

World::Options Opts() {
  World::Options o;
  o.settingsPath = ":memory:";
  return o;
}

// 1,000 roots with 4 children each; every fifth object an enemy ("Team2"), 10 "VIP".
struct Scene5000 {
  World world{Opts()};
  std::vector<GameObject*> enemies;
  explicit Scene5000(int objects) {
    int made = 0;
    while (made < objects) {
      GameObject* root = world.CreateGameObject("Root");
      Tag(root, made++);
      for (int c = 0; c < 4 && made < objects; ++c) {
        GameObject* child = world.CreateGameObject("Child");
        child->transform().SetParent(&root->transform());
        Tag(child, made++);
      }
    }
  }
  void Tag(GameObject* g, int i) {
    if (i % 5 == 0) {
      g->SetTag("Team2");
      enemies.push_back(g);
    } else if (i % 500 == 1) {
      g->SetTag("VIP");
    }
  }
};

size_t ScanCount(const World& w, std::string_view tag) {
  size_t n = 0;
  w.ForEachObject([&](GameObject& g) { n += g.CompareTag(tag); }, false);
  return n;
}

std::vector<GameObject*> ScanFind(const World& w, std::string_view tag) {
  std::vector<GameObject*> out;
  w.ForEachObject([&](GameObject& g) { if (g.CompareTag(tag)) out.push_back(&g); }, false);
  return out;
}

void BM_FindByTag_SceneWalk(benchmark::State& state) {
  Scene5000 s(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(ScanFind(s.world, "Team2"));
  state.counters["found"] = static_cast<double>(ScanFind(s.world, "Team2").size());
}
BENCHMARK(BM_FindByTag_SceneWalk)->Arg(5000);

void BM_FindByTag_Index(benchmark::State& state) {
  Scene5000 s(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(s.world.FindGameObjectsWithTag("Team2"));
  state.counters["found"] = static_cast<double>(s.world.FindGameObjectsWithTag("Team2").size());
}
BENCHMARK(BM_FindByTag_Index)->Arg(5000);

void BM_FindFirstWithTag_SceneWalk(benchmark::State& state) {
  Scene5000 s(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    GameObject* found = nullptr;
    s.world.ForEachObject([&](GameObject& g) { if (!found && g.CompareTag("VIP")) found = &g; }, false);
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_FindFirstWithTag_SceneWalk)->Arg(5000);

void BM_FindFirstWithTag_Index(benchmark::State& state) {
  Scene5000 s(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(s.world.FindWithTag("VIP"));
}
BENCHMARK(BM_FindFirstWithTag_Index)->Arg(5000);

// One removal: an enemy leaves (disabled here, so the scene stays the same size) and the
// enemies and escorted ships are counted again, as the game manager does on every removal.
template <bool kIndex>
void EnemyRecount(benchmark::State& state) {
  Scene5000 s(static_cast<int>(state.range(0)));
  size_t i = 0;
  for (auto _ : state) {
    GameObject* e = s.enemies[i++ % s.enemies.size()];
    e->SetActive(false);
    if constexpr (kIndex)
      benchmark::DoNotOptimize(s.world.CountWithTag("Team2") + s.world.CountWithTag("VIP"));
    else
      benchmark::DoNotOptimize(ScanCount(s.world, "Team2") + ScanCount(s.world, "VIP"));
    e->SetActive(true);
  }
}
void BM_EnemyCountPerRemoval_SceneWalk(benchmark::State& state) { EnemyRecount<false>(state); }
void BM_EnemyCountPerRemoval_Index(benchmark::State& state) { EnemyRecount<true>(state); }
BENCHMARK(BM_EnemyCountPerRemoval_SceneWalk)->Arg(5000);
BENCHMARK(BM_EnemyCountPerRemoval_Index)->Arg(5000);

// A wave: all 1,000 enemies destroyed one by one, each removal recounting, then frame end.
template <bool kIndex>
void WaveOfRemovals(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto s = std::make_unique<Scene5000>(static_cast<int>(state.range(0)));
    state.ResumeTiming();
    for (GameObject* e : s->enemies) {
      s->world.Destroy(e);
      if constexpr (kIndex)
        benchmark::DoNotOptimize(s->world.CountWithTag("Team2") + s->world.CountWithTag("VIP"));
      else
        benchmark::DoNotOptimize(ScanCount(s->world, "Team2") + ScanCount(s->world, "VIP"));
    }
    s->world.Tick(1.0f / 60);
    state.PauseTiming();
    s.reset();
    state.ResumeTiming();
  }
}
void BM_WaveOf1000Removals_SceneWalk(benchmark::State& state) { WaveOfRemovals<false>(state); }
void BM_WaveOf1000Removals_Index(benchmark::State& state) { WaveOfRemovals<true>(state); }
BENCHMARK(BM_WaveOf1000Removals_SceneWalk)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WaveOf1000Removals_Index)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zeph
