// LocalRelayServer: a room server in memory, for several client Worlds in one process (tests,
// scenarios, tools) before or without the real server. It keeps rooms, actor numbers, the master
// client, properties, each room's buffer of instantiations and buffered calls, and applies the
// same trust rules as the real server: events are stamped with the sender's actor number; only
// an object's owner (or the master client for room objects) may stream or destroy it; view ids
// outside the sender's range are refused; the master's room properties change only from the master. Requests take effect at once; each client sees the
// resulting events at its next poll, in server order.
//
//   auto relay = LocalRelayServer::Create();
//   worldA.ctx<NetService>().SetTransportFactory(relay->Factory());
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/client/transport.h"
#include "platform/net/wire/master_keys.h"

namespace zeph {

class LocalRelayServer : public std::enable_shared_from_this<LocalRelayServer> {
 public:
  struct Options {
    int maxPlayersPerRoom = 0;        // cap on a room's maxPlayers; 0: none
    std::string requiredGameVersion;  // empty: any version (rooms still split by version)
    // Room properties only the master client may change (platform/net/wire/master_keys.h).
    std::string masterRoomProperties = net::kDefaultMasterRoomProperties;
  };
  static std::shared_ptr<LocalRelayServer> Create();
  static std::shared_ptr<LocalRelayServer> Create(Options options);

  // A new client transport of this server.
  std::unique_ptr<NetTransport> NewTransport();
  // For NetService::SetTransportFactory (the address is ignored).
  std::function<std::unique_ptr<NetTransport>(const std::string&)> Factory();

  // ---- inspection and faults, for tests ----
  std::vector<std::string> RoomNames() const;
  // Buffered entries (instantiations and buffered calls) of a room; -1 when there is no such room.
  int BufferedCount(std::string_view room) const;
  // Requests refused by the trust rules (wrong owner, foreign view ids, spoofed players).
  int refusedCount() const { return refused_; }
  // The client of that actor vanishes as if it timed out: the room sees it leave (for good, or as
  // inactive with keepInactive, as a server with a rejoin window does) and the client itself gets
  // Disconnected(ClientTimeout).
  bool DropClient(std::string_view room, int actorNumber, bool keepInactive = false);
  // Ends the rejoin window of a room's inactive players: they leave for good. (The relay keeps no
  // clock: the window lasts until this is called. A room whose last active player leaves closes
  // at once, inactive players and all.)
  void ExpireInactive(std::string_view room);

  // ---- used by the client transports ----
  int Attach();
  void Detach(int client);
  void Connect(int client, const ConnectRequest& r);
  void Disconnect(int client);
  void JoinRandomRoom(int client, const PlayerInit& me);
  void CreateRoom(int client, std::string_view name, const RoomOptions& options, const PlayerInit& me);
  void JoinRoom(int client, std::string_view name, const PlayerInit& me);
  void RejoinRoom(int client, std::string_view name, int actorNumber, std::string_view secret);
  void LeaveRoom(int client, bool becomeInactive);
  void UpdatePlayer(int client, const PlayerUpdate& u);
  void UpdateRoom(int client, const RoomUpdate& u);
  void LoadLevel(int client, const NetValue& level);
  void SendRpc(int client, const RpcMessage& m);
  void SendInstantiate(int client, const InstantiateData& d);
  void SendDestroy(int client, int viewId);
  void SendStream(int client, const StreamMessage& m);
  void Take(int client, std::vector<NetEvent>& out);

 private:
  explicit LocalRelayServer(Options options)
      : options_(std::move(options)), masterKeys_(net::ParseKeyList(options_.masterRoomProperties)) {}

  struct Client {
    bool connected = false;
    std::string version;
    std::string room;
    int actor = 0;
    std::vector<NetEvent> inbox;
  };
  struct Member {
    int actor = 0;
    int client = 0;  // 0 while inactive
    std::string nick;
    PropertyTable props;
    bool inactive = false;
    std::string secret;  // proves a rejoin comes from this actor's client
  };
  struct Entry {
    int sender = 0;
    std::vector<int> viewIds;  // the instantiation's ids, or the called view
    bool instantiation = false;
    NetEvent event;
  };
  struct RoomRec {
    std::string name;
    std::string version;
    int maxPlayers = 0;
    bool open = true;
    bool visible = true;
    PropertyTable props;
    std::vector<Member> members;
    int nextActor = 1;
    int master = 0;
    std::vector<Entry> buffer;
    std::map<int, int> viewOwner;  // instantiated view id -> owner actor (0: room)
    NetValue level;
    bool keepsInactive = true;  // false: a room with a rejoin window of 0, leaving is for good
    int ActiveCount() const;
  };

  Client* FindClient(int id);
  RoomRec* FindRoom(std::string_view name) const;
  RoomRec* RoomOf(int client, Member** member = nullptr);
  void Push(int client, NetEvent e);
  void Broadcast(RoomRec& room, const NetEvent& e, int exceptActor = 0);
  void Join(RoomRec& room, int client, const PlayerInit& me, bool created);
  void SendJoined(RoomRec& room, int client, const Member& m, bool created, bool rejoined);
  std::string NewSecret();
  void Leave(int client, bool inactive, bool tellLeaver);
  void RemoveMember(RoomRec& room, int actor, bool inactive);
  void CloseIfEmpty(std::string_view room);
  bool MayControl(RoomRec& room, int actor, int viewId) const;
  void Fail(int client, NetOperation op, int code, std::string message);

  Options options_;
  std::vector<std::string> masterKeys_;
  std::map<int, Client> clients_;
  std::vector<std::unique_ptr<RoomRec>> rooms_;  // creation order: join-random takes the oldest
  int nextClient_ = 1;
  int roomCounter_ = 0;
  int refused_ = 0;
  uint64_t secretState_ = 0;
};

// The client side of LocalRelayServer.
class LocalRelayTransport final : public NetTransport {
 public:
  explicit LocalRelayTransport(std::shared_ptr<LocalRelayServer> server);
  ~LocalRelayTransport() override;

  std::string_view name() const override { return "relay"; }
  void Connect(const ConnectRequest& r) override { server_->Connect(id_, r); }
  void Disconnect() override { server_->Disconnect(id_); }
  void JoinRandomRoom(const PlayerInit& me) override { server_->JoinRandomRoom(id_, me); }
  void CreateRoom(std::string_view name, const RoomOptions& o, const PlayerInit& me) override {
    server_->CreateRoom(id_, name, o, me);
  }
  void JoinRoom(std::string_view name, const PlayerInit& me) override { server_->JoinRoom(id_, name, me); }
  void RejoinRoom(std::string_view name, int actorNumber, std::string_view secret) override {
    server_->RejoinRoom(id_, name, actorNumber, secret);
  }
  void LeaveRoom(bool becomeInactive) override { server_->LeaveRoom(id_, becomeInactive); }
  void UpdatePlayer(const PlayerUpdate& u) override { server_->UpdatePlayer(id_, u); }
  void UpdateRoom(const RoomUpdate& u) override { server_->UpdateRoom(id_, u); }
  void LoadLevel(const NetValue& level) override { server_->LoadLevel(id_, level); }
  void SendRpc(const RpcMessage& m) override { server_->SendRpc(id_, m); }
  void SendInstantiate(const InstantiateData& d) override { server_->SendInstantiate(id_, d); }
  void SendDestroy(int viewId) override { server_->SendDestroy(id_, viewId); }
  void SendStream(const StreamMessage& m) override { server_->SendStream(id_, m); }
  void Poll(std::vector<NetEvent>& out) override { server_->Take(id_, out); }

 private:
  std::shared_ptr<LocalRelayServer> server_;
  int id_;
};

}  // namespace zeph
