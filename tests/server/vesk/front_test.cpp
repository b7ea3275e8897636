// The ENet front under pressure: the send pacer, held output on a real server (order and
// completeness), a connect flood that must not lock real clients out, and the defaults.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <random>

#include "server/vesk/send_pacer.h"
#include "tests/server/vesk/loopback_support.h"

namespace zeph::vesk::test {
namespace {

using net::Value;

// ---------------------------------------------------------------- defaults and the pacer

TEST(VeskFrontConfig, DefaultsBoundFloodsAndHeldOutput) {
  const ServerConfig c;
  EXPECT_EQ(Validate(c), "");
  EXPECT_GT(c.maxPeersPerIp, 0) << "one address must not be able to take a whole worker";
  EXPECT_LE(c.maxPeersPerIp, 64);
  EXPECT_GE(c.reservedPeers, 64);
  EXPECT_LE(c.halfOpenTimeoutMs, 1000u);
  EXPECT_EQ(c.maxSendDelayMs, 15u);
  EXPECT_EQ(c.minSendDelayMs, 0u) << "at light load output goes at once";

  struct Bad {
    void (*set)(ServerConfig&);
    const char* says;
  };
  const Bad cases[] = {
      {[](ServerConfig& k) { k.maxPeersPerIp = -1; }, "max-peers-per-ip"},
      {[](ServerConfig& k) { k.reservedPeers = -1; }, "reserved-peers"},
      {[](ServerConfig& k) { k.halfOpenTimeoutMs = 50; }, "half-open-timeout-ms"},
      {[](ServerConfig& k) { k.maxSendDelayMs = 101; }, "max-send-delay-ms"},
      {[](ServerConfig& k) { k.minSendDelayMs = 20; }, "min-send-delay-ms"},
  };
  for (const Bad& b : cases) {
    ServerConfig k;
    b.set(k);
    EXPECT_NE(Validate(k).find(b.says), std::string::npos) << b.says;
  }
}

// Drives a pacer with a given busy share for `ms` milliseconds of 1 ms turns.
void Drive(SendPacer& p, int64_t& now, double busy, int ms) {
  for (int i = 0; i < ms; ++i) {
    now += 1000;
    p.AddTurn(now, static_cast<int64_t>(busy * 1000));
  }
}

TEST(VeskSendPacer, StretchesWithLoadUpToTheBoundAndReturnsToImmediate) {
  SendPacer p(15'000);
  int64_t now = 1'000'000;
  Drive(p, now, 0.3, 200);
  EXPECT_EQ(p.intervalUs(), 0) << "light load: every turn sends";
  EXPECT_TRUE(p.Due(now));
  int64_t last = 0;
  for (int step = 0; step < 20; ++step) {
    Drive(p, now, 0.97, 20);
    EXPECT_GE(p.intervalUs(), last) << "a busy worker never shortens its interval";
    last = p.intervalUs();
  }
  EXPECT_EQ(p.intervalUs(), 15'000) << "saturated: the configured bound, no more";
  p.Sent(now);
  EXPECT_FALSE(p.Due(now + 14'000));
  EXPECT_EQ(p.WaitUs(now + 14'000), 1'000);
  EXPECT_TRUE(p.Due(now + 15'000));
  Drive(p, now, 0.8, 400);
  EXPECT_EQ(p.intervalUs(), 15'000) << "between the thresholds the interval holds";
  Drive(p, now, 0.1, 400);
  EXPECT_EQ(p.intervalUs(), 0) << "load gone: back to immediate sends";

  // Just over the target the hold grows gently: after 200 ms it is still short, where a
  // saturated worker has stretched it several times over.
  SendPacer gentle(15'000), saturated(15'000);
  Drive(gentle, now, 0.9, 200);
  Drive(saturated, now, 1.0, 200);
  EXPECT_GE(gentle.intervalUs(), SendPacer::kStartUs);
  EXPECT_LE(gentle.intervalUs(), 400);
  EXPECT_GE(saturated.intervalUs(), 4 * gentle.intervalUs());
  // A moderate load that the hold relieves settles short: busy while sending at once, light
  // while holding.
  SendPacer settle(15'000);
  for (int i = 0; i < 200; ++i) Drive(settle, now, settle.holding() ? 0.6 : 0.9, 20);
  EXPECT_LE(settle.intervalUs(), 2 * SendPacer::kStartUs) << "no climb to the bound";

  SendPacer never(0);
  Drive(never, now, 1.0, 500);
  EXPECT_EQ(never.intervalUs(), 0);
  SendPacer tick(15'000, 4'000);
  Drive(tick, now, 0.0, 500);
  EXPECT_EQ(tick.intervalUs(), 4'000) << "a fixed tick stays";
}

// ---------------------------------------------------------------- held output on a real server

// A raw ENet client that sends what it is told and keeps what it receives.
class RawClient {
 public:
  explicit RawClient(uint16_t port) {
    net::EnsureEnet();
    host_ = enet_host_create(nullptr, 1, w::kChannelCount, 0, 0);
    ENetAddress a{};
    enet_address_set_host_ip(&a, "127.0.0.1");
    a.port = port;
    peer_ = enet_host_connect(host_, &a, w::kChannelCount, w::kConnectMagic);
  }
  ~RawClient() { enet_host_destroy(host_); }
  void Send(const w::ClientMessage& m, bool reliable = true) {
    const w::Bytes b = w::Encode(m);
    enet_peer_send(peer_, reliable ? w::kReliableChannel : w::kStreamChannel,
                   enet_packet_create(b.data(), b.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0));
  }
  void Flush() { enet_host_flush(host_); }
  // Services ENet for up to `ms`, or until `done` holds.
  template <class Done>
  bool PumpUntil(int ms, Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      ENetEvent ev;
      while (enet_host_service(host_, &ev, 1) > 0) {
        if (ev.type == ENET_EVENT_TYPE_CONNECT) connected = true;
        if (ev.type != ENET_EVENT_TYPE_RECEIVE) continue;
        w::ServerMessage m;
        if (w::DecodeServerMessage({ev.packet->data, ev.packet->dataLength}, m).ok) got.push_back(std::move(m));
        enet_packet_destroy(ev.packet);
      }
    }
    return true;
  }
  template <class T>
  std::optional<T> Await(int ms = 3000) {
    std::optional<T> out;
    PumpUntil(ms, [&] {
      for (auto it = got.begin(); it != got.end(); ++it)
        if (auto* t = std::get_if<T>(&*it)) {
          out = *t;
          got.erase(it);
          return true;
        }
      return false;
    });
    return out;
  }
  bool connected = false;
  std::vector<w::ServerMessage> got;
  ENetHost* host_ = nullptr;
  ENetPeer* peer_ = nullptr;
};

class VeskFront : public ::testing::Test {
 protected:
  VeskFront() { Log::SetConsole(false); }
  ~VeskFront() override { Log::SetConsole(true); }
};

TEST_F(VeskFront, HeldOutputKeepsReliableOrderAndLosesNothing) {
  ServerConfig cfg = LoopbackConfig();
  cfg.minSendDelayMs = 10;  // always held: every send of the test is merged
  cfg.maxSendDelayMs = 10;
  cfg.maxEventsPerSecond = cfg.maxCallsPerSecond = cfg.maxStreamMessagesPerSecond = 5000;
  ServerFixture f(cfg);
  RawClient a(f.server.port()), b(f.server.port()), c(f.server.port());
  for (RawClient* x : {&a, &b, &c}) {
    ASSERT_TRUE(x->PumpUntil(3000, [&] { return x->connected; }));
    x->Send(w::Hello{w::kProtocolVersion, "1014", "p"});
    x->Flush();
    ASSERT_TRUE(x->Await<w::Welcome>());
  }
  a.Send(w::CreateRoom{"Held", 6, {}, {}, ""});
  a.Flush();
  ASSERT_TRUE(a.Await<w::Joined>());
  for (RawClient* x : {&b, &c}) {
    x->Send(w::JoinRoom{"Held", {}, ""});
    x->Flush();
    ASSERT_TRUE(x->Await<w::Joined>());
  }
  const NodeCounters before = f.server.Snapshot().total.counters;

  // 400 calls and 400 states (each of its own view, so none replaces another), in bursts.
  constexpr int kCalls = 400;
  for (int i = 0; i < kCalls; ++i) {
    a.Send(w::Rpc{1001, "Seq", net::NetTarget::Others, {Value(i)}});
    a.Send(w::Stream{{{1 + i, {Value(i)}}}}, false);
    if (i % 40 == 39) {
      a.Flush();
      a.PumpUntil(3, [] { return false; });
    }
  }
  a.Flush();
  for (RawClient* x : {&b, &c}) {
    std::vector<int> calls, states;
    x->PumpUntil(5000, [&] {
      for (w::ServerMessage& m : x->got) {
        if (auto* r = std::get_if<w::RpcEvent>(&m); r && r->method == "Seq") calls.push_back(*r->args[0].get<int>());
        if (auto* s = std::get_if<w::StreamEvent>(&m))
          for (const w::StreamEntry& e : s->entries) states.push_back(*e.values[0].get<int>());
      }
      x->got.clear();
      return calls.size() >= kCalls && states.size() >= kCalls;
    });
    ASSERT_EQ(calls.size(), size_t{kCalls}) << "reliable calls lost";
    for (int i = 0; i < kCalls; ++i) ASSERT_EQ(calls[i], i) << "reliable calls out of order";
    ASSERT_EQ(states.size(), size_t{kCalls}) << "states lost on loopback";
    EXPECT_TRUE(std::is_sorted(states.begin(), states.end())) << "one sender's states out of order";
  }
  std::this_thread::sleep_for(250ms);  // the counters are published every 100 ms
  const NodeCounters after = f.server.Snapshot().total.counters;
  const uint64_t messages = after.messagesOut - before.messagesOut;
  const uint64_t datagrams = after.datagramsOut - before.datagramsOut;
  EXPECT_GE(messages, 2u * kCalls);
  EXPECT_LT(datagrams * 4, messages) << "held output should share datagrams: " << datagrams << " for " << messages;
}

// ---------------------------------------------------------------- a connect flood

// An ENet connect command as a client sends it, never followed by the acknowledgement.
std::vector<uint8_t> ConnectPacket(uint32_t connectId) {
  ENetProtocolHeader h{};
  h.peerID = ENET_HOST_TO_NET_16(static_cast<enet_uint16>(static_cast<int>(ENET_PROTOCOL_MAXIMUM_PEER_ID) |
                                                           static_cast<int>(ENET_PROTOCOL_HEADER_FLAG_SENT_TIME)));
  h.sentTime = ENET_HOST_TO_NET_16(1);
  ENetProtocolConnect c{};
  c.header.command = static_cast<enet_uint8>(static_cast<int>(ENET_PROTOCOL_COMMAND_CONNECT) |
                                             static_cast<int>(ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE));
  c.header.channelID = 0xFF;
  c.header.reliableSequenceNumber = ENET_HOST_TO_NET_16(1);
  c.outgoingPeerID = ENET_HOST_TO_NET_16(0);
  c.incomingSessionID = 0xFF;
  c.outgoingSessionID = 0xFF;
  c.mtu = ENET_HOST_TO_NET_32(ENET_HOST_DEFAULT_MTU);
  c.windowSize = ENET_HOST_TO_NET_32(ENET_PROTOCOL_MAXIMUM_WINDOW_SIZE);
  c.channelCount = ENET_HOST_TO_NET_32(w::kChannelCount);
  c.packetThrottleInterval = ENET_HOST_TO_NET_32(ENET_PEER_PACKET_THROTTLE_INTERVAL);
  c.packetThrottleAcceleration = ENET_HOST_TO_NET_32(ENET_PEER_PACKET_THROTTLE_ACCELERATION);
  c.packetThrottleDeceleration = ENET_HOST_TO_NET_32(ENET_PEER_PACKET_THROTTLE_DECELERATION);
  c.connectID = connectId;
  c.data = ENET_HOST_TO_NET_32(w::kConnectMagic);
  std::vector<uint8_t> out(sizeof h + sizeof c);
  std::memcpy(out.data(), &h, sizeof h);
  std::memcpy(out.data() + sizeof h, &c, sizeof c);
  return out;
}

// Up to `count` connects to 127.0.0.1:port, each from a new source port, spread over `addresses`
// loopback addresses 127.0.1.x, as fast as they go, until `stop` is set.
void Flood(uint16_t port, int count, int addresses, std::atomic<int>& sent, const std::atomic<bool>& stop) {
  std::mt19937 rng(7);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  for (int i = 0; i < count && !stop.load(); ++i) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) continue;
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(0x7F000100u + 1 + static_cast<uint32_t>(i % addresses));
    bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from);
    const std::vector<uint8_t> pkt = ConnectPacket(rng());
    sendto(fd, pkt.data(), pkt.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    close(fd);
    ++sent;
  }
}

struct FloodCase {
  const char* what;
  int addresses;           // flood sources
  int peersPerWorker;      // the worker's table
  uint32_t halfOpenMs;     // the server's half-open timeout
  uint64_t minDropped;     // half-open connections the server must have dropped afterwards
};

class VeskFlood : public VeskFront, public ::testing::WithParamInterface<FloodCase> {};

// With a half-open timeout far longer than the test, a real client that gets in during the flood
// got in through the per-address limit or the reserve, never by waiting for the flood to expire.
TEST_P(VeskFlood, RealClientGetsInDuringTheFloodAndHalfOpenSlotsAreGivenBack) {
  const FloodCase& fc = GetParam();
  ServerConfig cfg = LoopbackConfig();
  cfg.maxPeersPerWorker = fc.peersPerWorker;
  cfg.halfOpenTimeoutMs = fc.halfOpenMs;
  ServerFixture f(cfg);
  const uint16_t port = f.server.port();
  std::atomic<int> sent{0};
  std::atomic<bool> stop{false};
  std::atomic<bool> done{false};
  std::thread flood([&] {
    Flood(port, 40000, fc.addresses, sent, stop);
    done = true;
  });
  // A busy machine drops datagrams a starved server did not read: the flood goes on until the
  // server has seen enough of it (slots dropped), not for a fixed count.
  while (!done.load() &&
         (sent.load() < 4000 || f.server.Snapshot().total.counters.halfOpenDropped < fc.minDropped))
    std::this_thread::sleep_for(1ms);

  stop = true;
  flood.join();

  // The flood's slots are still held (or given back only by the reserve): the real client connects.
  RawClient real(port);
  // The limit only bounds a failing run: a locked-out client would wait for the 60 s expiry.
  const bool in = real.PumpUntil(20000, [&] { return real.connected; });
  ASSERT_TRUE(in) << fc.what << ": the real client never connected";
  const uint64_t expiredBefore = f.server.Snapshot().total.counters.halfOpenDropped;
  real.Send(w::Hello{w::kProtocolVersion, "1014", "real"});
  real.Flush();
  EXPECT_TRUE(real.Await<w::Welcome>(20000)) << fc.what;

  EXPECT_TRUE(real.PumpUntil(20000, [&] {
    return f.server.Snapshot().total.counters.halfOpenDropped >= fc.minDropped;
  })) << fc.what << ": half-open dropped " << f.server.Snapshot().total.counters.halfOpenDropped << " (at connect "
      << expiredBefore << ")";
  EXPECT_TRUE(real.PumpUntil(20000, [&] { return f.server.Snapshot().total.sessions == 1; })) << fc.what;
  EXPECT_TRUE(real.connected);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, VeskFlood,
    ::testing::Values(FloodCase{"one address, new ports", 1, 4000, 60000, 0},
                      FloodCase{"one address, slots expiring", 1, 4000, 200, 64},
                      FloodCase{"64 addresses, a table smaller than the flood", 64, 1000, 60000, 1000}),
    [](const auto& info) {
      if (info.param.addresses > 1) return std::string("ManyAddresses");
      return std::string(info.param.halfOpenMs < 1000 ? "OneAddressExpiring" : "OneAddress");
    });

}  // namespace
}  // namespace zeph::vesk::test
