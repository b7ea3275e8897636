// Loopback test support: a VeskServer in the process on free ports, clients on the real
// VeskClientConnection, and a bare ENet peer that can vanish without a word.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <optional>
#include <thread>

#include "platform/core/log.h"
#include "platform/net/wire/client_connection.h"
#include "platform/net/wire/codec.h"
#include "platform/net/wire/enet_support.h"
#include "server/vesk/server.h"

namespace zeph::vesk::test {

namespace w = net::wire;
using namespace std::chrono_literals;

inline ServerConfig LoopbackConfig(int workers = 1) {
  ServerConfig c;
  c.bindAddress = "127.0.0.1";
  c.port = 0;
  c.workers = workers;
  c.statsIntervalS = 3600;
  c.peerTimeoutMs = 1000;
  c.logJoins = false;
  return c;
}

class ServerFixture {
 public:
  explicit ServerFixture(ServerConfig cfg = LoopbackConfig()) : server(std::move(cfg)) {
    std::string error;
    EXPECT_TRUE(server.Start(&error)) << error;
  }
  VeskServer server;
};

class TestClient {
 public:
  explicit TestClient(uint16_t port, std::string nick = "pilot", std::string gameVersion = "1014",
                      std::shared_ptr<net::VeskClientHost> host = nullptr)
      : conn(std::move(host)) {
    net::ConnectionSettings s;
    s.host = "127.0.0.1";
    s.port = port;
    s.nickname = std::move(nick);
    s.gameVersion = std::move(gameVersion);
    s.connectTimeoutMs = 3000;
    s.peerTimeoutMs = 2000;
    EXPECT_TRUE(conn.Connect(s));
  }

  // The next event of type T (waiting up to `timeout`); events of other types stay queued.
  template <class T>
  std::optional<T> Next(std::chrono::milliseconds timeout = 5s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      Pump();
      for (auto it = backlog.begin(); it != backlog.end(); ++it) {
        if (auto* e = std::get_if<T>(&*it)) {
          T out = std::move(*e);
          backlog.erase(it);
          return out;
        }
      }
      const auto now = std::chrono::steady_clock::now();
      if (now >= deadline) return std::nullopt;
      conn.WaitForEvent(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now));
    }
  }
  template <class T>
  T Expect(std::chrono::milliseconds timeout = 5s) {
    std::optional<T> e = Next<T>(timeout);
    EXPECT_TRUE(e.has_value()) << "no " << typeid(T).name() << " within the timeout";
    return e.value_or(T{});
  }
  // Waits until `n` events of type T arrived, then takes them all.
  template <class T>
  std::vector<T> Collect(size_t n, std::chrono::milliseconds timeout = 5s) {
    std::vector<T> out;
    while (out.size() < n) {
      std::optional<T> e = Next<T>(timeout);
      if (!e) break;
      out.push_back(std::move(*e));
    }
    return out;
  }
  void Pump() {
    net::ClientEvent e;
    while (conn.Poll(e)) backlog.push_back(std::move(e));
  }
  template <class T>
  size_t Count() {
    Pump();
    size_t n = 0;
    for (const auto& e : backlog) n += std::holds_alternative<T>(e) ? 1 : 0;
    return n;
  }
  bool Connected() { return Next<w::Welcome>().has_value(); }

  net::VeskClientConnection conn;
  std::deque<net::ClientEvent> backlog;
};

// An ENet peer driven by hand: joins a room and can vanish without telling the server.
class BarePeer {
 public:
  BarePeer() {
    net::EnsureEnet();
    host_ = enet_host_create(nullptr, 1, w::kChannelCount, 0, 0);
  }
  ~BarePeer() { Vanish(); }
  bool Connect(uint16_t port) {
    ENetAddress a{};
    enet_address_set_host_ip(&a, "127.0.0.1");
    a.port = port;
    peer_ = enet_host_connect(host_, &a, w::kChannelCount, w::kConnectMagic);
    ENetEvent ev;
    return enet_host_service(host_, &ev, 3000) > 0 && ev.type == ENET_EVENT_TYPE_CONNECT;
  }
  void Send(const w::ClientMessage& m) {
    w::Bytes b = w::Encode(m);
    enet_peer_send(peer_, w::kReliableChannel, enet_packet_create(b.data(), b.size(), ENET_PACKET_FLAG_RELIABLE));
    enet_host_flush(host_);
  }
  // The next server message (servicing ENet meanwhile), or nullopt after the timeout.
  std::optional<w::ServerMessage> Receive(int timeoutMs = 3000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
      ENetEvent ev;
      if (enet_host_service(host_, &ev, 10) > 0 && ev.type == ENET_EVENT_TYPE_RECEIVE) {
        w::ServerMessage m;
        const bool ok = w::DecodeServerMessage({ev.packet->data, ev.packet->dataLength}, m).ok;
        enet_packet_destroy(ev.packet);
        if (ok) return m;
      }
    }
    return std::nullopt;
  }
  template <class T>
  std::optional<T> ReceiveUntil(int timeoutMs = 3000) {
    for (;;) {
      auto m = Receive(timeoutMs);
      if (!m) return std::nullopt;
      if (auto* t = std::get_if<T>(&*m)) return *t;
    }
  }
  // Gone, as a crashed or unplugged client: no disconnect goes out.
  void Vanish() {
    if (host_) enet_host_destroy(host_);
    host_ = nullptr;
  }

 private:
  ENetHost* host_ = nullptr;
  ENetPeer* peer_ = nullptr;
};

}  // namespace zeph::vesk::test
