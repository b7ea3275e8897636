// The six places of a room and their sides, shared by the lobby, the bots and the ship set-up.
#pragma once

namespace zeph {

// Team of a room slot: 0-2 team 1, 3-5 team 2.
inline int TeamOfSlot(int slot) { return slot < 3 ? 1 : 2; }
inline constexpr int kRoomSlots = 6;

}  // namespace zeph
