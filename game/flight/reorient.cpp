/*
 * Gives colliders tagged Team1 or Team2 this object's rotation, at once, for as long as they stay
 * in the trigger.
 */
#include "game/flight/reorient.h"

#include "platform/engine/game_object.h"
#include "platform/physics/collider.h"

namespace zeph {

ZEPH_REFLECT(Reorient, Component)

void Reorient::OnTriggerStay(Collider& other) {
  if (!other.CompareTag("Team1") && !other.CompareTag("Team2")) return;
  other.gameObject().transform().SetRotation(transform().rotation());
}

}  // namespace zeph
