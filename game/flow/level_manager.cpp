#include "game/flow/level_manager.h"

#include "game/common/game_types.h"
#include "game/ui/player_gui_ref.h"
#include "platform/core/log.h"
#include "platform/engine/reflect.h"
#include "platform/engine/storage/settings_store.h"
#include "platform/engine/world.h"
#include "platform/ui/text.h"

namespace zeph {

ZEPH_REFLECT(LevelManager, Component, missionLevel, playerName, roomName, SAVE_NAME)

LevelManagerStatics& LevelManager::statics(World& world) { return world.ctx<LevelManagerStatics>(); }

LevelManager* LevelManager::Instance(World& world) {
  return world.instance<LevelManager>().get();
}

LevelManager* LevelManager::Instance() {
  World* w = World::Current();
  return w ? Instance(*w) : nullptr;
}

void LevelManager::Awake() {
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
  if (!state.levelsUpdated) {
    state.levelsUpdated = true;
    for (int i = 0; i < state.completedLevel; ++i) {
      state.completedLevels.push_back(i);
      state.unlockedLevels.push_back(i);
    }
    Save();
  }
}

void LevelManager::Save() {
  if (world().ctx<GameManagerStatics>().multiplayer) return;
  if (writeBlocked_) {
    Log::Warning("Progress not saved: the unreadable record under \"{0}\" could not be backed up",
                 SAVE_NAME);
    return;
  }
  world().settings().SetString(SAVE_NAME, state.ToXml());
  HudTexts& gold = world().ctx<HudTexts>();
  if (!gold.goldText && !gold.inGameGoldText) {
    Log::Info("Gold display not refreshed: no HUD in the scene");
    return;
  }
  if (gold.goldText) gold.goldText->text = std::to_string(state.lithium) + " G";
  if (gold.inGameGoldText) gold.inGameGoldText->text = std::to_string(state.lithium);
}

void LevelManager::OnHudStarted(const HudStarted& news) {
  PlayerGUIRef* hud = news.hud.get();
  if (!hud) return;
  const std::string gold = std::to_string(state.lithium);
  if (Text* t = hud->goldText.get()) t->text = gold + " G";
  if (Text* t = hud->UIgoldText.get()) t->text = gold;
}

void LevelManager::Load() { Load(0); }

void LevelManager::Load(int pass) {
  Log::Info("Loading...");
  SettingsStore& store = world().settings();
  if (!store.HasKey(SAVE_NAME)) {
    state = SaveState{};
    missionLevel = state.completedLevel;
    Save();
    return;
  }
  const std::string text = store.GetString(SAVE_NAME);
  SaveState loaded;
  if (ParseResult r = SaveState::FromXml(text, loaded); !r) {
    writeBlocked_ = !KeepUnreadable(text, r.error);
    state = SaveState{};
    missionLevel = state.completedLevel;
    Save();
    return;
  }
  if (loaded.equippedItems.size() == 4) {
    // Written before the fifth slot existed: carry the progress over, WeaponR gets item 1.
    SaveState converted;
    converted.policyAgreed = loaded.policyAgreed;
    converted.lithium = loaded.lithium;
    converted.completedLevel = loaded.completedLevel;
    converted.completedLevels = loaded.completedLevels;
    converted.unlockedLevels = loaded.unlockedLevels;
    converted.inventoryItems = loaded.inventoryItems;
    for (int i = 0; i < 4; ++i) converted.equippedItems[i] = loaded.equippedItems[i];
    converted.equippedItems[4] = 1;
    state = converted;
    missionLevel = state.completedLevel;
    // Reading it back only makes sense when it was written (not in multiplayer); once is enough.
    const bool written = !world().ctx<GameManagerStatics>().multiplayer && !writeBlocked_;
    Save();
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
}

bool LevelManager::KeepUnreadable(const std::string& text, const std::string& why) {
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
  if (key.empty() || store.GetString(key) != text) {
    Log::Warning("The save record under \"{0}\" cannot be read ({1}) and could not be backed up; "
                 "it is left as it is and progress of this run is not saved",
                 SAVE_NAME, why);
    return false;
  }
  backupKey_ = key;
  Log::Warning("The save record under \"{0}\" cannot be read ({1}); its text is kept under \"{2}\" "
               "and a new record is started",
               SAVE_NAME, why, key);
  return true;
}

void LevelManager::AddGold(int amount) {
  state.lithium += static_cast<int64_t>(amount);
  Save();
}

Mission* LevelManager::GetMission(int index) const {
  if (index < 0 || index >= missionCount()) return nullptr;
  return missions[index].get();
}

}  // namespace zeph
