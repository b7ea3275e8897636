// RectTransform: the Transform of every UI object — a rectangle placed relative to its parent's
// rectangle by anchors, pivot, size and position. The layout pass (EventSystem::UpdateLayout,
// at render time and before input events, for each canvas whose inputs changed) computes the
// rectangles of every canvas:
//
//   parent rect P (local units, relative to the parent's pivot)
//   size         = (anchorMax - anchorMin) * P.size + sizeDelta          (each axis, >= 0)
//   pivot point  = P.min + lerp(anchorMin, anchorMax, pivot) * P.size + anchoredPosition
//   rect         = (-pivot * size, size) around the pivot point
//
// Canvas units are the root canvas's reference units; screen pixels = canvas units * the
// canvas scale. Screen space has its origin at the bottom left, y up. Rotation is not applied
// to rectangles or hit tests; localScale is.
//
// The pass also writes the pivot point into the Transform's localPosition (and the root
// canvas's position and scale), so transform().position() of a UI object is its pivot in screen
// pixels. Writing localPosition directly (SetLocalPosition, SetParent keeping the world pose)
// moves anchoredPosition by the same amount at the next pass; writing anchoredPosition wins
// when both changed.
#pragma once

#include <string>

#include "platform/core/math.h"
#include "platform/engine/transform.h"

namespace zeph {

class Canvas;
class GameObject;
class LayoutPass;
class World;

// An axis-aligned rectangle: x, y is the minimum (bottom-left) corner.
struct Rect {
  using ZephStructTag = Rect;
  float x = 0, y = 0, width = 0, height = 0;

  float xMin() const { return x; }
  float yMin() const { return y; }
  float xMax() const { return x + width; }
  float yMax() const { return y + height; }
  Vector2 min() const { return {x, y}; }
  Vector2 max() const { return {x + width, y + height}; }
  Vector2 size() const { return {width, height}; }
  Vector2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
  // Edges included.
  bool Contains(Vector2 p) const { return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height; }
  bool operator==(const Rect&) const = default;
};
// Overlap of two rectangles (zero-sized when they do not meet).
Rect Intersect(const Rect& a, const Rect& b);

// Padding of layout groups, in canvas units.
struct RectOffset {
  using ZephStructTag = RectOffset;
  int left = 0, right = 0, top = 0, bottom = 0;
  int horizontal() const { return left + right; }
  int vertical() const { return top + bottom; }
};

class RectTransform : public Transform {
 public:
  // Fractions of the parent's rect; min = max pins a point, min < max stretches.
  Vector2 anchorMin{0.5f, 0.5f};
  Vector2 anchorMax{0.5f, 0.5f};
  // The point the rect is placed and scaled about, as a fraction of its own size.
  Vector2 pivot{0.5f, 0.5f};
  // Size added to the anchored span (the full size when the anchors meet).
  Vector2 sizeDelta{100, 100};
  // Pivot offset from the anchor reference point, in the parent's local units.
  Vector2 anchoredPosition;

  // ---- results of the last layout pass ----
  // Own rectangle in local units, relative to the pivot (x, y negative for a centred pivot).
  const Rect& rect() const { return rect_; }
  // In the root canvas's units, from its bottom-left corner.
  const Rect& canvasRect() const { return canvasRect_; }
  // In screen pixels, origin bottom-left, y up.
  const Rect& worldRect() const { return worldRect_; }
  // Screen pixels per local unit of this object (canvas scale times the local scales).
  Vector2 pixelScale() const { return pixelScale_; }
  // The root canvas of the last layout pass; null when that pass did not reach this object.
  Canvas* canvas() const;
  // Some pass has laid it out, so the rectangles above hold values (those of the last pass that
  // reached it: a hidden object keeps the rectangles it had when shown).
  bool laidOut() const { return laidOutFrame_ >= 0; }
  // The latest pass reached it: it is active under an enabled canvas, and the rectangles are
  // current. False for a new object until the next pass, and for one hidden, moved out of its
  // canvas or whose canvas was switched off.
  bool laidOutByLastPass() const;

  // ---- helpers ----
  Vector2 offsetMin() const;  // lower-left corner relative to the lower-left anchor
  Vector2 offsetMax() const;  // upper-right corner relative to the upper-right anchor
  void SetOffsetMin(Vector2 v);
  void SetOffsetMax(Vector2 v);
  // Sizes the rect along axis 0 (x) or 1 (y) keeping the anchors, with the last parent size.
  void SetSizeWithCurrentAnchors(int axis, float size);
  // Sets anchoredPosition and moves localPosition at once (the pass would do it next).
  void SetAnchoredPosition(Vector2 p);
  // Anchors, size and position that fill the parent exactly.
  void Stretch();
  // Screen point to local units relative to the pivot (no rotation).
  Vector2 ScreenToLocal(Vector2 screen) const;
  bool ContainsScreenPoint(Vector2 screen) const { return worldRect_.Contains(screen); }
  // Size of the parent's rect at the last pass (local units of the parent).
  Vector2 parentSize() const { return parentSize_; }
  // Combined layout sizes of this object's layout elements (last pass; axis 0 x, 1 y).
  float layoutMinSize(int axis) const { return layoutMin_[axis & 1]; }
  float layoutPreferredSize(int axis) const { return layoutPreferred_[axis & 1]; }
  float layoutFlexibleSize(int axis) const { return layoutFlexible_[axis & 1]; }

 private:
  friend class LayoutPass;
  friend class Graphic;
  Rect rect_;
  Rect canvasRect_;
  Rect worldRect_;
  Vector2 pixelScale_{1, 1};
  Vector2 canvasScale_{1, 1};   // canvas units per local unit
  Vector2 canvasOrigin_;        // pivot point in canvas units
  Vector2 worldOrigin_;         // pivot point in screen pixels
  Vector2 localPivot_;          // pivot point in the parent's local units (the localPosition)
  Vector2 parentSize_;
  Ref<Canvas> canvas_;
  int64_t laidOutFrame_ = -1;
  // Values written at the last pass, to tell which of anchoredPosition / localPosition moved.
  bool synced_ = false;
  Vector2 lastAnchored_;
  Vector3 lastLocal_;
  // Layout inputs of the last pass per axis (min, preferred, flexible).
  float layoutMin_[2] = {0, 0};
  float layoutPreferred_[2] = {0, 0};
  float layoutFlexible_[2] = {0, 0};
};

// The RectTransform of an object, or null for an object with a plain Transform.
RectTransform* RectTransformOf(const GameObject& go);

// A new UI object (with a RectTransform) under parent, keeping the parent's local layout.
GameObject* CreateUiObject(World& world, std::string name, Transform* parent = nullptr);

}  // namespace zeph
