/*
 * Finds the ship on this client whose network view is its own and asks that ship's Teleporter to
 * return to base.
 */
#include "game/world/teleport_map.h"

#include "game/world/teleporter.h"
#include "platform/core/log.h"
#include "platform/engine/event.h"
#include "platform/engine/game_object.h"
#include "platform/engine/world.h"
#include "platform/net/client/net_view.h"

namespace zeph {

ZEPH_REFLECT(TeleportMapChooser, Component)
ZEPH_UI_METHOD(TeleportMapChooser, GoToBase)

Teleporter* TeleportMapChooser::LocalTeleporter() const {
  Teleporter* found = nullptr;
  world().ForEachObject([&](GameObject& g) {
    // The callback cannot end the walk, so once a ship is found the remaining objects return at
    // once.
    if (found) return;
    Teleporter* t = g.GetComponent<Teleporter>();
    if (!t) return;
    const NetView* view = NetView::Get(*t);
    if (view && view->IsMine()) found = t;
  }, false);
  return found;
}

void TeleportMapChooser::GoToBase() {
  // The map closes first, so it closes even when no jump follows.
  gameObject().SetActive(false);
  Teleporter* ship = LocalTeleporter();
  if (!ship || ship->teleporting) {
    Log::Info("Teleport map: no ship of this player can jump now");
    return;
  }
  ship->ReturnToBase();
  ++jumps_;
}

}  // namespace zeph
