/*
 * Computes the sizes that layout groups report and then places their children. For each axis
 * CalculateLayoutInput stores totals through SetTotals, and SetLayout later reads the group's own
 * rect and moves the children through SetChildAlongAxis. The x axis must be finished before y is
 * calculated, since a flexible grid derives its row count from its final width. Positions run from
 * the top-left corner, with y growing downwards until SetChildAlongAxis converts it.
 */
#include "platform/ui/layout.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/ui/ui_enums.h"

namespace zeph {

ZEPH_REFLECT(LayoutElement, Component, ignoreLayout, minWidth, minHeight, preferredWidth,
             preferredHeight, flexibleWidth, flexibleHeight, priority)
ZEPH_REFLECT(LayoutGroup, Component, padding, childAlignment)
ZEPH_REFLECT(HorizontalOrVerticalLayoutGroup, LayoutGroup, spacing, childControlWidth,
             childControlHeight, childForceExpandWidth, childForceExpandHeight)
ZEPH_REFLECT(HorizontalLayoutGroup, HorizontalOrVerticalLayoutGroup)
ZEPH_REFLECT(VerticalLayoutGroup, HorizontalOrVerticalLayoutGroup)
ZEPH_REFLECT(GridLayoutGroup, LayoutGroup, cellSize, spacing, startCorner, startAxis, constraint,
             constraintCount)
ZEPH_REFLECT(ContentSizeFitter, Component, horizontalFit, verticalFit)

namespace {
float Finite(float v) { return std::isfinite(v) ? v : 0.0f; }
float NonNegative(float v) { return std::isfinite(v) && v > 0 ? v : 0.0f; }
// Scalar.Clamp's order of tests, so a max below min yields max.
float ClampLikeEngine(float v, float lo, float hi) {
  if (v < lo) return lo;
  if (v > hi) return hi;
  return v;
}
}  // namespace

// ---------------------------------------------------------------- LayoutGroup

RectTransform* LayoutGroup::rectTransform() const { return RectTransformOf(gameObject()); }

// Turns the anchor index into 0, 0.5 or 1 along the axis: index 5 gives 1 on x (right) and 0.5 on
// y (middle).
float LayoutGroup::AlignmentOnAxis(int axis) const {
  const int i = static_cast<int>(childAlignment);
  return axis == 0 ? static_cast<float>(i % 3) * 0.5f : static_cast<float>(i / 3) * 0.5f;
}

// Splits the space left over after content and padding by the alignment. With width 300, padding
// 10 left and 20 right, and 150 of content, centring gives 10 + 120 * 0.5 = 70. Content that is
// too large makes the surplus negative, so centred or right-aligned content then starts before the
// padding.
float LayoutGroup::StartOffset(int axis, float requiredSpaceWithoutPadding) const {
  const RectTransform* rt = rectTransform();
  const float required =
      requiredSpaceWithoutPadding + static_cast<float>(axis == 0 ? padding.horizontal() : padding.vertical());
  const float available = rt ? rt->rect().size()[axis] : 0.0f;
  const float surplus = available - required;
  return static_cast<float>(axis == 0 ? padding.left : padding.top) + surplus * AlignmentOnAxis(axis);
}

void LayoutGroup::SetChildAlongAxis(RectTransform& child, int axis, float pos, float size) {
  pos = Finite(pos);
  // A child that stretched keeps its current size once its anchors meet.
  if (child.anchorMin[axis] != child.anchorMax[axis]) child.sizeDelta[axis] = child.rect().size()[axis];
  // With both anchors on one point, sizeDelta is the size itself. The point is the parent's left
  // edge on x and its top edge on y.
  child.anchorMin[axis] = child.anchorMax[axis] = axis == 0 ? 0.0f : 1.0f;
  // A negative or NaN size fails this test and leaves the child's size as it is; an infinite one
  // becomes 0.
  if (size >= 0) child.sizeDelta[axis] = NonNegative(size);
  const float s = child.sizeDelta[axis];
  // anchoredPosition refers to the pivot, so the part of the child before the pivot is added.
  // Position 10, size 40 and pivot 0.5 give 30 on x and -30 on y, where up is positive.
  child.anchoredPosition[axis] = axis == 0 ? pos + s * child.pivot.x : -pos - s * (1 - child.pivot.y);
}

// Keeps preferred at or above min, which the interpolation in SetLayout relies on. A negative
// flexible size stays -1, meaning no opinion, instead of turning into 0.
void LayoutGroup::SetTotals(int axis, float min, float preferred, float flexible) {
  total_[axis][0] = NonNegative(min);
  total_[axis][1] = std::max(total_[axis][0], NonNegative(preferred));
  total_[axis][2] = flexible < 0 ? -1.0f : NonNegative(flexible);
}

// ---------------------------------------------------------------- Horizontal / Vertical

void HorizontalOrVerticalLayoutGroup::ChildSizes(RectTransform& child, int axis, bool control,
                                                 bool expand, float& min, float& preferred,
                                                 float& flexible) const {
  // A child whose size is not controlled counts as rigid at its current size.
  if (!control) {
    min = preferred = NonNegative(child.rect().size()[axis]);
    flexible = 0;
  } else {
    min = NonNegative(child.layoutMinSize(axis));
    preferred = std::max(min, NonNegative(child.layoutPreferredSize(axis)));
    flexible = NonNegative(child.layoutFlexibleSize(axis));
  }
  // Applies to rigid children too: their slot then grows with the surplus while the child keeps
  // its size and is aligned inside the slot.
  if (expand) flexible = std::max(flexible, 1.0f);
}

void HorizontalOrVerticalLayoutGroup::CalculateLayoutInput(int axis) {
  const float padding2 = static_cast<float>(axis == 0 ? padding.horizontal() : padding.vertical());
  const bool control = axis == 0 ? childControlWidth : childControlHeight;
  const bool expand = axis == 0 ? childForceExpandWidth : childForceExpandHeight;
  // True when the axis runs across the stacking direction: x for a vertical group, y for a
  // horizontal one. Across it the largest child decides; along it the children add up.
  const bool crossAxis = vertical_ ^ (axis == 1);
  const float gap = Finite(spacing);
  float totalMin = padding2, totalPreferred = padding2, totalFlexible = 0;
  for (RectTransform* child : rectChildren()) {
    float min, preferred, flexible;
    ChildSizes(*child, axis, control, expand, min, preferred, flexible);
    if (crossAxis) {
      totalMin = std::max(min + padding2, totalMin);
      totalPreferred = std::max(preferred + padding2, totalPreferred);
      totalFlexible = std::max(flexible, totalFlexible);
    } else {
      totalMin += min + gap;
      totalPreferred += preferred + gap;
      totalFlexible += flexible;
    }
  }
  // The loop added a gap after each child, but gaps lie only between them. Children of 50 and 30
  // with a gap of 10 and padding of 20 total 110.
  if (!crossAxis && !rectChildren().empty()) {
    totalMin -= gap;
    totalPreferred -= gap;
  }
  SetTotals(axis, totalMin, std::max(totalMin, totalPreferred), totalFlexible);
}

// Needs the totals from CalculateLayoutInput for the same axis, with the same children, since the
// shares along the stacking direction are worked out from them.
void HorizontalOrVerticalLayoutGroup::SetLayout(int axis) {
  const RectTransform* rt = rectTransform();
  if (!rt) return;
  const float size = rt->rect().size()[axis];
  const bool control = axis == 0 ? childControlWidth : childControlHeight;
  const bool expand = axis == 0 ? childForceExpandWidth : childForceExpandHeight;
  const float alignment = AlignmentOnAxis(axis);
  const bool crossAxis = vertical_ ^ (axis == 1);
  const float padding2 = static_cast<float>(axis == 0 ? padding.horizontal() : padding.vertical());
  const float gap = Finite(spacing);

  if (crossAxis) {
    const float inner = size - padding2;
    for (RectTransform* child : rectChildren()) {
      float min, preferred, flexible;
      ChildSizes(*child, axis, control, expand, min, preferred, flexible);
      // A flexible child fills the inner space; others stop at their preferred size. With size 100
      // and padding 20, a child preferring 50 gets 50, or 80 if flexible. A min above the inner
      // space wins, and the child overflows.
      const float required = NonNegative(ClampLikeEngine(inner, min, flexible > 0 ? size : preferred));
      const float start = StartOffset(axis, required);
      if (control) {
        SetChildAlongAxis(*child, axis, start, required);
      } else {
        const float offsetInCell = (required - child->rect().size()[axis]) * alignment;
        SetChildAlongAxis(*child, axis, start + offsetInCell);
      }
    }
    return;
  }

  float pos = static_cast<float>(axis == 0 ? padding.left : padding.top);
  float flexMultiplier = 0;
  const float totalMin = minSize(axis), totalPreferred = preferredSize(axis);
  const float totalFlexible = std::max(0.0f, flexibleSize(axis));
  const float surplus = size - totalPreferred;
  // Surplus goes to the children in proportion to their flexible sizes, or, when none is flexible,
  // moves the whole row by the alignment. A surplus of 100 over flexible sizes 1 and 3 gives a
  // multiplier of 25, so they gain 25 and 75.
  if (surplus > 0) {
    if (totalFlexible == 0)
      pos = StartOffset(axis, totalPreferred - padding2);
    else
      flexMultiplier = surplus / totalFlexible;
  }
  float minMaxLerp = 0;
  // Between the two totals, each child gets the same fraction of its own way from min to
  // preferred: totals of 100 and 200 in a size of 150 give 0.5. Below totalMin the fraction is 0
  // and the children overflow. Equal totals skip the division by zero.
  if (totalMin != totalPreferred) minMaxLerp = Scalar::Clamp01((size - totalMin) / (totalPreferred - totalMin));
  for (RectTransform* child : rectChildren()) {
    float min, preferred, flexible;
    ChildSizes(*child, axis, control, expand, min, preferred, flexible);
    const float childSize = NonNegative(Scalar::LerpUnclamped(min, preferred, minMaxLerp) + flexible * flexMultiplier);
    if (control) {
      SetChildAlongAxis(*child, axis, pos, childSize);
    } else {
      const float offsetInCell = (childSize - child->rect().size()[axis]) * alignment;
      SetChildAlongAxis(*child, axis, pos + offsetInCell);
    }
    // Advances by the slot rather than the child's own size, so rigid children in expanded slots
    // stay evenly spread.
    pos += childSize + gap;
  }
}

// ---------------------------------------------------------------- Grid

Vector2 GridLayoutGroup::SafeCell() const { return {NonNegative(cellSize.x), NonNegative(cellSize.y)}; }
Vector2 GridLayoutGroup::SafeSpacing() const { return {Finite(spacing.x), Finite(spacing.y)}; }

namespace {
// Division rounded up: 7 children in lines of 3 need 3 lines.
int CeilDiv(int n, int d) { return d <= 0 ? n : (n + d - 1) / d; }
// How many cells of this pitch fit in a length (at least 1; every child when the pitch is not
// positive).
int CellsThatFit(float length, float cell, float gap, int n) {
  const float pitch = cell + gap;
  if (!(pitch > 0)) return std::max(1, n);
  // The last cell needs no gap after it, so one gap is added to the length: 320 with cells of 100
  // and gaps of 10 gives 330 / 110 = 3. The small extra keeps an exact fit from being lost to
  // rounding.
  const float fit = std::floor((length + gap + 0.001f) / pitch);
  if (!std::isfinite(fit) || fit < 1) return 1;
  // Compared as floats before the cast, because a very large fit would not be representable as an
  // int.
  return fit > static_cast<float>(std::max(1, n)) ? std::max(1, n) : static_cast<int>(fit);
}
}  // namespace

void GridLayoutGroup::CalculateLayoutInput(int axis) {
  const int n = static_cast<int>(rectChildren().size());
  const int count = std::max(1, constraintCount);
  const Vector2 cell = SafeCell(), gap = SafeSpacing();
  if (axis == 0) {
    int minColumns, preferredColumns;
    if (constraint == GridConstraint::FixedColumnCount) {
      minColumns = preferredColumns = count;
    } else if (constraint == GridConstraint::FixedRowCount) {
      minColumns = preferredColumns = CeilDiv(n, count);
    } else {
      // With no fixed count the grid can shrink to one column and prefers a roughly square shape:
      // 7 children ask for 3 columns.
      minColumns = 1;
      preferredColumns = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
    }
    const float pad = static_cast<float>(padding.horizontal());
    SetTotals(0, pad + (cell.x + gap.x) * minColumns - gap.x,
              pad + (cell.x + gap.x) * preferredColumns - gap.x, -1);
    return;
  }
  int minRows;
  if (constraint == GridConstraint::FixedColumnCount) {
    minRows = CeilDiv(n, count);
  } else if (constraint == GridConstraint::FixedRowCount) {
    minRows = count;
  } else {
    const RectTransform* rt = rectTransform();
    const float width = rt ? rt->rect().width : 0.0f;
    // Uses the width as it stands now, so the x layout must already have set it; a stale width
    // would give the wrong number of rows.
    minRows = CeilDiv(n, CellsThatFit(width - static_cast<float>(padding.horizontal()), cell.x, gap.x, n));
  }
  const float space = static_cast<float>(padding.vertical()) + (cell.y + gap.y) * minRows - gap.y;
  SetTotals(1, space, space, -1);
}

void GridLayoutGroup::SetLayout(int axis) {
  const Vector2 cell = SafeCell(), gap = SafeSpacing();
  if (axis == 0) {
    // Widths first, so the children's own layout sees them; positions come with the y pass.
    for (RectTransform* child : rectChildren()) SetChildAlongAxis(*child, 0, 0, cell.x);
    return;
  }
  const RectTransform* rt = rectTransform();
  const int n = static_cast<int>(rectChildren().size());
  if (!rt || n == 0) {
    // Clears the counts of an earlier pass, so an emptied grid reports no columns or rows.
    columns_ = rows_ = 0;
    return;
  }
  const int count = std::max(1, constraintCount);
  int cellsX, cellsY;
  if (constraint == GridConstraint::FixedColumnCount) {
    cellsX = count;
    cellsY = CeilDiv(n, count);
  } else if (constraint == GridConstraint::FixedRowCount) {
    cellsY = count;
    cellsX = CeilDiv(n, count);
  } else {
    cellsX = CellsThatFit(rt->rect().width - static_cast<float>(padding.horizontal()), cell.x, gap.x, n);
    cellsY = CellsThatFit(rt->rect().height - static_cast<float>(padding.vertical()), cell.y, gap.y, n);
  }
  const int corner = static_cast<int>(startCorner);
  // Relies on the order of GridCorner: odd values are on the right, and values from 2 up are at
  // the bottom.
  const int cornerX = corner % 2, cornerY = corner / 2;
  int perMainAxis, actualX, actualY;
  if (startAxis == GridAxis::Horizontal) {
    // perMainAxis is how many cells fill one line before the next begins. The actual counts are
    // limited to what the children can occupy, so 2 children where 5 columns fit are aligned as a
    // block 2 wide.
    perMainAxis = std::max(1, cellsX);
    actualX = std::clamp(cellsX, 1, n);
    actualY = std::clamp(cellsY, 1, std::max(1, CeilDiv(n, perMainAxis)));
  } else {
    perMainAxis = std::max(1, cellsY);
    actualY = std::clamp(cellsY, 1, n);
    actualX = std::clamp(cellsX, 1, std::max(1, CeilDiv(n, perMainAxis)));
  }
  const Vector2 required{actualX * cell.x + (actualX - 1) * gap.x, actualY * cell.y + (actualY - 1) * gap.y};
  const Vector2 start{StartOffset(0, required.x), StartOffset(1, required.y)};
  int usedX = 0, usedY = 0;
  for (int i = 0; i < n; ++i) {
    // With 3 cells per line, child 3 lands in x 0, y 1 when filling by rows, and in x 1, y 0 when
    // filling by columns.
    int x = startAxis == GridAxis::Horizontal ? i % perMainAxis : i / perMainAxis;
    int y = startAxis == GridAxis::Horizontal ? i / perMainAxis : i % perMainAxis;
    // Recorded before mirroring, so the reported counts do not depend on the start corner.
    usedX = std::max(usedX, x + 1);
    usedY = std::max(usedY, y + 1);
    // Mirrors the index within the block for a right or bottom start: with 3 columns, x 0 becomes
    // 2. The block itself stays where childAlignment put it.
    if (cornerX == 1) x = actualX - 1 - x;
    if (cornerY == 1) y = actualY - 1 - y;
    RectTransform& child = *rectChildren()[i];
    SetChildAlongAxis(child, 0, start.x + (cell.x + gap.x) * x, cell.x);
    SetChildAlongAxis(child, 1, start.y + (cell.y + gap.y) * y, cell.y);
  }
  columns_ = usedX;
  rows_ = usedY;
}

}  // namespace zeph
