// Player and Room: what the service knows about the people in the current room.
// Pointers handed out by NetService stay valid while the player is in the room (the local player
// always); callbacks about a player who left get a player that is still valid during the call.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/object.h"
#include "platform/net/client/value.h"

namespace zeph {

class NetService;

// Custom player property that holds the player's number (its slot in the room).
inline constexpr std::string_view kPlayerNumberKey = "pNr";

class Player {
 public:
  Player(NetService& service, int actorNumber, std::string nickName, bool isLocal);

  // Unique within the room; -1 for the local player outside a room.
  int ActorNumber() const { return actor_; }
  const std::string& NickName() const { return nick_; }
  bool IsLocal() const { return local_; }
  bool IsMasterClient() const;
  // Left as inactive: keeps its actor number and objects for the rejoin window.
  bool IsInactive() const { return inactive_; }
  // Came back into the room with its old actor number after leaving as inactive.
  bool HasRejoined() const { return rejoined_; }

  const PropertyTable& CustomProperties() const { return props_; }
  // Local player only (a client speaks for its own player). Applies the changes here at once
  // (a null value removes its key) and sends them to every client of the room, each of which,
  // this one included, then raises the player-properties callback with the changed keys.
  // Values must be int, float, bool, string or arrays of them: anything else is refused with a
  // warning and nothing changes. Outside a room the table changes here and travels with the
  // next join.
  bool SetCustomProperties(const PropertyTable& changes);

  // The player number kept under "pNr"; -1 when absent.
  int GetPlayerNumber() const;
  bool SetPlayerNumber(int number);

  // Any object the game ties to this player (its ship, its room-player record); local only.
  Object* TagObject() const { return tag_.get(); }
  template <class T>
  T* TagObjectAs() const {
    return dynamic_cast<T*>(tag_.get());
  }
  void SetTagObject(Object* object) { tag_ = object; }

 private:
  friend class NetService;
  NetService* service_;
  int actor_;
  std::string nick_;
  bool local_;
  bool inactive_ = false;
  bool rejoined_ = false;
  PropertyTable props_;
  Ref<Object> tag_;
};

class Room {
 public:
  explicit Room(NetService& service) : service_(&service) {}

  const std::string& Name() const { return name_; }
  // Active players (inactive ones are not counted).
  int PlayerCount() const { return static_cast<int>(players_.size()); }
  int MaxPlayers() const { return maxPlayers_; }  // 0: no limit
  bool IsOpen() const { return open_; }
  bool IsVisible() const { return visible_; }
  int MasterClientId() const { return master_; }
  const PropertyTable& CustomProperties() const { return props_; }

  // As Player::SetCustomProperties, for the room (the room-properties callback).
  bool SetCustomProperties(const PropertyTable& changes);
  // Closed rooms take no one new; invisible rooms are left out of join-random.
  void SetIsOpen(bool open);
  void SetIsVisible(bool visible);

  // Active player by actor number, or null.
  Player* GetPlayer(int actorNumber) const;

 private:
  friend class NetService;
  NetService* service_;
  std::string name_;
  int maxPlayers_ = 0;
  bool open_ = true;
  bool visible_ = true;
  int master_ = 0;
  PropertyTable props_;
  NetValue level_;  // the master client's level (scene name or build index), null if none
  std::vector<std::shared_ptr<Player>> players_;   // by actor number
  std::vector<std::shared_ptr<Player>> inactive_;  // left as inactive
};

}  // namespace zeph
