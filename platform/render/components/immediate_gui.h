// ImmediateGui: the engine's immediate drawing pass. Components that implement IGuiDrawer and
// register get OnGUI once per frame (after LateUpdate, headless runs too) and draw labels in
// screen pixels from the top-left corner, y down, in the drawing colour — the kill feed is
// drawn this way. The front-end draws the frame's labels over the canvases.
// world.ctx<ImmediateGui>().
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/frame_order.h"
#include "platform/core/math.h"
#include "platform/engine/object.h"
#include "platform/engine/world_system.h"

namespace zeph {

class Component;
class ImmediateGui;
class World;

class IGuiDrawer {
 public:
  virtual ~IGuiDrawer() = default;
  virtual void OnGUI(ImmediateGui& gui) = 0;
};

class ImmediateGui : public WorldSystem {
 public:
  explicit ImmediateGui(World& world) : world_(world) {}
  int order() const override { return frame_order::kImmediateGui; }
  void OnRender(World& world) override;

  // owner's OnGUI runs while owner is active and enabled; a destroyed owner drops out.
  void Add(Component& owner, IGuiDrawer& drawer);
  void Remove(const IGuiDrawer& drawer);

  // ---- drawing, inside OnGUI ----
  Color color = Color::white();  // multiplies what is drawn next (reset to white each pass)
  static constexpr int kDefaultFontSize = 14;
  // A label in the box (pixels, top-left origin); text draws from the box's top-left corner and
  // wraps at its width. fontSize 0 is the default size.
  void Label(float x, float y, float width, float height, std::string_view text, int fontSize = 0);
  // Width in pixels of text on one line at fontSize (0: the default).
  float CalcWidth(std::string_view text, int fontSize = 0) const;
  // The front-end installs its font's measure; the default advances 0.5 × size per character.
  std::function<float(std::string_view utf8, float pixelSize)> measure;

  struct LabelDraw {
    float x, y, width, height;  // pixels, top-left origin
    std::string text;
    Color color;
    int fontSize;
  };
  // This frame's labels, in drawing order.
  const std::vector<LabelDraw>& labels() const { return labels_; }

 private:
  struct Entry {
    Ref<Component> owner;
    IGuiDrawer* drawer;
  };
  World& world_;
  std::vector<Entry> drawers_;
  std::vector<LabelDraw> labels_;
};

}  // namespace zeph
