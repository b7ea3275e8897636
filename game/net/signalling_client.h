// The game's side of the signalling channel and the UDP burst: the secure WebSocket to the
// master server, the connect request, the "connect:" messages and the burst of datagrams that
// opens a path through this device's router for the peer's traffic.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/reflect.h"
#include "platform/engine/routine.h"

namespace zeph {

namespace web {
class WebSocketClient;
}

class SignallingClient : public Component {
 public:
  std::string websocketUrl = "wss://127.0.0.1:8443/ws";  // the master server's channel
  static constexpr char kBurstTag[] = "ZP";              // the two bytes of every burst datagram
  static constexpr int kBurstCount = 8;

  // When set, the burst's datagrams go out through it instead of a socket of their own: the
  // host's room server already holds privatePort. Returns the error text, empty when sent.
  std::function<std::string(const std::string& dstIp, int dstPort, const std::vector<uint8_t>& data)> sendFrom;

  SignallingClient();
  ~SignallingClient() override;

  void ConnectWS();
  bool channelOpen() const;
  bool hasChannel() const { return websocket_ != nullptr; }
  void SendWebSocketMessage(const std::string& text);
  void SendConnectRequest(int port);
  // Tells the master this channel is the host of registration `sid` (sent after registering).
  void AnnounceHost(int64_t sid);
  void OnChannelMessage(const std::string& text);
  Routine BurstUdp(int srcPort, std::string dstIp, int dstPort);
  static std::string SendUdp(int srcPort, const std::string& dstIp, int dstPort, const std::vector<uint8_t>& data);
  static std::string GetLocalIPAddress();
  // The connect request's exact text; the address is escaped by the JSON library.
  static std::string BuildConnectRequest(int64_t sid, const std::string& publicIP, int publicPort);

  // Asks the master's STUN responder for the public address of privatePort and stores it in
  // publicIP / publicPort (stunretries tries).
  void QueryPublicAddress(const std::string& stunHost, int stunPort);

  int burstsStarted() const { return bursts_; }
  const std::vector<std::string>& received() const { return received_; }  // messages so far

  void OnDestroy() override;

 private:
  std::unique_ptr<web::WebSocketClient> websocket_;
  int bursts_ = 0;
  std::vector<std::string> received_;
};

}  // namespace zeph
