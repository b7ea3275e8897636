// The game's whole frame through the front-end, per scene, at 1280×720 in a window on a private
// Xvfb (Mesa's software renderer), or on $DISPLAY when Xvfb cannot start: World::Tick with the
// UI layout, the scene and UI adapters, the draw, and the swap. The scenes are the showcase's
// "RenderTest" and "RenderPerf" (planet, 40 ships, 500 shots, 20 trails, 10 particle systems
// and a full HUD), each at the engine's quality levels 0 (best) and 2 (lightest).
//   frontend_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "bench/render/frame_counters.h"
#include "platform/engine/scene.h"
#include "platform/engine/world.h"
#include "platform/render/frontend/frontend.h"
#include "platform/render/frontend/showcase.h"
#include "platform/render/virtual_display.h"

using namespace zeph;
using namespace zeph::render;

namespace {
constexpr int kWidth = 1280, kHeight = 720;

VirtualDisplay* Display(std::string* error) {
  static std::unique_ptr<VirtualDisplay> d = [&] {
    auto v = VirtualDisplay::Start(kWidth, kHeight, error);
    if (v) v->Export();
    return v;
  }();
  return d.get();
}

const char* kScenes[] = {"RenderTest", "RenderPerf"};

void BM_GameFrame(benchmark::State& state) {
  std::string error;
  Display(&error);
  World::Options wo;
  wo.settingsPath = ":memory:";
  wo.headless = false;
  World world(wo);
  World::Scope scope(world);
  RegisterShowcaseScenes(world.scenes());
  const char* scene = kScenes[state.range(0)];
  if (std::string e = world.scenes().LoadSceneNow(scene); !e.empty()) {
    state.SkipWithError(e.c_str());
    return;
  }
  FrontendOptions fo;
  fo.window.title = "frontend_bench";
  fo.window.width = kWidth;
  fo.window.height = kHeight;
  fo.window.resizable = false;
  fo.loadSettings = false;
  std::unique_ptr<Frontend> f = Frontend::Create(world, fo, &error);
  if (!f) {
    state.SkipWithError(("no GL window: " + error).c_str());
    return;
  }
  FrontendSettings s;
  s.frameCap = 0;  // measure, don't sleep
  s.quality = static_cast<int>(state.range(1));
  f->SetSettings(s, false);
  for (int i = 0; i < 30; ++i) f->Frame(1.0f / 60);  // warm up: meshes uploaded, trails grown
  for (auto _ : state) {
    f->Frame(1.0f / 60);
    f->renderer().Finish();
  }
  ReportFrameStats(state, f->stats());
  state.counters["trails"] = f->sceneStats().trails;
  static bool printed = false;
  if (!printed) {
    std::printf("frontend_bench: %s, %s, %dx%d\n", f->window().glRenderer().c_str(), f->window().glVersion().c_str(),
                f->width(), f->height());
    printed = true;
  }
  state.SetLabel(std::string(scene) + " q" + std::to_string(state.range(1)));
}
}  // namespace

// Args: scene (0 test, 1 performance), quality level.
BENCHMARK(BM_GameFrame)
    ->ArgNames({"scene", "quality"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({1, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3.0);

BENCHMARK_MAIN();
