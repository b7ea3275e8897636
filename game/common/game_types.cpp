/*
 * Looks up an enum value's name by using the value as an index, which works because the
 * enumerators run from 0 without gaps. A negative value becomes a huge size_t and so also yields
 * an empty view.
 */
#include "game/common/game_types.h"

namespace zeph {

std::string_view GameStateName(GameState s) {
  const auto& names = EnumNames<GameState>::names();
  const size_t i = static_cast<size_t>(s);
  return i < names.size() ? std::string_view(names[i]) : std::string_view();
}

std::string_view EquipmentSlotName(EquipmentSlot s) {
  const auto& names = EnumNames<EquipmentSlot>::names();
  const size_t i = static_cast<size_t>(s);
  return i < names.size() ? std::string_view(names[i]) : std::string_view();
}

}  // namespace zeph
