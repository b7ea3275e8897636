// The client side of the Vesk transport: one connection to a vesk-server over ENet.
//
// Threading: ENet is serviced by a network thread owned by a VeskClientHost (one per connection
// by default, or shared by many connections in tools). Requests may be called from any one
// thread; they are encoded there and handed to the network thread. Everything the server sends
// is decoded on the network thread and queued; the caller drains the queue with Poll() on its
// own thread. Nothing ever calls back into the caller.
//
// Lifecycle: Connect -> (ENet connect, handshake) -> Welcome event: connected and able to make
// room requests -> ... -> Disconnected event (with its cause) once, after which Connect may be
// called again. Redirects to another node are followed inside the connection: a Redirected
// event tells the caller, and the request that was redirected is repeated there; the caller
// next sees Joined or JoinFailed as if nothing happened.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "platform/net/wire/messages.h"

namespace zeph::net {

enum class ConnectionState : uint8_t {
  Disconnected,
  Connecting,     // ENet connect in progress
  Handshaking,    // Hello sent, waiting for Welcome
  Connected,      // requests may be sent (in a room or not)
  Redirecting,    // moving to another node; requests are held and sent there
  Disconnecting,
};
const char* ConnectionStateName(ConnectionState state);

enum class DisconnectCause : uint8_t {
  None,
  ClientRequest,   // Disconnect() was called
  ConnectFailed,   // no answer, or no Welcome within the connect timeout
  Timeout,         // the server stopped answering
  Refused,         // the handshake was refused (versions, server full); see code and message
  ServerClosing,   // the server shut down
  Kicked,          // the server removed this client (rate excess, protocol abuse)
  RedirectFailed,  // the node named by a redirect could not be reached
  ProtocolError,   // the server sent something that is not a valid message
};
const char* DisconnectCauseName(DisconnectCause cause);

struct ConnectionSettings {
  std::string host = "127.0.0.1";
  uint16_t port = 5055;
  std::string gameVersion = "1014";
  std::string nickname;
  uint32_t connectTimeoutMs = 5000;
  uint32_t peerTimeoutMs = 3000;  // how long a silent server is tolerated once connected
};

// Events made by the connection itself (never on the wire).
struct Disconnected {
  DisconnectCause cause = DisconnectCause::None;
  wire::ErrorCode code = wire::ErrorCode::Ok;  // from Refused / Closing, if the server sent one
  std::string message;
};
struct Redirected {
  std::string host;
  uint16_t port = 0;
  std::string roomName;
};

using ClientEvent =
    std::variant<wire::Welcome, wire::Joined, wire::JoinFailed, wire::Left, wire::PlayerEntered,
                 wire::PlayerLeft, wire::MasterSwitched, wire::PlayerPropertiesChanged,
                 wire::RoomPropertiesChanged, wire::NicknameChanged, wire::RoomStateChanged,
                 wire::RpcEvent, wire::Instantiated, wire::Destroyed, wire::StreamEvent,
                 wire::LevelChanged, wire::Error, wire::Pong, wire::RpcBatchEvent,
                 wire::MethodsNumbered, Disconnected, Redirected>;

// Payload bytes and ENet packets of one connection (headers not counted).
struct TrafficCounters {
  uint64_t bytesSent = 0, bytesReceived = 0, packetsSent = 0, packetsReceived = 0;
};

// Messages this connection handed to its host, by kind, with their encoded bytes (what the
// server's per-client budgets count).
struct MessageCounters {
  uint64_t streamMessages = 0, callMessages = 0, calls = 0, otherMessages = 0;
  uint64_t streamBytes = 0, callBytes = 0, otherBytes = 0;
};

// A network thread with one ENet host. Connections share it when given the same host.
class VeskClientHost {
 public:
  // localPort: the UDP port its socket binds on every address (0: any free port); a client that
  // reaches a self-hosted game sends from the port its router was opened for.
  explicit VeskClientHost(size_t maxConnections = 1, uint16_t localPort = 0);
  // False when the socket could not be made (the local port in use).
  bool ok() const;
  ~VeskClientHost();  // disconnects what is left and stops the thread
  VeskClientHost(const VeskClientHost&) = delete;
  VeskClientHost& operator=(const VeskClientHost&) = delete;

  // Blocks until any connection of this host queued an event, or the timeout passes.
  bool WaitForActivity(std::chrono::milliseconds timeout);
  // Datagrams and bytes of the ENet host, headers included (UDP/IP not included).
  TrafficCounters HostTraffic() const;

  struct Impl;
  Impl* impl() { return impl_.get(); }

 private:
  std::unique_ptr<Impl> impl_;
};

class VeskClientConnection {
 public:
  explicit VeskClientConnection(std::shared_ptr<VeskClientHost> host = nullptr);
  ~VeskClientConnection();  // leaves and drops the connection without further events
  VeskClientConnection(const VeskClientConnection&) = delete;
  VeskClientConnection& operator=(const VeskClientConnection&) = delete;

  // Starts connecting; false when not Disconnected or the host has no free slot.
  bool Connect(const ConnectionSettings& settings);
  // Leaves for good (the server removes the player at once) and disconnects; a Disconnected
  // event with ClientRequest follows.
  void Disconnect();
  // Stops answering without a word to the server, as a crashed or unplugged client would (tests
  // of dead-peer handling); a Disconnected event with Timeout follows here.
  void Sever();
  ConnectionState state() const;
  bool IsConnected() const { return state() == ConnectionState::Connected; }

  // Requests. Each returns false (and sends nothing) unless Connected or Redirecting.
  bool CreateRoom(const std::string& name, int32_t maxPlayers, const wire::RoomOptions& options = {},
                  const Properties& playerProperties = {});
  bool JoinRandomRoom(const Properties& playerProperties = {}, int32_t maxPlayers = 0);
  bool JoinRoom(const std::string& name, const Properties& playerProperties = {});
  bool RejoinRoom(const std::string& name, int32_t actorNumber, const std::string& secret);
  bool LeaveRoom(bool becomeInactive);
  bool SetPlayerProperties(int32_t actorNumber, const Properties& changed);
  bool SetRoomProperties(const Properties& changed);
  bool SetNickname(const std::string& nickname);
  bool SetRoomState(bool isOpen, bool isVisible);
  // One call named by its method name, in a message of its own (relayed as RpcEvent).
  bool RaiseRpc(int32_t viewId, const std::string& method, NetTarget target, const Args& args);
  // The calls of one send tick in one message (relayed as RpcBatchEvent).
  bool SendCalls(std::vector<wire::RpcCall> calls);
  bool Instantiate(const wire::Instantiate& request);
  bool Destroy(int32_t viewId);
  // Unreliable sequenced channel; a reliable stream goes on the reliable ordered one.
  bool SendStream(std::vector<wire::StreamEntry> entries, bool reliable = false);
  bool LoadLevel(const Value& level);
  bool Ping(uint32_t clientTimeMs);
  // Any client message (the typed requests above call this).
  bool Send(const wire::ClientMessage& message);
  // Raw bytes, for tests of the server's defences only.
  bool SendRaw(std::span<const uint8_t> bytes, uint8_t channel, bool reliable);

  // Takes the oldest queued event; false when none.
  bool Poll(ClientEvent& out);
  // Appends every queued event to `out`; returns how many.
  size_t PollAll(std::vector<ClientEvent>& out);
  // Blocks until an event is queued or the timeout passes.
  bool WaitForEvent(std::chrono::milliseconds timeout);

  uint32_t RoundTripTimeMs() const;
  TrafficCounters Traffic() const;
  // Calling thread only (the thread that sends).
  const MessageCounters& SentMessages() const { return sent_; }
  // Server address currently connected to (after redirects), "host:port".
  std::string RemoteAddress() const;

  struct Core;

 private:
  void CountSent(const wire::ClientMessage& message, size_t bytes);

  std::shared_ptr<VeskClientHost> host_;
  std::shared_ptr<Core> core_;
  MessageCounters sent_;
};

}  // namespace zeph::net
