// Shared pieces of the room-service tests: a recording callback component, a component with
// remote-call methods of every argument kind, a ship-like template, and client Worlds that talk
// through one in-memory relay.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/core/log.h"
#include "platform/engine/world.h"
#include "platform/net/client/callbacks.h"
#include "platform/net/client/local_relay.h"
#include "platform/net/client/net_service.h"
#include "platform/net/client/net_view.h"
#include "platform/net/client/rpc.h"
#include "platform/net/client/stream.h"
#include "support/test_world.h"

namespace zeph::test {

// Everything the service tells a World, in order, as short lines.
struct NetLog {
  std::vector<std::string> lines;
  void Add(std::string s) { lines.push_back(std::move(s)); }
  // Lines that start with prefix, in order.
  std::vector<std::string> With(std::string_view prefix) const;
};

// Records every callback into the World's NetLog while enabled.
class Recorder : public NetBehaviour {
 public:
  void OnConnectedToMaster() override;
  void OnDisconnected(DisconnectCause cause) override;
  void OnJoinRandomFailed(int code, const std::string& message) override;
  void OnCreateRoomFailed(int code, const std::string& message) override;
  void OnJoinRoomFailed(int code, const std::string& message) override;
  void OnCreatedRoom() override;
  void OnJoinedRoom() override;
  void OnLeftRoom() override;
  void OnPlayerEnteredRoom(Player& p) override;
  void OnPlayerLeftRoom(Player& p) override;
  void OnMasterClientSwitched(Player& p) override;
  void OnPlayerPropertiesUpdate(Player& p, const PropertyTable& changed) override;
  void OnRoomPropertiesUpdate(const PropertyTable& changed) override;

 private:
  void Add(std::string s);
};

// Remote-call methods of every argument kind; each records "Name args (from N)" in the NetLog.
class Gun : public Component {
 public:
  void VeskRpcFire(const std::string& weapon, const NetMessageInfo& info);
  void VeskRpcSyncVars(std::string name, int team, int index, int craft, int type);
  void VeskRpcSyncCountdown(float seconds);
  void VeskRpcActivateEngine(bool on);
  void VeskRpcTeleportRequest(Vector3 position, Quaternion rotation, Vector3 camera);
  void VeskRpcLoadEquipments(const std::vector<int>& items);
  void VeskRpcLists(const std::vector<std::string>& names, const std::vector<float>& values,
                    const std::vector<bool>& flags);
  void VeskRpcMark(int n, const NetMessageInfo& info);
  // Sends VeskRpcMark(n + 100) to All from inside the handler.
  void VeskRpcChain(int n);
  void VeskRpcDeath();

  int deaths = 0;

 private:
  void Add(std::string s);
};

// Writes and reads three ints each send tick (like the match state).
class Counter : public Component, public NetObservable {
 public:
  int a = 0, b = 0, c = 0;
  int writes = 0, reads = 0;
  void OnNetSerializeView(NetStream& stream, const NetMessageInfo& info) override;
};

// Registers the test templates in a World: "Ship" (NetView, Gun, NetTransformSync, two child
// objects with no views), "Twin" (a root and a child view), "Plain" (no NetView), "Scoreboard"
// (NetView observing a Counter).
void AddTestTemplates(World& world);

// A client World that talks through a relay.
struct Client {
  Client(const std::shared_ptr<LocalRelayServer>& relay, std::string nick, uint64_t seed = 1);
  World world;
  NetService& net;
  NetLog& log;
  // Connects, then waits for the master server (a few frames).
  void Connect(std::vector<Client*> all);
};

// Ticks every client once per round, in order, for rounds frames.
void Pump(const std::vector<Client*>& clients, int rounds = 2);

}  // namespace zeph::test
