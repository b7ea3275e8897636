// A real vesk server for tests: bound to loopback on a free port, one worker, quiet; and the
// ENet transport factory clients use to reach it. Link zeph_vesk and zeph_net_enet.
#pragma once

#include <memory>
#include <string>

#include "platform/net/client/net_service.h"
#include "platform/net/enet/enet_transport.h"
#include "server/vesk/server.h"

namespace zeph::test {

inline vesk::ServerConfig LoopbackServerConfig() {
  vesk::ServerConfig cfg;
  cfg.bindAddress = "127.0.0.1";
  cfg.publicHost = "127.0.0.1";
  cfg.port = 0;  // a free port
  cfg.workers = 1;
  cfg.statsIntervalS = 3600;
  cfg.logJoins = false;
  return cfg;
}

inline std::string LoopbackAddress(const vesk::VeskServer& server) {
  return "127.0.0.1:" + std::to_string(server.port());
}

// Short timeouts, so a test that cannot connect fails in seconds.
inline NetService::TransportFactory EnetFactory() {
  return [](const std::string&) -> std::unique_ptr<NetTransport> {
    EnetTransportOptions o;
    o.connectTimeoutMs = 2000;
    o.peerTimeoutMs = 2000;
    return std::make_unique<EnetTransport>(o);
  };
}

}  // namespace zeph::test
