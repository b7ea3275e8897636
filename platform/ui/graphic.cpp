/*
 * Works out how a graphic looks and whether a pointer hits it, largely from state kept on the
 * graphic itself. Raycast and finalColor read the clip, alpha and frame number held there, so
 * their answers are as of the last layout. Image and RawImage look their asset up through the
 * EventSystem and remember the result per path; sizing and fill are then computed from it on
 * demand.
 */
#include "platform/ui/graphic.h"

#include <cmath>

#include "platform/engine/world.h"
#include "platform/ui/canvas.h"
#include "platform/ui/event_system.h"
#include "platform/ui/ui_enums.h"

namespace zeph {

ZEPH_REFLECT(Graphic, Component, color, raycastTarget)
ZEPH_REFLECT(Image, Graphic, sprite, imageType, fillMethod, fillOrigin, fillAmount, fillClockwise,
             preserveAspect)
ZEPH_REFLECT(RawImage, Graphic, texture, uvRect)

RectTransform* Graphic::rectTransform() const { return RectTransformOf(gameObject()); }

Color Graphic::finalColor() const {
  return {color.r * tint_.r, color.g * tint_.g, color.b * tint_.b, color.a * tint_.a * inheritedAlpha_};
}

Canvas* Graphic::canvas() const { return canvas_.get(); }

bool Graphic::Raycast(Vector2 screen) const {
  if (!raycastTarget || !isActiveAndEnabled() || !groupBlocks_) return false;
  const RectTransform* rt = rectTransform();
  const EventSystem* es = world().findCtx<EventSystem>();
  // Not listed by the layout its canvas now shows.
  if (!rt || !es || !rt->laidOutByLastPass() || frame_ != rt->laidOutFrame_) return false;
  if (!rt->worldRect().Contains(screen)) return false;
  if (clipped_) {
    const Canvas* c = canvas_.get();
    const float s = c ? c->scale() : 1.0f;
    // The clip is in canvas units, so the screen point is divided by the scale first; a zero,
    // negative or NaN scale counts as a miss.
    if (!(s > 0) || !clip_.Contains(screen / s)) return false;
  }
  // Filters on this object and on every ancestor can veto the hit; disabled ones are ignored.
  for (const Transform* t = &transform(); t; t = t->parent()) {
    const GameObject& g = t->gameObject();
    if (g.destroyRequested()) return false;
    for (const auto& comp : g.components()) {
      const auto* filter = dynamic_cast<const IRaycastFilter*>(comp.get());
      if (filter && comp->isActiveAndEnabled() && !filter->IsRaycastLocationValid(screen)) return false;
    }
  }
  return true;
}

// ---------------------------------------------------------------- Image

float Image::fill() const {
  if (imageType != ImageType::Filled) return 1;
  return std::isnan(fillAmount) ? 0.0f : Scalar::Clamp01(fillAmount);
}

Rect Image::drawRect() const {
  const RectTransform* rt = rectTransform();
  if (!rt) return {};
  Rect r = rt->canvasRect();
  if (!preserveAspect || !(spriteSize_.x > 0) || !(spriteSize_.y > 0) || !(r.width > 0) ||
      !(r.height > 0))
    return r;
  // A 200x100 sprite in a 100x100 rect has aspect 2 > 1, so the height becomes 50. The spare 50 is
  // split by the pivot: y moves up 25 at pivot 0.5, and 0 at pivot 0.
  const float spriteAspect = spriteSize_.x / spriteSize_.y;
  Vector2 size{r.width, r.height};
  if (spriteAspect > r.width / r.height)
    size.y = r.width / spriteAspect;
  else
    size.x = r.height * spriteAspect;
  const Vector2 pivot = rt->pivot;
  return {r.x + (r.width - size.x) * pivot.x, r.y + (r.height - size.y) * pivot.y, size.x, size.y};
}

void Image::CheckSprite() {
  // A failed lookup is remembered too, so it is not retried until the path changes.
  if (spriteChecked_ && checkedSprite_ == sprite.path) return;
  spriteChecked_ = true;
  checkedSprite_ = sprite.path;
  spriteSize_ = {};
  spriteFound_ = !sprite.empty() &&
                 world().ctx<EventSystem>().ResolveSprite(sprite.path, spriteSize_, gameObject());
}

void RawImage::CheckTexture() {
  if (textureChecked_ && checkedTexture_ == texture.path) return;
  textureChecked_ = true;
  checkedTexture_ = texture.path;
  Vector2 size;
  textureFound_ = !texture.empty() &&
                  world().ctx<EventSystem>().ResolveSprite(texture.path, size, gameObject());
}

void Image::SetNativeSize() {
  CheckSprite();
  RectTransform* rt = rectTransform();
  // With no known size the rect and its anchors stay untouched.
  if (!rt || !(spriteSize_.x > 0) || !(spriteSize_.y > 0)) return;
  rt->anchorMax = rt->anchorMin;
  rt->sizeDelta = spriteSize_;
}

float Image::preferredSize(int axis) const { return spriteFound_ ? spriteSize_[axis & 1] : 0.0f; }

}  // namespace zeph
