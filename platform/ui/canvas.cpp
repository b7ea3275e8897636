/*
 * Enters enabled canvases into the world's EventSystem and answers questions about nesting by
 * walking up the transform parents. Scale and size are read from the outermost enabled canvas,
 * whose fields EventSystem::UpdateLayout fills in with the help of ComputeScale, so they are as
 * old as the last layout.
 */
#include "platform/ui/canvas.h"

#include <algorithm>

#include <cmath>

#include "platform/engine/world.h"
#include "platform/ui/event_system.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_enums.h"

namespace zeph {

ZEPH_REFLECT(Canvas, Component, sortOrder, overrideSorting, scaleMode, referenceResolution,
             matchWidthOrHeight, scaleFactor)
ZEPH_REFLECT(CanvasGroup, Component, alpha, interactable, blocksRaycasts, ignoreParentGroups)
ZEPH_REFLECT(RectMask2D, Component)

void Canvas::Awake() { world().ctx<EventSystem>(); }

void Canvas::OnEnable() { world().ctx<EventSystem>().AddCanvas(*this); }

void Canvas::OnDisable() {
  if (auto* es = world().findCtx<EventSystem>()) es->RemoveCanvas(*this);
}

RectTransform* Canvas::rectTransform() const { return RectTransformOf(gameObject()); }

bool Canvas::isRootCanvas() const {
  for (Transform* t = transform().parent(); t; t = t->parent())
    if (auto* c = t->gameObject().GetComponent<Canvas>(); c && c->isActiveAndEnabled()) return false;
  return true;
}

Canvas* Canvas::rootCanvas() const {
  // Each enabled canvas further up replaces the last, so the outermost one wins; disabled ones are
  // skipped.
  Canvas* root = const_cast<Canvas*>(this);
  for (Transform* t = transform().parent(); t; t = t->parent())
    if (auto* c = t->gameObject().GetComponent<Canvas>(); c && c->isActiveAndEnabled()) root = c;
  return root;
}

float Canvas::scale() const { return rootCanvas()->scale_; }
Vector2 Canvas::size() const { return rootCanvas()->size_; }

int Canvas::renderOrder() const {
  // The climb stops at the first override: a plain canvas with sortOrder 5 under an enabled root
  // with 2 draws at 2, but at 5 once it overrides.
  if (overrideSorting) return sortOrder;
  for (Transform* t = transform().parent(); t; t = t->parent())
    if (auto* c = t->gameObject().GetComponent<Canvas>(); c && c->isActiveAndEnabled())
      return c->renderOrder();
  return sortOrder;
}

float Canvas::ComputeScale(Vector2 screen) const {
  if (scaleMode == CanvasScaleMode::ConstantPixelSize)
    return (std::isfinite(scaleFactor) && scaleFactor > 0) ? scaleFactor : 1.0f;
  const Vector2 ref = referenceResolution;
  // The negated comparisons also catch NaN, which would pass a plain "<= 0" test.
  if (!(ref.x > 0) || !(ref.y > 0) || !(screen.x > 0) || !(screen.y > 0)) return 1;
  if (scaleMode == CanvasScaleMode::Expand) {
    const float s = std::min(screen.x / ref.x, screen.y / ref.y);
    return (std::isfinite(s) && s > 0) ? s : 1.0f;
  }
  const float match = std::isfinite(matchWidthOrHeight) ? Scalar::Clamp01(matchWidthOrHeight) : 0.0f;
  // Example: a 3840x1080 screen with reference 1920x1080 gives logW 1 and logH 0; match 0.5 yields
  // 2^0.5, about 1.41, where Expand yields 1.
  const float logW = std::log2(screen.x / ref.x);
  const float logH = std::log2(screen.y / ref.y);
  const float s = std::exp2(logW + (logH - logW) * match);
  return (std::isfinite(s) && s > 0) ? s : 1.0f;
}

}  // namespace zeph
