// The room properties only a room's master client may change: a comma list of keys, where an
// entry ending in '*' names every key that starts with the text before it. Both room servers
// (vesk-server and the in-memory relay) refuse such a change from any other member.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zeph::net {

// The game's master decisions: the bots option, the match phase, the bots' start and each
// enemy spawner's count.
inline constexpr const char* kDefaultMasterRoomProperties = "BotsFillSlots,MatchPhase,BotsStarted,EnemiesSpawned/*";

// The entries of a comma list, spaces around each taken off, empty ones left out.
inline std::vector<std::string> ParseKeyList(std::string_view list) {
  std::vector<std::string> out;
  while (!list.empty()) {
    const size_t comma = list.find(',');
    std::string_view item = list.substr(0, comma);
    list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    if (!item.empty()) out.emplace_back(item);
  }
  return out;
}

inline bool KeyListed(const std::vector<std::string>& list, std::string_view key) {
  for (const std::string& e : list) {
    if (!e.empty() && e.back() == '*') {
      if (key.substr(0, e.size() - 1) == std::string_view(e).substr(0, e.size() - 1)) return true;
    } else if (key == e) {
      return true;
    }
  }
  return false;
}

}  // namespace zeph::net
