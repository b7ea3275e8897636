// EnetTransport: the room service's NetTransport over ENet, talking the Vesk protocol to a
// vesk-server through VeskClientConnection (platform/net/wire).
//
// Room events and remote calls go on the reliable ordered channel, state streams on the
// unreliable sequenced one (a view with Reliable synchronization streams on the reliable one).
// The handshake carries the protocol version and the game version; a refusal is logged with the
// server's reason and ends in Disconnected(InvalidVersion / MaxPlayersReached). Redirects to
// another node are followed inside the connection. The connection's network thread only queues;
// Poll (NetService::OnFrameStart, main thread) turns the queue into NetEvents, so everything
// arrives between frames as with every other transport.
//
// Embedded server: when the address is the local default and nothing answers there within a
// short probe, the installed LocalServerStarter starts a vesk server in this process on that
// address and the transport connects to it. platform/ never links server/: the starter is
// installed by the program (server/vesk/embedded: InstallEmbeddedServer()).
//
//   EnetTransport::Install();   // NetService::ConnectUsingSettings now goes online over ENet
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <string_view>
#include <vector>

#include "platform/net/client/net_service.h"
#include "platform/net/client/transport.h"
#include "platform/net/wire/client_connection.h"

namespace zeph {

class SettingsStore;
class World;

// World settings read by the default factory (ints, milliseconds).
inline constexpr std::string_view kConnectTimeoutSetting = "VeskConnectTimeoutMs";
inline constexpr std::string_view kPeerTimeoutSetting = "VeskPeerTimeoutMs";
inline constexpr std::string_view kLocalProbeSetting = "VeskLocalProbeMs";

struct EnetTransportOptions {
  uint32_t connectTimeoutMs = 5000;  // no Welcome within this: ExceptionOnConnect
  uint32_t peerTimeoutMs = 3000;     // a silent server is given up after about this: ClientTimeout
  // Where a missing server is replaced by an embedded one (when a starter is installed).
  std::string localServerAddress = std::string(kDefaultServerAddress);
  uint32_t localProbeMs = 500;  // how long the local default address is given to answer
  // A network thread shared with other transports (tools with many clients); null: its own.
  std::shared_ptr<net::VeskClientHost> host;
  // With no host given: the local UDP port this transport's own socket binds (0: any).
  uint16_t localPort = 0;
};

// What the embedded server is asked to serve.
struct LocalServerRequest {
  std::string host;  // always a loopback address
  uint16_t port = 0;
  std::string gameVersion;
};
// Starts (or finds already running) a vesk server in this process; false with a reason.
using LocalServerStarter = std::function<bool(const LocalServerRequest& request, std::string* error)>;

// "host:port" (port 1..65535, host not empty); false when malformed.
bool ParseServerAddress(std::string_view address, std::string& host, uint16_t& port);

class EnetTransport final : public NetTransport {
 public:
  explicit EnetTransport(EnetTransportOptions options = {});
  ~EnetTransport() override;
  EnetTransport(const EnetTransport&) = delete;
  EnetTransport& operator=(const EnetTransport&) = delete;

  // Options from a World's settings (the keys above; absent keys keep the defaults).
  static EnetTransportOptions OptionsFromSettings(const SettingsStore& settings);
  // Makes this transport NetService's default for Worlds without a factory of their own.
  static void Install();
  // The process-wide embedded-server starter (empty: none, a missing server stays missing).
  static void SetLocalServerStarter(LocalServerStarter starter);
  static bool HasLocalServerStarter();

  std::string_view name() const override { return "enet"; }

  void Connect(const ConnectRequest& request) override;
  void Disconnect() override;
  void JoinRandomRoom(const PlayerInit& me) override;
  void CreateRoom(std::string_view name, const RoomOptions& options, const PlayerInit& me) override;
  void JoinRoom(std::string_view name, const PlayerInit& me) override;
  void RejoinRoom(std::string_view name, int actorNumber, std::string_view secret) override;
  void LeaveRoom(bool becomeInactive) override;
  void UpdatePlayer(const PlayerUpdate& update) override;
  void UpdateRoom(const RoomUpdate& update) override;
  void LoadLevel(const NetValue& level) override;
  void SendRpc(const RpcMessage& message) override;
  void SendInstantiate(const InstantiateData& data) override;
  void SendDestroy(int viewId) override;
  void SendStream(const StreamMessage& message) override;
  void Flush() override;
  void Poll(std::vector<NetEvent>& out) override;

  // True once this transport started the embedded server (for log lines and tests).
  bool startedLocalServer() const { return startedLocal_; }
  // Stops answering the server without a word, as a crashed client would (tests of timeouts).
  void Sever() { conn_.Sever(); }
  const net::VeskClientConnection& connection() const { return conn_; }

 private:
  bool StartConnection(uint32_t connectTimeoutMs);
  bool Sent(bool ok, std::string_view what);
  void SyncNickName(const std::string& nickName);
  void Translate(net::ClientEvent& e, std::vector<NetEvent>& out);
  bool TryLocalServer();
  void SendStreamBatch(std::vector<net::wire::StreamEntry>& entries, bool reliable);
  // Sends the calls made since the last send, in one message; every other reliable request
  // sends them first, so the server sees requests in the order they were made.
  void FlushCalls();
  void ResetMethods(std::vector<std::string> names);

  EnetTransportOptions options_;
  net::VeskClientConnection conn_;
  ConnectRequest request_;
  std::string host_;
  uint16_t port_ = 0;
  std::string serverNick_;      // the nickname the server knows
  bool probing_ = false;        // the first attempt at the local default address
  bool startedLocal_ = false;
  bool ended_ = false;          // Disconnected was delivered
  uint32_t maxMessageBytes_ = 64 * 1024;
  bool roomOpen_ = true, roomVisible_ = true;
  std::vector<NetEvent> local_;  // made here (bad address, failed start), delivered first
  std::vector<net::ClientEvent> raw_;
  std::vector<net::wire::StreamEntry> streams_, reliableStreams_;
  std::vector<net::wire::RpcCall> calls_;  // waiting for the send
  size_t callBytes_ = 0;                   // their encoded size, about
  // The room's method table as this client learnt it (Joined, MethodsNumbered).
  std::vector<std::string> methodNames_;
  std::unordered_map<std::string, uint32_t> methodNumbers_;
};

}  // namespace zeph
