// The fixture of the online-match tests (support/online_match.h) and what they share beside it.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "game/combat/ship_health.h"
#include "game/flow/level_manager.h"
#include "game/net/hero_select.h"
#include "platform/net/client/net_view.h"
#include "platform/net/client/player.h"
#include "support/online_match.h"

namespace zeph::test {

using OnlineMatch = OnlineMatchTest;

// Kills the ship of actor `owner` from the master client: one hit well over its hull.
inline void KillShip(World& masterWorld, int owner) {
  World::Scope s(masterWorld);
  for (ShipHealth* h : masterWorld.FindObjectsOfType<ShipHealth>()) {
    auto* view = h->GetComponent<NetView>();
    if (view && view->OwnerActorNr() == owner && !h->isDead) h->TakeDamage(100000, 0);
  }
}

}  // namespace zeph::test
