// The renderer's per-frame figures as benchmark counters, shared by the render benchmarks.
#pragma once

#include <benchmark/benchmark.h>

#include "platform/render/renderer.h"

namespace zeph::render {

// Copies one FrameStats as it stands, with no averaging over the run, into the counters; only fps
// comes from the benchmark itself, as iterations divided by elapsed time, so it holds only when
// each iteration draws exactly one frame.
inline void ReportFrameStats(benchmark::State& state, const FrameStats& st) {
  state.counters["draw_calls"] = st.drawCalls;
  state.counters["mesh_draws"] = st.meshDrawCalls;
  state.counters["effect_draws"] = st.effectDrawCalls;
  state.counters["ui_draws"] = st.uiDrawCalls;
  state.counters["instances"] = st.meshInstances;
  state.counters["triangles"] = st.triangles;
  state.counters["particles"] = st.particles;
  state.counters["ui_quads"] = st.uiQuads;
  state.counters["glyphs"] = st.glyphs;
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace zeph::render
