/*
 * Finds a point where a press reaches a given widget by raycasting candidate points, and plays a
 * finger on an on-screen stick through the event system's pointer calls, with the pressed state
 * kept by the caller.
 */
#include "platform/ui/touch_point.h"

#include <algorithm>

#include "platform/engine/game_object.h"
#include "platform/engine/transform.h"
#include "platform/ui/event_system.h"
#include "platform/ui/rect_transform.h"

namespace zeph {

bool TouchPoint(EventSystem& es, const GameObject& go, Vector2& out) {
  es.UpdateLayout();
  const RectTransform* rt = RectTransformOf(go);
  if (!rt || !rt->laidOut()) return false;
  const Rect r = rt->worldRect();
  for (int k = -1; k < 25; ++k) {
    // k = -1 is the centre; the rest are the middles of 5 x 5 cells, so k = 7 lies at 0.5 of the
    // width and 0.3 of the height.
    const Vector2 p = k < 0 ? r.center()
                            : Vector2{r.x + r.width * (0.1f + 0.2f * (k % 5)), r.y + r.height * (0.1f + 0.2f * (k / 5))};
    const auto hits = es.RaycastAll(p);
    if (hits.empty() || !hits.front().gameObject || !hits.front().gameObject->transform().IsChildOf(go.transform()))
      continue;
    out = p;
    return true;
  }
  return false;
}

void HoldStick(EventSystem& es, const GameObject* stick, int pointer, bool& held, Vector2 axis) {
  const RectTransform* rt = stick && stick->activeInHierarchy() ? RectTransformOf(*stick) : nullptr;
  if (!rt || !rt->laidOut()) return;
  const Rect r = rt->worldRect();
  // The first call presses without using axis; a second is needed to move.
  if (!held) {
    es.PointerDown(pointer, r.center());
    held = true;
    return;
  }
  // On a 200 x 100 stick, axis (1, 0) puts the finger 50 right of centre.
  es.PointerMove(pointer, r.center() + axis * (0.5f * std::min(r.width, r.height)));
}

void LetGoStick(EventSystem& es, const GameObject* stick, int pointer, bool& held) {
  if (!held) return;
  held = false;
  if (const RectTransform* rt = stick ? RectTransformOf(*stick) : nullptr) es.PointerUp(pointer, rt->worldRect().center());
}

}  // namespace zeph
