// SmoothFollow: the chase camera's anchor ("CameraAnchor"). After each frame's updates it glides
// toward a point fixed in the target's local space (critically damped, smoothing time
// `smoothness`) and turns to the target's rotation only once the two have drifted apart: a turn
// starts 0.3 s after the target leaves 14 degrees and ends when it is back within 3 degrees, so
// small wobbles of the ship do not shake the view. It starts in the turning state.
#pragma once

#include "platform/core/math.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/reflect.h"

namespace zeph {

class Animator;

class SmoothFollow : public Component {
 public:
  static constexpr float kStartTurnAngle = 14;  // degrees
  static constexpr float kStopTurnAngle = 3;    // degrees
  static constexpr float kTurnDelay = 0.3f;     // seconds from leaving kStartTurnAngle

  Ref<Transform> target;            // the followed point; nothing happens while empty
  Vector3 offset;                   // the wanted position in the target's local space
  float smoothness = 1;             // smoothing time of the position, seconds
  float rotationSmoothness = 0.1f;  // rotation catch-up factor per second
  Vector3 velocity;                 // the position smoothing's running velocity
  bool startRotate = true;          // turning toward targetRot
  Quaternion targetRot;             // the target's rotation, taken each frame
  Ref<Animator> camAnimator;        // the camera's animator, with the trigger "Shake"

  void LateUpdate() override;
  // Fires "Shake" on camAnimator (the local ship was destroyed).
  void Shake();

  // The angle the turn thresholds compare: between the direction to the target and the
  // anchor's own up axis, signed about the world up axis, taken absolute.
  float AngleToTarget() const;

 private:
  Routine StartRotateLater();
};

}  // namespace zeph
