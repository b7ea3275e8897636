// Constants of the Vesk wire protocol: version, channels, message types, targets, error codes,
// default limits and the view-id scheme. docs/protocol.md describes every message.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zeph::net {

// Delivery target of a remote call. Numbers are wire values.
enum class NetTarget : uint8_t {
  All = 0,                   // every client; the sender runs it at once, the server relays to the others
  Others = 1,                // every client but the sender
  MasterClient = 2,          // the master client only
  AllBuffered = 3,           // as All, and stored for clients that join later
  OthersBuffered = 4,        // as Others, and stored
  AllViaServer = 5,          // every client including the sender, in the order the server relays
  AllBufferedViaServer = 6,  // as AllViaServer, and stored
};
constexpr int kNetTargetCount = 7;
const char* NetTargetName(NetTarget target);
bool IsBuffered(NetTarget target);
// True when the server echoes the call back to its sender.
bool EchoesToSender(NetTarget target);

namespace wire {

// 2: stream entries are [viewId, value, ...] and carry unit rotations packed in 8 bytes.
// 3: remote calls travel in batches with methods numbered per room; per-kind rate caps.
constexpr uint32_t kProtocolVersion = 3;
// Carried in the ENet connect request; anything else is turned away before the handshake.
constexpr uint32_t kConnectMagic = 0x5645534B;  // "VESK"

// ENet channels.
constexpr uint8_t kReliableChannel = 0;  // reliable ordered: everything but state streams
constexpr uint8_t kStreamChannel = 1;    // unreliable sequenced: state streams
constexpr size_t kChannelCount = 2;

// ENet disconnect data a client sends when it leaves on purpose (the server then removes the
// player for good); a timeout or any other value keeps it inactive when the room allows that.
constexpr uint32_t kDisconnectClientLeave = 1;
constexpr uint32_t kDisconnectRedirect = 2;

// Message types. Client -> server below 64, server -> client from 64.
enum class MessageType : uint8_t {
  Hello = 1,
  Ping = 2,
  CreateRoom = 10,
  JoinRandomRoom = 11,
  JoinRoom = 12,
  RejoinRoom = 13,
  LeaveRoom = 14,
  SetPlayerProperties = 20,
  SetRoomProperties = 21,
  SetNickname = 22,
  SetRoomState = 23,
  Rpc = 30,
  Instantiate = 31,
  Destroy = 32,
  Stream = 33,
  LoadLevel = 34,
  RpcBatch = 35,

  Welcome = 64,
  Refused = 65,
  Pong = 66,
  Closing = 67,
  Redirect = 68,
  Joined = 70,
  JoinFailed = 71,
  Left = 72,
  PlayerEntered = 73,
  PlayerLeft = 74,
  MasterSwitched = 75,
  PlayerPropertiesChanged = 76,
  RoomPropertiesChanged = 77,
  NicknameChanged = 78,
  RoomStateChanged = 79,
  RpcEvent = 80,
  Instantiated = 81,
  Destroyed = 82,
  StreamEvent = 83,
  LevelChanged = 84,
  Error = 85,
  RpcBatchEvent = 86,
  MethodsNumbered = 87,
};
const char* MessageTypeName(MessageType type);

// Error codes in Refused, Closing, JoinFailed and Error. Wire values; never renumber.
enum class ErrorCode : uint16_t {
  Ok = 0,
  ProtocolMismatch = 1,     // handshake: protocol version not spoken
  GameVersionMismatch = 2,  // handshake: game version not served
  ServerFull = 3,           // player cap of the server reached
  Malformed = 4,            // message could not be decoded or failed validation
  Forbidden = 5,            // the sender may not do this (ownership, not master, other actor)
  RateLimited = 6,          // events per second exceeded; the excess was dropped
  NotInRoom = 7,
  AlreadyInRoom = 8,
  NoMatchFound = 9,         // join random: no open, visible, non-full room
  RoomNotFound = 10,
  RoomFull = 11,
  RoomClosed = 12,
  RoomExists = 13,          // create: the name is taken
  RoomLimit = 14,           // room cap of the server reached
  BufferFull = 15,          // the room's buffer cap: the call was relayed but not stored
  ViewIdInvalid = 16,       // instantiate: view id outside the sender's range or in use
  ObjectNotFound = 17,
  RejoinRefused = 18,       // rejoin: unknown actor, wrong secret or window passed
  TooLarge = 19,            // message above the size cap, or properties above their cap
  ServerClosing = 20,
  Kicked = 21,              // repeated rate excess or protocol abuse
  InvalidArgument = 22,     // a field out of its allowed range
  ReservationInvalid = 23,  // redirect token unknown or expired
  HandshakeTimeout = 24,
  DirectoryUnavailable = 25,
};
const char* ErrorCodeName(ErrorCode code);

// What a client does after a Redirect: join the named room, create it, or rejoin it there.
enum class RedirectAction : uint8_t { Join = 0, Create = 1, Rejoin = 2 };

// Why an object was destroyed.
enum class DestroyCause : uint8_t { Requested = 0, OwnerLeft = 1, Refused = 2 };

// View ids: actor n owns ids n*1000+1 .. n*1000+999; room objects (and scene views) use 1..999.
constexpr int32_t kViewIdsPerActor = 1000;
constexpr int32_t kMaxActorNumber = 2000000;

// Hard bounds of the decoder (messages breaking them are malformed, whatever the settings).
namespace limits {
constexpr size_t kMaxNameBytes = 64;         // room names, template names, method names
constexpr size_t kMaxNicknameBytes = 64;
constexpr size_t kMaxKeyBytes = 64;          // property keys
constexpr size_t kMaxStringBytes = 16384;    // any other string value
constexpr size_t kMaxArrayElements = 1024;   // arrays in values, args, view ids, actor lists
constexpr size_t kMaxProperties = 256;       // keys in one property map
constexpr size_t kMaxArgs = 64;              // arguments of one remote call
constexpr size_t kMaxViewIdsPerObject = 32;
constexpr size_t kMaxStreamEntries = 256;
constexpr size_t kMaxStreamValues = 256;     // values of one view in one stream message
constexpr size_t kMaxCallsPerBatch = 256;    // calls of one RpcBatch / RpcBatchEvent
constexpr size_t kMaxRoomMethods = 1024;     // numbered methods of one room
constexpr size_t kMaxMessageBytes = 4 * 1024 * 1024;  // absolute bound of any message
}  // namespace limits

}  // namespace wire
}  // namespace zeph::net
