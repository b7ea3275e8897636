// FauxGravityAttractor: a planet's gravity, at the planet's centre (this object's position).
// Bodies bound to it (FauxGravityBody) are turned upright every frame, pulled back while they are
// in the band between 79 and 140 units from the centre, and put back at 79 units in a random
// direction once they pass 140. Engine gravity plays no part.
#pragma once

#include "platform/core/math.h"
#include "platform/engine/component.h"
#include "platform/engine/reflect.h"

namespace zeph {

class GameObject;
class Rigidbody;

// Implemented by a component that sends its body far away on purpose (a ship's teleporter):
// while isTeleporting() holds, an attractor leaves the escaped body where it is.
class TeleportingBody {
 public:
  virtual ~TeleportingBody() = default;
  virtual bool isTeleporting() const = 0;
};

class FauxGravityAttractor : public Component {
 public:
  // Distances from the centre.
  static constexpr float kPullBandStart = 79;     // pulled only when farther than this
  static constexpr float kOuterLimit = 140;       // farther than this has escaped
  static constexpr float kSurfaceDistance = 79;   // where escaped and placed bodies are put
  static constexpr float kPlacementMinimum = 200; // PlaceOnSurface acts only above this distance
  static constexpr float kForceScale = 25;        // force = up * gravity * 25
  static constexpr float kTurnRate = 50;          // RotateBody's slerp fraction per second

  float gravity = -9.81f;       // negative pulls toward the centre
  bool gravityenabled = false;  // the attractor acts only when set
  bool preventescape = true;    // escaped bodies are put back

  // Upright turn (at once) and the band's pull; escaped bodies are put back. Called every frame
  // for each bound body; a null body or a clear gravityenabled does nothing.
  void Attract(Rigidbody* body);
  // For distance above 200: puts the body at 79 units in a random direction and turns it.
  void PlaceOnSurface(Rigidbody* body, float distance);
  // Turns the body toward upright through the physics engine, 50 x frame time of the way.
  void RotateBody(Rigidbody* body);

  // ---- the arithmetic, for callers and tests ----
  // The force Attract adds to a body at position: zero at or inside 79 and beyond 140.
  Vector3 PullAt(Vector3 position) const;
  // rotation turned by the shortest arc that brings its up axis onto up (a unit vector).
  static Quaternion Upright(Vector3 up, Quaternion rotation);
  static bool IsTeleporting(const GameObject& object);
};

}  // namespace zeph
