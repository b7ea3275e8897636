/*
 * Looks up a ship's ModelRef, including inactive children so that a hidden model is still found.
 */
#include "game/flight/model_ref.h"

#include "platform/engine/game_object.h"

namespace zeph {

ZEPH_REFLECT(ModelRef, Component, sword, muzzle, muzzle2, model)

ModelRef* ModelRef::FindUnder(GameObject& ship) {
  return ship.GetComponentInChildren<ModelRef>(true);
}

}  // namespace zeph
