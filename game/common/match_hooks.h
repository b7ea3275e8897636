// What the game flow and the ship's parts need from the online match's records, which live in
// game/net: the local room-player record (read by the match start to spawn the ship) and the
// match state (lives, read and spent by a ship's respawn). The components implement these
// interfaces; others find them on an object (GetComponent<I>()) or through MatchLink.
#pragma once

#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/object.h"

namespace zeph {

// The room-player record of one player (ZephNetworkRoomPlayer).
class RoomPlayerRecord {
 public:
  virtual ~RoomPlayerRecord() = default;
  virtual int Slot() const = 0;  // 0..5, -1 before the lobby gave one
  virtual int Team() const = 0;  // 1 or 2
  virtual const std::string& PlayerName() const = 0;
  virtual int HeroIndex() const = 0;  // catalog index, -1 until chosen
  virtual int HeroType() const = 0;
  // Item indices of the chosen hero's equipment, in slot order (empty before a choice).
  virtual const std::vector<int>& Equipment() const = 0;
};

// The match state of an online battle (MPGameManager).
class MatchStateHooks {
 public:
  virtual ~MatchStateHooks() = default;
  virtual int LivesLeft(int team) const = 0;  // blueLeft for 1, redLeft for 2
  virtual void Spawned(int team) = 0;         // one life of the team used
  virtual void CountPlayers() = 0;            // the living ships are counted on the master
  // A team's command centre is gone: no lives left for it.
  virtual void BlueDestroyed() = 0;
  virtual void RedDestroyed() = 0;
  // A beacon's drain of one capture point (counted on the master only).
  virtual void RemoveBluePoints() = 0;
  virtual void RemoveRedPoints() = 0;
};

// Where the scene's match state is (filled by MPGameManager when it wakes).
struct MatchLink {
  Ref<Component> matchState;  // a MatchStateHooks implementer
  MatchStateHooks* hooks() const { return dynamic_cast<MatchStateHooks*>(matchState.get()); }
};

// The local room-player record's object (filled by the record when it wakes on its owner): a
// record that comes back with a rejoined room's buffer is found here.
struct RoomPlayerLink {
  Ref<GameObject> local;
};

// The room's chat window (filled by the lobby when it wakes): the menus hide it.
struct ChatWindowLink {
  Ref<GameObject> chatWindow;
};

}  // namespace zeph
