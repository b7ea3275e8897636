// The room-player properties the game gives a fixed meaning to, checked when a member changes
// its own: "pNr" and "PlayerIndex" (a slot, int 0..5, no other active member on the same
// "pNr"), "PlayerTeam" (int 1 or 2), "IsPlayerReady" and "PlayerLoadedLevel" (bool),
// "PlayerModel" and "PlayerModelType" (int 0 or more). A nil value (removal) always passes;
// other keys are not looked at.
#pragma once

#include <cstdint>
#include <string>

#include "platform/net/wire/value.h"

namespace zeph::vesk {

struct Room;

inline constexpr int kRoomPlayerSlots = 6;

// Why the change is refused, or empty when it may be applied.
std::string CheckRoomPlayerProperties(const Room& room, int32_t actor, const net::Properties& changes);

}  // namespace zeph::vesk
