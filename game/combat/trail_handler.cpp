/*
 * Drives the length of two trails through their time value. Activate empties them, lights the
 * burner and schedules the growth; Deactivate only raises a flag, and Update then counts delay
 * down and copies it into both trails.
 */
#include "game/combat/trail_handler.h"

#include "platform/engine/world.h"
#include "platform/render/components/line_renderer.h"

namespace zeph {

ZEPH_REFLECT(TrailHandler, Component, trail1, trail2, burner, deactivated, delay)

void TrailHandler::OnEnable() {
  if (burner) burner->SetActive(false);
  SetLengths(0);
  delay = kTrailSeconds;
}

void TrailHandler::Activate() {
  // Drops growth still pending from an earlier call. With calls at 0 s and 0.1 s, the trails grow
  // at 0.3 s, not at 0.2 s.
  CancelInvoke("Grow");
  deactivated = false;
  delay = kTrailSeconds;
  SetLengths(0);
  if (burner) burner->SetActive(true);
  Invoke("Grow", [this] { SetLengths(kTrailSeconds); }, kGrowDelay);
}

void TrailHandler::Deactivate() {
  if (burner) burner->SetActive(false);
  deactivated = true;
}

void TrailHandler::Update() {
  if (!deactivated) return;
  delay -= world().time().deltaTime;
  SetLengths(delay > 0 ? delay : 0);
  if (delay <= 0) {
    // Refilled so that the next Deactivate shrinks from the full length again.
    delay = kTrailSeconds;
    deactivated = false;
  }
}

void TrailHandler::Cloaking() { SetEmitting(false); }
void TrailHandler::CloakDown() { SetEmitting(true); }

void TrailHandler::SetLengths(float seconds) {
  if (trail1) trail1->time = seconds;
  if (trail2) trail2->time = seconds;
}

void TrailHandler::SetEmitting(bool on) {
  if (trail1) trail1->emitting = on;
  if (trail2) trail2->emitting = on;
}

}  // namespace zeph
