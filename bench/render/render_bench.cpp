// Frame time and draw calls per scene at 1280×720 in a window on a private Xvfb (Mesa's
// software renderer), or on $DISPLAY when Xvfb cannot start. Each iteration builds the scene's
// draw list, renders it, waits for the GPU and swaps, as the game's frame does.
//   render_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "bench/render/frame_counters.h"
#include "platform/render/demo/demo_scene.h"
#include "platform/render/renderer.h"
#include "platform/render/virtual_display.h"
#include "platform/render/window.h"

using namespace zeph::render;

namespace {
constexpr int kWidth = 1280, kHeight = 720;

struct Context {
  std::unique_ptr<VirtualDisplay> display;
  std::unique_ptr<Window> window;
  std::unique_ptr<Renderer> renderer;
  DemoAssets assets;
  std::string error;
};

Context& Shared() {
  static Context c = [] {
    Context c;
    c.display = VirtualDisplay::Start(kWidth, kHeight, &c.error);
    if (c.display) c.display->Export();
    WindowSettings ws;
    ws.title = "render_bench";
    ws.width = kWidth;
    ws.height = kHeight;
    ws.resizable = false;
    ws.frameCap = 0;
    c.window = Window::Open(ws, &c.error);
    if (!c.window) return c;
    c.renderer = Renderer::Create("", &c.error);
    if (!c.renderer) return c;
    c.assets = LoadDemoAssets(c.renderer->meshes());
    std::printf("render_bench: %s, %s, %dx%d\n", c.window->glRenderer().c_str(),
                c.window->glVersion().c_str(), c.window->drawableWidth(), c.window->drawableHeight());
    return c;
  }();
  return c;
}

enum Scene { kTest = 0, kPerf = 1 };

void BM_Frame(benchmark::State& state) {
  Context& c = Shared();
  if (!c.renderer) {
    state.SkipWithError(("no GL window: " + c.error).c_str());
    return;
  }
  RenderSettings s;
  s.renderScale = static_cast<float>(state.range(1)) / 100.0f;
  c.renderer->SetSettings(s);
  DrawList list;
  DemoControls controls;
  FrameStats stats;
  float t = 0;
  int w = c.window->drawableWidth(), h = c.window->drawableHeight();
  for (auto _ : state) {
    if (state.range(0) == kPerf) BuildPerfScene(c.assets, t, list);
    else BuildTestScene(c.assets, t, controls, list);
    stats = c.renderer->Render(list, w, h, 0);
    c.renderer->Finish();
    c.window->Present();
    t += 1.0f / 60;
  }
  ReportFrameStats(state, stats);
}
}  // namespace

// Args: scene, render scale in percent.
BENCHMARK(BM_Frame)
    ->ArgNames({"scene", "scale"})
    ->Args({kTest, 100})
    ->Args({kPerf, 100})
    ->Args({kPerf, 75})
    ->Args({kPerf, 50})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3.0);

BENCHMARK_MAIN();
