// What the traffic programs share: a quiet one-worker vesk server on loopback, clients whose ENet
// transport runs on a host the program keeps (to read its byte counts), and the sum of those
// counts over a measured span.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "platform/net/client/net_service.h"
#include "platform/net/enet/enet_transport.h"
#include "platform/net/wire/client_connection.h"
#include "server/vesk/server.h"

namespace zeph::bench {

// A one-worker server on a free loopback port without join or stats lines.
inline vesk::ServerConfig QuietServerConfig() {
  vesk::ServerConfig cfg;
  cfg.bindAddress = cfg.publicHost = "127.0.0.1";
  cfg.port = 0;
  cfg.workers = 1;
  cfg.logJoins = false;
  cfg.statsIntervalS = 3600;
  return cfg;
}

// The server started; null (said on stderr under the program's name) when it did not start.
inline std::unique_ptr<vesk::VeskServer> StartQuietServer(const char* program,
                                                         const vesk::ServerConfig& cfg = QuietServerConfig()) {
  auto server = std::make_unique<vesk::VeskServer>(cfg);
  if (!server->Start()) {
    std::fprintf(stderr, "%s: the server did not start\n", program);
    return nullptr;
  }
  return server;
}

inline std::string AddressOf(const vesk::VeskServer& server) { return "127.0.0.1:" + std::to_string(server.port()); }

// Every transport the service makes runs on `host`; `current` names the latest.
inline void UseHost(NetService& net, std::shared_ptr<net::VeskClientHost> host, EnetTransport** current) {
  net.SetTransportFactory([host = std::move(host), current](const std::string&) -> std::unique_ptr<NetTransport> {
    EnetTransportOptions o;
    o.host = host;
    auto t = std::make_unique<EnetTransport>(o);
    *current = t.get();
    return t;
  });
}

// Bytes and datagrams of the clients between two readings; the wire figures add the 28 bytes of
// IP and UDP headers of each datagram.
struct TrafficSum {
  double up = 0, down = 0, upWire = 0, downWire = 0, datagramsUp = 0, datagramsDown = 0;

  // Adds one client's span; answers its own bytes up and down.
  std::pair<double, double> Add(const net::TrafficCounters& before, const net::TrafficCounters& now) {
    const double su = static_cast<double>(now.bytesSent - before.bytesSent);
    const double sd = static_cast<double>(now.bytesReceived - before.bytesReceived);
    const double pu = static_cast<double>(now.packetsSent - before.packetsSent);
    const double pd = static_cast<double>(now.packetsReceived - before.packetsReceived);
    up += su;
    down += sd;
    upWire += su + 28.0 * pu;
    downWire += sd + 28.0 * pd;
    datagramsUp += pu;
    datagramsDown += pd;
    return {su, sd};
  }
};

}  // namespace zeph::bench
