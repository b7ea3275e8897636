// Starting the real game on a settings file and reading back what it loaded and told the player.
// Shared by the store tests and by store_child, the program those tests run as other processes
// (a second running copy, a killed copy).
#pragma once

#include <sys/fsuid.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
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
  bool rightsApplied = true;      // otherUser: the other user's file rights were in force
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
// notices to show. With otherUser the settings file is opened with the file rights of user nobody
// (when this process runs as root; otherwise as itself), so a file's modes take effect even for
// root; the rest of start-up (the game's assets) keeps this process's rights.
inline LoadSummary BootAndSummarize(const std::string& settingsPath, bool otherUser = false) {
  GameWorld g(settingsPath);
  LoadSummary s;
  if (otherUser && ::geteuid() == 0) {
    constexpr unsigned kNobody = 65534;
    ::setfsgid(kNobody);
    ::setfsuid(kNobody);
    s.rightsApplied = ::setfsuid(static_cast<uid_t>(-1)) == static_cast<int>(kNobody);
    (void)g.world.settings();
    ::setfsuid(0);
    ::setfsgid(0);
  }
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
