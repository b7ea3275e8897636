// Canvas: the root of a screen-space UI tree, drawn over the 3D view in sortOrder (higher on
// top). CanvasGroup: alpha, interactivity and pointer blocking for a subtree. RectMask2D:
// clips drawing and pointer hits of its subtree to its rectangle (scroll view viewports).
#pragma once

#include <vector>

#include "platform/core/math.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"

namespace zeph {

class Graphic;
class LayoutPass;
class RectTransform;

enum class CanvasScaleMode {
  ConstantPixelSize,     // scaleFactor pixels per canvas unit
  ScaleWithScreenSize,   // fits referenceResolution to the screen (below)
  Expand,                // the whole referenceResolution stays on screen: the tighter axis decides
};

class Canvas : public Component {
 public:
  // Canvases draw and take pointer hits in ascending order; equal orders keep creation order.
  int sortOrder = 0;
  // A nested canvas draws in its own sortOrder instead of inside its parent canvas.
  bool overrideSorting = false;
  CanvasScaleMode scaleMode = CanvasScaleMode::ScaleWithScreenSize;
  // ScaleWithScreenSize: the scale blends, in log space, between fitting the reference width
  // (match 0) and the reference height (match 1).
  Vector2 referenceResolution{1920, 1080};
  float matchWidthOrHeight = 0.5f;
  // ConstantPixelSize: pixels per canvas unit.
  float scaleFactor = 1;

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

  // Null when the object has a plain Transform (such a canvas is not laid out).
  RectTransform* rectTransform() const;
  // Not nested in another enabled canvas.
  bool isRootCanvas() const;
  Canvas* rootCanvas() const;
  // Screen pixels per canvas unit (the root canvas's), and the canvas size in its units.
  float scale() const;
  Vector2 size() const;
  // The order this canvas draws in (its own for roots and overrides, else its parent's).
  int renderOrder() const;
  // Graphics this canvas draws, in draw order (later on top), from the last layout pass.
  // Nested canvases without overrideSorting draw inside their parent's list.
  const std::vector<Ref<Graphic>>& graphics() const { return graphics_; }

  // The scale for a screen size and the fields above (exposed for tests and the renderer).
  float ComputeScale(Vector2 screenPixels) const;

 private:
  friend class LayoutPass;
  friend class EventSystem;
  friend class RectTransform;
  float scale_ = 1;
  Vector2 size_{1920, 1080};
  std::vector<Ref<Graphic>> graphics_;
  uint64_t registration_ = 0;
  // Bookkeeping of a root canvas, so an unchanged tree is not laid out again.
  uint64_t signature_ = 0;  // hash of the layout inputs as the last full layout left them
  bool settled_ = false;    // that layout changed none of its inputs, so a repeat would match it
  int64_t stamp_ = -1;      // UpdateLayout call of the last full layout
  int64_t seen_ = -1;       // last UpdateLayout call that laid it out or found it unchanged
  std::vector<Ref<Canvas>> drawList_;  // canvases with draw lists, from the last full layout
};

class CanvasGroup : public Component {
 public:
  float alpha = 1;            // multiplies the alpha of every graphic below
  bool interactable = true;   // false: selectables below are not interactable
  bool blocksRaycasts = true; // false: graphics below take no pointer hits
  bool ignoreParentGroups = false;
};

// Drawing and pointer hits of the subtree are limited to this object's rectangle.
class RectMask2D : public Component {};

// Implemented by a component that vetoes pointer hits on its object's graphics (and those of its
// children), e.g. to ignore hits while a panel is hidden.
class IRaycastFilter {
 public:
  virtual ~IRaycastFilter() = default;
  virtual bool IsRaycastLocationValid(Vector2 screenPosition) const = 0;
};

}  // namespace zeph
