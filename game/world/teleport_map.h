// TeleportMapChooser: on the HUD's teleport map. Each destination button jumps the local
// player's ship (the one this client owns) and closes the map. The destinations are the ones a
// Teleporter accepts: the home base of the ship's own team.
#pragma once

#include "platform/engine/component.h"
#include "platform/engine/reflect.h"

namespace zeph {

class Teleporter;

class TeleportMapChooser : public Component {
 public:
  // Jumps the local ship to its team's base; nothing while it is already jumping or without one.
  void GoToBase();
  // The teleporter of the ship this client owns, or null.
  Teleporter* LocalTeleporter() const;
  int jumpsStarted() const { return jumps_; }

 private:
  int jumps_ = 0;
};

}  // namespace zeph
