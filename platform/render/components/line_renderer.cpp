/*
 * Holds the points of lines and trails and registers both with the World's RenderRegistry while
 * they are enabled. A line's points are set by its callers and turned into world space on request
 * by WorldPoints. A trail collects its own: each Record call first expires old points, then may
 * add the object's current position.
 */
#include "platform/render/components/line_renderer.h"

#include "platform/core/log.h"
#include "platform/engine/reflect.h"
#include "platform/engine/world.h"
#include "platform/render/components/render_registry.h"

namespace zeph {

ZEPH_REFLECT(LineRenderer, Component, positions, useWorldSpace, loop, startWidth, endWidth,
             startColor, endColor, additive, sortingOrder)
ZEPH_REFLECT(TrailRenderer, Component, time, startWidth, endWidth, startColor, endColor, emitting,
             minVertexDistance, additive)

// ---------------------------------------------------------------- line
void LineRenderer::OnEnable() { world().ctx<RenderRegistry>().lines.Add(this); }
void LineRenderer::OnDisable() {
  if (RenderRegistry* r = FindRegistry(world())) r->lines.Remove(this);
}

// A negative count empties the list; passed on to resize it would become a huge unsigned size.
void LineRenderer::SetPositionCount(int count) { positions.resize(count < 0 ? 0 : count); }

void LineRenderer::SetPosition(int index, Vector3 p) {
  if (index < 0 || index >= positionCount()) {
    if (!warned_)
      Log::Warning("LineRenderer on {0}: position index {1} out of range (positionCount {2})",
                   gameObject().name(), index, positionCount());
    warned_ = true;
    return;
  }
  positions[index] = p;
}

Vector3 LineRenderer::GetPosition(int index) const {
  return index >= 0 && index < positionCount() ? positions[index] : Vector3::zero();
}

void LineRenderer::WorldPoints(std::vector<Vector3>& out) const {
  out.clear();
  if (useWorldSpace) {
    out.assign(positions.begin(), positions.end());
  } else {
    for (const Vector3& p : positions) out.push_back(transform().TransformPoint(p));
  }
  // Two points would only retrace their single segment, so closing starts at three, which give
  // four points out.
  if (loop && out.size() > 2) out.push_back(out.front());
}

// ---------------------------------------------------------------- trail
void TrailRenderer::OnEnable() {
  // Points from before a disable would otherwise join the old place to the new one with a stray
  // ribbon.
  points_.clear();
  world().ctx<RenderRegistry>().trails.Add(this);
}
void TrailRenderer::OnDisable() {
  if (RenderRegistry* r = FindRegistry(world())) r->trails.Remove(this);
}

void TrailRenderer::Record(double now) {
  while (!points_.empty() && (time <= 0 || now - points_.front().birth > time)) points_.pop_front();
  // Expiry has already run, so a trail that stopped emitting still shrinks away. Points are added
  // in time order, which is why checking only the front is enough.
  if (!emitting || time <= 0) return;
  Vector3 p = transform().position();
  if (points_.empty() ||
      (p - points_.back().position).sqrMagnitude() >= minVertexDistance * minVertexDistance)
    points_.push_back({p, now});
}

}  // namespace zeph
