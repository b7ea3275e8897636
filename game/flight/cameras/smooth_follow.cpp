/*
 * Moves an anchor smoothly to a point in its target's space every frame, but turns it only while
 * startRotate is set. AngleToTarget drives that flag: a large angle sets it after a delay, a small
 * one clears it.
 */
#include "game/flight/cameras/smooth_follow.h"

#include <cmath>

#include "platform/engine/world.h"
#include "platform/render/components/animator.h"

namespace zeph {

ZEPH_REFLECT(SmoothFollow, Component, target, offset, smoothness, rotationSmoothness, velocity,
             startRotate, targetRot, camAnimator)

float SmoothFollow::AngleToTarget() const {
  const Vector3 toTarget = target->position() - transform().position();
  return std::fabs(Vector3::SignedAngle(toTarget, transform().up(), Vector3::up()));
}

void SmoothFollow::LateUpdate() {
  if (!target) return;
  const float dt = world().time().deltaTime;
  const Vector3 wanted = target->TransformPoint(offset);
  // velocity is carried from frame to frame by SmoothDamp; resetting it in between would make the
  // motion jerk. Infinity leaves the speed uncapped.
  transform().SetPosition(
      Vector3::SmoothDamp(transform().position(), wanted, velocity, smoothness, Scalar::Infinity, dt));
  targetRot = target->rotation();
  const float angle = AngleToTarget();
  if (!startRotate) {
    // Each frame beyond the threshold may start another delay; whichever fires first turns.
    if (angle > kStartTurnAngle) (void)StartCoroutine(StartRotateLater());
    return;
  }
  // With the default factor 0.1, a 0.02 s frame covers 0.002 of the remaining turn.
  transform().SetRotation(Quaternion::Lerp(transform().rotation(), targetRot, dt * rotationSmoothness));
  if (angle < kStopTurnAngle) startRotate = false;
}

void SmoothFollow::Shake() {
  if (camAnimator) camAnimator->SetTrigger("Shake");
}

Routine SmoothFollow::StartRotateLater() {
  co_await WaitForSeconds(kTurnDelay);
  startRotate = true;
}

}  // namespace zeph
