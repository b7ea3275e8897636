// ScreenOverlay: a full-screen layer drawn over the game and every canvas, for the device and
// advert stand-ins (a house advert, a rewarded-video panel, a fade). Owners show named layers of
// plain quads and texts; layers draw in ascending order. Coordinates are fractions of the
// screen (0..1, origin bottom-left), so an owner needs no window size. world.ctx<ScreenOverlay>().
//
// While a layer that blocks input is shown, pointer presses go to the overlay, not the UI:
// the top-most element with an onClick under the press runs it (on the next frame start).
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/math.h"

namespace zeph {

struct OverlayElement {
  float x = 0, y = 0, width = 1, height = 1;  // fractions of the screen
  Color color = Color::white();
  std::string texture;     // quads: asset path of an image; empty: plain colour
  std::string text;        // non-empty: a text, centred in the rectangle
  float textSize = 0.05f;  // text height as a fraction of the screen height
  std::function<void()> onClick;

  bool Contains(Vector2 p) const { return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height; }
};

class ScreenOverlay {
 public:
  struct Layer {
    int order = 0;
    bool blocksInput = true;
    std::vector<OverlayElement> elements;  // later on top
  };

  // The layer of that name (created empty when new); fill its elements.
  Layer& Show(const std::string& name, int order = 0);
  void Hide(std::string_view name);
  Layer* Find(std::string_view name);
  bool empty() const { return layers_.empty(); }
  bool blocksInput() const;
  // Layers in drawing order.
  std::vector<const Layer*> ordered() const;

  // A press at a screen fraction: runs the top-most onClick under it. True when a blocking layer
  // took the press (whether or not anything was clicked).
  bool Press(Vector2 fraction);

 private:
  std::map<std::string, Layer, std::less<>> layers_;
};

}  // namespace zeph
