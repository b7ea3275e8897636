// PlanetGravity: a simple pull of this object's rigid body toward planetTarget while it is within
// gravityRadius. It zeroes the physics engine's global gravity at start.
#pragma once

#include "platform/core/math.h"
#include "platform/engine/component.h"
#include "platform/engine/reflect.h"

namespace zeph {

class Rigidbody;

class PlanetGravity : public Component {
 public:
  Ref<Transform> planetTarget;  // the transform pulled toward
  float forceAmount = 100;
  float gravityRadius = 70;
  Vector3 targetDirection;  // last computed: target minus this position, not normalised

  void Start() override;
  // Adds targetDirection * forceAmount * frame time while nearer than gravityRadius.
  void Update() override;

 private:
  Ref<Rigidbody> body_;
};

}  // namespace zeph
