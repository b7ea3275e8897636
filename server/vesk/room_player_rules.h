// The room-player properties the game gives a fixed meaning to, checked when a member changes
// its own: "pNr" and "PlayerIndex" (a slot, int 0..5, no other active member on the same
// "pNr"), "PlayerTeam" (int 1 or 2), "IsPlayerReady" and "PlayerLoadedLevel" (bool),
// "PlayerModel" and "PlayerModelType" (int 0 or more). A nil value (removal) always passes;
// other keys are not looked at.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/net/wire/value.h"

namespace zeph::vesk {

struct Room;

inline constexpr int kRoomPlayerSlots = 6;

// Why the change is refused, or empty when it may be applied.
std::string CheckRoomPlayerProperties(const Room& room, int32_t actor, const net::Properties& changes);

// The properties a joiner brings, with every key the rules above refuse taken out (the join
// itself goes on: a taken slot from an earlier room leaves the joiner without a number). The
// reasons of what was taken out go to why.
void StripRoomPlayerProperties(const Room& room, net::Properties& props, std::vector<std::string>* why);

}  // namespace zeph::vesk
