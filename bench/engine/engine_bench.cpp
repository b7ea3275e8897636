// Engine hot paths: per-frame dispatch against a plain virtual loop, steady-state allocations,
// template instantiation, and a virtual minute of an empty World.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "platform/core/log.h"
#include "platform/engine/reflect.h"
#include "platform/engine/templates.h"
#include "platform/engine/world.h"

// Counts every heap allocation of the process, so a benchmark can report allocations per frame.
// The counting operator new hands out malloc memory that the matching delete frees; GCC sees
// only the free() of a new-ed pointer where it inlines them.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
static std::atomic<long long> g_allocs{0};
void* operator new(std::size_t n) {
  g_allocs.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace zeph {

class Ticker : public Component {
 public:
  int n = 0;
  void Update() override { ++n; }
  void FixedUpdate() override { ++n; }
};

class Waiter : public Component {
 public:
  int n = 0;
  Routine Loop() {
    for (;;) {
      ++n;
      co_await NextFrame();
    }
  }
};

class Part : public Component {
 public:
  float a = 1, b = 2;
  Vector3 v;
  Ref<GameObject> other;
};
ZEPH_REFLECT(Part, Component, a, b, v, other)

namespace {

World::Options Quiet() {
  World::Options o;
  o.settingsPath = ":memory:";
  return o;
}

struct Plain {
  virtual ~Plain() = default;
  virtual void Update() = 0;
};
struct PlainTicker : Plain {
  int n = 0;
  void Update() override { ++n; }
};

void BM_PlainVirtualLoop(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  std::vector<std::unique_ptr<Plain>> owned;
  std::vector<Plain*> items;
  for (int i = 0; i < count; ++i) {
    owned.push_back(std::make_unique<PlainTicker>());
    items.push_back(owned.back().get());
  }
  for (auto _ : state) {
    for (Plain* p : items) p->Update();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_PlainVirtualLoop)->Arg(10000);

// Baseline for the World's dispatch: the same components, called through a packed pointer array.
void BM_PackedComponentLoop(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  World w(Quiet());
  std::vector<Component*> items;
  for (int i = 0; i < count; ++i) items.push_back(w.CreateGameObject("T")->AddComponent<Ticker>());
  for (auto _ : state) {
    for (Component* c : items) c->Update();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_PackedComponentLoop)->Arg(10000);

// A whole frame with only Update listeners (no fixed step: time scale 0), per component.
void BM_UpdateDispatch(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  World w(Quiet());
  for (int i = 0; i < count; ++i) w.CreateGameObject("T")->AddComponent<Ticker>();
  w.time().timeScale = 0;
  w.Tick(0.0f);
  for (auto _ : state) w.Tick(1.0f / 60.0f);
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_UpdateDispatch)->Arg(10000);

void BM_FixedUpdateDispatch(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  World w(Quiet());
  for (int i = 0; i < count; ++i) w.CreateGameObject("T")->AddComponent<Ticker>();
  w.Tick(0.0f);
  // One fixed step and one Update per frame: items = 2 calls per component.
  for (auto _ : state) w.Tick(0.02f);
  state.SetItemsProcessed(state.iterations() * count * 2);
}
BENCHMARK(BM_FixedUpdateDispatch)->Arg(10000);

void BM_StartPerComponent(benchmark::State& state) {
  const int count = 1000;
  for (auto _ : state) {
    state.PauseTiming();
    auto w = std::make_unique<World>(Quiet());
    for (int i = 0; i < count; ++i) w->CreateGameObject("T")->AddComponent<Ticker>();
    state.ResumeTiming();
    w->Tick(0.0f);
    state.PauseTiming();
    w.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_StartPerComponent);

void BM_RoutineResume(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  World w(Quiet());
  w.time().timeScale = 0;
  for (int i = 0; i < count; ++i) {
    auto* c = w.CreateGameObject("R")->AddComponent<Waiter>();
    (void)c->StartCoroutine(c->Loop());
  }
  for (auto _ : state) w.Tick(1.0f / 60.0f);
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_RoutineResume)->Arg(10000);

// Ticks w once per iteration and reports the heap allocations each frame made.
void TickCountingAllocations(benchmark::State& state, World& w) {
  long long before = g_allocs.load();
  long long frames = 0;
  for (auto _ : state) {
    w.Tick(1.0f / 60.0f);
    ++frames;
  }
  state.counters["allocs_per_frame"] =
      static_cast<double>(g_allocs.load() - before) / static_cast<double>(frames);
}

void BM_EmptyFrameAllocations(benchmark::State& state) {
  World w(Quiet());
  w.Tick(0.02f);
  TickCountingAllocations(state, w);
}
BENCHMARK(BM_EmptyFrameAllocations);

void BM_BusyFrameAllocations(benchmark::State& state) {
  World w(Quiet());
  for (int i = 0; i < 1000; ++i) w.CreateGameObject("T")->AddComponent<Ticker>();
  for (int i = 0; i < 1000; ++i) {
    auto* c = w.CreateGameObject("R")->AddComponent<Waiter>();
    (void)c->StartCoroutine(c->Loop());
  }
  w.Tick(0.02f);
  TickCountingAllocations(state, w);
}
BENCHMARK(BM_BusyFrameAllocations);

void BM_InstantiateDestroyTemplate(benchmark::State& state) {
  World w(Quiet());
  World::Scope scope(w);
  // 10 objects (a root and 9 children), 5 components each.
  nlohmann::json root = {{"name", "Ship"}, {"children", nlohmann::json::array()}};
  auto comps = [] {
    nlohmann::json c = nlohmann::json::array();
    for (int k = 0; k < 5; ++k) c.push_back({{"type", "Part"}, {"a", k}, {"other", "Ship"}});
    return c;
  };
  root["components"] = comps();
  for (int i = 0; i < 9; ++i) root["children"].push_back({{"name", "P" + std::to_string(i)}, {"components", comps()}});
  if (!w.templates().Add("Ship", root, "bench").empty()) state.SkipWithError("template failed");
  const GameObject& proto = w.templates().Find("Ship")->root();
  for (auto _ : state) {
    GameObject* g = w.Instantiate(proto, Vector3::zero(), Quaternion::identity());
    w.DestroyImmediate(g);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InstantiateDestroyTemplate);

void BM_EmptyWorldVirtualMinute(benchmark::State& state) {
  for (auto _ : state) {
    World w(Quiet());
    w.RunSeconds(60.0f);
    benchmark::DoNotOptimize(w.time().frameCount);
  }
}
BENCHMARK(BM_EmptyWorldVirtualMinute)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zeph

BENCHMARK_MAIN();
