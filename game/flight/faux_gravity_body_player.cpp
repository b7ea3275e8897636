/*
 * Registers the player variant with FauxGravityBody as its base and no fields of its own.
 */
#include "game/flight/faux_gravity_body_player.h"

namespace zeph {

ZEPH_REFLECT(FauxGravityBodyPlayer, FauxGravityBody)

}  // namespace zeph
