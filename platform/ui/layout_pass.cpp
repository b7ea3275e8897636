#include "platform/ui/layout_pass.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

#include "platform/engine/game_object.h"
#include "platform/ui/canvas.h"
#include "platform/ui/event_system.h"
#include "platform/ui/graphic.h"
#include "platform/ui/layout.h"
#include "platform/ui/scroll_rect.h"
#include "platform/ui/selectable.h"

namespace zeph {

namespace {
float Finite(float v, float fallback = 0) { return std::isfinite(v) ? v : fallback; }
Vector2 Finite2(Vector2 v, float fallback = 0) { return {Finite(v.x, fallback), Finite(v.y, fallback)}; }

template <class T>
T* ActiveComponent(const GameObject& go) {
  for (const auto& c : go.components())
    if (auto* t = dynamic_cast<T*>(c.get()); t && c->isActiveAndEnabled() && !c->destroyRequested()) return t;
  return nullptr;
}

bool IgnoresLayout(const GameObject& go) {
  for (const auto& c : go.components())
    if (auto* e = dynamic_cast<LayoutElement*>(c.get()); e && e->isActiveAndEnabled() && e->ignoreLayout) return true;
  return false;
}

// Layout sizes of an object's elements: the highest priority with an opinion, the largest value
// among equals.
float Combine(const GameObject& go, int axis, int which, float fallback) {
  float value = fallback;
  int best = INT32_MIN;
  for (const auto& c : go.components()) {
    auto* e = dynamic_cast<ILayoutElement*>(c.get());
    if (!e || !c->isActiveAndEnabled()) continue;
    const float v = which == 0 ? e->minSize(axis) : which == 1 ? e->preferredSize(axis) : e->flexibleSize(axis);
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
  Canvas* drawCanvas = nullptr;
  float alpha = 1;
  bool blocks = true;
  bool clipped = false;
  Rect clip;
};

bool LayoutPass::Included(const RectTransform& child) {
  const GameObject& go = child.gameObject();
  return go.activeInHierarchy() && !go.destroyRequested();
}

void LayoutPass::Run(Canvas& root, std::vector<Ref<Canvas>>& drawCanvases) {
  root_ = &root;
  rootRt_ = root.rectTransform();
  if (!rootRt_) return;
  scale_ = root.scale_;
  drawCanvases_ = &drawCanvases;

  Prepare(*rootRt_);
  adopting_ = true;
  ArrangeRoot(-1);
  adopting_ = false;
  if (hasLayout_) {
    CalcInput(*rootRt_, 0);
    ArrangeRoot(0);
    CalcInput(*rootRt_, 1);
    ArrangeRoot(1);
  }
  for (const Ref<ScrollRect>& s : scrollRects_) {
    if (ScrollRect* sr = s.get()) {
      sr->UpdateScroll();
      if (Scrollbar* b = sr->horizontalScrollbar.get()) b->UpdateVisuals();
      if (Scrollbar* b = sr->verticalScrollbar.get()) b->UpdateVisuals();
    }
  }
  ArrangeRoot(-1);

  root.graphics_.clear();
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
    if (auto* s = dynamic_cast<Selectable*>(c.get())) s->UpdateVisuals();
    if (auto* s = dynamic_cast<ScrollRect*>(c.get())) scrollRects_.emplace_back(s);
    if (dynamic_cast<LayoutGroup*>(c.get()) || dynamic_cast<ContentSizeFitter*>(c.get())) hasLayout_ = true;
  }
  for (Transform* t : n.children())
    if (auto* child = dynamic_cast<RectTransform*>(t); child && Included(*child)) Prepare(*child);
}

// ---------------------------------------------------------------- 1-3. rectangles and layout

LayoutPass::Frame LayoutPass::ComputeRect(RectTransform& n, const Frame& parent) {
  const Vector2 p = parent.local.size();
  const Vector2 amin = Finite2(n.anchorMin), amax = Finite2(n.anchorMax);
  const Vector2 pivot = Finite2(n.pivot, 0.5f), sd = Finite2(n.sizeDelta);
  Vector2 ap = Finite2(n.anchoredPosition);
  n.parentSize_ = p;
  Vector2 size{(amax.x - amin.x) * p.x + sd.x, (amax.y - amin.y) * p.y + sd.y};
  size = {std::isfinite(size.x) ? std::max(0.0f, size.x) : 0.0f, std::isfinite(size.y) ? std::max(0.0f, size.y) : 0.0f};
  const Vector2 ref{amin.x + (amax.x - amin.x) * pivot.x, amin.y + (amax.y - amin.y) * pivot.y};
  const Vector2 anchorPoint{parent.local.x + ref.x * p.x, parent.local.y + ref.y * p.y};
  if (adopting_ && n.synced_ && n.anchoredPosition == n.lastAnchored_) {
    // localPosition written through the Transform (or a reparenting that kept the world place):
    // the pivot goes there, measured from the current parent's anchor point.
    const Vector3 lp = n.localPosition();
    if (lp.x != n.lastLocal_.x || lp.y != n.lastLocal_.y) {
      n.anchoredPosition = {lp.x - anchorPoint.x, lp.y - anchorPoint.y};
      ap = Finite2(n.anchoredPosition);
    }
  }
  const Vector2 pivotLocal{anchorPoint.x + ap.x, anchorPoint.y + ap.y};
  n.localPivot_ = pivotLocal;
  n.rect_ = {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
  const Vector3 ls = n.localScale();
  const Vector2 scale{parent.scale.x * Finite(ls.x, 1), parent.scale.y * Finite(ls.y, 1)};
  n.canvasScale_ = scale;
  n.canvasOrigin_ = {parent.origin.x + parent.scale.x * pivotLocal.x, parent.origin.y + parent.scale.y * pivotLocal.y};
  float x0 = n.canvasOrigin_.x + scale.x * n.rect_.x, x1 = x0 + scale.x * size.x;
  float y0 = n.canvasOrigin_.y + scale.y * n.rect_.y, y1 = y0 + scale.y * size.y;
  if (x1 < x0) std::swap(x0, x1);
  if (y1 < y0) std::swap(y0, y1);
  n.canvasRect_ = {x0, y0, x1 - x0, y1 - y0};
  n.worldRect_ = {x0 * scale_, y0 * scale_, (x1 - x0) * scale_, (y1 - y0) * scale_};
  n.pixelScale_ = scale * scale_;
  n.worldOrigin_ = n.canvasOrigin_ * scale_;
  n.canvas_ = root_;
  return {n.canvasOrigin_, scale, n.rect_};
}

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
  if (axis >= 0)
    if (auto* g = ActiveComponent<LayoutGroup>(r.gameObject())) g->SetLayout(axis);
  const Frame f{r.canvasOrigin_, {1, 1}, r.rect_};
  for (Transform* t : r.children())
    if (auto* child = dynamic_cast<RectTransform*>(t); child && Included(*child)) Arrange(*child, f, axis);
}

void LayoutPass::Arrange(RectTransform& n, const Frame& parent, int axis) {
  Frame f = ComputeRect(n, parent);
  if (axis >= 0) {
    if (auto* fitter = ActiveComponent<ContentSizeFitter>(n.gameObject())) {
      const FitMode mode = axis == 0 ? fitter->horizontalFit : fitter->verticalFit;
      if (mode != FitMode::Unconstrained) {
        const float size = mode == FitMode::MinSize ? n.layoutMin_[axis] : n.layoutPreferred_[axis];
        n.SetSizeWithCurrentAnchors(axis, size);
        f = ComputeRect(n, parent);
      }
    }
    if (auto* g = ActiveComponent<LayoutGroup>(n.gameObject())) g->SetLayout(axis);
  }
  for (Transform* t : n.children())
    if (auto* child = dynamic_cast<RectTransform*>(t); child && Included(*child)) Arrange(*child, f, axis);
}

void LayoutPass::CalcInput(RectTransform& n, int axis) {
  GameObject& go = n.gameObject();
  LayoutGroup* group = ActiveComponent<LayoutGroup>(go);
  if (group) group->children_.clear();
  for (Transform* t : n.children()) {
    auto* child = dynamic_cast<RectTransform*>(t);
    if (!child || !Included(*child)) continue;
    CalcInput(*child, axis);
    if (group && !IgnoresLayout(child->gameObject())) group->children_.push_back(child);
  }
  for (const auto& c : go.components())
    if (auto* e = dynamic_cast<ILayoutElement*>(c.get()); e && c->isActiveAndEnabled()) e->CalculateLayoutInput(axis);
  const float min = Combine(go, axis, 0, 0);
  n.layoutMin_[axis] = min;
  n.layoutPreferred_[axis] = std::max(min, Combine(go, axis, 1, 0));
  n.layoutFlexible_[axis] = Combine(go, axis, 2, 0);
}

// ---------------------------------------------------------------- 5. collect

void LayoutPass::SyncTransform(RectTransform& n) {
  if (&n == rootRt_) {
    if (n.parent()) return;  // a canvas under a plain object keeps its Transform
    const Vector3 lp = n.localPosition();
    const Vector3 want{n.worldOrigin_.x, n.worldOrigin_.y, lp.z};
    if (lp.x != want.x || lp.y != want.y) n.SetLocalPosition(want);
    const Vector3 s = n.localScale();
    if (s.x != scale_ || s.y != scale_ || s.z != scale_) n.SetLocalScale({scale_, scale_, scale_});
    return;
  }
  const Vector3 lp = n.localPosition();
  const Vector3 want{n.localPivot_.x, n.localPivot_.y, lp.z};
  if (lp.x != want.x || lp.y != want.y) n.SetLocalPosition(want);
  n.lastLocal_ = want;
  n.lastAnchored_ = n.anchoredPosition;
  n.synced_ = true;
}

void LayoutPass::Collect(RectTransform& n, CollectState s) {
  GameObject& go = n.gameObject();
  n.laidOutFrame_ = pass_;
  n.canvas_ = root_;
  SyncTransform(n);
  for (const auto& c : go.components()) {
    auto* g = dynamic_cast<CanvasGroup*>(c.get());
    if (!g || !g->isActiveAndEnabled()) continue;
    const float a = Mathf::Clamp01(Finite(g->alpha, 1));
    if (g->ignoreParentGroups) {
      s.alpha = a;
      s.blocks = g->blocksRaycasts;
    } else {
      s.alpha *= a;
      s.blocks = s.blocks && g->blocksRaycasts;
    }
  }
  if (&n != rootRt_) {
    if (auto* c = ActiveComponent<Canvas>(go); c && c->overrideSorting) {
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
    auto* g = dynamic_cast<Graphic*>(c.get());
    if (!g || !g->isActiveAndEnabled()) continue;
    if (auto* img = dynamic_cast<Image*>(g)) img->CheckSprite();
    if (auto* raw = dynamic_cast<RawImage*>(g)) raw->CheckTexture();
    g->inheritedAlpha_ = s.alpha;
    g->groupBlocks_ = s.blocks;
    g->canvas_ = s.drawCanvas;
    g->drawIndex_ = static_cast<int>(s.drawCanvas->graphics_.size());
    g->clipped_ = s.clipped;
    g->clip_ = s.clip;
    g->frame_ = pass_;
    s.drawCanvas->graphics_.emplace_back(g);
  }
  if (ActiveComponent<RectMask2D>(go)) {
    s.clip = s.clipped ? Intersect(s.clip, n.canvasRect_) : n.canvasRect_;
    s.clipped = true;
  }
  for (Transform* t : n.children())
    if (auto* child = dynamic_cast<RectTransform*>(t); child && Included(*child)) Collect(*child, s);
}

}  // namespace zeph
