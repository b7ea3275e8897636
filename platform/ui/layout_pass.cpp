/*
 * Computes where the active RectTransforms under one root canvas sit on screen and which graphics
 * get drawn, and hashes the inputs of that work so a caller can tell whether they changed. Run
 * drives recursive walks that hand results on through fields stored on the RectTransforms:
 * ComputeRect leaves rectangles and parent sizes, CalcInput leaves layout sizes, and Arrange uses
 * both while passing a Frame down. Collect comes last, because it copies the settled results into
 * Transforms, graphics and draw lists. Signature visits the same nodes without arranging them, so
 * it has to cover the fields the walks read.
 */
#include "platform/ui/layout_pass.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <typeinfo>
#include <utility>

#include "platform/engine/game_object.h"
#include "platform/ui/canvas.h"
#include "platform/ui/event_system.h"
#include "platform/ui/graphic.h"
#include "platform/ui/layout.h"
#include "platform/ui/scroll_rect.h"
#include "platform/ui/input_field.h"
#include "platform/ui/joystick.h"
#include "platform/ui/selectable.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"
#include "platform/ui/toggle.h"

namespace zeph {

namespace {
// Replaces NaN and infinity, so that one bad field does not spread through the sums of a whole
// subtree.
float Finite(float v, float fallback = 0) { return std::isfinite(v) ? v : fallback; }
Vector2 Finite2(Vector2 v, float fallback = 0) { return {Finite(v.x, fallback), Finite(v.y, fallback)}; }

// A type can carry several bits: an Image has kGraphic as well as kImage. Tests therefore mask for
// the bit they need and never compare whole values.
enum Kind : uint32_t {
  kGraphic = 1u << 0,
  kImage = 1u << 1,
  kRawImage = 1u << 2,
  kText = 1u << 3,
  kLayoutElement = 1u << 4,
  kLayoutGroup = 1u << 5,
  kLineGroup = 1u << 6,
  kGrid = 1u << 7,
  kFitter = 1u << 8,
  kCanvas = 1u << 9,
  kCanvasGroup = 1u << 10,
  kScrollRect = 1u << 11,
  kScrollbar = 1u << 12,
  kSlider = 1u << 13,
  kToggle = 1u << 14,
  kSelectable = 1u << 15,
  kInputField = 1u << 16,
  kJoystick = 1u << 17,
  kRectTransform = 1u << 18,
  kRectMask = 1u << 19,
  kLayoutInput = 1u << 20,  // any ILayoutElement
};

// The kinds of a component's dynamic type, looked up once per type (the walk would otherwise
// spend most of its time in dynamic_cast).
uint32_t KindOf(const Component& c) {
  // A cache per thread needs no lock. It gains one entry per component type met, including types
  // with no UI kind (k = 0), so those are not cast again either.
  thread_local std::vector<std::pair<const std::type_info*, uint32_t>> cache;
  const std::type_info& type = typeid(c);
  // Comparing addresses is the cheap test; the comparison of the types themselves runs only after
  // a miss here.
  for (const auto& [t, k] : cache)
    if (t == &type) return k;
  for (const auto& [t, k] : cache)  // the same type seen through another type_info object
    if (*t == type) return k;
  uint32_t k = 0;
  if (dynamic_cast<const Graphic*>(&c)) k |= kGraphic;
  if (dynamic_cast<const Image*>(&c)) k |= kImage;
  if (dynamic_cast<const RawImage*>(&c)) k |= kRawImage;
  if (dynamic_cast<const Text*>(&c)) k |= kText;
  if (dynamic_cast<const LayoutElement*>(&c)) k |= kLayoutElement;
  if (dynamic_cast<const LayoutGroup*>(&c)) k |= kLayoutGroup;
  if (dynamic_cast<const HorizontalOrVerticalLayoutGroup*>(&c)) k |= kLineGroup;
  if (dynamic_cast<const GridLayoutGroup*>(&c)) k |= kGrid;
  if (dynamic_cast<const ContentSizeFitter*>(&c)) k |= kFitter;
  if (dynamic_cast<const Canvas*>(&c)) k |= kCanvas;
  if (dynamic_cast<const CanvasGroup*>(&c)) k |= kCanvasGroup;
  if (dynamic_cast<const ScrollRect*>(&c)) k |= kScrollRect;
  if (dynamic_cast<const Scrollbar*>(&c)) k |= kScrollbar;
  if (dynamic_cast<const Slider*>(&c)) k |= kSlider;
  if (dynamic_cast<const Toggle*>(&c)) k |= kToggle;
  if (dynamic_cast<const Selectable*>(&c)) k |= kSelectable;
  if (dynamic_cast<const InputField*>(&c)) k |= kInputField;
  if (dynamic_cast<const Joystick*>(&c)) k |= kJoystick;
  if (dynamic_cast<const RectTransform*>(&c)) k |= kRectTransform;
  if (dynamic_cast<const RectMask2D*>(&c)) k |= kRectMask;
  if (dynamic_cast<const ILayoutElement*>(&c)) k |= kLayoutInput;
  cache.emplace_back(&type, k);
  return k;
}


// Accepts null. The kind bit proves the dynamic type, which is what makes the static_cast valid.
RectTransform* AsRect(Transform* t) {
  return t && (KindOf(*t) & kRectTransform) ? static_cast<RectTransform*>(t) : nullptr;
}

// Going through the concrete class lets the conversion to the interface be resolved at compile
// time. Only a layout element with none of these bits pays for a dynamic_cast.
ILayoutElement* AsLayoutInput(Component& c, uint32_t k) {
  if (!(k & kLayoutInput)) return nullptr;
  if (k & kText) return static_cast<Text*>(&c);
  if (k & kImage) return static_cast<Image*>(&c);
  if (k & kLayoutElement) return static_cast<LayoutElement*>(&c);
  if (k & kLayoutGroup) return static_cast<LayoutGroup*>(&c);
  return dynamic_cast<ILayoutElement*>(&c);
}

// T is a component class whose kinds include bit.
template <class T>
T* ActiveComponent(const GameObject& go, uint32_t bit) {
  // The first match in component order wins; further active components of the same kind are
  // ignored.
  for (const auto& c : go.components())
    if ((KindOf(*c) & bit) && c->isActiveAndEnabled() && !c->destroyRequested()) return static_cast<T*>(c.get());
  return nullptr;
}

// One active LayoutElement with the flag is enough, whatever the object's other elements say. A
// disabled one does not count.
bool IgnoresLayout(const GameObject& go) {
  for (const auto& c : go.components())
    if ((KindOf(*c) & kLayoutElement) && c->isActiveAndEnabled() && static_cast<LayoutElement*>(c.get())->ignoreLayout)
      return true;
  return false;
}

// Layout sizes of an object's elements: the highest priority with an opinion, the largest value
// among equals.
float Combine(const GameObject& go, int axis, int which, float fallback) {
  // With priority 1 asking for 50 and priority 0 for 80 the result is 50; a second element of
  // priority 1 asking for 70 raises it to 70. The fallback remains when no element has an opinion.
  float value = fallback;
  int best = INT32_MIN;
  for (const auto& c : go.components()) {
    ILayoutElement* e = AsLayoutInput(*c, KindOf(*c));
    if (!e || !c->isActiveAndEnabled()) continue;
    const float v = which == 0 ? e->minSize(axis) : which == 1 ? e->preferredSize(axis) : e->flexibleSize(axis);
    // A negative or non-finite size means no opinion. It is dropped before priorities are
    // compared, so a high-priority element can set one size and leave the others to lower ones.
    if (!std::isfinite(v) || v < 0) continue;
    const int p = e->layoutPriority();
    if (p > best) {
      best = p;
      value = v;
    } else if (p == best) {
      value = std::max(value, v);
    }
  }
  return value;
}
}  // namespace

struct LayoutPass::Frame {
  Vector2 origin;        // pivot point in canvas units
  Vector2 scale{1, 1};   // canvas units per local unit
  Rect local;            // the rect in its own local units
};

struct LayoutPass::CollectState {
  // Passed by value down the Collect walk, so what a node changes reaches its descendants but not
  // its siblings.
  Canvas* drawCanvas = nullptr;
  float alpha = 1;
  bool blocks = true;
  bool clipped = false;
  Rect clip;
};

// The walks ask this of a child before entering it, so an excluded node hides its whole subtree.
// The root itself is not asked.
bool LayoutPass::Included(const RectTransform& child) {
  const GameObject& go = child.gameObject();
  return go.activeInHierarchy() && !go.destroyRequested();
}

// Prepare only adds to scrollRects_ and only sets hasLayout_; nothing here clears them, so a
// reused object would carry them over to the next root.
void LayoutPass::Run(Canvas& root, std::vector<Ref<Canvas>>& drawCanvases) {
  root_ = &root;
  rootRt_ = root.rectTransform();
  if (!rootRt_) return;
  scale_ = root.scale_;
  drawCanvases_ = &drawCanvases;

  Prepare(*rootRt_);
  // Only this walk may adopt positions. In later walks groups and fitters may have changed the
  // fields, while localPosition still holds the value from before the pass.
  adopting_ = true;
  ArrangeRoot(-1);
  adopting_ = false;
  if (hasLayout_) {
    // Widths are final before heights are asked for, so an element whose height depends on its
    // width finds that width in rect_. Swapping the axes would measure against old widths.
    CalcInput(*rootRt_, 0);
    ArrangeRoot(0);
    CalcInput(*rootRt_, 1);
    ArrangeRoot(1);
  }
  // Scrolling needs the content's arranged rectangles, and the scrollbars are refreshed after
  // UpdateScroll so that they show its outcome.
  for (const Ref<ScrollRect>& s : scrollRects_) {
    if (ScrollRect* sr = s.get()) {
      sr->UpdateScroll();
      if (Scrollbar* b = sr->horizontalScrollbar.get()) b->UpdateVisuals();
      if (Scrollbar* b = sr->verticalScrollbar.get()) b->UpdateVisuals();
    }
  }
  // Recomputes the rectangles after scrolling and scrollbar updates. Axis -1 skips fitters and
  // groups, so their sizes are not worked out again.
  ArrangeRoot(-1);

  root.graphics_.clear();
  // Added before Collect runs, so the root precedes its nested canvases in the list.
  drawCanvases.emplace_back(&root);
  CollectState state;
  state.drawCanvas = &root;
  Collect(*rootRt_, state);
}

// ---------------------------------------------------------------- 0. prepare

void LayoutPass::Prepare(RectTransform& n) {
  const GameObject& go = n.gameObject();
  for (const auto& c : go.components()) {
    if (!c->isActiveAndEnabled()) continue;
    const uint32_t k = KindOf(*c);
    if (k & kSelectable) static_cast<Selectable*>(c.get())->UpdateVisuals();
    if (k & kScrollRect) scrollRects_.emplace_back(static_cast<ScrollRect*>(c.get()));
    if (k & (kLayoutGroup | kFitter)) hasLayout_ = true;
  }
  // A child with a plain Transform ends the walk on that branch: RectTransforms beneath it are not
  // reached by any of the walks.
  for (Transform* t : n.children())
    if (RectTransform* child = AsRect(t); child && Included(*child)) Prepare(*child);
}

// ---------------------------------------------------------------- 1-3. rectangles and layout

LayoutPass::Frame LayoutPass::ComputeRect(RectTransform& n, const Frame& parent) {
  const Vector2 p = parent.local.size();
  const Vector2 amin = Finite2(n.anchorMin), amax = Finite2(n.anchorMax);
  const Vector2 pivot = Finite2(n.pivot, 0.5f), sd = Finite2(n.sizeDelta);
  Vector2 ap = Finite2(n.anchoredPosition);
  // SetSizeWithCurrentAnchors reads this, so a fitter can only size a node after ComputeRect has
  // run on it.
  n.parentSize_ = p;
  // Anchors 0 and 1 in a parent 200 wide with sizeDelta -20 give 1 * 200 - 20 = 180. A negative or
  // overflowing result becomes 0 below.
  Vector2 size{(amax.x - amin.x) * p.x + sd.x, (amax.y - amin.y) * p.y + sd.y};
  size = {std::isfinite(size.x) ? std::max(0.0f, size.x) : 0.0f, std::isfinite(size.y) ? std::max(0.0f, size.y) : 0.0f};
  // The pivot picks the reference between the anchors. In a parent with local.x = -100 and width
  // 200, anchors at 0.5 give -100 + 0.5 * 200 = 0, the parent's own pivot if that is centred.
  const Vector2 ref{amin.x + (amax.x - amin.x) * pivot.x, amin.y + (amax.y - amin.y) * pivot.y};
  const Vector2 anchorPoint{parent.local.x + ref.x * p.x, parent.local.y + ref.y * p.y};
  // synced_ says that the two remembered values exist. If anchoredPosition has changed as well,
  // this test fails and SyncTransform later overwrites localPosition.
  if (adopting_ && n.synced_ && n.anchoredPosition == n.lastAnchored_) {
    // localPosition written through the Transform (or a reparenting that kept the world place):
    // the pivot goes there, measured from the current parent's anchor point.
    const Vector3 lp = n.localPosition();
    // Exact comparison works because lastLocal_ holds the very values last written. A
    // localPosition of 30 with the anchor point at 20 becomes an anchoredPosition of 10.
    if (lp.x != n.lastLocal_.x || lp.y != n.lastLocal_.y) {
      n.anchoredPosition = {lp.x - anchorPoint.x, lp.y - anchorPoint.y};
      ap = Finite2(n.anchoredPosition);
    }
  }
  const Vector2 pivotLocal{anchorPoint.x + ap.x, anchorPoint.y + ap.y};
  n.localPivot_ = pivotLocal;
  n.rect_ = {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
  const Vector3 ls = n.localScale();
  // Scales multiply down the tree, with a non-finite local scale counting as 1. The pivot point
  // below uses the parent's scale alone, since it is measured in the parent's units.
  const Vector2 scale{parent.scale.x * Finite(ls.x, 1), parent.scale.y * Finite(ls.y, 1)};
  n.canvasScale_ = scale;
  n.canvasOrigin_ = {parent.origin.x + parent.scale.x * pivotLocal.x, parent.origin.y + parent.scale.y * pivotLocal.y};
  float x0 = n.canvasOrigin_.x + scale.x * n.rect_.x, x1 = x0 + scale.x * size.x;
  float y0 = n.canvasOrigin_.y + scale.y * n.rect_.y, y1 = y0 + scale.y * size.y;
  // A negative scale mirrors the rectangle. With origin 50, scale -1, rect_.x 0 and width 30 the
  // edges come out as 50 and 20; swapping keeps the width at +30, which Rect::Contains and
  // Intersect rely on.
  if (x1 < x0) std::swap(x0, x1);
  if (y1 < y0) std::swap(y0, y1);
  n.canvasRect_ = {x0, y0, x1 - x0, y1 - y0};
  n.worldRect_ = {x0 * scale_, y0 * scale_, (x1 - x0) * scale_, (y1 - y0) * scale_};
  n.pixelScale_ = scale * scale_;
  n.worldOrigin_ = n.canvasOrigin_ * scale_;
  n.canvas_ = root_;
  return {n.canvasOrigin_, scale, n.rect_};
}

// The root's rectangle is the canvas size whatever its anchors say, and its sizeDelta is
// overwritten to match. Its scale in canvas units is 1, because scale_ is applied separately when
// converting to pixels. Axis 0 or 1 also runs layout along that axis; -1 computes rectangles only.
void LayoutPass::ArrangeRoot(int axis) {
  RectTransform& r = *rootRt_;
  const Vector2 size = root_->size_;
  const Vector2 pivot = Finite2(r.pivot, 0.5f);
  r.parentSize_ = size;
  r.sizeDelta = size;
  r.rect_ = {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
  r.canvasScale_ = {1, 1};
  r.canvasOrigin_ = {pivot.x * size.x, pivot.y * size.y};
  r.localPivot_ = r.canvasOrigin_;
  r.canvasRect_ = {0, 0, size.x, size.y};
  r.worldRect_ = {0, 0, size.x * scale_, size.y * scale_};
  r.pixelScale_ = {scale_, scale_};
  r.worldOrigin_ = r.canvasOrigin_ * scale_;
  r.canvas_ = root_;
  // Only a group acts on the root. A ContentSizeFitter there has no effect, as the canvas dictates
  // the size.
  if (axis >= 0)
    if (auto* g = ActiveComponent<LayoutGroup>(r.gameObject(), kLayoutGroup)) g->SetLayout(axis);
  const Frame f{r.canvasOrigin_, {1, 1}, r.rect_};
  for (Transform* t : r.children())
    if (RectTransform* child = AsRect(t); child && Included(*child)) Arrange(*child, f, axis);
}

void LayoutPass::Arrange(RectTransform& n, const Frame& parent, int axis) {
  Frame f = ComputeRect(n, parent);
  if (axis >= 0) {
    // The fitter runs before the group, so that the group shares out the fitted size and not the
    // old one. It reads the sizes CalcInput stored for this axis.
    if (auto* fitter = ActiveComponent<ContentSizeFitter>(n.gameObject(), kFitter)) {
      const FitMode mode = axis == 0 ? fitter->horizontalFit : fitter->verticalFit;
      if (mode != FitMode::Unconstrained) {
        const float size = mode == FitMode::MinSize ? n.layoutMin_[axis] : n.layoutPreferred_[axis];
        n.SetSizeWithCurrentAnchors(axis, size);
        // The frame and rectangles still describe the old size, and both the group and the
        // children depend on them.
        f = ComputeRect(n, parent);
      }
    }
    // Must precede the children's walk, which picks up whatever the group writes to their fields.
    if (auto* g = ActiveComponent<LayoutGroup>(n.gameObject(), kLayoutGroup)) g->SetLayout(axis);
  }
  for (Transform* t : n.children())
    if (RectTransform* child = AsRect(t); child && Included(*child)) Arrange(*child, f, axis);
}

// Children come first, because a group's own sizes may be built from the sizes stored on them.
void LayoutPass::CalcInput(RectTransform& n, int axis) {
  GameObject& go = n.gameObject();
  LayoutGroup* group = ActiveComponent<LayoutGroup>(go, kLayoutGroup);
  if (group) group->children_.clear();
  for (Transform* t : n.children()) {
    RectTransform* child = AsRect(t);
    if (!child || !Included(*child)) continue;
    CalcInput(*child, axis);
    // The list is rebuilt for each axis in sibling order, and only for the first active group.
    // Children that opt out are still measured and arranged, but by their own anchors.
    if (group && !IgnoresLayout(child->gameObject())) group->children_.push_back(child);
  }
  // All active elements refresh their inputs before Combine queries any of them.
  for (const auto& c : go.components())
    if (ILayoutElement* e = AsLayoutInput(*c, KindOf(*c)); e && c->isActiveAndEnabled()) e->CalculateLayoutInput(axis);
  const float min = Combine(go, axis, 0, 0);
  n.layoutMin_[axis] = min;
  // The preferred size is never below the minimum: a minimum of 80 with a preferred size of 50
  // stores 80.
  n.layoutPreferred_[axis] = std::max(min, Combine(go, axis, 1, 0));
  n.layoutFlexible_[axis] = Combine(go, axis, 2, 0);
}

// ---------------------------------------------------------------- 5. collect

void LayoutPass::SyncTransform(RectTransform& n) {
  if (&n == rootRt_) {
    // Such a canvas still gets its rectangles, but its localPosition and localScale stay as they
    // are.
    if (n.parent()) return;  // a canvas under a plain object keeps its Transform
    const Vector3 lp = n.localPosition();
    const Vector3 want{n.worldOrigin_.x, n.worldOrigin_.y, lp.z};
    // Written only on a difference, with z kept. The scale on the root lets children hold their
    // positions in canvas units and still land on pixels.
    if (lp.x != want.x || lp.y != want.y) n.SetLocalPosition(want);
    const Vector3 s = n.localScale();
    if (s.x != scale_ || s.y != scale_ || s.z != scale_) n.SetLocalScale({scale_, scale_, scale_});
    return;
  }
  const Vector3 lp = n.localPosition();
  const Vector3 want{n.localPivot_.x, n.localPivot_.y, lp.z};
  if (lp.x != want.x || lp.y != want.y) n.SetLocalPosition(want);
  // Recorded together as the baseline for the next pass: a later difference in localPosition alone
  // is read as a direct write by ComputeRect.
  n.lastLocal_ = want;
  n.lastAnchored_ = n.anchoredPosition;
  n.synced_ = true;
}

// Stamps the node, then applies its canvas groups, then chooses the draw list, then adds its
// graphics, and only then its mask. Each step uses the state left by the ones before it.
void LayoutPass::Collect(RectTransform& n, CollectState s) {
  GameObject& go = n.gameObject();
  n.laidOutFrame_ = pass_;
  n.canvas_ = root_;
  SyncTransform(n);
  for (const auto& c : go.components()) {
    if (!(KindOf(*c) & kCanvasGroup) || !c->isActiveAndEnabled()) continue;
    auto* g = static_cast<CanvasGroup*>(c.get());
    const float a = Scalar::Clamp01(Finite(g->alpha, 1));
    // Nested groups multiply: 0.5 inside 0.5 gives 0.25, while with ignoreParentGroups the inner
    // one restarts at 0.5. Blocking likewise needs every group in the chain to agree.
    if (g->ignoreParentGroups) {
      s.alpha = a;
      s.blocks = g->blocksRaycasts;
    } else {
      s.alpha *= a;
      s.blocks = s.blocks && g->blocksRaycasts;
    }
  }
  if (&n != rootRt_) {
    // A nested canvas that overrides sorting collects its subtree's graphics in its own list. Any
    // other nested canvas takes over the scale and size, but its graphics go to the enclosing
    // list.
    if (auto* c = ActiveComponent<Canvas>(go, kCanvas); c && c->overrideSorting) {
      c->graphics_.clear();
      c->scale_ = scale_;
      c->size_ = root_->size_;
      drawCanvases_->emplace_back(c);
      s.drawCanvas = c;
    } else if (c) {
      c->scale_ = scale_;
      c->size_ = root_->size_;
    }
  }
  for (const auto& c : go.components()) {
    const uint32_t k = KindOf(*c);
    if (!(k & kGraphic) || !c->isActiveAndEnabled()) continue;
    auto* g = static_cast<Graphic*>(c.get());
    if (k & kImage) static_cast<Image*>(g)->CheckSprite();
    if (k & kRawImage) static_cast<RawImage*>(g)->CheckTexture();
    g->inheritedAlpha_ = s.alpha;
    g->groupBlocks_ = s.blocks;
    g->canvas_ = s.drawCanvas;
    // The index is taken before the append, so it equals the graphic's place in the list. Parents
    // come before children and earlier siblings before later ones.
    g->drawIndex_ = static_cast<int>(s.drawCanvas->graphics_.size());
    g->clipped_ = s.clipped;
    g->clip_ = s.clip;
    g->frame_ = pass_;
    s.drawCanvas->graphics_.emplace_back(g);
  }
  // Applied after the node's own graphics, so a mask clips its descendants but not its own object.
  // Nested masks intersect, in canvas units.
  if (ActiveComponent<RectMask2D>(go, kRectMask)) {
    s.clip = s.clipped ? Intersect(s.clip, n.canvasRect_) : n.canvasRect_;
    s.clipped = true;
  }
  for (Transform* t : n.children())
    if (RectTransform* child = AsRect(t); child && Included(*child)) Collect(*child, s);
}

// ---------------------------------------------------------------- signature

namespace {

// Each step is a bijection of the state for a fixed word, so sequences of one length that
// differ in a single word always hash differently.
struct Hasher {
  uint64_t h = 0xcbf29ce484222325ull;
  void Mix(uint64_t v) {
    // The multiplier is odd, so multiplying modulo 2^64 can be undone, as can the xor with a
    // shifted copy; this is what keeps each step one-to-one.
    h = (h ^ v) * 0x9e3779b97f4a7c15ull;
    h ^= h >> 29;
  }
  // Hashes the bits, not the value: 0 and -0 differ, while a NaN with unchanged bits hashes the
  // same each time and does not look like a change.
  void F(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    Mix(u);
  }
  void V2(Vector2 v) {
    F(v.x);
    F(v.y);
  }
  void V3(Vector3 v) {
    F(v.x);
    F(v.y);
    F(v.z);
  }
  void Col(Color c) {
    F(c.r);
    F(c.g);
    F(c.b);
    F(c.a);
  }
  void R(const Rect& r) {
    F(r.x);
    F(r.y);
    F(r.width);
    F(r.height);
  }
  // Two words whatever the length, so a changed text does not alter the number of words mixed.
  void Str(const std::string& s) {
    Mix(s.size());
    Mix(std::hash<std::string>{}(s));
  }
  void Ptr(const void* p) { Mix(reinterpret_cast<uintptr_t>(p)); }
  template <class E>
  void En(E e) {
    Mix(static_cast<uint64_t>(e));
  }
};

// Must accept the same nodes as LayoutPass::Included; otherwise the hash would miss nodes the pass
// lays out, or react to ones it skips.
bool IncludedNode(const RectTransform& rt) {
  const GameObject& go = rt.gameObject();
  return go.activeInHierarchy() && !go.destroyRequested();
}

// The widget part of Prepare on its own, without gathering scroll views or looking for layout
// components.
void RefreshVisuals(RectTransform& n) {
  for (const auto& c : n.gameObject().components())
    if ((KindOf(*c) & kSelectable) && c->isActiveAndEnabled()) static_cast<Selectable*>(c.get())->UpdateVisuals();
  for (Transform* t : n.children())
    if (RectTransform* child = AsRect(t); child && IncludedNode(*child)) RefreshVisuals(*child);
}

}  // namespace

const CanvasGroup* AsCanvasGroup(const Component& c) {
  return (KindOf(c) & kCanvasGroup) ? static_cast<const CanvasGroup*>(&c) : nullptr;
}

struct LayoutPass::Hashing {
  // The kind is mixed in first, as it decides which blocks follow. A field the pass starts to read
  // must be added here too, or changes to it go unnoticed.
  static void Component_(Hasher& h, Component& c) {
    const uint32_t k = KindOf(c);
    h.Mix(c.instanceId());
    h.Mix(k);
    h.Mix((c.isActiveAndEnabled() ? 1u : 0u) | (c.destroyRequested() ? 2u : 0u));
    if (!k) return;  // not a UI component: the pass reads nothing of it
    if (k & kGraphic) {
      auto& g = static_cast<Graphic&>(c);
      h.Col(g.color);
      h.Col(g.tint_);
      h.Mix(g.raycastTarget);
    }
    if (k & kImage) {
      auto& i = static_cast<Image&>(c);
      h.Str(i.sprite.path);
      h.En(i.imageType);
      h.En(i.fillMethod);
      h.Mix(static_cast<uint32_t>(i.fillOrigin));
      h.F(i.fillAmount);
      h.Mix(i.fillClockwise);
      h.Mix(i.preserveAspect);
    }
    if (k & kRawImage) {
      auto& r = static_cast<RawImage&>(c);
      h.Str(r.texture.path);
      h.R(r.uvRect);
    }
    if (k & kText) {
      auto& t = static_cast<Text&>(c);
      h.Str(t.text);
      h.Str(t.font.path);
      h.F(t.fontSize);
      h.En(t.fontStyle);
      h.F(t.lineSpacing);
      h.Mix(t.richText);
      h.En(t.alignment);
      h.Mix(t.wrap);
    }
    if (k & kLayoutElement) {
      auto& e = static_cast<LayoutElement&>(c);
      h.Mix(e.ignoreLayout);
      for (float v : {e.minWidth, e.minHeight, e.preferredWidth, e.preferredHeight, e.flexibleWidth, e.flexibleHeight})
        h.F(v);
      h.Mix(static_cast<uint32_t>(e.priority));
    }
    if (k & kLayoutGroup) {
      auto& g = static_cast<LayoutGroup&>(c);
      for (int v : {g.padding.left, g.padding.right, g.padding.top, g.padding.bottom}) h.Mix(static_cast<uint32_t>(v));
      h.En(g.childAlignment);
    }
    if (k & kLineGroup) {
      auto& g = static_cast<HorizontalOrVerticalLayoutGroup&>(c);
      h.F(g.spacing);
      // Each flag has its own bit, so one word tells all combinations apart: childControlWidth
      // with childForceExpandHeight gives 1 + 8 = 9.
      h.Mix((g.childControlWidth ? 1u : 0u) | (g.childControlHeight ? 2u : 0u) | (g.childForceExpandWidth ? 4u : 0u) |
            (g.childForceExpandHeight ? 8u : 0u));
    }
    if (k & kGrid) {
      auto& g = static_cast<GridLayoutGroup&>(c);
      h.V2(g.cellSize);
      h.V2(g.spacing);
      h.En(g.startCorner);
      h.En(g.startAxis);
      h.En(g.constraint);
      h.Mix(static_cast<uint32_t>(g.constraintCount));
    }
    if (k & kFitter) {
      auto& f = static_cast<ContentSizeFitter&>(c);
      h.En(f.horizontalFit);
      h.En(f.verticalFit);
    }
    if (k & kCanvas) {
      auto& v = static_cast<Canvas&>(c);
      h.Mix(static_cast<uint32_t>(v.sortOrder));
      h.Mix(v.overrideSorting);
      h.En(v.scaleMode);
      h.V2(v.referenceResolution);
      h.F(v.matchWidthOrHeight);
      h.F(v.scaleFactor);
    }
    if (k & kCanvasGroup) {
      auto& g = static_cast<CanvasGroup&>(c);
      h.F(g.alpha);
      h.Mix((g.interactable ? 1u : 0u) | (g.blocksRaycasts ? 2u : 0u) | (g.ignoreParentGroups ? 4u : 0u));
    }
    if (k & kScrollRect) {
      auto& s = static_cast<ScrollRect&>(c);
      h.Ptr(s.content.get());
      h.Ptr(s.viewport.get());
      // Scroll state left by earlier passes and input counts as well as the public settings, so a
      // drag that starts or ends changes the hash.
      h.Mix((s.horizontal ? 1u : 0u) | (s.vertical ? 2u : 0u) | (s.dragging_ ? 4u : 0u) | (s.contentPosKnown_ ? 8u : 0u));
      h.En(s.movementType);
      h.Ptr(s.hListening_.get());
      h.Ptr(s.vListening_.get());
      h.F(s.lastBarValue_[0]);
      h.F(s.lastBarValue_[1]);
      h.V2(s.contentPosAtPass_);
      h.V2(s.lastNormalized_);
      // The bars may live outside this canvas; their values still move the content.
      for (Scrollbar* b : {s.horizontalScrollbar.get(), s.verticalScrollbar.get()}) {
        h.Ptr(b);
        if (b) {
          h.F(b->value);
          h.F(b->size);
        }
      }
      if (RectTransform* content = s.content.get()) h.V2(content->anchoredPosition);
    }
    if (k & kSelectable) {
      auto& s = static_cast<Selectable&>(c);
      h.Mix(s.interactable);
      h.En(s.transition);
      h.Ptr(s.targetGraphic.get());
    }
    if (k & kScrollbar) {
      auto& b = static_cast<Scrollbar&>(c);
      h.Ptr(b.handleRect.get());
      h.En(b.direction);
      h.F(b.value);
      h.F(b.size);
      h.Mix(static_cast<uint32_t>(b.numberOfSteps));
    }
    if (k & kSlider) {
      auto& s = static_cast<Slider&>(c);
      h.Ptr(s.fillRect.get());
      h.Ptr(s.handleRect.get());
      h.En(s.direction);
      h.F(s.minValue);
      h.F(s.maxValue);
      h.Mix(s.wholeNumbers);
      h.F(s.value);
    }
    if (k & kToggle) {
      auto& t = static_cast<Toggle&>(c);
      h.Mix(t.isOn);
      h.Ptr(t.graphic.get());
    }
    if (k & kInputField) {
      auto& f = static_cast<InputField&>(c);
      h.Str(f.text);
      h.Ptr(f.textComponent.get());
      h.Ptr(f.placeholder.get());
    }
    if (k & kJoystick) h.Ptr(static_cast<Joystick&>(c).handle.get());
  }

  // Includes localPosition, so a write made directly through the Transform is noticed even though
  // the rectangle fields are unchanged.
  static void Node(Hasher& h, RectTransform& n) {
    h.Mix(n.instanceId());
    h.V2(n.anchorMin);
    h.V2(n.anchorMax);
    h.V2(n.pivot);
    h.V2(n.sizeDelta);
    h.V2(n.anchoredPosition);
    h.V3(n.localPosition());
    h.V3(n.localScale());
    const auto& comps = n.gameObject().components();
    h.Mix(comps.size());
    for (const auto& c : comps) Component_(h, *c);
    // For A holding B holding C the closing counts are 0, 1, 1; for A holding B and C they are 0,
    // 0, 2. The node ids alone would come in the same order in both cases.
    uint64_t included = 0;
    for (Transform* t : n.children())
      if (RectTransform* child = AsRect(t); child && IncludedNode(*child)) {
        Node(h, *child);
        ++included;
      }
    h.Mix(included);  // closes the node, so the tree's shape is part of the hash
  }
};

// A pass writes some of the hashed fields, such as localPosition, so a hash taken before it can
// differ from one taken after it.
uint64_t LayoutPass::Signature(Canvas& root, bool refreshVisuals) {
  RectTransform* rt = root.rectTransform();
  // Matches Run, which does nothing for such a canvas.
  if (!rt) return 0;
  // Comes before hashing, because updating the visuals may change fields that are hashed.
  if (refreshVisuals) RefreshVisuals(*rt);
  Hasher h;
  // SyncTransform treats a root with a parent differently, so gaining or losing one has to change
  // the hash.
  h.Ptr(rt->parent());
  h.F(root.scale_);
  h.V2(root.size_);
  Hashing::Node(h, *rt);
  return h.h;
}

}  // namespace zeph
