// OrbitPatrol moves an object along a great circle of the planet at a fixed rate: the combat
// benchmark's circling ships (the missions' enemies fly with EnemyAI).
#pragma once

#include "platform/core/math.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/reflect.h"

namespace zeph {

class OrbitPatrol : public Component {
 public:
  Vector3 axis{0, 1, 0};      // through the planet's centre (the origin)
  float degreesPerSecond = 6;

  void Update() override;
};

}  // namespace zeph
