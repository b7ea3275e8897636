// LevelManager: the player's persistent progress (the save record), the mission catalog and the
// mission chosen for play. Exactly one per World; it survives scene loads.
//
// The record is stored as XML under the settings key SAVE_NAME. Loading keeps what it can:
// - a stored text that is not a record at all is copied to a backup key (SAVE_NAME +
//   ".unreadable", then ".unreadable.2", ...) and play starts from a default record;
// - a record with fields that do not read keeps every field that does, resets the others, and is
//   backed up the same way first;
// - values out of range are clamped with a warning (negative gold, levels beyond the mission
//   catalog), and list entries the catalogs cannot mean are dropped (equipped slots are kept: the
//   equipment leaves a slot it cannot fill empty, with a warning);
// - indices whose recorded catalog id disagrees with the catalog are re-resolved by id.
// Whatever was reset or kept aside, and a store that cannot be saved to, is told to the player
// once (PlayerNotices). Saving merges with what another running copy may have stored meanwhile:
// only what this copy changed is written.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/common/game_statics.h"
#include "game/flow/mission.h"
#include "game/flow/save_state.h"
#include "platform/engine/component.h"

namespace zeph {

class World;
struct HudStarted;

class LevelManager : public Component {
 public:
  // Levels a record may drive before the mission catalog is known.
  static constexpr int kMaxLevels = 10000;

  SaveState state;
  int missionLevel = 0;  // mission index chosen for play
  std::vector<std::shared_ptr<Mission>> missionsList;  // the loader's working list
  std::string playerName;
  std::string roomName;
  std::string SAVE_NAME = "VuvidedSave";

  // Sorted by missionID: a mission index is a position here. Read-only once published.
  const std::vector<std::shared_ptr<const Mission>>& missions() const { return missions_; }
  // Makes the working list (already in missionID order) the catalog and clears it.
  void PublishMissions();
  bool missionsPublished() const { return missionsPublished_; }

  // The World's level manager: the one that woke (Awake registers it); null when none did.
  static LevelManager* Instance(World& world);
  static LevelManager* Instance();  // of World::Current(); null without a World
  static LevelManagerStatics& statics(World& world);

  // Removes its object if another object tagged "LevelManager" exists; otherwise survives scene
  // loads, becomes Instance, loads the record and fills the mission lists once. It answers every
  // HudStarted with the gold readouts of that display.
  void Awake() override;

  // Writes the record (never in a multiplayer game), then refreshes the gold readouts.
  void Save();
  // Reads the record; creates and stores a default one when there is none.
  void Load();
  // Gold += amount (saturating), then Save().
  void AddGold(int amount);

  // Records a won mission and its reward in one write: the mission goes into completedLevels and
  // unlockedLevels (with the next one), completedLevel rises to missionLevel + 1, and the reward
  // is added to the gold. The gold readouts keep showing the gold without the reward until
  // ShowHeldReward(), so the screens can pay it out later while a restart never pays it twice.
  void RecordVictory(int wonMission, int64_t reward);
  void ShowHeldReward();
  // The gold the readouts show (the gold less a reward not yet shown).
  int64_t displayedGold() const;

  // Checks the record against the published catalogs: indices whose recorded id disagrees are
  // re-resolved by id, entries no catalog record answers are dropped (an equipment slot becomes
  // empty), levels are bounded by the mission catalog. Saves when anything changed. The loader
  // calls it once the catalogs are published; Load() calls it when they already are.
  void ResolveCatalogRefs();

  // The mission at a mission index; null when out of range.
  const Mission* GetMission(int index) const;
  int missionCount() const { return static_cast<int>(missions_.size()); }
  // The key holding the last unreadable text this manager found (empty when none).
  const std::string& backupKey() const { return backupKey_; }

 private:
  void Load(int pass);
  void OnHudStarted(const HudStarted& news);
  bool KeepUnreadable(const std::string& text, const std::string& why, bool whole);
  void Sanitize(SaveState& s, bool levels);
  void RefreshIds(SaveState& s) const;
  void CheckStore();
  std::string StorePlace();
  void RefreshGoldTexts();
  std::vector<std::shared_ptr<const Mission>> missions_;
  bool missionsPublished_ = false;
  std::string backupKey_;
  bool writeBlocked_ = false;  // an unreadable record could not be backed up: never overwrite it
  int64_t heldReward_ = 0;     // recorded but not shown yet
  SaveState base_;             // the record as this copy last read or wrote it
  std::string storedText_;     // its stored text
};

}  // namespace zeph
