/*
 * Keeps the player's progress in step between memory, the settings store and the catalogs. Awake
 * loads the record; Load reads it, backs up text that does not read, and mends the values. Catalog
 * entries are saved as indices together with their ids, so ResolveCatalogRefs can point them right
 * again after the catalog order changes; it skips a catalog that is not published yet. Save merges
 * by comparing state with base_ and storedText_, which hold the record as last read or written, so
 * each load and each successful write must renew them.
 */
#include "game/flow/level_manager.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "game/common/game_types.h"
#include "game/common/item_manager.h"
#include "game/ui/player_gui_ref.h"

#include "platform/core/log.h"
#include "platform/engine/reflect.h"
#include "platform/engine/storage/settings_store.h"
#include "platform/engine/world.h"
#include "platform/ui/text.h"

namespace zeph {

ZEPH_REFLECT(LevelManager, Component, missionLevel, playerName, roomName, SAVE_NAME)

namespace {

int SaturatingIncrement(int v) { return v == std::numeric_limits<int>::max() ? v : v + 1; }

// Re-points indices whose recorded id disagrees with what the catalog holds there now. idAt gives
// the id at an index (nullopt past the catalog), indexOf the index of an id (-1 when none).
// Entries whose id is gone are dropped, or emptied (-1) when keepSlots. Returns whether anything
// changed.
template <class IdAt, class IndexOf>
bool Reresolve(const char* list, const char* kind, std::vector<int>& indices,
               const std::optional<std::vector<int>>& ids, bool keepSlots, IdAt idAt, IndexOf indexOf) {
  if (!ids) return false;
  if (ids->size() != indices.size()) {
    Log::Warning("Save record: the ids kept for {0} do not match its {1} entries; the indices are used as they are",
                 list, indices.size());
    return false;
  }
  bool changed = false;
  std::vector<int> out;
  for (size_t i = 0; i < indices.size(); ++i) {
    const int id = (*ids)[i];
    const int index = indices[i];
    // Id -1 is what RefreshIds records for an index that named nothing, such as an empty slot, so
    // there is nothing to look up. The index is kept even when it lies outside the catalog; Bound
    // deals with ranges.
    if (id == -1 || idAt(index) == std::optional<int>(id)) {
      out.push_back(index);
      continue;
    }
    changed = true;
    // For example, index 2 recorded with id 7 becomes 4 when the catalog now holds id 7 at
    // position 4.
    const int now = indexOf(id);
    if (now >= 0) {
      Log::Warning("Save record: {0} entry {1} meant {2} {3} at index {4}; that {2} is now at index {5}",
                   list, i, kind, id, index, now);
      out.push_back(now);
    } else if (keepSlots) {
      Log::Warning("Save record: {0} entry {1} meant {2} {3}, which the catalog no longer has; the slot is emptied",
                   list, i, kind, id);
      out.push_back(-1);
    } else {
      Log::Warning("Save record: {0} entry {1} meant {2} {3}, which the catalog no longer has; the entry is dropped",
                   list, i, kind, id);
    }
  }
  // The ids stay as they were, so after a drop they are longer than the indices and Bound leaves
  // them alone; RefreshIds builds them anew when the record is saved.
  indices = std::move(out);
  return changed;
}

// Drops (or, with keepSlots, empties) entries outside [0, limit], and their kept ids with them.
// Returns whether any went.
bool Bound(const char* list, std::vector<int>& indices, int limit, bool keepSlots,
           std::optional<std::vector<int>>& ids) {
  const bool withIds = ids && ids->size() == indices.size();
  size_t bad = 0;
  std::vector<int> out, outIds;
  for (size_t i = 0; i < indices.size(); ++i) {
    int index = indices[i];
    int id = withIds ? (*ids)[i] : -1;
    // With limit 2, the list 0, 3, -1 becomes 0 alone. With keepSlots it becomes 0, -1, -1 and
    // only the 3 counts as bad, because -1 already means an empty slot.
    if (index < 0 || index > limit) {
      if (index == -1 && keepSlots) {
        out.push_back(index);
        outIds.push_back(id);
        continue;
      }
      ++bad;
      if (!keepSlots) continue;
      index = -1;
      id = -1;
    }
    out.push_back(index);
    outIds.push_back(id);
  }
  if (bad == 0) return false;
  Log::Warning("Save record: {0} entries of {1} name nothing in the catalog and were {2}", bad, list,
               keepSlots ? "emptied" : "dropped");
  indices = std::move(out);
  if (withIds) ids = std::move(outIds);
  return true;
}

}  // namespace

LevelManagerStatics& LevelManager::statics(World& world) { return world.ctx<LevelManagerStatics>(); }

LevelManager* LevelManager::Instance(World& world) {
  return world.instance<LevelManager>().get();
}

LevelManager* LevelManager::Instance() {
  World* w = World::Current();
  return w ? Instance(*w) : nullptr;
}

// Until this has run GetMission returns null and ResolveCatalogRefs skips its mission half, so
// that method has to be called afterwards. The catalog shares the Mission objects and offers them
// as const.
void LevelManager::PublishMissions() {
  missions_.assign(missionsList.begin(), missionsList.end());
  missionsList.clear();
  missionsPublished_ = true;
}

void LevelManager::Awake() {
  // A second manager removes itself before it registers, subscribes or loads, so it cannot replace
  // the first one's Instance or touch its record.
  for (GameObject* other : world().FindGameObjectsWithTag("LevelManager")) {
    if (other != &gameObject()) {
      world().Destroy(&gameObject());
      return;
    }
  }
  if (!transform().parent()) world().DontDestroyOnLoad(&gameObject());
  world().instance<LevelManager>() = this;
  world().events().Subscribe<HudStarted>(this, &LevelManager::OnHudStarted);
  Load();
  // A record with completedLevel 3 gets indices 0, 1 and 2 added to both lists. The flag is set in
  // the same state that Save stores, so flag and lists go out together.
  if (!state.levelsUpdated) {
    state.levelsUpdated = true;
    // Sanitize bounded completedLevel, so the lists stay as small as the catalog.
    for (int i = 0; i < state.completedLevel; ++i) {
      state.completedLevels.push_back(i);
      state.unlockedLevels.push_back(i);
    }
    Save();
  }
}

void LevelManager::RefreshIds(SaveState& state) const {
  SaveCatalogIds& ids = state.ids;
  ItemManager* im = ItemManager::Instance(world());
  if (im && im->published()) {
    auto itemIds = [&](const std::vector<int>& indices) {
      std::vector<int> out;
      for (int index : indices) {
        const Item* item = im->GetItem(index);
        out.push_back(item ? item->itemID : -1);
      }
      return out;
    };
    ids.inventoryItems = itemIds(state.inventoryItems);
    ids.equippedItems = itemIds(state.equippedItems);
  } else {
    // Without the catalog only ids that still line up with their lists can be carried on.
    if (ids.inventoryItems && ids.inventoryItems->size() != state.inventoryItems.size()) ids.inventoryItems.reset();
    if (ids.equippedItems && ids.equippedItems->size() != state.equippedItems.size()) ids.equippedItems.reset();
  }
  if (missionsPublished_) {
    auto missionIds = [&](const std::vector<int>& indices) {
      std::vector<int> out;
      for (int index : indices) {
        const Mission* m = GetMission(index);
        out.push_back(m ? m->missionID : -1);
      }
      return out;
    };
    ids.completedLevels = missionIds(state.completedLevels);
    ids.unlockedLevels = missionIds(state.unlockedLevels);
    // completedLevel is one past the last won mission: at 3 the id comes from index 2. At 0 the
    // index is -1, GetMission returns null and no id is kept.
    const Mission* lastWon = GetMission(state.completedLevel - 1);
    ids.lastWonMission = lastWon ? std::optional<int>(lastWon->missionID) : std::nullopt;
  } else {
    if (ids.completedLevels && ids.completedLevels->size() != state.completedLevels.size()) ids.completedLevels.reset();
    if (ids.unlockedLevels && ids.unlockedLevels->size() != state.unlockedLevels.size()) ids.unlockedLevels.reset();
  }
}

void LevelManager::Save() {
  if (world().ctx<GameManagerStatics>().multiplayer) return;
  if (writeBlocked_) {
    Log::Warning("Progress not saved: the unreadable record under \"{0}\" could not be backed up",
                 SAVE_NAME);
    return;
  }
  // Read, merge and write in one transaction: another running copy may have stored progress
  // since this one last read it, and only what this copy changed is laid over that.
  SaveState merged;
  std::string text;
  bool mergedOther = false;
  const bool stored = world().settings().Update(SAVE_NAME, [&](const std::string* current) {
    merged = state;
    mergedOther = false;
    // Text equal to storedText_ means nobody wrote since this copy last read or wrote, and state
    // can go out as it is. Different text is merged with base_ as the common starting point: what
    // differs between base_ and state counts as this copy's change.
    if (current && *current != storedText_) {
      SaveState theirs;
      if (SaveState::Read(*current, theirs).parsed) {
        theirs.equippedItems.resize(static_cast<size_t>(kEquipmentSlotCount), -1);
        merged = SaveState::Merge(theirs, base_, state);
        mergedOther = true;
      }
    }
    // Has to follow the merge, since the merged lists may hold entries that state did not.
    RefreshIds(merged);
    text = merged.ToXml();
    return std::optional<std::string>(text);
  });
  // Only a stored record becomes the new base. After a refused write base_ and storedText_ still
  // describe the last known text, so the next save sees the same changes again.
  if (stored) {
    if (mergedOther) Log::Info("Save record: merged with progress another running copy stored");
    state = merged;
    base_ = merged;
    storedText_ = text;
  } else {
    // Kept in memory; the next save tries again, merged the same way.
    Log::Warning("Progress not saved: the settings store refused the write");
    world().ctx<PlayerNotices>().Add("Your progress could not be saved to " + StorePlace() +
                                     ". It is kept while the game runs and saved as soon as the file takes it.");
  }
  RefreshGoldTexts();
}

void LevelManager::RefreshGoldTexts() {
  HudTexts& gold = world().ctx<HudTexts>();
  if (!gold.goldText && !gold.inGameGoldText) {
    Log::Info("Gold display not refreshed: no HUD in the scene");
    return;
  }
  // With 150 gold and 50 of it held back, the labels read 100 G and 100.
  const std::string shown = std::to_string(displayedGold());
  if (gold.goldText) gold.goldText->text = shown + " G";
  if (gold.inGameGoldText) gold.inGameGoldText->text = shown;
}

void LevelManager::OnHudStarted(const HudStarted& news) {
  PlayerGUIRef* hud = news.hud.get();
  if (!hud) return;
  const std::string gold = std::to_string(displayedGold());
  if (Text* t = hud->goldText.get()) t->text = gold + " G";
  if (Text* t = hud->UIgoldText.get()) t->text = gold;
}

int64_t LevelManager::displayedGold() const { return SaturatingAdd(state.lithium, -heldReward_); }

void LevelManager::Load() { Load(0); }

std::string LevelManager::StorePlace() {
  const SettingsStore& store = world().settings();
  const std::string& path = store.path();
  return path.empty() || path == ":memory:" ? std::string("the settings") : path;
}

void LevelManager::CheckStore() {
  PlayerNotices& notices = world().ctx<PlayerNotices>();
  // The flag lives with the World's notices, not in this object, so reloading the record does not
  // repeat the message.
  if (notices.storeChecked) return;
  notices.storeChecked = true;
  const SettingsStore& store = world().settings();
  const StoreOpenReport& r = store.openReport();
  const std::string& path = store.path();
  switch (r.kind) {
    case StoreOpenReport::Kind::Ok:
      return;
    case StoreOpenReport::Kind::MovedAside:
      notices.Add("The file holding your settings and progress could not be read, so the game starts "
                  "anew. The damaged file was moved to " + r.movedTo + ".");
      return;
    case StoreOpenReport::Kind::ReadOnly:
      notices.Add("Your progress is loaded, but it will not be saved this time: " + path +
                  " cannot be written (" + r.reason + ").");
      return;
    case StoreOpenReport::Kind::NoPermission:
      notices.Add("Your saved progress could not be opened: " + path + " may not be read (" + r.reason +
                  "). The file is left as it is; this game starts anew and will not be saved.");
      return;
    case StoreOpenReport::Kind::InMemory:
      if (path != ":memory:")
        notices.Add("Progress will not be saved this time: " + path + " cannot be used (" + r.reason + ").");
      return;
  }
}

// Called on a freshly loaded record and again from ResolveCatalogRefs. With levels false only the
// gold is checked, which leaves out-of-range level indices in place for the lookup by id.
void LevelManager::Sanitize(SaveState& s, bool levels) {
  if (s.lithium < 0) {
    Log::Warning("Save record: gold {0} is negative; it loads as 0", s.lithium);
    s.lithium = 0;
  }
  if (!levels) return;
  // Five published missions give limit 5: completedLevel may be 0 to 5, completedLevels holds 0 to
  // 4 and unlockedLevels 0 to 5. Before publishing, kMaxLevels serves as the bound, which also
  // limits the loop in Awake.
  const int limit = missionsPublished_ ? missionCount() : kMaxLevels;
  if (s.completedLevel < 0 || s.completedLevel > limit) {
    const int clamped = std::clamp(s.completedLevel, 0, limit);
    Log::Warning("Save record: completedLevel {0} is outside 0..{1}; it loads as {2}", s.completedLevel,
                 limit, clamped);
    s.completedLevel = clamped;
  }
  // Only unlockedLevels may hold the index one past the last mission (the one after the last won).
  Bound("completedLevels", s.completedLevels, limit - 1, false, s.ids.completedLevels);
  Bound("unlockedLevels", s.unlockedLevels, limit, false, s.ids.unlockedLevels);
}

void LevelManager::Load(int pass) {
  Log::Info("Loading...");
  heldReward_ = 0;
  SettingsStore& store = world().settings();
  CheckStore();
  if (!store.HasKey(SAVE_NAME)) {
    state = SaveState{};
    base_ = state;
    // Cleared because nothing was read: a record that another copy stores before the Save below
    // then counts as different and is merged.
    storedText_.clear();
    missionLevel = state.completedLevel;
    Save();
    return;
  }
  const std::string text = store.GetString(SAVE_NAME);
  // Taken before any conversion or repair, so Save can tell whether another copy changed the
  // record since this read.
  storedText_ = text;
  SaveState loaded;
  const SaveState::ReadReport report = SaveState::Read(text, loaded);
  base_ = loaded;  // as stored: repairs below are changes of this copy
  if (!report.parsed) {
    // The backup has to come before Save, which replaces the text under SAVE_NAME. If it fails,
    // writeBlocked_ makes that Save return without writing.
    writeBlocked_ = !KeepUnreadable(text, report.documentError, true);
    base_ = SaveState{};
    state = SaveState{};
    missionLevel = state.completedLevel;
    Save();
    return;
  }
  if (!report.fieldErrors.empty()) {
    for (const std::string& e : report.fieldErrors) Log::Warning("Save record: {0}", e);
    writeBlocked_ = !KeepUnreadable(text, std::to_string(report.fieldErrors.size()) + " field(s) did not read", false);
    if (!writeBlocked_) {
      std::string which;
      for (const std::string& field : report.fields) which += (which.empty() ? "" : ", ") + field;
      world().ctx<PlayerNotices>().Add("Part of your saved progress could not be read (" + which +
                                       ") and was reset; everything else was kept. The original "
                                       "save is kept under \"" + backupKey_ + "\" in " + StorePlace() + ".");
    }
  }
  // With the mission catalog known, bounding waits until indices are re-resolved by id.
  Sanitize(loaded, !missionsPublished_);
  if (loaded.equippedItems.size() == 4) {
    // Written before the fifth slot existed: carry the progress over, WeaponR gets item 1.
    SaveState converted;
    converted.policyAgreed = loaded.policyAgreed;
    converted.lithium = loaded.lithium;
    converted.completedLevel = loaded.completedLevel;
    converted.completedLevels = loaded.completedLevels;
    converted.unlockedLevels = loaded.unlockedLevels;
    converted.inventoryItems = loaded.inventoryItems;
    converted.ids = loaded.ids;
    // The kept ids cover four slots and would not line up with five; RefreshIds makes new ones
    // once the item catalog is published.
    converted.ids.equippedItems.reset();
    // Slots 3, 7, 2, 9 end up as 3, 7, 2, 9, 1.
    for (int i = 0; i < 4; ++i) converted.equippedItems[i] = loaded.equippedItems[i];
    converted.equippedItems[4] = 1;
    state = converted;
    missionLevel = state.completedLevel;
    // Reading it back only makes sense when it was written (not in multiplayer); once is enough.
    const bool written = !world().ctx<GameManagerStatics>().multiplayer && !writeBlocked_;
    Save();
    // If the store refused the write, the second read finds four slots again and converts them
    // once more; the check on pass keeps that from repeating without end.
    if (written && pass == 0) Load(pass + 1);
    return;
  }
  if (loaded.equippedItems.size() != static_cast<size_t>(kEquipmentSlotCount)) {
    // Every reader indexes five slots: pad missing ones as empty, drop extra ones.
    Log::Warning("Save record has {0} equipment slots; using {1}", loaded.equippedItems.size(),
                 static_cast<size_t>(kEquipmentSlotCount));
    loaded.equippedItems.resize(static_cast<size_t>(kEquipmentSlotCount), -1);
  }
  state = std::move(loaded);
  missionLevel = state.completedLevel;
  ItemManager* im = ItemManager::Instance(world());
  if (missionsPublished_ || (im && im->published())) ResolveCatalogRefs();
  // A record repaired field by field is stored again, its original kept aside above.
  if (!report.fieldErrors.empty()) Save();
}

// Looks up by id first and checks ranges second: an index past the end may still have an id that
// leads to its new place, and bounding first would drop it.
void LevelManager::ResolveCatalogRefs() {
  bool changed = false;
  ItemManager* im = ItemManager::Instance(world());
  if (im && im->published()) {
    auto idAt = [&](int index) -> std::optional<int> {
      const Item* item = im->GetItem(index);
      return item ? std::optional<int>(item->itemID) : std::nullopt;
    };
    auto indexOf = [&](int id) { return im->IndexOfId(id); };
    changed |= Reresolve("inventoryItems", "item", state.inventoryItems, state.ids.inventoryItems, false, idAt, indexOf);
    changed |= Reresolve("equippedItems", "item", state.equippedItems, state.ids.equippedItems, true, idAt, indexOf);
    const int last = static_cast<int>(im->items().size()) - 1;
    changed |= Bound("inventoryItems", state.inventoryItems, last, false, state.ids.inventoryItems);
    // equippedItems is not bounded here: an id this catalog does not know leaves its slot empty
    // with a warning when the ship loads it, and the record keeps the entry as it is.
  }
  if (missionsPublished_) {
    auto idAt = [&](int index) -> std::optional<int> {
      const Mission* m = GetMission(index);
      return m ? std::optional<int>(m->missionID) : std::nullopt;
    };
    auto indexOf = [&](int id) {
      for (int i = 0; i < missionCount(); ++i)
        if (missions_[i]->missionID == id) return i;
      return -1;
    };
    changed |= Reresolve("completedLevels", "mission", state.completedLevels, state.ids.completedLevels, false, idAt, indexOf);
    changed |= Reresolve("unlockedLevels", "mission", state.unlockedLevels, state.ids.unlockedLevels, false, idAt, indexOf);
    // completedLevel 3 with last won id 12 becomes 5 when mission 12 now sits at index 4. If that
    // id is gone, the number stays and Sanitize below only bounds it.
    if (state.ids.lastWonMission && state.completedLevel > 0 &&
        idAt(state.completedLevel - 1) != state.ids.lastWonMission) {
      const int now = indexOf(*state.ids.lastWonMission);
      if (now >= 0) {
        Log::Warning("Save record: completedLevel {0} followed mission {1}, which is now at index {2}",
                     state.completedLevel, *state.ids.lastWonMission, now);
        state.completedLevel = now + 1;
        changed = true;
      }
    }
    // Sanitize reports nothing back, so a comparison with the state before it shows whether a save
    // is due.
    const SaveState before = state;
    Sanitize(state, true);
    changed |= !(before == state);
    // This overwrites a mission chosen earlier, so the choice for play has to come after the
    // resolve.
    missionLevel = state.completedLevel;
  }
  if (changed) Save();
}

// Puts the text under the first free backup key, or reuses a key that already holds the same text,
// so starting repeatedly with one damaged record does not pile up copies. With whole false the
// player is told nothing on success, because Load then names the lost fields itself.
bool LevelManager::KeepUnreadable(const std::string& text, const std::string& why, bool whole) {
  SettingsStore& store = world().settings();
  std::string key;
  for (int n = 1; n <= 1000; ++n) {
    const std::string candidate = SAVE_NAME + ".unreadable" + (n == 1 ? "" : "." + std::to_string(n));
    if (!store.HasKey(candidate)) {
      key = candidate;
      store.SetString(key, text);
      break;
    }
    if (store.GetString(candidate) == text) {  // the same text was kept before
      key = candidate;
      break;
    }
  }
  // Reads the backup back, since a write that did not take shows only as a different text here.
  if (key.empty() || store.GetString(key) != text) {
    Log::Warning("The save record under \"{0}\" cannot be read ({1}) and could not be backed up; "
                 "it is left as it is and progress of this run is not saved",
                 SAVE_NAME, why);
    world().ctx<PlayerNotices>().Add(
        "Your saved progress could not be read and could not be copied aside, so it is left "
        "untouched in " + StorePlace() + ". This game starts anew and its progress will not be saved.");
    return false;
  }
  backupKey_ = key;
  if (whole)
    world().ctx<PlayerNotices>().Add("Your saved progress could not be read, so the game starts anew. "
                                     "The old save is kept under \"" + key + "\" in " + StorePlace() + ".");
  if (whole)
    Log::Warning("The save record under \"{0}\" cannot be read ({1}); its text is kept under \"{2}\" "
                 "and a new record is started",
                 SAVE_NAME, why, key);
  else
    Log::Warning("The save record under \"{0}\" could not be read in full ({1}); its text is kept under "
                 "\"{2}\" and every field that read is kept",
                 SAVE_NAME, why, key);
  return true;
}

void LevelManager::AddGold(int amount) {
  state.lithium = SaturatingAdd(state.lithium, amount);
  Save();
}

void LevelManager::RecordVictory(int wonMission, int64_t reward) {
  // Winning mission 2 adds 2 to completedLevels and both 2 and 3 to unlockedLevels. Winning the
  // last mission unlocks the index after it, which names no mission yet; Sanitize allows for that.
  state.completedLevels.push_back(wonMission);
  state.unlockedLevels.push_back(wonMission);
  state.unlockedLevels.push_back(SaturatingIncrement(wonMission));
  if (state.completedLevel < SaturatingIncrement(wonMission)) state.completedLevel = SaturatingIncrement(wonMission);
  const int64_t before = state.lithium;
  state.lithium = SaturatingAdd(state.lithium, reward);
  // Holds back what was really added, which is less than reward when the gold saturates. With 100
  // gold and a reward of 50, lithium is 150 and the readouts stay at 100. It must be set before
  // Save, which redraws them.
  heldReward_ = SaturatingAdd(heldReward_, state.lithium - before);
  Save();
}

void LevelManager::ShowHeldReward() {
  heldReward_ = 0;
  RefreshGoldTexts();
}

// The pointer belongs to the catalog, so the caller does not delete it. The index one past the
// last mission, which unlockedLevels may hold, gives null.
const Mission* LevelManager::GetMission(int index) const {
  if (index < 0 || index >= missionCount()) return nullptr;
  return missions_[index].get();
}

}  // namespace zeph
