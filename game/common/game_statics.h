// Flags and values that the game keeps for the whole run, outside any scene. They belong to the
// World (world.ctx<...>()), so two Worlds in one process never share them.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/object.h"
#include "platform/engine/event.h"

namespace zeph {

class World;
class GameObject;
class Text;

// The room property of the option that fills a room's empty slots with bots at the match start.
inline constexpr const char* kBotsFillSlotsOption = "BotsFillSlots";

struct GameManagerStatics {
  bool firstload = false;    // the privacy policy was first agreed in single-player this run
  bool multiplayer = false;  // an online or self-hosted match is being set up or played
  bool useVESK = false;      // the online match uses the hosted room service
  bool selfHosted = false;   // the match runs on a self-hosted game's room server
  bool botsFillSlots = false;  // a room this client creates fills its empty slots with bots
  // A match in a room (hosted service or a self-hosted game): lobby, hero selection, team spawns.
  bool roomMatch() const { return multiplayer && (useVESK || selfHosted); }
  // Invoked when an online match starts; created by the game manager's start-up.
  std::shared_ptr<Event<>> gameStartEvent;
  std::string publicIP;
  int publicPort = 0;
  int privatePort = 0;
  std::string ServerId;
};

struct LevelManagerStatics {
  bool continuing = false;        // set by the single-player restart; never cleared in a run
  bool startmultiplayer = false;  // set by the online restart; never cleared in a run
};

struct LevelSelectStatics {
  int levelToUnlock = 0;  // the locked mission last picked on the level map
};

// The objects whose equipment is the local player's: its ship once spawned, before that its
// room-player record. Their equipment managers fill it.
// The bag an item leaves through Item::RemoveFromInventory (set by the single-player inventory;
// the online bag sets its own while a match runs).
class Item;
struct BagHooks {
  std::function<bool(const Item&)> remove;        // the saved bag
  std::function<bool(const Item&)> removeOnline;  // the online bag, while `multiplayer` is set
  // What a consumable's Use() does (set by the items library).
  std::function<bool(const Item&)> use;
};

struct LocalEquipment {
  Ref<GameObject> ship;
  Ref<GameObject> roomPlayer;
};

// What the player must be told once, in words: a save that could not be read and was kept aside,
// progress that will not be saved, and why. Whoever finds it queues it; the game manager shows
// the queue as toasts once the main scene runs. A text is told once per run.
struct PlayerNotices {
  static constexpr double kSeconds = 12;  // on screen, each
  std::vector<std::string> pending;
  std::vector<std::string> told;
  void Add(std::string text) {
    if (std::find(told.begin(), told.end(), text) != told.end()) return;
    if (std::find(pending.begin(), pending.end(), text) != pending.end()) return;
    pending.push_back(std::move(text));
  }
  bool storeChecked = false;  // the settings store's opening was looked at
};

// The HUD's texts the game flow writes, registered by the HUD when it starts.
struct HudTexts {
  Ref<Text> goldText;        // the gold followed by " G" (re-bound to "MoneyText" in the shop)
  Ref<Text> inGameGoldText;  // the gold alone
  Ref<Text> objectiveText;   // "Enemies Left: " and the count
  Ref<Text> rewardText;      // "Reward: " R " Gold" on the victory screen
};

}  // namespace zeph
