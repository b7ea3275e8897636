// Internal: one layout pass over one root canvas (EventSystem::UpdateLayout runs it for each).
// Order, each a walk of the canvas's tree of active RectTransforms:
//   0. widget visuals (slider fills, toggles, text fields, tints)
//   1. rectangles from anchors (taking in localPosition writes)
//   2. x layout inputs bottom-up, then fitters and groups top-down with rectangles
//   3. the same for y (skipped with 2 when the canvas has no group or fitter)
//   4. scroll views keep their content inside and drive their scrollbars
//   5. final rectangles, Transform sync, canvas-group alpha and blocking, clip rectangles,
//      sprite checks, draw lists
#pragma once

#include <cstdint>
#include <vector>

#include "platform/engine/object.h"

namespace zeph {

class Canvas;
class CanvasGroup;
class Component;
class EventSystem;
class RectTransform;
class ScrollRect;
class Selectable;
struct Rect;

class LayoutPass {
 public:
  LayoutPass(EventSystem& es, int64_t pass) : es_(es), pass_(pass) {}
  // Lays out root and its subtree; appends the canvases that own draw lists.
  void Run(Canvas& root, std::vector<Ref<Canvas>>& drawCanvases);
  // A hash of everything a pass over root reads: the tree of included objects in order, their
  // rectangle fields, transforms and components (each one's enabled state and, for the UI's own
  // components, every field the pass or hit tests use). Equal hashes mean a pass would find the
  // same inputs. With refreshVisuals the widgets' visuals (the pass's first step) are brought up
  // to date first, so a slider value or a typed text shows up as the rect or label it drives.
  static uint64_t Signature(Canvas& root, bool refreshVisuals);

 private:
  struct Frame;
  struct CollectState;
  struct Hashing;
  void Prepare(RectTransform& n);
  void Arrange(RectTransform& n, const Frame& parent, int axis);
  void ArrangeRoot(int axis);
  Frame ComputeRect(RectTransform& n, const Frame& parent);
  void CalcInput(RectTransform& n, int axis);
  void Collect(RectTransform& n, CollectState state);
  void SyncTransform(RectTransform& n);
  static bool Included(const RectTransform& child);

  EventSystem& es_;
  int64_t pass_;
  Canvas* root_ = nullptr;
  RectTransform* rootRt_ = nullptr;
  float scale_ = 1;
  bool hasLayout_ = false;
  bool adopting_ = false;  // the first walk takes localPosition writes into anchoredPosition
  std::vector<Ref<ScrollRect>> scrollRects_;
  std::vector<Ref<Canvas>>* drawCanvases_ = nullptr;
};

// The component as a CanvasGroup, or null; by a per-type cache, as the checks of every
// selectable's groups run each layout and dynamic_cast would dominate them.
const CanvasGroup* AsCanvasGroup(const Component& c);

}  // namespace zeph
