// UiAdapter: the 2D part of a frame — the UI's canvases (their graphics as laid out by the last
// pass, in draw order), the immediate GUI's labels, the screen overlay and the toast — turned
// into DrawList canvases. Canvas units stay the UI's own (the list's canvas scale is set to the
// UI canvas's), so rectangles and font sizes pass through unchanged. CPU only.
#pragma once

#include <string>
#include <unordered_map>

#include "platform/render/draw_list.h"
#include "platform/render/texture_library.h"

namespace zeph {
class World;
}

namespace zeph::render {

struct UiStats {
  int canvases = 0, quads = 0, texts = 0, labels = 0;
};

class UiAdapter {
 public:
  explicit UiAdapter(TextureLibrary& textures) : textures_(textures) {}

  // Appends to out.canvases, fills out.overlay and out.toast. screen: window pixels.
  void Build(World& world, Vector2 screen, DrawList& out);
  const UiStats& stats() const { return stats_; }

 private:
  TextureHandle Sprite(const std::string& path);
  void BuildCanvases(World& world, Vector2 screen, DrawList& out);
  void BuildLabels(World& world, Vector2 screen, DrawList& out);
  void BuildOverlay(World& world, Vector2 screen, DrawList& out);

  TextureLibrary& textures_;
  std::unordered_map<std::string, TextureHandle> sprites_;
  UiStats stats_;
};

}  // namespace zeph::render
