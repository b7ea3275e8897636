// Names shared by every subsystem of the game: game states, equipment slots, skill and weapon
// mounts. Their numeric values are stored and sent over the network, so the order is fixed.
#pragma once

#include <string_view>

#include "platform/engine/reflect.h"

namespace zeph {

enum class GameState {
  INITIALIZED = 0,
  PLAYING = 1,
  PAUSED = 2,
  INLEVELSELECT = 3,
  INMPMENU = 4,
  CONNECTING = 5,
  GAMEEND = 6,
  INROOM = 7,
};
ZEPH_ENUM(GameState, INITIALIZED, PLAYING, PAUSED, INLEVELSELECT, INMPMENU, CONNECTING, GAMEEND,
          INROOM)

// Equipment slots, in the order of the save record's equippedItems.
enum class EquipmentSlot { Module1 = 0, Module2 = 1, Module3 = 2, WeaponL = 3, WeaponR = 4 };
ZEPH_ENUM(EquipmentSlot, Module1, Module2, Module3, WeaponL, WeaponR)
inline constexpr int kEquipmentSlotCount = 5;

enum class SkillEnum { Module1 = 0, Module2 = 1, Module3 = 2 };
ZEPH_ENUM(SkillEnum, Module1, Module2, Module3)

enum class WeaponEnum { WeaponL = 0, WeaponR = 1 };
ZEPH_ENUM(WeaponEnum, WeaponL, WeaponR)

// "INITIALIZED", "PLAYING", ...
std::string_view GameStateName(GameState s);
// "Module1" ... "WeaponR"; empty for a value out of range.
std::string_view EquipmentSlotName(EquipmentSlot s);

}  // namespace zeph
