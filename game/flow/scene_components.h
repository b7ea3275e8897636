// Stand-ins for the scene components the front-end will draw: cameras, the sun light, line and
// mesh renderers. They hold the fields the game switches (enabled flags,
// intensity, line points) so the game flow runs and is tested headless. When the front-end
// brings its own, it takes these names and fields over and this file goes.
#pragma once

#include <string>
#include <vector>

#include "platform/core/math.h"
#include "platform/engine/component.h"
#include "platform/engine/reflect.h"

namespace zeph {

class Camera : public Component {
 public:
  float fieldOfView = 60;  // vertical, degrees
  float nearClipPlane = 0.3f;
  float farClipPlane = 2000;
  float depth = 0;  // cameras draw in ascending depth
};

class Light : public Component {
 public:
  float intensity = 1;
  Color color = Color::white();
};

class LineRenderer : public Component {
 public:
  float startWidth = 1;
  float endWidth = 1;
  int sortingOrder = 0;
  Color startColor = Color::white();
  Color endColor = Color::white();
  std::vector<Vector3> positions;

  int positionCount() const { return static_cast<int>(positions.size()); }
  void SetPositionCount(int n) { positions.resize(n < 0 ? 0 : n); }
  void SetPosition(int i, Vector3 p) {
    if (i >= 0 && i < positionCount()) positions[i] = p;
  }
};

// A built-in mesh ("Box", "Sphere", "Planet", "ShipFighter", ...) or a model file, in one colour.
class MeshRenderer : public Component {
 public:
  std::string mesh = "Box";
  Color color = Color::white();
  Color emission = Color::black();
};

}  // namespace zeph
