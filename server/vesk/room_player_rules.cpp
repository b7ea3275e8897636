/*
 * Checks property changes key by key against fixed rules and returns the first broken one as text,
 * or an empty string. Joins reuse the same check one property at a time, so a bad key costs the
 * joiner only that key.
 */
#include "server/vesk/room_player_rules.h"

#include <string_view>

#include "server/vesk/room.h"

namespace zeph::vesk {

namespace {
std::string Describe(std::string_view key, std::string_view want) {
  return std::string("property \"") + std::string(key) + "\" must be " + std::string(want);
}
}  // namespace

std::string CheckRoomPlayerProperties(const Room& room, int32_t actor, const net::Properties& changes) {
  for (const auto& [key, v] : changes) {
    if (v.isNil()) continue;
    const int* i = v.get<int>();
    if (key == "pNr" || key == "PlayerIndex") {
      if (!i || *i < 0 || *i >= kRoomPlayerSlots) return Describe(key, "a slot from 0 to 5");
      // Both keys share the range check; only "pNr" must also be unique.
      if (key != "pNr") continue;
      for (const auto& [number, other] : room.actors) {
        // An actor may set its own slot again, and inactive members hold none: if actor 2 is
        // inactive with slot 3, actor 4 can take 3.
        if (number == actor || !other.active) continue;
        auto held = other.properties.find("pNr");
        if (held == other.properties.end()) continue;
        if (const int* n = held->second.get<int>(); n && *n == *i)
          return "slot " + std::to_string(*i) + " is taken by actor " + std::to_string(number);
      }
    } else if (key == "PlayerTeam") {
      if (!i || (*i != 1 && *i != 2)) return Describe(key, "team 1 or 2");
    } else if (key == "IsPlayerReady" || key == "PlayerLoadedLevel") {
      if (!v.get<bool>()) return Describe(key, "a bool");
    } else if (key == "PlayerModel" || key == "PlayerModelType") {
      if (!i || *i < 0) return Describe(key, "an int of 0 or more");
    }
  }
  return {};
}

void StripRoomPlayerProperties(const Room& room, net::Properties& props, std::vector<std::string>* why) {
  for (auto it = props.begin(); it != props.end();) {
    // Room numbering starts at 1, so actor 0 exempts no member from the slot search.
    std::string reason = CheckRoomPlayerProperties(room, 0, net::Properties{{it->first, it->second}});
    if (reason.empty()) {
      ++it;
      continue;
    }
    if (why) why->push_back(std::move(reason));
    it = props.erase(it);
  }
}

}  // namespace zeph::vesk
