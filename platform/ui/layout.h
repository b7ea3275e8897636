// Automatic layout, run by the layout pass of every canvas (when its inputs changed):
//   1. bottom-up, x: every ILayoutElement reports min / preferred / flexible widths
//      (layout groups from their children), combined per object by layoutPriority;
//   2. top-down, x: ContentSizeFitters size their own object, layout groups place and size
//      their children;
//   3. and 4. the same for y, after widths are known (wrapped text knows its height).
// Children that are inactive, being destroyed, or have a LayoutElement with ignoreLayout are
// left out. Groups anchor the children they place at their top-left corner. Negative sizes,
// spacings and paddings never make a negative or non-finite child size.
#pragma once

#include <vector>

#include "platform/core/math.h"
#include "platform/engine/component.h"
#include "platform/ui/layout_element.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"

namespace zeph {

class LayoutPass;

// Overrides the sizes an object reports to its parent's layout group.
class LayoutElement : public Component, public ILayoutElement {
 public:
  bool ignoreLayout = false;  // the parent group neither counts nor places this object
  float minWidth = -1, minHeight = -1;
  float preferredWidth = -1, preferredHeight = -1;
  float flexibleWidth = -1, flexibleHeight = -1;
  int priority = 1;

  float minSize(int axis) const override { return axis == 0 ? minWidth : minHeight; }
  float preferredSize(int axis) const override { return axis == 0 ? preferredWidth : preferredHeight; }
  float flexibleSize(int axis) const override { return axis == 0 ? flexibleWidth : flexibleHeight; }
  int layoutPriority() const override { return priority; }
};

class LayoutGroup : public Component, public ILayoutElement {
 public:
  RectOffset padding;
  TextAnchor childAlignment = TextAnchor::UpperLeft;

  // Children this group arranges (from the last pass), in hierarchy order.
  const std::vector<RectTransform*>& rectChildren() const { return children_; }
  float minSize(int axis) const override { return total_[axis][0]; }
  float preferredSize(int axis) const override { return total_[axis][1]; }
  float flexibleSize(int axis) const override { return total_[axis][2]; }

  // Places and sizes the children along one axis (the pass calls it top-down).
  virtual void SetLayout(int axis) = 0;

 protected:
  LayoutGroup() = default;
  RectTransform* rectTransform() const;
  // Offset from the top/left edge where content of this size starts, by childAlignment.
  float StartOffset(int axis, float requiredSpaceWithoutPadding) const;
  float AlignmentOnAxis(int axis) const;
  // Anchors the child to the top-left and sets its position (and size when size >= 0).
  static void SetChildAlongAxis(RectTransform& child, int axis, float pos, float size = -1);
  void SetTotals(int axis, float min, float preferred, float flexible);
  float total_[2][3] = {{0, 0, 0}, {0, 0, 0}};

 private:
  friend class LayoutPass;
  std::vector<RectTransform*> children_;  // valid during and after a pass, until the next
};

class HorizontalOrVerticalLayoutGroup : public LayoutGroup {
 public:
  float spacing = 0;
  // The group sets the children's sizes from their layout sizes (else it only places them).
  bool childControlWidth = true;
  bool childControlHeight = true;
  // Children share the surplus space as if each were flexible.
  bool childForceExpandWidth = true;
  bool childForceExpandHeight = true;

  void CalculateLayoutInput(int axis) override;
  void SetLayout(int axis) override;

 protected:
  explicit HorizontalOrVerticalLayoutGroup(bool vertical) : vertical_(vertical) {}

 private:
  void ChildSizes(RectTransform& child, int axis, bool control, bool expand, float& min,
                  float& preferred, float& flexible) const;
  bool vertical_;
};

class HorizontalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
 public:
  HorizontalLayoutGroup() : HorizontalOrVerticalLayoutGroup(false) {}
};

class VerticalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
 public:
  VerticalLayoutGroup() : HorizontalOrVerticalLayoutGroup(true) {}
};

enum class GridCorner { UpperLeft, UpperRight, LowerLeft, LowerRight };
enum class GridAxis { Horizontal, Vertical };
enum class GridConstraint { Flexible, FixedColumnCount, FixedRowCount };

// Cells of one size, filled row by row (startAxis Horizontal) or column by column.
class GridLayoutGroup : public LayoutGroup {
 public:
  Vector2 cellSize{100, 100};
  Vector2 spacing;
  GridCorner startCorner = GridCorner::UpperLeft;
  GridAxis startAxis = GridAxis::Horizontal;
  GridConstraint constraint = GridConstraint::Flexible;
  int constraintCount = 2;  // columns or rows for the fixed constraints (at least 1)

  void CalculateLayoutInput(int axis) override;
  void SetLayout(int axis) override;
  // Columns and rows the last pass used.
  int columns() const { return columns_; }
  int rows() const { return rows_; }

 private:
  Vector2 SafeCell() const;
  Vector2 SafeSpacing() const;
  int columns_ = 0, rows_ = 0;
};

enum class FitMode { Unconstrained, MinSize, PreferredSize };

// Sizes its own object to its layout size (e.g. a chat history that grows with its text).
class ContentSizeFitter : public Component {
 public:
  FitMode horizontalFit = FitMode::Unconstrained;
  FitMode verticalFit = FitMode::Unconstrained;
};

}  // namespace zeph
