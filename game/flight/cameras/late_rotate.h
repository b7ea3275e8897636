// LateRotate: a lazy follow of another object's roll. After each frame's updates the object
// slerps toward the target's pitch and yaw with its own roll kept; once the roll difference
// has stayed beyond 10 degrees for 0.3 s it follows the target's full rotation until the
// difference is back under 3 degrees.
#pragma once

#include "platform/core/math.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/reflect.h"

namespace zeph {

class LateRotate : public Component {
 public:
  static constexpr float kStartTurnAngle = 10;  // degrees of roll difference
  static constexpr float kStopTurnAngle = 3;
  static constexpr float kTurnDelay = 0.3f;     // seconds

  Ref<Transform> target;
  bool startRotate = false;  // following the full rotation
  Vector3 wantedRotation;    // Euler degrees, computed each frame

  void LateUpdate() override;
  // The roll between the target and this object, degrees 0..180 (the shorter way round).
  float RollDifference() const;

 private:
  Routine StartRotateLater();
};

}  // namespace zeph
