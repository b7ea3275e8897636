// Mapping between window pixels and canvas units (scale with screen size from a reference
// resolution), shared by the renderer, the input layer and the UI adapter.
#pragma once

#include "platform/core/math.h"

namespace zeph::render {

struct CanvasMetrics {
  float scale = 1;   // window pixels per canvas unit
  Vector2 size;      // canvas size in canvas units (window size / scale)
};

// Scale with screen size: the scale blends, in log space, between fitting the
// reference width (match 0) and the reference height (match 1). A zero-sized window gives scale 1.
CanvasMetrics ComputeCanvas(Vector2 windowPixels, Vector2 referenceResolution, float match);

// Window pixels (origin bottom-left) to canvas units and back.
inline Vector2 PixelsToCanvas(const CanvasMetrics& m, Vector2 pixels) { return pixels / m.scale; }
inline Vector2 CanvasToPixels(const CanvasMetrics& m, Vector2 canvas) { return canvas * m.scale; }

}  // namespace zeph::render
