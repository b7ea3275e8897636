// The boundary below NetService. A transport carries requests to a room server (or serves them
// itself) and hands back events; NetService never knows which transport it talks to.
//
// Sections: requests and snapshots · outgoing messages · events · the interface.
//
// Contract for every transport:
//  - Requests never block and never call back into the service. Their results, and everything
//    other clients send, come back as NetEvents from Poll, in the order the server decided.
//  - Events of one room arrive in server order: JoinedRoom first, then the room's buffered
//    instantiations and calls in the order they were sent, then live traffic.
//  - The server stamps every relayed event with the sender's actor number; clients never name
//    the sender themselves.
//  - After LeftRoom the client is back on the master server: the service raises the
//    connected-to-master callback itself, so a transport does not send ConnectedToMaster there.
//  - Disconnected is the last event of a connection; the service drops the transport after it.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/core/math.h"
#include "platform/net/client/net_types.h"
#include "platform/net/client/value.h"

namespace zeph {

// ---------------------------------------------------------------- requests and snapshots

struct ConnectRequest {
  std::string address;      // "host:port" from the server-address setting
  std::string gameVersion;  // clients of different versions never share a room
  std::string nickName;
};

// Who the local player is when it enters a room.
struct PlayerInit {
  std::string nickName;
  PropertyTable properties;
};

struct RoomOptions {
  int maxPlayers = 0;  // 0: no limit of the room's own (the server may cap it)
  bool isOpen = true;
  bool isVisible = true;
  int playerTtlMs = -1;  // rejoin window of a player who left as inactive; -1: the server's default
  PropertyTable customProperties;
};

struct PlayerSnapshot {
  int actorNumber = 0;
  std::string nickName;
  PropertyTable properties;
  bool inactive = false;  // left as inactive, may still rejoin
};

struct RoomSnapshot {
  std::string name;
  int maxPlayers = 0;
  bool isOpen = true;
  bool isVisible = true;
  PropertyTable properties;
};

// A change of one player's properties (null values remove keys) and optionally its nickname.
struct PlayerUpdate {
  int actorNumber = 0;
  PropertyTable properties;
  std::optional<std::string> nickName;
};

// A change of the room's properties and flags (the service sets both flags when one changes).
struct RoomUpdate {
  PropertyTable properties;
  std::optional<bool> isOpen;
  std::optional<bool> isVisible;
};

// ---------------------------------------------------------------- outgoing messages

// Who the server delivers an event to. The sender's own share of All / AllBuffered /
// MasterClient-when-master already ran in the service, so those travel as Others or not at all.
enum class NetDelivery { Others, All, MasterClient };

// A remote call; method and args are only borrowed for the duration of SendRpc.
struct RpcMessage {
  int viewId = 0;
  std::string_view method;
  std::span<const NetValue> args;
  NetTarget target = NetTarget::All;  // as the game asked (a server that knows targets uses it)
  NetDelivery delivery = NetDelivery::Others;  // the same, reduced to who still needs it
  bool buffered = false;  // kept by the room for later joiners until the view is destroyed
};

// A networked instantiation; always buffered by the room and delivered to the others.
struct InstantiateData {
  std::string templateName;
  Vector3 position;
  Quaternion rotation;
  std::vector<int> viewIds;  // one per NetView of the template, in hierarchy order
  int ownerActor = 0;        // 0: a room object, owned by whoever is master client
  std::vector<NetValue> data;  // instantiation data, readable on every copy
};

// One state-stream update of a view (unreliable, to the others only).
struct StreamMessage {
  int viewId = 0;
  std::span<const NetValue> values;
  bool reliable = false;
};

// ---------------------------------------------------------------- events

namespace net_event {
struct ConnectedToMaster {};
struct Disconnected {
  DisconnectCause cause = DisconnectCause::None;
  std::string message;
};
struct OperationFailed {
  NetOperation operation = NetOperation::JoinRandomRoom;
  int code = 0;
  std::string message;
};
struct JoinedRoom {
  RoomSnapshot room;
  int localActor = 0;
  int masterActor = 0;
  std::vector<PlayerSnapshot> players;  // the local one included; inactive ones marked
  bool created = false;                 // this client created the room
  NetValue level;                       // the master client's level (scene name or build index)
  std::string rejoinSecret;             // proves the actor is ours in a later RejoinRoom
  bool rejoined = false;                // this is the old actor back, with the buffer replayed
};
struct LeftRoom {};
struct PlayerEntered {
  PlayerSnapshot player;
  bool rejoined = false;  // an inactive actor came back
};
struct PlayerLeft {
  int actorNumber = 0;
  bool inactive = false;  // keeps its actor number and objects for a rejoin window
};
struct MasterSwitched {
  int masterActor = 0;
};
struct PlayerUpdated {
  PlayerUpdate update;
};
// The server refused this client's oldest change of its own player's properties (checked
// values, size): it never reached the others.
struct PropertiesRefused {
  std::string message;
  PropertyTable restored;  // filled by the service: the refused keys as they are now
};
struct RoomUpdated {
  RoomUpdate update;
};
struct LevelChanged {
  NetValue level;  // scene name or build index
};
struct Rpc {
  int sender = 0;
  int viewId = 0;
  std::string method;
  std::vector<NetValue> args;
  // Stamped by the server with the sender: whether it was the master client when the call was
  // relayed (also for a buffered call replayed later); empty when the server did not say.
  std::optional<bool> senderWasMaster;
};
struct Instantiate {
  int sender = 0;
  InstantiateData data;
};
struct Destroy {
  int sender = 0;
  int viewId = 0;
};
struct Stream {
  int sender = 0;
  int viewId = 0;
  std::vector<NetValue> values;
};
}  // namespace net_event

using NetEvent =
    std::variant<net_event::ConnectedToMaster, net_event::Disconnected, net_event::OperationFailed,
                 net_event::JoinedRoom, net_event::LeftRoom, net_event::PlayerEntered,
                 net_event::PlayerLeft, net_event::MasterSwitched, net_event::PlayerUpdated,
                 net_event::PropertiesRefused, net_event::RoomUpdated, net_event::LevelChanged, net_event::Rpc, net_event::Instantiate,
                 net_event::Destroy, net_event::Stream>;

// ---------------------------------------------------------------- the interface

class NetTransport {
 public:
  virtual ~NetTransport() = default;

  // "offline", "relay", "enet": for log lines.
  virtual std::string_view name() const = 0;
  // True when the transport answers requests itself in the same call (offline): the service
  // then applies their state at once and still delivers the callbacks between frames.
  virtual bool immediate() const { return false; }

  virtual void Connect(const ConnectRequest& request) = 0;
  virtual void Disconnect() = 0;
  virtual void JoinRandomRoom(const PlayerInit& me) = 0;
  virtual void CreateRoom(std::string_view name, const RoomOptions& options, const PlayerInit& me) = 0;
  virtual void JoinRoom(std::string_view name, const PlayerInit& me) = 0;
  // Takes back an actor that left as inactive (or lost its connection) within the room's rejoin
  // window: JoinedRoom with rejoined set, or OperationFailed(RejoinRoom, RejoinRefused, ...).
  virtual void RejoinRoom(std::string_view name, int actorNumber, std::string_view secret) = 0;
  virtual void LeaveRoom(bool becomeInactive) = 0;
  virtual void UpdatePlayer(const PlayerUpdate& update) = 0;  // echoed to every member, sender too
  virtual void UpdateRoom(const RoomUpdate& update) = 0;      // echoed to every member, sender too
  // Master client: the level the room plays; LevelChanged to the others, and in later joins.
  virtual void LoadLevel(const NetValue& level) = 0;
  virtual void SendRpc(const RpcMessage& message) = 0;
  virtual void SendInstantiate(const InstantiateData& data) = 0;
  // Removes the object of that (root) view on the others, and its buffered entries.
  virtual void SendDestroy(int viewId) = 0;
  virtual void SendStream(const StreamMessage& message) = 0;
  // After each send tick's streams: a transport that batches them sends the batch now.
  virtual void Flush() {}

  // Main thread, once per frame: appends the events that arrived since the last call.
  virtual void Poll(std::vector<NetEvent>& out) = 0;
};

}  // namespace zeph
