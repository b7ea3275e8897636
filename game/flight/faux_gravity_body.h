// FauxGravityBody: binds its object's rigid body to a FauxGravityAttractor. At start (and every
// frame until one is found) it takes the nearest attractor of the scene; it freezes the body's
// rotation against the physics engine and switches engine gravity off for it. After each frame's
// updates the attractor attracts the body, or places it when placeOnSurface is set.
#pragma once

#include "game/flight/faux_gravity_attractor.h"
#include "platform/engine/component.h"
#include "platform/engine/reflect.h"

namespace zeph {

class Rigidbody;
class World;

class FauxGravityBody : public Component {
 public:
  // Attractors at this distance or farther are never taken.
  static constexpr float kSearchDistance = 100000;

  Ref<FauxGravityAttractor> attractor;  // found automatically when empty; others may change it
  Ref<Rigidbody> bodyrb;                // the object's rigid body, taken at start
  bool placeOnSurface = false;          // place the body instead of attracting it
  float distanceFromCenter = 77;        // distance handed to the placement
  bool stopPlacingOnSurface = false;    // placement happens once only

  void Start() override;
  void Update() override;
  void LateUpdate() override;

  // The attractor of the loaded scenes nearest to position, or null.
  static FauxGravityAttractor* FindNearestAttractor(const World& world, Vector3 position);
};

}  // namespace zeph
