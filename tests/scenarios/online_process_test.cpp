// The online match as players run it: a vesk-server process and `zeph --headless` processes on
// loopback, each with the online bot going through the menus, the lobby and hero selection with
// the same taps and sticks a player uses, and fighting until a team wins (no lives: the first
// ship down for good decides). Meanwhile one client is killed, another stopped for 10 s, and the
// server sent malformed messages: the two fighting name the same winner, and the server's stats
// lines count exactly what it dropped.
#include <gtest/gtest.h>

#include <enet/enet.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/wire/codec.h"
#include "platform/net/wire/enet_support.h"
#include "platform/net/wire/protocol.h"
#include "tests/server/vesk/process_support.h"

namespace zeph {
namespace {

using vesk::test::ChildProcess;
using vesk::test::Field;
using vesk::test::ScratchDir;
namespace w = net::wire;
using namespace std::chrono_literals;

const std::string kServer = VESK_SERVER_BIN;
const std::string kZeph = ZEPH_PROGRAM;

class OnlineProcesses : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string conf = dir.path() + "/vesk.conf";
    std::ofstream(conf) << "stats-interval-s = 1\n";
    ASSERT_TRUE(server.Start(kServer, {"--port", "0", "--bind-address", "127.0.0.1", "--workers", "1", "--config", conf}));
    auto started = server.WaitForLine("vesk started", 10s);
    ASSERT_TRUE(started) << server.Output();
    port = static_cast<uint16_t>(std::stoi(Field(*started, "ports")));
  }
  // A zeph process with the online bot; the first to start creates the room and is the master.
  ChildProcess& Player(const std::string& name, int slot, int players) {
    auto p = std::make_unique<ChildProcess>();
    std::vector<std::string> args = {"--headless", "--online-bot", "--server", "127.0.0.1:" + std::to_string(port),
                                     "--name", name, "--online-slot", std::to_string(slot), "--online-players",
                                     std::to_string(players), "--match-lives", "0", "--online-seconds", "110"};
    EXPECT_TRUE(p->Start(kZeph, args));
    players_.push_back(std::move(p));
    return *players_.back();
  }
  static int Winner(ChildProcess& p, std::chrono::milliseconds limit) {
    auto line = p.WaitForLine("online-bot: winner team ", limit);
    if (!line) return 0;
    return std::stoi(line->substr(line->find("winner team ") + 12));
  }
  // The server's dropped malformed messages, summed over its stats lines so far.
  int MalformedCounted() {
    int sum = 0;
    std::string out = server.Output();
    for (size_t at = out.find("vesk stats "); at != std::string::npos; at = out.find("vesk stats ", at + 1)) {
      const std::string line = out.substr(at, out.find('\n', at) - at);
      const std::string m = Field(line, "malformed");
      if (!m.empty()) sum += std::stoi(m);
    }
    return sum;
  }

  ScratchDir dir;
  ChildProcess server;
  uint16_t port = 0;
  std::vector<std::unique_ptr<ChildProcess>> players_;
};

// An ENet peer past the handshake that sends messages no decoder takes.
class Vandal {
 public:
  explicit Vandal(uint16_t port) {
    net::EnsureEnet();
    host_ = enet_host_create(nullptr, 1, w::kChannelCount, 0, 0);
    ENetAddress a{};
    enet_address_set_host_ip(&a, "127.0.0.1");
    a.port = port;
    peer_ = enet_host_connect(host_, &a, w::kChannelCount, w::kConnectMagic);
    ENetEvent ev;
    connected_ = enet_host_service(host_, &ev, 3000) > 0 && ev.type == ENET_EVENT_TYPE_CONNECT;
    if (connected_) Send(w::Encode(w::ClientMessage{w::Hello{w::kProtocolVersion, "1014", "vandal"}}));
  }
  ~Vandal() {
    if (peer_) enet_peer_reset(peer_);
    if (host_) enet_host_destroy(host_);
  }
  bool connected() const { return connected_; }
  // A message whose type byte names nothing: dropped as malformed, answered with an error.
  void SendGarbage(int k) {
    w::Bytes junk = {0xC1, static_cast<uint8_t>(0xF0 + (k % 8)), 0xFF, 0x00, static_cast<uint8_t>(k)};
    Send(junk);
  }
  void Service() {
    ENetEvent ev;
    while (enet_host_service(host_, &ev, 0) > 0)
      if (ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
  }

 private:
  void Send(const w::Bytes& b) {
    enet_peer_send(peer_, w::kReliableChannel, enet_packet_create(b.data(), b.size(), ENET_PACKET_FLAG_RELIABLE));
    enet_host_flush(host_);
  }
  ENetHost* host_ = nullptr;
  ENetPeer* peer_ = nullptr;
  bool connected_ = false;
};

// Ann and Bob fight it out (team 1 against team 2); Cid (team 1) is killed once the match runs,
// Dee (team 1) is stopped for 10 s, and malformed messages reach the server meanwhile.
TEST_F(OnlineProcesses, TwoBotsFightToOneWinnerThroughAKilledClientAStoppedOneAndMalformedMessages) {
  // One after another, so each finds its slot free.
  ChildProcess& ann = Player("Ann", 0, 4);
  ASSERT_TRUE(ann.WaitForLine("online-bot: in room", 20s)) << ann.Output();
  ChildProcess& cid = Player("Cid", 1, 4);
  ASSERT_TRUE(cid.WaitForLine("online-bot: in room", 20s)) << cid.Output();
  ChildProcess& dee = Player("Dee", 2, 4);
  ASSERT_TRUE(dee.WaitForLine("online-bot: in room", 20s)) << dee.Output();
  ChildProcess& bob = Player("Bob", 3, 4);
  for (ChildProcess* p : {&ann, &bob, &cid, &dee})
    ASSERT_TRUE(p->WaitForLine("online-bot: match started", 40s)) << p->Output();

  Vandal vandal(port);
  ASSERT_TRUE(vandal.connected());
  int sent = 0;
  auto vandalise = [&](std::chrono::milliseconds span) {
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) {
      if (sent < 100) vandal.SendGarbage(sent++);
      vandal.Service();
      std::this_thread::sleep_for(100ms);
    }
  };
  cid.Signal(SIGKILL);  // gone without a word
  vandalise(1s);
  dee.Signal(SIGSTOP);  // frozen for 10 s, then on again
  vandalise(10s);
  dee.Signal(SIGCONT);

  const int a = Winner(ann, 90s);
  ASSERT_NE(a, 0) << ann.Output();
  EXPECT_EQ(Winner(bob, 10s), a) << bob.Output();
  EXPECT_EQ(ann.Wait(10s), std::optional<int>(0));
  EXPECT_EQ(bob.Wait(10s), std::optional<int>(0));
  // The stopped client came back into the match (its connection may have timed out meanwhile);
  // if it saw the end, it names the same winner.
  if (const int d = Winner(dee, 5s); d != 0) {
    EXPECT_EQ(d, a) << dee.Output();
  }

  // The server counted every malformed message it was sent.
  const auto until = std::chrono::steady_clock::now() + 5s;
  while (MalformedCounted() < sent && std::chrono::steady_clock::now() < until) {
    vandal.Service();
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_EQ(MalformedCounted(), sent) << server.Output();
  server.Signal(SIGTERM);
  EXPECT_EQ(server.Wait(10s), std::optional<int>(0));
}

}  // namespace
}  // namespace zeph
