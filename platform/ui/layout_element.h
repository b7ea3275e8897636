// ILayoutElement: what a component tells layout groups and fitters about the size it wants.
// A value below 0 means "no opinion". Among the elements of one object, the highest
// layoutPriority that has an opinion wins; equal priorities take the largest value.
#pragma once

namespace zeph {

class ILayoutElement {
 public:
  virtual ~ILayoutElement() = default;
  // Called bottom-up before the values of that axis (0 = x, 1 = y) are read; the y pass runs
  // after widths are set, so wrapped text can answer with its height at its final width.
  virtual void CalculateLayoutInput(int /*axis*/) {}
  virtual float minSize(int /*axis*/) const { return -1; }
  virtual float preferredSize(int /*axis*/) const { return -1; }
  virtual float flexibleSize(int /*axis*/) const { return -1; }
  virtual int layoutPriority() const { return 0; }
};

}  // namespace zeph
