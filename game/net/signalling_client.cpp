/*
 * Keeps one WebSocket to the master server and answers its "connect:" messages with a burst of UDP
 * datagrams. ConnectWS opens the channel, whose handler passes incoming text to OnChannelMessage,
 * and that starts BurstUdp towards the named peer. The addresses and ports live in
 * SelfHostedStatics in the world's context: QueryPublicAddress fills them in when its answer
 * arrives, and SendConnectRequest reads them, so the query has to finish before a connect request
 * can carry its result.
 */
#include "game/net/signalling_client.h"

#include <nlohmann/json.hpp>

#include "game/net/master_server_client.h"
#include "platform/core/log.h"
#include "platform/engine/world.h"
#include "platform/web/udp.h"
#include "platform/web/web_service.h"
#include "platform/web/websocket_client.h"

namespace zeph {

ZEPH_REFLECT(SignallingClient, Component, websocketUrl)

SignallingClient::SignallingClient() = default;
// Defined here because the header only forward-declares WebSocketClient, and unique_ptr needs the
// complete type to delete it.
SignallingClient::~SignallingClient() = default;

// Does nothing while a client exists, even one that is still connecting or has just closed; a new
// one can be made only after the old one is released.
void SignallingClient::ConnectWS() {
  if (websocket_) return;
  auto& service = world().ctx<web::WebService>();
  web::WebSocketClient::Handlers h;
  h.onOpen = [] { Log::Info("Connection open!"); };
  h.onError = [](const std::string& e) { Log::Warning("Error! {0}", e); };
  h.onClose = [this] {
    Log::Info("Connection closed!");
    // Forgotten on the next frame: this runs inside the client's own handler.
    (void)StartCoroutine([](SignallingClient* self) -> Routine {
      // self is a parameter, not a capture: the lambda object ends with its statement, while
      // parameters are copied into the coroutine and survive the wait.
      co_await NextFrame{};
      if (self->websocket_ && !self->websocket_->open()) self->websocket_.reset();
    }(this));
  };
  h.onMessage = [this](const std::string& text) { OnChannelMessage(text); };
  websocket_ = std::make_unique<web::WebSocketClient>(service.queue(), service.tls(), std::move(h));
  websocket_->Connect(websocketUrl);
}

bool SignallingClient::channelOpen() const { return websocket_ && websocket_->open(); }

// Text sent while the channel is not open is dropped, neither queued nor reported; callers that
// care must check channelOpen first.
void SignallingClient::SendWebSocketMessage(const std::string& text) {
  if (channelOpen()) websocket_->Send(text);
}

// The text is put together by hand, which fixes key order and spacing. Sid 7 with "host" and 5000
// gives "sid": 7, "data": 7 and "cip": "host:5000".
std::string SignallingClient::BuildConnectRequest(int64_t sid, const std::string& publicIP, int publicPort) {
  const std::string id = std::to_string(sid);
  // dump adds the quotes and escapes the text; the replace handler substitutes invalid UTF-8 where
  // the default would throw.
  const std::string cip = nlohmann::json(publicIP + ":" + std::to_string(publicPort))
                              .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return "{\"cmd\": \"connect\", \"sid\": " + id + ", \"data\": " + id + ",  \"cip\": " + cip + "}";
}

// port appears only in the log line; the request itself carries publicPort.
void SignallingClient::SendConnectRequest(int port) {
  const auto& s = world().ctx<SelfHostedStatics>();
  const std::string message = BuildConnectRequest(s.ServerId, s.publicIP, s.publicPort);
  Log::Info("sending: {0} {1}", message, port);
  SendWebSocketMessage(message);
}

void SignallingClient::AnnounceHost(int64_t sid) {
  nlohmann::ordered_json j;
  j["cmd"] = "host";
  j["sid"] = sid;
  SendWebSocketMessage(j.dump());
}

// Every message is recorded, but only "connect:<ip>:<port>" leads to a burst. "connect:peer:4000"
// splits into three parts and sends to peer at port 4000.
void SignallingClient::OnChannelMessage(const std::string& text) {
  Log::Info("OnMessage! {0}", text);
  received_.push_back(text);
  if (text.rfind("connect:", 0) != 0) return;
  std::vector<std::string> parts;
  for (size_t start = 0;;) {
    const size_t at = text.find(':', start);
    parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) break;
    start = at + 1;
  }
  if (parts.size() < 3) return;
  const int privatePort = world().ctx<SelfHostedStatics>().privatePort;
  int port = privatePort;
  try {
    size_t used = 0;
    // stoi stops at the first character it cannot use, so the used length is compared too: "4000x"
    // keeps privatePort, as does text that makes stoi throw.
    const int p = std::stoi(parts[2], &used);
    if (used == parts[2].size()) port = p;
  } catch (const std::exception&) {
  }
  (void)StartCoroutine(BurstUdp(privatePort, parts[1], port));
}

// dstIp is taken by value because the coroutine can outlive the caller's list of parts. The
// datagrams go out with no wait between them, and the first error ends the burst.
Routine SignallingClient::BurstUdp(int srcPort, std::string dstIp, int dstPort) {
  ++bursts_;
  Log::Info("from: {0} sending to address: {1} port: {2}", srcPort, dstIp, dstPort);
  // Two bytes only: the array's terminating zero stays out of the payload.
  const std::vector<uint8_t> payload(kBurstTag, kBurstTag + 2);
  for (int i = 0; i < kBurstCount; ++i) {
    const std::string error = sendFrom ? sendFrom(dstIp, dstPort, payload) : SendUdp(srcPort, dstIp, dstPort, payload);
    if (!error.empty()) {
      Log::Warning("burst to {0}:{1} stopped: {2}", dstIp, dstPort, error);
      break;
    }
  }
  co_await NextFrame{};
}

std::string SignallingClient::SendUdp(int srcPort, const std::string& dstIp, int dstPort,
                                      const std::vector<uint8_t>& data) {
  // Checked before the casts, which would wrap silently: 70000 would become port 4464.
  if (srcPort < 0 || srcPort > 65535 || dstPort < 0 || dstPort > 65535) return "port out of range";
  return web::SendUdp(static_cast<uint16_t>(srcPort), dstIp, static_cast<uint16_t>(dstPort), data);
}

std::string SignallingClient::GetLocalIPAddress() { return web::GetLocalIPAddress(); }

// Returns before the answer is known. The callback holds the World and not this component, so it
// does not depend on the component still existing; on an error the earlier address and ports stay
// as they were.
void SignallingClient::QueryPublicAddress(const std::string& stunHost, int stunPort) {
  auto& s = world().ctx<SelfHostedStatics>();
  auto& service = world().ctx<web::WebService>();
  World* w = &world();
  web::StunQuery(service.queue(), static_cast<uint16_t>(s.privatePort), stunHost, static_cast<uint16_t>(stunPort),
                 s.stunretries, 500, [w](const web::StunResult& r) {
                   if (!r.error.empty()) {
                     Log::Warning("public address unknown: {0}", r.error);
                     return;
                   }
                   auto& st = w->ctx<SelfHostedStatics>();
                   st.publicIP = r.publicIp;
                   st.publicPort = r.publicPort;
                   // The public port belongs to the local port the query really used, so the two
                   // are stored together.
                   st.privatePort = r.localPort;
                   Log::Info("public address {0}:{1} of local port {2}", r.publicIp, r.publicPort, r.localPort);
                 });
}

void SignallingClient::OnDestroy() {
  // The handlers capture this, so the client is closed and released before the component goes
  // away.
  if (websocket_) websocket_->Close();
  websocket_.reset();
}

}  // namespace zeph
