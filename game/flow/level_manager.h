// LevelManager: the player's persistent progress (the save record), the mission catalog and the
// mission chosen for play. Exactly one per World; it survives scene loads.
//
// The record is stored as XML under the settings key SAVE_NAME. A stored text that cannot be
// read is never lost: it is copied to a backup key (SAVE_NAME + ".unreadable", then
// ".unreadable.2", ...), a warning names that key, and play starts from a default record.
#pragma once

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
  SaveState state;
  int missionLevel = 0;  // mission index chosen for play
  // Sorted by missionID: a mission index is a position here.
  std::vector<std::shared_ptr<Mission>> missions;
  std::vector<std::shared_ptr<Mission>> missionsList;  // the loader's working list
  std::string playerName;
  std::string roomName;
  std::string SAVE_NAME = "VuvidedSave";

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
  // Gold += amount, then Save().
  void AddGold(int amount);

  // The mission at a mission index; null when out of range.
  Mission* GetMission(int index) const;
  int missionCount() const { return static_cast<int>(missions.size()); }
  // The key holding the last unreadable text this manager found (empty when none).
  const std::string& backupKey() const { return backupKey_; }

 private:
  void Load(int pass);
  void OnHudStarted(const HudStarted& news);
  bool KeepUnreadable(const std::string& text, const std::string& why);
  std::string backupKey_;
  bool writeBlocked_ = false;  // an unreadable record could not be backed up: never overwrite it
};

}  // namespace zeph
