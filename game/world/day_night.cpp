/*
 * Keeps a count of this ship's contacts with night-side colliders and switches the daylight only
 * when that count leaves or returns to zero. Enter and exit both pass the same Applies filter, so
 * that they count alike.
 */
#include "game/world/day_night.h"

#include "game/flight/pilot_sticks.h"

#include "platform/engine/game_object.h"
#include "platform/engine/reflect.h"
#include "platform/engine/world.h"
#include "platform/net/client/net_view.h"
#include "platform/physics/collider.h"
#include "platform/render/components/camera.h"

namespace zeph {

ZEPH_REFLECT(DayNight, Component, daylight)

bool DayNight::Applies(Collider& other) const {
  if (!other.gameObject().CompareTag("NightSide")) return false;
  if (!gameObject().CompareTag("Team1")) return false;
  return FlownByLocalPerson(gameObject());
}

Light* DayNight::Daylight() {
  if (!daylight)
    if (GameObject* g = world().Find("Daylight")) daylight = g->GetComponent<Light>();
  return daylight.get();
}

void DayNight::OnTriggerEnter(Collider& other) {
  if (!Applies(other)) return;
  // With two overlapping contacts the count goes 0, 1, 2, 1, 0: the light goes off at the first
  // step and on at the last.
  if (contacts_++ == 0)
    if (Light* l = Daylight()) l->SetEnabled(false);
}

void DayNight::OnTriggerExit(Collider& other) {
  // An exit with no counted enter, such as one after OnDisable cleared the count, must not take it
  // below zero.
  if (!Applies(other) || contacts_ == 0) return;
  if (--contacts_ == 0)
    if (Light* l = Daylight()) l->SetEnabled(true);
}

void DayNight::OnDisable() {
  // A ship destroyed in the dark leaves the light on for the next one.
  if (contacts_ > 0)
    if (Light* l = Daylight()) l->SetEnabled(true);
  contacts_ = 0;
}

}  // namespace zeph
