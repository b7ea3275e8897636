// Graphic: something a canvas draws and that can take pointer hits — Image, RawImage, Text.
// Everything the renderer needs is readable here after the layout pass: the rectangle
// (rectTransform()->canvasRect() / worldRect()), the final colour (colour x selectable tint x
// canvas-group alpha), the clip rectangle, the draw order inside its canvas.
#pragma once

#include <string>

#include "platform/core/math.h"
#include "platform/engine/component.h"
#include "platform/engine/reflect.h"
#include "platform/ui/layout_element.h"
#include "platform/ui/rect_transform.h"

namespace zeph {

class Canvas;
class LayoutPass;

class Graphic : public Component {
 public:
  Color color = Color::white();
  // Takes pointer hits (the hit goes to the first handler on this object or its parents).
  bool raycastTarget = true;

  // Null when the object has a plain Transform (such a graphic is not drawn).
  RectTransform* rectTransform() const;
  // color x tint, alpha also x the canvas groups above.
  Color finalColor() const;
  // Tint from a selectable's colour transition (white when none).
  Color tint() const { return tint_; }
  void SetTint(Color c) { tint_ = c; }
  // Product of the CanvasGroup alphas above (last layout pass).
  float inheritedAlpha() const { return inheritedAlpha_; }
  // The canvas whose draw list holds this graphic, and the position in it.
  Canvas* canvas() const;
  int drawIndex() const { return drawIndex_; }
  // Clip rectangle in canvas units from RectMask2D ancestors, when clipped() is true.
  bool clipped() const { return clipped_; }
  const Rect& clipRect() const { return clip_; }

  // Whether a pointer at this screen point hits the graphic (rect, clip, groups, filters).
  virtual bool Raycast(Vector2 screenPosition) const;

 protected:
  Graphic() = default;

 private:
  friend class LayoutPass;
  Color tint_ = Color::white();
  float inheritedAlpha_ = 1;
  bool groupBlocks_ = true;  // a CanvasGroup above lets pointer hits through this graphic
  Ref<Canvas> canvas_;
  int drawIndex_ = -1;
  bool clipped_ = false;
  Rect clip_;
  int64_t frame_ = -1;  // layout pass that last listed it
};

enum class ImageType { Simple, Sliced, Tiled, Filled };
enum class FillMethod { Horizontal, Vertical, Radial90, Radial180, Radial360 };
// Fill origins: Horizontal 0 left, 1 right; Vertical 0 bottom, 1 top; Radial90 0..3 the corners
// bottom-left, top-left, top-right, bottom-right; Radial180 and Radial360 0 bottom, 1 left (180)
// or right (360), 2 top, 3 right (180) or left (360).

class Image : public Graphic, public ILayoutElement {
 public:
  // Asset path under the asset root ("sprites/icons/laser.png"; ".png" is tried when the path
  // has no extension). Empty or not found: drawn as a plain quad of `color` (one warning per
  // missing path and World).
  AssetRef sprite;
  // (Not "type": documents use that key for the component's type.)
  ImageType imageType = ImageType::Simple;
  FillMethod fillMethod = FillMethod::Radial360;
  int fillOrigin = 0;
  float fillAmount = 1;  // 0..1, read through fill()
  bool fillClockwise = true;
  // Draw the sprite at its aspect ratio, centred in the rect.
  bool preserveAspect = false;

  // fillAmount clamped to 0..1 (0 for NaN); 1 unless imageType is Filled.
  float fill() const;
  // The sprite was found (checked at the last layout pass).
  bool hasSprite() const { return spriteFound_; }
  // Pixel size of the sprite when known (PNG files), else zero.
  Vector2 spriteSize() const { return spriteSize_; }
  // Where the sprite is drawn in canvas units: the rect, or the centred fit of preserveAspect.
  Rect drawRect() const;
  // Sizes the rect to the sprite's pixel size.
  void SetNativeSize();

  float preferredSize(int axis) const override;

 private:
  friend class LayoutPass;
  void CheckSprite();
  std::string checkedSprite_;
  bool spriteChecked_ = false;
  bool spriteFound_ = false;
  Vector2 spriteSize_;
};

// A texture shown without sprite settings (video panels, previews).
class RawImage : public Graphic {
 public:
  AssetRef texture;
  Rect uvRect{0, 0, 1, 1};

  bool hasTexture() const { return textureFound_; }

 private:
  friend class LayoutPass;
  void CheckTexture();
  std::string checkedTexture_;
  bool textureChecked_ = false;
  bool textureFound_ = false;
};

}  // namespace zeph
