// Draws a DrawList with OpenGL 3.3 core. Needs a current context (Window::Open makes one).
//
// Frame order: for each enabled camera in ascending depth — clear (per its flags), star field,
// opaque meshes (instanced, one draw per mesh), translucent meshes back to front, lines and
// trails, particles — then the canvases by sort order, the overlay, the toast.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/render/draw_list.h"
#include "platform/render/image.h"
#include "platform/render/mesh_library.h"
#include "platform/render/texture_library.h"

namespace zeph::render {

// Counts of the last frame. drawCalls is every glDraw* issued.
struct FrameStats {
  int drawCalls = 0;
  int meshDrawCalls = 0, effectDrawCalls = 0, skyDrawCalls = 0, uiDrawCalls = 0;
  int cameras = 0;
  int meshInstances = 0;  // instances drawn, summed over cameras
  int triangles = 0;      // 3D triangles submitted
  int particles = 0;
  int uiQuads = 0;        // coloured and sprite quads
  int glyphs = 0;
};

struct RenderSettings {
  // Fraction of the target's size the 3D view renders at (0.25..1), then stretched; the UI
  // always draws at full size. Quality level 0 → 1, 1 → 0.75, 2 → 0.5 for example.
  float renderScale = 1;
  int starCount = 1200;
  // Fraction of each particle batch drawn (lighter quality levels draw fewer).
  float particleFraction = 1;
  std::string fontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  std::string boldFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
};

// An offscreen colour + depth framebuffer (screenshots without a visible window).
class RenderTarget {
 public:
  static std::unique_ptr<RenderTarget> Create(int width, int height, std::string* error);
  ~RenderTarget();
  RenderTarget(const RenderTarget&) = delete;
  RenderTarget& operator=(const RenderTarget&) = delete;
  unsigned framebuffer() const { return fbo_; }
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  RenderTarget() = default;
  unsigned fbo_ = 0, color_ = 0, depth_ = 0;
  int width_ = 0, height_ = 0;
};

class Renderer {
 public:
  // Null with the reason in error when a shader does not build (no GL 3.3 context?).
  static std::unique_ptr<Renderer> Create(std::string assetRoot, std::string* error,
                                          RenderSettings settings = {});
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  MeshLibrary& meshes();
  TextureLibrary& textures();
  const RenderSettings& settings() const;
  // Takes effect on the next Render; a new font path reloads the glyph atlas.
  void SetSettings(const RenderSettings& settings);

  // Draws the list into framebuffer (0: the window's) of width × height pixels.
  FrameStats Render(const DrawList& list, int width, int height, unsigned framebuffer = 0);
  // Width in pixels of one line of text at a pixel size, as the UI pass lays it out (no font:
  // the boxes drawn instead). Line height: the distance between baselines.
  float MeasureText(std::string_view utf8, float pixelSize, bool bold = false);
  float LineHeight(float pixelSize, bool bold = false);
  // Waits until everything submitted has been drawn (for timing; the swap waits anyway).
  void Finish() const;
  // Reads the framebuffer back, top row first; call after Render, before the window swaps.
  Image ReadPixels(int width, int height, unsigned framebuffer = 0) const;

  struct Impl;

 private:
  explicit Renderer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// ReadPixels + WritePng.
bool SaveScreenshot(const Renderer& renderer, const std::string& path, int width, int height,
                    unsigned framebuffer, std::string* error);

}  // namespace zeph::render
