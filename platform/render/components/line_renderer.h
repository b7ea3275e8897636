// LineRenderer: a camera-facing ribbon through a list of points (beams, the sniper's sight, the
// level map's connectors). TrailRenderer: a ribbon left behind a moving object.
#pragma once

#include <deque>
#include <vector>

#include "platform/core/math.h"
#include "platform/engine/component.h"

namespace zeph {

class LineRenderer : public Component {
 public:
  std::vector<Vector3> positions;
  // Points are in world space; off: in this object's local space (they move with it).
  bool useWorldSpace = true;
  bool loop = false;  // joins the last point back to the first
  float startWidth = 1, endWidth = 1;
  Color startColor = Color::white(), endColor = Color::white();
  bool additive = false;  // glow (added light) instead of alpha blending
  int sortingOrder = 0;   // lines draw in ascending order

  void OnEnable() override;
  void OnDisable() override;

  int positionCount() const { return static_cast<int>(positions.size()); }
  // Resizes the list; new points are at the origin.
  void SetPositionCount(int count);
  // An index outside 0..positionCount-1 warns (once per renderer) and changes nothing.
  void SetPosition(int index, Vector3 position);
  Vector3 GetPosition(int index) const;  // zero outside the list
  void SetPositions(const std::vector<Vector3>& points) { positions = points; }
  void SetWidth(float start, float end) {
    startWidth = start;
    endWidth = end;
  }
  void SetColors(Color start, Color end) {
    startColor = start;
    endColor = end;
  }
  // The points in world space, loop closed (what is drawn).
  void WorldPoints(std::vector<Vector3>& out) const;

 private:
  bool warned_ = false;
};

class TrailRenderer : public Component {
 public:
  float time = 5;               // seconds a point stays; 0 draws nothing
  float startWidth = 1, endWidth = 0;  // at the head (newest) and the tail
  Color startColor = Color::white(), endColor{1, 1, 1, 0};
  bool emitting = true;         // false: no new points (the trail's end runs out)
  float minVertexDistance = 0.1f;  // the object moves this far before a new point is laid
  bool additive = true;

  struct Point {
    Vector3 position;
    double birth = 0;  // game time the point was laid down
  };

  void OnEnable() override;
  void OnDisable() override;

  // Forgets every point.
  void Clear() { points_.clear(); }
  // Points laid and not yet expired, oldest first.
  const std::deque<Point>& points() const { return points_; }
  int positionCount() const { return static_cast<int>(points_.size()); }
  // Lays a point when the object has moved far enough and drops expired ones (the registry
  // calls it once per frame, after LateUpdate; now is game time).
  void Record(double now);

 private:
  std::deque<Point> points_;
};

}  // namespace zeph
