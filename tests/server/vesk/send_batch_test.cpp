// Batched output: datagrams gathered in a batch reach the kernel in few calls, byte for byte
// and in order; through ENet, a real server with many clients still delivers every reliable
// message in order while a turn's datagrams share calls. Loopback only.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <map>

#include "server/vesk/send_batch.h"
#include "tests/server/vesk/loopback_udp.h"
#include "tests/server/vesk/loopback_support.h"

namespace zeph::vesk::test {
namespace {

using net::Value;

TEST(VeskSendBatch, OddSizesArriveWholeInOrderInFewCalls) {
  Udp from, to;
  SendBatch batch(from.fd);
  // Sizes at the edges: empty, one byte, odd, ENet's header-only, a full default MTU, the largest MTU.
  const size_t sizes[] = {0, 1, 3, 4, 1391, 1392, 4096, 2, 777};
  std::vector<std::vector<uint8_t>> sent;
  for (int round = 0; round < 3; ++round)
    for (size_t s : sizes) {
      sent.push_back(Pattern(s, static_cast<int>(sent.size())));
      std::vector<uint8_t>& d = sent.back();
      // Split over several parts the way ENet hands a header and its commands.
      const size_t cut = d.size() / 3;
      iovec parts[3] = {{d.data(), cut}, {d.data() + cut, 0}, {d.data() + cut, d.size() - cut}};
      ASSERT_EQ(batch.Add(to.addr, parts, 3), static_cast<long>(s));
    }
  std::vector<uint8_t> huge(4097, 1);
  iovec tooBig{huge.data(), huge.size()};
  EXPECT_EQ(batch.Add(to.addr, &tooBig, 1), -1) << "larger than any ENet datagram";
  EXPECT_EQ(batch.pending(), sent.size());
  batch.Flush();
  EXPECT_EQ(batch.pending(), 0u);
  EXPECT_EQ(batch.datagrams(), sent.size());
  EXPECT_LE(batch.calls(), 2u);
  EXPECT_EQ(to.ReceiveAll(), sent);
}

TEST(VeskSendBatch, AFullBatchGoesEarlyAndARefusedDatagramSkipsOnlyItself) {
  Udp from, to;
  SendBatch batch(from.fd);
  sockaddr_in nowhere = to.addr;
  nowhere.sin_port = 0;  // the kernel refuses port 0
  std::vector<std::vector<uint8_t>> expected;
  const size_t count = SendBatch::kMaxDatagrams + 40;
  for (size_t i = 0; i < count; ++i) {
    std::vector<uint8_t> d = Pattern(8 + i % 5, static_cast<int>(i));
    iovec part{d.data(), d.size()};
    const bool refused = i == 100 || i == count - 1;
    ASSERT_GT(batch.Add(refused ? nowhere : to.addr, &part, 1), 0);
    if (!refused) expected.push_back(std::move(d));
    if (i == SendBatch::kMaxDatagrams - 1) {
      EXPECT_EQ(batch.pending(), SendBatch::kMaxDatagrams);
    }
    if (i == SendBatch::kMaxDatagrams) {
      EXPECT_EQ(batch.pending(), 1u) << "a full batch is sent before it grows";
    }
  }
  batch.Flush();
  EXPECT_EQ(batch.refused(), 2u);
  EXPECT_EQ(batch.datagrams(), count - 2);
  EXPECT_EQ(to.ReceiveAll(), expected);
}

// ---------------------------------------------------------------- joining datagrams per peer

// One ENet host that sends through a batch, and plain ENet hosts that receive, all pumped here.
// The receivers record the size of every datagram they get.
struct JoinRig {
  static inline JoinRig* current = nullptr;  // ENet's intercept has no user pointer
  static int Record(ENetHost* host, ENetEvent*) {
    current->sizes[host].push_back(host->receivedDataLength);
    if (NeedsAckWithoutTime(host->receivedData, host->receivedDataLength)) ++current->untimed;
    return 0;  // ENet goes on to read it
  }
  // A datagram with a command to acknowledge but no sent time: ENet's receiver never
  // acknowledges such a command, so the sender would resend it.
  static bool NeedsAckWithoutTime(const uint8_t* d, size_t n) {
    if (n < 2) return false;
    const uint16_t word = static_cast<uint16_t>(d[0] << 8 | d[1]);
    size_t at = (word & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) ? 4 : 2;
    bool needsAck = false;
    while (at + sizeof(ENetProtocolCommandHeader) <= n) {
      const auto* c = reinterpret_cast<const ENetProtocol*>(d + at);
      needsAck |= (c->header.command & ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE) != 0;
      switch (c->header.command & ENET_PROTOCOL_COMMAND_MASK) {
        case ENET_PROTOCOL_COMMAND_ACKNOWLEDGE: at += sizeof(ENetProtocolAcknowledge); break;
        case ENET_PROTOCOL_COMMAND_PING: at += sizeof(ENetProtocolPing); break;
        case ENET_PROTOCOL_COMMAND_SEND_RELIABLE:
          at += sizeof(ENetProtocolSendReliable) + ntohs(c->sendReliable.dataLength);
          break;
        case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE:
          at += sizeof(ENetProtocolSendUnreliable) + ntohs(c->sendUnreliable.dataLength);
          break;
        default: return false;  // nothing else is sent here
      }
    }
    return needsAck && !(word & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME);
  }
  explicit JoinRig(int clients) {
    current = this;
    net::EnsureEnet();
    ENetAddress any{};
    enet_address_set_host_ip(&any, "127.0.0.1");
    server = enet_host_create(&any, 8, 2, 0, 0);
    ENetAddress bound{};
    enet_socket_get_address(server->socket, &bound);
    for (int i = 0; i < clients; ++i) {
      ENetHost* c = enet_host_create(nullptr, 1, 2, 0, 0);
      c->intercept = &JoinRig::Record;
      enet_host_connect(c, &bound, 2, 0);
      hosts.push_back(c);
    }
    Pump([&] { return static_cast<int>(server->connectedPeers) == clients && connectedClients == clients; });
    for (size_t i = 0; i < server->peerCount; ++i)
      if (server->peers[i].state == ENET_PEER_STATE_CONNECTED) {
        net::DisableUnreliableThrottle(&server->peers[i]);
        peers.push_back(&server->peers[i]);
      }
    // Nothing of ENet's own may join the datagrams counted: no pings, and the handshake's
    // reliable commands all acknowledged before the test sends.
    for (ENetPeer* p : peers) enet_peer_ping_interval(p, 60'000);
    for (ENetHost* h : hosts) enet_peer_ping_interval(&h->peers[0], 60'000);
    Pump([&] {
      for (ENetPeer* p : peers)
        if (!enet_list_empty(&p->sentReliableCommands) || !enet_list_empty(&p->outgoingCommands)) return false;
      for (ENetHost* h : hosts)
        if (!enet_list_empty(&h->peers[0].sentReliableCommands)) return false;
      return true;
    });
    // A slow machine must not make the sender resend inside the batch: a long first timeout.
    for (ENetPeer* p : peers) {
      p->roundTripTime = 500;
      p->roundTripTimeVariance = 0;
    }
    for (auto& [h, v] : sizes) v.clear();
    received.clear();
    untimed = 0;
  }
  ~JoinRig() {
    for (ENetHost* h : hosts) enet_host_destroy(h);
    enet_host_destroy(server);
    current = nullptr;
  }
  template <class Done>
  bool Pump(Done done, int ms = 3000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      ENetEvent ev;
      while (enet_host_service(server, &ev, 0) > 0)
        if (ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
      for (ENetHost* h : hosts)
        while (enet_host_service(h, &ev, 0) > 0) {
          if (ev.type == ENET_EVENT_TYPE_CONNECT) ++connectedClients;
          if (ev.type != ENET_EVENT_TYPE_RECEIVE) continue;
          received[h].emplace_back(ev.packet->data, ev.packet->data + ev.packet->dataLength);
          enet_packet_destroy(ev.packet);
        }
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    return done();
  }
  // Queues one packet to a peer and lets ENet write it out at once (into the open batch).
  void SendNow(ENetPeer* to, const std::vector<uint8_t>& data, bool reliable) {
    enet_peer_send(to, 0, enet_packet_create(data.data(), data.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0));
    enet_host_flush(server);
  }
  ENetHost* server = nullptr;
  std::vector<ENetHost*> hosts;
  std::vector<ENetPeer*> peers;
  int connectedClients = 0;
  int untimed = 0;
  std::map<ENetHost*, std::vector<size_t>> sizes;
  std::map<ENetHost*, std::vector<std::vector<uint8_t>>> received;
};

struct JoinCase {
  const char* name;
  std::vector<size_t> sizes;  // packets to the first peer, each flushed on its own
  std::vector<bool> reliable;
  size_t datagrams;           // what the kernel sends
};

void PrintTo(const JoinCase& c, std::ostream* os) { *os << c.name; }

class VeskSendBatchJoin : public ::testing::TestWithParam<JoinCase> {};

TEST_P(VeskSendBatchJoin, DatagramsToOnePeerJoinWithinItsMtuAndArriveInOrder) {
  const JoinCase& c = GetParam();
  JoinRig rig(2);
  ASSERT_EQ(rig.peers.size(), 2u);
  SendBatch batch(rig.server->socket);
  batch.MergePeers(rig.server->peers, rig.server->peerCount);
  std::vector<std::vector<uint8_t>> sent;
  {
    SendBatch::Scope scope(batch);
    for (size_t i = 0; i < c.sizes.size(); ++i) {
      sent.push_back(Pattern(c.sizes[i], static_cast<int>(i)));
      rig.SendNow(rig.peers[0], sent.back(), c.reliable[i]);
    }
    rig.SendNow(rig.peers[1], Pattern(20, 99), true);  // another peer's datagram never joins
  }
  EXPECT_EQ(batch.datagrams(), c.datagrams + 1);
  EXPECT_EQ(batch.added() - batch.merged(), batch.datagrams());
  // The receiver of the first peer's packets: the client host bound to that peer's port.
  ENetHost* got = nullptr;
  for (ENetHost* h : rig.hosts) {
    ENetAddress a{};
    enet_socket_get_address(h->socket, &a);
    if (a.port == rig.peers[0]->address.port) got = h;
  }
  ASSERT_NE(got, nullptr);
  ASSERT_TRUE(rig.Pump([&] { return rig.received[rig.hosts[0]].size() + rig.received[rig.hosts[1]].size() == sent.size() + 1; }));
  EXPECT_EQ(rig.received[got], sent) << "every packet, whole and in order";
  EXPECT_EQ(rig.sizes[got].size(), c.datagrams);
  for (size_t size : rig.sizes[got]) EXPECT_LE(size, rig.peers[0]->mtu) << "a joined datagram fits the MTU";
  // A joined datagram keeps the sent time the receiver needs to acknowledge reliable packets.
  EXPECT_EQ(rig.untimed, 0) << "a reliable packet went without a sent time";
  EXPECT_TRUE(rig.Pump([&] { return enet_list_empty(&rig.peers[0]->sentReliableCommands); }));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VeskSendBatchJoin,
    ::testing::Values(JoinCase{"UnreliableThenReliable", {30, 40}, {false, true}, 1},
                      JoinCase{"ReliableThenUnreliable", {30, 40, 50}, {true, false, false}, 1},
                      JoinCase{"ManyReliable", {10, 20, 30, 40, 50, 60, 70}, {true, true, true, true, true, true, true}, 1},
                      JoinCase{"SplitAtTheMtu", {600, 600, 600, 600, 600}, {true, false, true, false, true}, 3},
                      JoinCase{"OneLarge", {1300}, {false}, 1}),
    [](const ::testing::TestParamInfo<JoinCase>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------- through ENet, a real server

// Raw ENet clients, one host each, pumped together from this thread.
struct Pilot {
  ENetHost* host = nullptr;
  ENetPeer* peer = nullptr;
  bool connected = false;
  std::vector<w::ServerMessage> got;
  void Send(const w::ClientMessage& m) {
    const w::Bytes b = w::Encode(m);
    enet_peer_send(peer, w::kReliableChannel, enet_packet_create(b.data(), b.size(), ENET_PACKET_FLAG_RELIABLE));
  }
};

class VeskBatchedServer : public ::testing::Test {
 protected:
  VeskBatchedServer() { Log::SetConsole(false); }
  ~VeskBatchedServer() override {
    for (Pilot& p : pilots) enet_host_destroy(p.host);
    Log::SetConsole(true);
  }
  void Connect(uint16_t port, int n) {
    net::EnsureEnet();
    pilots.resize(static_cast<size_t>(n));
    for (Pilot& p : pilots) {
      p.host = enet_host_create(nullptr, 1, w::kChannelCount, 0, 0);
      ENetAddress a{};
      enet_address_set_host_ip(&a, "127.0.0.1");
      a.port = port;
      p.peer = enet_host_connect(p.host, &a, w::kChannelCount, w::kConnectMagic);
    }
  }
  // Services every client until `done` holds or `ms` pass.
  template <class Done>
  bool Pump(int ms, Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      for (Pilot& p : pilots) {
        ENetEvent ev;
        while (enet_host_service(p.host, &ev, 0) > 0) {
          if (ev.type == ENET_EVENT_TYPE_CONNECT) p.connected = true;
          if (ev.type != ENET_EVENT_TYPE_RECEIVE) continue;
          w::ServerMessage m;
          if (w::DecodeServerMessage({ev.packet->data, ev.packet->dataLength}, m).ok) p.got.push_back(std::move(m));
          enet_packet_destroy(ev.packet);
        }
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
  }
  template <class T>
  bool AllGot() {
    for (Pilot& p : pilots)
      if (std::none_of(p.got.begin(), p.got.end(), [](const w::ServerMessage& m) { return std::holds_alternative<T>(m); }))
        return false;
    return true;
  }
  std::vector<Pilot> pilots;
};

// Every turn sends at once (only batching shares system calls), or output is held 10 ms (the
// acknowledgements of a turn then ride with its relays to the same peer).
class VeskBatchedServerHeld : public VeskBatchedServer, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(VeskBatchedServerHeld, ManyClientsGetEveryReliableCallInOrderWithFewerSendCalls) {
  ServerConfig cfg = LoopbackConfig();
  cfg.maxSendDelayMs = cfg.minSendDelayMs = GetParam();
  cfg.maxEventsPerSecond = cfg.maxCallsPerSecond = 5000;
  ServerFixture f(cfg);
  constexpr int kRooms = 6, kPerRoom = 6, kCalls = 60;
  Connect(f.server.port(), kRooms * kPerRoom);
  ASSERT_TRUE(Pump(5000, [&] { return std::all_of(pilots.begin(), pilots.end(), [](const Pilot& p) { return p.connected; }); }));
  for (Pilot& p : pilots) p.Send(w::Hello{w::kProtocolVersion, "1014", "p"});
  ASSERT_TRUE(Pump(5000, [&] { return AllGot<w::Welcome>(); }));
  for (int r = 0; r < kRooms; ++r) pilots[static_cast<size_t>(r * kPerRoom)].Send(w::CreateRoom{"B" + std::to_string(r), kPerRoom, {}, {}, ""});
  ASSERT_TRUE(Pump(5000, [&] {
    for (int r = 0; r < kRooms; ++r) {
      const auto& got = pilots[static_cast<size_t>(r * kPerRoom)].got;
      if (std::none_of(got.begin(), got.end(), [](const w::ServerMessage& m) { return std::holds_alternative<w::Joined>(m); }))
        return false;
    }
    return true;
  }));
  for (size_t i = 0; i < pilots.size(); ++i)
    if (i % kPerRoom != 0) pilots[i].Send(w::JoinRoom{"B" + std::to_string(i / kPerRoom), {}, ""});
  ASSERT_TRUE(Pump(5000, [&] { return AllGot<w::Joined>(); }));
  for (Pilot& p : pilots) p.got.clear();
  const NodeCounters before = f.server.Snapshot().total.counters;

  // Junk of odd sizes at the server's port between the calls: dropped, nothing else changes.
  Udp junk;
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = htons(f.server.port());
  server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Every pilot sends its numbered calls in bursts, all pilots together.
  for (int i = 0; i < kCalls; ++i) {
    for (size_t k = 0; k < pilots.size(); ++k)
      pilots[k].Send(w::Rpc{1001 + static_cast<int>(k % kPerRoom), "Seq", net::NetTarget::Others,
                            {Value(static_cast<int>(k)), Value(i)}});
    if (i % 10 == 9) {
      const std::vector<uint8_t> bad = Pattern(static_cast<size_t>(1 + i * 37 % 1500), i);
      sendto(junk.fd, bad.data(), bad.size(), 0, reinterpret_cast<sockaddr*>(&server), sizeof server);
      Pump(2, [] { return false; });
    }
  }
  // Each pilot: from each of the five others in its room, calls 0..kCalls-1 in order.
  std::vector<std::map<int, std::vector<int>>> seen(pilots.size());
  auto complete = [&] {
    for (size_t k = 0; k < pilots.size(); ++k) {
      for (w::ServerMessage& m : pilots[k].got)
        if (auto* r = std::get_if<w::RpcEvent>(&m); r && r->method == "Seq")
          seen[k][*r->args[0].get<int>()].push_back(*r->args[1].get<int>());
      pilots[k].got.clear();
    }
    for (const auto& s : seen) {
      if (s.size() < kPerRoom - 1) return false;
      for (const auto& [from, calls] : s)
        if (calls.size() < kCalls) return false;
    }
    return true;
  };
  Pump(15000, complete);
  for (size_t k = 0; k < pilots.size(); ++k) {
    ASSERT_EQ(seen[k].size(), size_t{kPerRoom - 1}) << "pilot " << k;
    for (const auto& [from, calls] : seen[k]) {
      ASSERT_EQ(from / kPerRoom, static_cast<int>(k / kPerRoom)) << "a call crossed rooms";
      ASSERT_EQ(calls.size(), size_t{kCalls}) << "pilot " << k << " lost calls of " << from;
      for (int i = 0; i < kCalls; ++i) ASSERT_EQ(calls[static_cast<size_t>(i)], i) << "out of order";
    }
  }
  std::this_thread::sleep_for(250ms);  // the counters are published every 100 ms
  const NodeCounters after = f.server.Snapshot().total.counters;
  const uint64_t datagrams = after.datagramsOut - before.datagramsOut;
  const uint64_t calls = after.sendCalls - before.sendCalls;
  EXPECT_GE(datagrams, static_cast<uint64_t>(kRooms * kPerRoom)) << "the calls went out";
  EXPECT_LT(calls * 3, datagrams) << "a turn's datagrams should share system calls: " << calls << " calls for "
                                  << datagrams << " datagrams";
  if (GetParam() > 0) {
    EXPECT_GT(after.datagramsMerged, before.datagramsMerged) << "held output joins datagrams";
  }
  EXPECT_GT(after.busyUs, before.busyUs) << "the turns that relayed the calls count as busy";
}

INSTANTIATE_TEST_SUITE_P(Hold, VeskBatchedServerHeld, ::testing::Values(0u, 10u),
                         [](const ::testing::TestParamInfo<uint32_t>& i) { return "Ms" + std::to_string(i.param); });

TEST_F(VeskBatchedServer, WithoutBatchingEveryDatagramIsACall) {
  ServerConfig cfg = LoopbackConfig();
  cfg.batchSends = false;
  ServerFixture f(cfg);
  Connect(f.server.port(), 4);
  ASSERT_TRUE(Pump(5000, [&] { return std::all_of(pilots.begin(), pilots.end(), [](const Pilot& p) { return p.connected; }); }));
  for (Pilot& p : pilots) p.Send(w::Hello{w::kProtocolVersion, "1014", "p"});
  ASSERT_TRUE(Pump(5000, [&] { return AllGot<w::Welcome>(); }));
  std::this_thread::sleep_for(250ms);
  const NodeCounters c = f.server.Snapshot().total.counters;
  EXPECT_GT(c.datagramsOut, 0u);
  EXPECT_EQ(c.sendCalls, c.datagramsOut);
}

}  // namespace
}  // namespace zeph::vesk::test
