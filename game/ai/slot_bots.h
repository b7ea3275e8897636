// Bots in empty room slots.
//
// SlotBots sits on the match state. When the room's option "BotsFillSlots" is true, the master
// client fills every slot no player holds with a bot at the match start, once per room (the
// room property "BotsStarted" keeps a new master from doing it again). A bot is a room object of
// the player ship's template, marked "SlotBot" in its instantiation data: the master client owns
// it, and a new master takes it over with the room's other objects. It takes its slot's spawn
// point, team and a hero, and counts for lives and capture points like any player ship. A player
// who joins later and takes a bot's slot takes its place: the master removes that bot.
//
// SlotBotPilot flies a bot ship on the client that owns it, through its PilotSticks: it turns
// towards the nearest living ship of the other team (or, with none, the nearest beacon or warp
// gate), pushes the aim stick at it within firing range and uses its skills there.
#pragma once

#include "game/common/game_statics.h"
#include "platform/engine/component.h"

namespace zeph {

class GameObject;
class Room;

class SlotBots : public Component {
 public:
  static constexpr const char* kRoomOption = kBotsFillSlotsOption;
  static constexpr const char* kStarted = "BotsStarted";

  static bool OptionSet(const Room* room);
  // Spawns a bot in every free slot (master client only); the number spawned.
  int FillEmptySlots();
  // Removes every bot whose slot a player now holds (master client only); the number removed.
  int YieldSlotsToPlayers();
  void Update() override;

 private:
  bool filled_ = false;
};

class SlotBotPilot : public Component {
 public:
  static constexpr float kFireRange = 60;    // the aim stick is pushed at a ship this close
  static constexpr float kAimCone = 10;      // degrees off the nose that still fly straight
  static constexpr float kTurn = 0.75f;      // steering deflection when turning
  static constexpr float kThrottle = 0.95f;  // forward deflection

  void Update() override;
  // The nearest living ship of the other team, else the nearest beacon, else warp gate.
  GameObject* ChooseTarget() const;
};

}  // namespace zeph
