/*
 * Converts between the ways of describing a RectTransform: corner offsets, sizes, anchored
 * positions and screen points. The setters change the input fields, and the rectangles follow at
 * the next layout pass. Several helpers use results stored by the last pass, so they are only as
 * current as that pass.
 */
#include "platform/ui/rect_transform.h"

#include <algorithm>

#include "platform/engine/reflect.h"
#include "platform/engine/world.h"
#include "platform/ui/canvas.h"
#include "platform/ui/event_system.h"

namespace zeph {

ZEPH_REFLECT_STRUCT(Rect, x, y, width, height)
ZEPH_REFLECT_STRUCT(RectOffset, left, right, top, bottom)
ZEPH_REFLECT(RectTransform, Transform, anchorMin, anchorMax, pivot, sizeDelta, anchoredPosition)

Rect Intersect(const Rect& a, const Rect& b) {
  const float x0 = std::max(a.xMin(), b.xMin()), y0 = std::max(a.yMin(), b.yMin());
  const float x1 = std::min(a.xMax(), b.xMax()), y1 = std::min(a.yMax(), b.yMax());
  // Rectangles spanning 0 to 10 and 20 to 30 give x = 20 and width 0, not a negative width.
  return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

Canvas* RectTransform::canvas() const { return laidOutByLastPass() ? canvas_.get() : nullptr; }

bool RectTransform::laidOutByLastPass() const {
  // A canvas found unchanged keeps the rectangles of its last full layout.
  if (laidOutFrame_ < 0) return false;
  const Canvas* c = canvas_.get();
  const EventSystem* es = world().findCtx<EventSystem>();
  return es && c && c->stamp_ == laidOutFrame_ && c->seen_ == es->layoutPasses();
}

Vector2 RectTransform::offsetMin() const {
  return {anchoredPosition.x - sizeDelta.x * pivot.x, anchoredPosition.y - sizeDelta.y * pivot.y};
}

Vector2 RectTransform::offsetMax() const {
  return {anchoredPosition.x + sizeDelta.x * (1 - pivot.x),
          anchoredPosition.y + sizeDelta.y * (1 - pivot.y)};
}

void RectTransform::SetOffsetMin(Vector2 v) {
  // Keeps the upper-right corner still. With size 100, pivot 0.5 and position 0, moving the
  // minimum from -50 to -30 gives size 80 and position 10, so the maximum stays at 50.
  const Vector2 d = v - offsetMin();
  sizeDelta -= d;
  anchoredPosition += Vector2{d.x * (1 - pivot.x), d.y * (1 - pivot.y)};
}

void RectTransform::SetOffsetMax(Vector2 v) {
  const Vector2 d = v - offsetMax();
  sizeDelta += d;
  anchoredPosition += Vector2{d.x * pivot.x, d.y * pivot.y};
}

void RectTransform::SetSizeWithCurrentAnchors(int axis, float size) {
  axis &= 1;
  // For a size of 150 across a stretched parent of 200, sizeDelta becomes -50.
  sizeDelta[axis] = size - parentSize_[axis] * (anchorMax[axis] - anchorMin[axis]);
}

void RectTransform::SetAnchoredPosition(Vector2 p) {
  const Vector2 d = p - anchoredPosition;
  anchoredPosition = p;
  // Before the first sync there is no pass-written localPosition to shift.
  if (!synced_) return;
  Vector3 local = localPosition();
  local.x += d.x;
  local.y += d.y;
  SetLocalPosition(local);
  // Updating both baselines keeps the next pass from taking this move for a direct Transform
  // write.
  lastLocal_ = local;
  lastAnchored_ = p;
}

void RectTransform::Stretch() {
  anchorMin = {0, 0};
  anchorMax = {1, 1};
  sizeDelta = {0, 0};
  anchoredPosition = {0, 0};
}

Vector2 RectTransform::ScreenToLocal(Vector2 screen) const {
  const Vector2 d = screen - worldOrigin_;
  // A zero scale has no inverse, so that axis reports the pivot.
  return {pixelScale_.x != 0 ? d.x / pixelScale_.x : 0, pixelScale_.y != 0 ? d.y / pixelScale_.y : 0};
}

RectTransform* RectTransformOf(const GameObject& go) {
  return dynamic_cast<RectTransform*>(&go.transform());
}

GameObject* CreateUiObject(World& world, std::string name, Transform* parent) {
  static const TypeInfo* rt = TypeRegistry::Get().Find(typeid(RectTransform));
  GameObject* go = world.CreateGameObject(std::move(name), *rt);
  if (parent) go->transform().SetParent(parent, false);
  return go;
}

}  // namespace zeph
