/*
 * Turns an object toward its target's pitch and yaw, and toward its roll only in spells. A roll
 * gap above 10 degrees starts a delayed switch to full following, and a gap below 3 ends it, so a
 * gap hovering near one threshold does not toggle it.
 */
#include "game/flight/cameras/late_rotate.h"

#include <cmath>

#include "platform/engine/world.h"

namespace zeph {

ZEPH_REFLECT(LateRotate, Component, target, startRotate, wantedRotation)

float LateRotate::RollDifference() const {
  // Measured the short way round: rolls of 359.9 and 0.1 degrees are 0.2 apart, not 359.8.
  return std::fabs(Scalar::DeltaAngle(transform().eulerAngles().z, target->eulerAngles().z));
}

void LateRotate::LateUpdate() {
  if (!target) return;
  const float d = RollDifference();
  if (d > kStartTurnAngle && !startRotate) (void)StartCoroutine(StartRotateLater());
  const Vector3 targetEuler = target->eulerAngles();
  wantedRotation = {targetEuler.x, targetEuler.y, transform().eulerAngles().z};
  if (startRotate) {
    wantedRotation = targetEuler;
    if (d < kStopTurnAngle) startRotate = false;
  }
  // The step scales with frame time: a 0.02 s frame covers 2% of the remaining turn.
  transform().SetRotation(Quaternion::Slerp(transform().rotation(), Quaternion::Euler(wantedRotation),
                                            world().time().deltaTime));
}

Routine LateRotate::StartRotateLater() {
  co_await WaitForSeconds(kTurnDelay);
  startRotate = true;
}

}  // namespace zeph
