/*
 * Works out the UI scale and canvas size for a window, and empties a draw list.
 */
#include "platform/render/canvas.h"

#include <cmath>

#include "platform/render/draw_list.h"

namespace zeph::render {

CanvasMetrics ComputeCanvas(Vector2 windowPixels, Vector2 referenceResolution, float match) {
  CanvasMetrics m;
  if (windowPixels.x <= 0 || windowPixels.y <= 0 || referenceResolution.x <= 0 ||
      referenceResolution.y <= 0) {
    m.size = windowPixels;
    return m;
  }
  float logW = std::log2(windowPixels.x / referenceResolution.x);
  float logH = std::log2(windowPixels.y / referenceResolution.y);
  float t = Scalar::Clamp01(match);
  // Blending logarithms gives a weighted geometric mean: a width ratio of 2, a height ratio of 1
  // and match 0.5 give 2^0.5, about 1.41.
  m.scale = std::exp2(logW + (logH - logW) * t);
  m.size = windowPixels / m.scale;
  return m;
}

void DrawList::Clear() {
  cameras.clear();
  meshes.clear();
  lines.clear();
  trails.clear();
  particles.clear();
  canvases.clear();
  overlay.elements.clear();
  toast = {};
}

}  // namespace zeph::render
