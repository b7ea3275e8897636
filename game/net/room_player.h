// The records that carry a player through a room: ZephNetworkRoomPlayer (one networked object
// per player from joining until the match starts: name, team, slot, chosen hero and its
// equipment) and ZephPlayer (the player's identity on that object and on its ship: name, team,
// chat lines). Both speak only for their owner: their calls are sent by the owner alone.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "game/common/match_hooks.h"
#include "game/common/room_slots.h"
#include "game/common/ship_hooks.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/reflect.h"

namespace zeph {

class NetView;
class World;
struct NetMessageInfo;

class ZephNetworkRoomPlayer : public Component, public RoomPlayerRecord {
 public:
  int index = -1;  // slot 0..5, set by the lobby on the owner's client
  std::string playername;
  int team = 1;
  int spacecraftindex = -1;
  int spacecrafttype = 0;
  std::vector<int> currentEquipment;  // item indices of the chosen hero's equipment

  // The record this client owns, or null.
  static ZephNetworkRoomPlayer* LocalPlayerInstance(World& world);

  void Awake() override;

  // Sets name and team here, then "VeskRpcSetPlayerDetails" (AllBuffered).
  void SetPlayerDetails(const std::string& name, int team);
  // "VeskRpcSetCraft"(index) (AllBuffered).
  void SetScraft(int index);

  void VeskRpcSetPlayerDetails(const std::string& name, int team, const NetMessageInfo& info);
  void VeskRpcSetCraft(int index, const NetMessageInfo& info);

  // RoomPlayerRecord
  int Slot() const override { return index; }
  int Team() const override { return team; }
  const std::string& PlayerName() const override { return playername; }
  int HeroIndex() const override { return spacecraftindex; }
  int HeroType() const override { return spacecrafttype; }
  const std::vector<int>& Equipment() const override { return currentEquipment; }

 private:
  Ref<NetView> view_;
};

// Who is typing or dying: name and team of a player, and its chat lines.
class ZephPlayer : public Component, public PlayerIdentityHooks {
 public:
  static constexpr size_t kMaxMessageBytes = 480;  // longer lines are cut before sending (120 characters of 4 bytes)

  std::string playername;
  int team = 1;

  // Listeners of chat lines (sender, text), per World.
  using MessageListener = std::function<void(ZephPlayer& sender, const std::string& text)>;
  struct OnMessage {
    std::vector<std::pair<Object*, MessageListener>> listeners;
    void Add(Object* owner, MessageListener fn) { listeners.emplace_back(owner, std::move(fn)); }
    void Remove(Object* owner);
  };

  void SetIdentity(const std::string& name, int t) override {
    playername = name;
    team = t;
  }
  // Sends the trimmed message to every client ("VeskRpcReceive", All); nothing when it is empty.
  void CmdSend(const std::string& message);
  void VeskRpcReceive(const std::string& message, const NetMessageInfo& info);
};

}  // namespace zeph
