// FauxGravityBodyPlayer: the gravity body of player ships, with the same behaviour; the flight
// controller enables it 1 s after the ship starts.
#pragma once

#include "game/flight/faux_gravity_body.h"

namespace zeph {

class FauxGravityBodyPlayer : public FauxGravityBody {};

}  // namespace zeph
