// The messages of the Vesk protocol as plain structs. Field order here is the wire order
// (each message is a MessagePack array: [type, field1, field2, ...]); docs/protocol.md has the
// table of every message.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "platform/core/math.h"
#include "platform/net/wire/protocol.h"
#include "platform/net/wire/value.h"

namespace zeph::net::wire {

// ---------------------------------------------------------------- client -> server

struct Hello {
  uint32_t protocolVersion = kProtocolVersion;
  std::string gameVersion;
  std::string nickname;
};
struct Ping {
  uint32_t clientTimeMs = 0;
};
// Room options of CreateRoom. A ttl of -1 takes the server's default.
struct RoomOptions {
  bool isVisible = true;
  bool isOpen = true;
  int32_t playerTtlMs = -1;     // rejoin window of inactive players
  int32_t emptyRoomTtlMs = -1;  // how long a room without active players stays
  Properties customProperties;
};
struct CreateRoom {
  std::string name;
  int32_t maxPlayers = 0;  // 0: the server's limit
  RoomOptions options;
  Properties playerProperties;  // the joining player's properties
  std::string token;            // redirect token, empty unless redirected
};
struct JoinRandomRoom {
  int32_t maxPlayers = 0;  // 0: any; otherwise only rooms of exactly this size
  Properties playerProperties;
};
struct JoinRoom {
  std::string name;
  Properties playerProperties;
  std::string token;
};
struct RejoinRoom {
  std::string name;
  int32_t actorNumber = 0;
  std::string secret;  // from Joined
  std::string token;
};
struct LeaveRoom {
  bool becomeInactive = false;
};
struct SetPlayerProperties {
  int32_t actorNumber = 0;  // must be the sender's own
  Properties properties;    // nil removes a key
};
struct SetRoomProperties {
  Properties properties;
};
struct SetNickname {
  std::string nickname;
};
struct SetRoomState {  // master client only
  bool isOpen = true;
  bool isVisible = true;
};
// One remote call, as a client names it: the method as a string (relayed as RpcEvent).
struct Rpc {
  int32_t viewId = 0;
  std::string method;
  NetTarget target = NetTarget::All;
  Args args;
};
// A method named by its number in the room's method table, or by its name: before the sender
// learnt the number, or when the room's table is full.
struct MethodRef {
  uint32_t number = 0;
  std::string name;  // non-empty: named by this
  bool byName() const { return !name.empty(); }
  bool operator==(const MethodRef&) const = default;
};
// One call of a batch.
struct RpcCall {
  int32_t viewId = 0;
  MethodRef method;
  NetTarget target = NetTarget::All;
  Args args;
};
// The remote calls of one send tick, in the order they were made (relayed as RpcBatchEvent).
struct RpcBatch {
  std::vector<RpcCall> calls;  // 1..kMaxCallsPerBatch
};
struct Instantiate {
  std::string templateName;
  Vector3 position;
  Quaternion rotation;
  std::vector<int32_t> viewIds;  // first one names the object
  bool roomOwned = false;        // room objects: master client only
  int32_t group = 0;
  Args data;
};
struct Destroy {
  int32_t viewId = 0;  // any view id of the object
};
// One view's state for one send tick: the values its observed components wrote, in order.
struct StreamEntry {
  int32_t viewId = 0;
  Args values;
  bool operator==(const StreamEntry&) const = default;
};
// Usually sent unreliable on the stream channel; a reliable stream goes on the reliable one,
// and the server relays each the way it came.
struct Stream {
  std::vector<StreamEntry> entries;
};
struct LoadLevel {  // master client only
  Value level;      // int (build index) or string (scene name)
};

using ClientMessage =
    std::variant<Hello, Ping, CreateRoom, JoinRandomRoom, JoinRoom, RejoinRoom, LeaveRoom,
                 SetPlayerProperties, SetRoomProperties, SetNickname, SetRoomState, Rpc,
                 Instantiate, Destroy, Stream, LoadLevel, RpcBatch>;

// ---------------------------------------------------------------- server -> client

struct Welcome {
  uint32_t protocolVersion = kProtocolVersion;
  std::string nodeId;
  uint32_t maxMessageBytes = 0;
  uint32_t maxEventsPerSecond = 0;          // messages other than streams and calls
  uint32_t maxCallsPerSecond = 0;           // remote calls, each call of a batch counted
  uint32_t maxStreamMessagesPerSecond = 0;  // Stream messages
};
struct Refused {  // handshake refused; the server disconnects after it
  ErrorCode code = ErrorCode::Ok;
  std::string message;
};
struct Pong {
  uint32_t clientTimeMs = 0;
  uint64_t serverTimeMs = 0;
};
struct Closing {  // the server is about to disconnect this client (shutdown, kick)
  ErrorCode code = ErrorCode::Ok;
  std::string message;
};
struct Redirect {  // the room lives on another node: connect there and repeat the request
  std::string host;
  uint16_t port = 0;
  std::string token;
  std::string roomName;
  RedirectAction action = RedirectAction::Join;
};
struct ActorInfo {
  int32_t actorNumber = 0;
  std::string nickname;
  Properties properties;
  bool inactive = false;
};
struct Joined {
  std::string roomName;
  int32_t actorNumber = 0;
  int32_t masterActorNumber = 0;
  int32_t maxPlayers = 0;
  bool isOpen = true;
  bool isVisible = true;
  Properties roomProperties;
  std::vector<ActorInfo> actors;  // every actor, the joiner included, by actor number
  Value level;                    // the master's loaded level, nil if none
  std::string rejoinSecret;
  bool created = false;
  bool rejoined = false;
  uint32_t bufferedCount = 0;     // buffered events that follow this message, in order
  int32_t playerTtlMs = 0;
  int32_t emptyRoomTtlMs = 0;
  std::vector<std::string> methods;  // the room's method table: number i names methods[i]
};
struct JoinFailed {
  MessageType request = MessageType::JoinRandomRoom;
  ErrorCode code = ErrorCode::Ok;
  std::string message;
};
struct Left {};
struct PlayerEntered {
  ActorInfo actor;
  bool rejoined = false;
};
struct PlayerLeft {
  int32_t actorNumber = 0;
  bool inactive = false;  // true: kept for the rejoin window
};
struct MasterSwitched {
  int32_t masterActorNumber = 0;
};
struct PlayerPropertiesChanged {
  int32_t actorNumber = 0;
  Properties changed;  // the changed keys with their new values (nil: removed)
  int32_t byActor = 0;
};
struct RoomPropertiesChanged {
  Properties changed;
  int32_t byActor = 0;
};
struct NicknameChanged {
  int32_t actorNumber = 0;
  std::string nickname;
};
struct RoomStateChanged {
  bool isOpen = true;
  bool isVisible = true;
  int32_t byActor = 0;
};
struct RpcEvent {
  int32_t sender = 0;  // stamped by the server
  int32_t viewId = 0;
  std::string method;
  NetTarget target = NetTarget::All;
  Args args;
};
// The calls of one sender's batch that this member receives, in order; methods by number.
struct RpcBatchEvent {
  int32_t sender = 0;             // stamped by the server
  bool senderIsMaster = false;    // stamped: the sender was the master client when relayed
  std::vector<RpcCall> calls;
};
// New entries of the room's method table: names[k] is number first + k. Sent to every member
// before the first call that uses them.
struct MethodsNumbered {
  uint32_t first = 0;
  std::vector<std::string> names;
};
struct Instantiated {
  int32_t owner = 0;    // 0: room object
  int32_t creator = 0;  // stamped by the server
  std::string templateName;
  Vector3 position;
  Quaternion rotation;
  std::vector<int32_t> viewIds;
  int32_t group = 0;
  Args data;
};
struct Destroyed {
  int32_t viewId = 0;  // the object's first view id
  DestroyCause cause = DestroyCause::Requested;
  int32_t byActor = 0;  // 0: the server
};
struct StreamEvent {  // on the channel the stream came on
  int32_t sender = 0;
  std::vector<StreamEntry> entries;
};
struct LevelChanged {
  Value level;
  int32_t byActor = 0;
};
struct Error {
  ErrorCode code = ErrorCode::Ok;
  std::string message;
  MessageType request = MessageType::Hello;  // the request it answers
};

using ServerMessage =
    std::variant<Welcome, Refused, Pong, Closing, Redirect, Joined, JoinFailed, Left,
                 PlayerEntered, PlayerLeft, MasterSwitched, PlayerPropertiesChanged,
                 RoomPropertiesChanged, NicknameChanged, RoomStateChanged, RpcEvent,
                 Instantiated, Destroyed, StreamEvent, LevelChanged, Error, RpcBatchEvent,
                 MethodsNumbered>;

MessageType TypeOf(const ClientMessage& m);
MessageType TypeOf(const ServerMessage& m);

}  // namespace zeph::net::wire
