// Starting the real game on a settings file and reading back what it loaded and told the player.
// Shared by the store tests and by store_child, the program those tests run as other processes
// (a second running copy, a killed copy, a user without rights to the file).
#pragma once

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "game/flow/game_world.h"
#include "game/flow/save_state.h"
#include "platform/device/toast_queue.h"

namespace zeph::test {

struct LoadSummary {
  bool booted = false;
  std::string store;  // how the settings file opened: ok, moved, read-only, no-permission, memory
  int64_t lithium = 0;
  int completedLevel = 0;
  size_t completedLevels = 0;
  std::vector<std::string> told;  // the notices shown to the player, in order
  std::string toast;              // the toast showing after start-up, its lines joined by spaces

  // One "key=value" line each; told lines repeat.
  std::string ToText() const {
    std::ostringstream o;
    o << "booted=" << booted << "\nstore=" << store << "\nlithium=" << lithium
      << "\ncompletedLevel=" << completedLevel << "\ncompletedLevels=" << completedLevels << "\n";
    for (const std::string& t : told) o << "told=" << t << "\n";
    o << "toast=" << toast << "\n";
    return o.str();
  }
  static LoadSummary FromLines(const std::vector<std::string>& lines) {
    LoadSummary s;
    for (const std::string& l : lines) {
      const size_t eq = l.find('=');
      if (eq == std::string::npos) continue;
      const std::string k = l.substr(0, eq), v = l.substr(eq + 1);
      if (k == "booted") s.booted = v == "1";
      else if (k == "store") s.store = v;
      else if (k == "lithium") s.lithium = std::stoll(v);
      else if (k == "completedLevel") s.completedLevel = std::stoi(v);
      else if (k == "completedLevels") s.completedLevels = std::stoul(v);
      else if (k == "told") s.told.push_back(v);
      else if (k == "toast") s.toast = v;
    }
    return s;
  }
};

inline const char* StoreKindName(StoreOpenReport::Kind k) {
  switch (k) {
    case StoreOpenReport::Kind::Ok: return "ok";
    case StoreOpenReport::Kind::MovedAside: return "moved";
    case StoreOpenReport::Kind::ReadOnly: return "read-only";
    case StoreOpenReport::Kind::NoPermission: return "no-permission";
    case StoreOpenReport::Kind::InMemory: return "memory";
  }
  return "?";
}

// Runs the real start-up on the settings file up to the start menu, plus a few frames for the
// notices to show.
inline LoadSummary BootAndSummarize(const std::string& settingsPath) {
  GameWorld g(settingsPath);
  LoadSummary s;
  s.booted = static_cast<bool>(g.Boot());
  g.world.Run(3);
  s.store = StoreKindName(g.world.settings().openReport().kind);
  if (LevelManager* lm = g.lm()) {
    s.lithium = lm->state.lithium;
    s.completedLevel = lm->state.completedLevel;
    s.completedLevels = lm->state.completedLevels.size();
  }
  s.told = g.world.ctx<PlayerNotices>().told;
  if (const std::string* t = g.world.ctx<ToastQueue>().Current(g.world.time().realtimeAsDouble)) {
    s.toast = *t;
    std::replace(s.toast.begin(), s.toast.end(), '\n', ' ');
  }
  return s;
}

// The reward each won mission pays, as the victory sequence computes it.
inline int64_t RewardFor(int mission) { return (100 * static_cast<int64_t>(mission) + 100) / 2; }

// Gold a record must hold if every recorded win was paid exactly once (start 100, plus extra).
inline int64_t GoldForWins(const SaveState& s, int64_t extra = 0) {
  int64_t gold = 100 + extra;
  for (int m : s.completedLevels) gold += RewardFor(m);
  return gold;
}

}  // namespace zeph::test
