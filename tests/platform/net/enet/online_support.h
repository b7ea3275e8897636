// Headless client Worlds that go online through EnetTransport to a real vesk server running in
// this process on loopback (free ports), and a pump that ticks them until a condition holds.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net_test_support.h"
#include "platform/net/enet/enet_transport.h"
#include "server/vesk/server.h"

namespace zeph::test {

using namespace std::chrono_literals;

// One worker on 127.0.0.1 and a free port; dead peers go after about 600 ms.
inline vesk::ServerConfig OnlineServerConfig(int workers = 1) {
  vesk::ServerConfig c;
  c.bindAddress = "127.0.0.1";
  c.publicHost = "127.0.0.1";
  c.port = 0;
  c.workers = workers;
  c.statsIntervalS = 3600;
  c.peerTimeoutMs = 600;
  c.logJoins = false;
  return c;
}

// A client World whose service talks to host:port through its own EnetTransport.
struct OnlineClient {
  OnlineClient(std::string address, std::string nick, std::string gameVersion = "1014",
               EnetTransportOptions options = Fast())
      : world(TestOptions()), net(world.ctx<NetService>()), log(world.ctx<NetLog>()) {
    World::Scope scope(world);
    net.SetServerAddress(address);
    net.SetTransportFactory([this, options](const std::string&) -> std::unique_ptr<NetTransport> {
      auto t = std::make_unique<EnetTransport>(options);
      transport = t.get();
      return t;
    });
    net.SetGameVersion(std::move(gameVersion));
    net.SetNickName(std::move(nick));
    AddTestTemplates(world);
    world.CreateGameObject("Recorder")->AddComponent<Recorder>();
  }
  static EnetTransportOptions Fast() {
    EnetTransportOptions o;
    o.connectTimeoutMs = 2000;
    o.peerTimeoutMs = 1000;
    return o;
  }
  NetView* View(int id) {
    World::Scope s(world);
    return NetView::Find(id);
  }

  World world;
  NetService& net;
  NetLog& log;
  EnetTransport* transport = nullptr;  // the current one (valid while connected)
};

using Clients = std::vector<OnlineClient*>;

// Ticks every client (1/60 s of virtual time each) until done() holds or the real-time limit
// passes; the network threads run meanwhile. Returns done().
inline bool PumpUntil(const Clients& clients, const std::function<bool()>& done,
                      std::chrono::milliseconds limit = 3s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    for (OnlineClient* c : clients) c->world.Tick(1.0f / 60.0f);
    if (done()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
  }
}

// Ticks for a while of real time (for "nothing else arrives" checks).
inline void PumpFor(const Clients& clients, std::chrono::milliseconds span) {
  PumpUntil(clients, [] { return false; }, span);
}

inline size_t CountWith(const NetLog& log, std::string_view prefix) { return log.With(prefix).size(); }

}  // namespace zeph::test
