// Two vesk nodes sharing one room directory in a real redis-server on loopback: registration,
// redirects to the node that holds the room, atomic reservations, dead nodes dropped.
#include <hiredis.h>

#include <atomic>
#include <map>

#include "server/vesk/redis_directory.h"
#include "tests/server/vesk/loopback_support.h"
#include "tests/server/vesk/process_support.h"
#include "tests/server/vesk/redis_server.h"

namespace zeph::vesk::test {
namespace {

constexpr uint32_t kHeartbeatMs = 100;
constexpr uint32_t kNodeTimeoutMs = 500;

ServerConfig NodeConfig(const Redis& redis, const std::string& name) {
  ServerConfig c = LoopbackConfig();
  c.nodeName = name;
  c.redisUrl = redis.Url();
  c.heartbeatMs = kHeartbeatMs;
  c.nodeTimeoutMs = kNodeTimeoutMs;
  return c;
}

// A bare client past the handshake on a node.
std::unique_ptr<BarePeer> Welcomed(uint16_t port, const std::string& nick) {
  auto p = std::make_unique<BarePeer>();
  if (!p->Connect(port)) return nullptr;
  p->Send(w::Hello{w::kProtocolVersion, "1014", nick});
  if (!p->ReceiveUntil<w::Welcome>()) return nullptr;
  return p;
}

// Polls `pred` up to `timeout`.
template <class F>
bool Eventually(F pred, std::chrono::milliseconds timeout = 3s) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (pred()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return pred();
}

class VeskRedis : public ::testing::Test {
 protected:
  void SetUp() override {
    Log::SetConsole(false);
    if (FindOnPath("redis-server").empty()) GTEST_SKIP() << "redis-server is not installed";
    ASSERT_TRUE(redis.Start()) << redis.proc.Output();
  }
  void TearDown() override { Log::SetConsole(true); }
  Redis redis;
};

TEST_F(VeskRedis, NodesRegisterAndJoinRandomRedirectsToTheNodeWithTheRoom) {
  ServerFixture a(NodeConfig(redis, "node-a")), b(NodeConfig(redis, "node-b"));
  auto node = redis.Hash("vesk:node:node-a");
  EXPECT_EQ(node["host"], "127.0.0.1");
  EXPECT_EQ(node["port"], std::to_string(a.server.port()));
  EXPECT_EQ(redis.Hash("vesk:node:node-b")["port"], std::to_string(b.server.port()));

  auto host = Welcomed(a.server.port(), "host");
  ASSERT_TRUE(host);
  host->Send(w::CreateRoom{"Room 5000", 6, {}, {}, ""});
  ASSERT_TRUE(host->ReceiveUntil<w::Joined>());
  auto room = redis.Hash("vesk:room:Room 5000");
  EXPECT_EQ(room["node"], "node-a");
  EXPECT_EQ(room["max"], "6");
  EXPECT_EQ(room["actors"], "1");

  // Joining at node B: B finds the room in the directory, reserves a place, sends us to A.
  auto guest = Welcomed(b.server.port(), "guest");
  ASSERT_TRUE(guest);
  guest->Send(w::JoinRandomRoom{0, {}});
  auto redirect = guest->ReceiveUntil<w::Redirect>();
  ASSERT_TRUE(redirect);
  EXPECT_EQ(redirect->host, "127.0.0.1");
  EXPECT_EQ(redirect->port, a.server.port());
  EXPECT_EQ(redirect->roomName, "Room 5000");
  EXPECT_EQ(redirect->action, w::RedirectAction::Join);
  EXPECT_FALSE(redirect->token.empty());

  auto there = Welcomed(redirect->port, "guest");
  ASSERT_TRUE(there);
  there->Send(w::JoinRoom{redirect->roomName, {{"pNr", net::Value(1)}}, redirect->token});
  auto joined = there->ReceiveUntil<w::Joined>();
  ASSERT_TRUE(joined);
  EXPECT_EQ(joined->actorNumber, 2);
  EXPECT_EQ(host->ReceiveUntil<w::PlayerEntered>()->actor.nickname, "guest");
  EXPECT_EQ(redis.Hash("vesk:room:Room 5000")["actors"], "2");
  EXPECT_TRUE(Eventually([&] { return redis.Hash("vesk:node:node-a")["players"] == "2"; }));
  EXPECT_TRUE(Eventually([&] { return redis.Hash("vesk:node:node-a")["rooms"] == "1"; }));

  // A token is good for one place only.
  auto again = Welcomed(a.server.port(), "again");
  ASSERT_TRUE(again);
  again->Send(w::JoinRoom{redirect->roomName, {}, redirect->token});
  auto refused = again->ReceiveUntil<w::JoinFailed>();
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->code, w::ErrorCode::ReservationInvalid);

  // Join by name is redirected the same way; a name nobody holds is not found anywhere.
  guest->Send(w::JoinRoom{"Room 5000", {}, ""});
  EXPECT_EQ(guest->ReceiveUntil<w::Redirect>()->port, a.server.port());
  guest->Send(w::JoinRoom{"Room 1", {}, ""});
  EXPECT_EQ(guest->ReceiveUntil<w::JoinFailed>()->code, w::ErrorCode::RoomNotFound);
  // Names are unique across the nodes.
  guest->Send(w::CreateRoom{"Room 5000", 6, {}, {}, ""});
  EXPECT_EQ(guest->ReceiveUntil<w::JoinFailed>()->code, w::ErrorCode::RoomExists);
}

TEST_F(VeskRedis, ReservationsFromManyNodesNeverOverfillARoom) {
  RedisAddress addr;
  ASSERT_TRUE(ParseRedisUrl(redis.Url(), addr));
  RedisDirectory owner(addr, 5000);
  ASSERT_TRUE(owner.Connect(nullptr));
  ASSERT_EQ(owner.Heartbeat(NodeRecord{"node-a", "127.0.0.1", 6000, 1, 1}), DirStatus::Ok);
  ASSERT_EQ(owner.ClaimRoom(RoomRecord{"Room 7000", "node-a", 6, 1, true, true}), DirStatus::Ok);

  // Eight racing nodes, each with its own connection, ask for far more places than there are.
  constexpr int kNodes = 8, kTries = 10;
  std::atomic<int> granted{0};
  std::vector<std::thread> racers;
  for (int n = 0; n < kNodes; ++n) {
    racers.emplace_back([&, n] {
      RedisDirectory dir(addr, 5000);
      if (!dir.Connect(nullptr)) return;
      for (int i = 0; i < kTries; ++i) {
        DirStatus st;
        const std::string token = "t" + std::to_string(n) + "-" + std::to_string(i);
        if (dir.ReserveRandom(0, token, 10000, &st)) ++granted;
      }
    });
  }
  for (std::thread& t : racers) t.join();
  EXPECT_EQ(granted.load(), 5);  // six places, one taken by the creator

  DirStatus st;
  EXPECT_FALSE(owner.ReserveRandom(0, "late", 10000, &st));
  EXPECT_EQ(st, DirStatus::NotFound);
  Placement p;
  EXPECT_EQ(owner.ReserveNamed("Room 7000", "late", 10000, p), DirStatus::Full);

  // Reservations that are never used run out and give their places back.
  ASSERT_EQ(owner.ClaimRoom(RoomRecord{"Room 7001", "node-a", 2, 1, true, true}), DirStatus::Ok);
  ASSERT_EQ(owner.ReserveNamed("Room 7001", "brief", 150, p), DirStatus::Ok);
  EXPECT_EQ(owner.ReserveNamed("Room 7001", "other", 10000, p), DirStatus::Full);
  std::this_thread::sleep_for(250ms);
  EXPECT_FALSE(owner.ConsumeReservation("Room 7001", "brief"));  // expired
  EXPECT_EQ(owner.ReserveNamed("Room 7001", "other", 10000, p), DirStatus::Ok);
  EXPECT_TRUE(owner.ConsumeReservation("Room 7001", "other"));
  EXPECT_FALSE(owner.ConsumeReservation("Room 7001", "other"));  // once only
}

TEST_F(VeskRedis, ADeadNodeLeavesTheDirectoryAfterTheHeartbeatTimeout) {
  RedisAddress addr;
  ASSERT_TRUE(ParseRedisUrl(redis.Url(), addr));
  RedisDirectory look(addr, kNodeTimeoutMs);
  ServerFixture b(NodeConfig(redis, "node-b"));
  auto a = std::make_unique<ServerFixture>(NodeConfig(redis, "node-a"));
  {
    auto host = Welcomed(a->server.port(), "host");
    ASSERT_TRUE(host);
    host->Send(w::CreateRoom{"Room 6000", 6, {}, {}, ""});
    ASSERT_TRUE(host->ReceiveUntil<w::Joined>());
    auto other = Welcomed(a->server.port(), "other");
    ASSERT_TRUE(other);
    other->Send(w::CreateRoom{"Room 6001", 1, {}, {}, ""});  // full at once: not in the open set
    ASSERT_TRUE(other->ReceiveUntil<w::Joined>());
    EXPECT_EQ(redis.Hash("vesk:room:Room 6001")["actors"], "1");
  }
  EXPECT_TRUE(look.NodeAlive("node-a"));

  // Node A's process dies: no goodbye, no more heartbeats.
  const auto died = std::chrono::steady_clock::now();
  a->server.Abandon();
  EXPECT_TRUE(look.NodeAlive("node-a"));  // not before its heartbeat runs out
  ASSERT_TRUE(Eventually([&] { return !look.NodeAlive("node-a"); }, 3s));
  const auto gone = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - died);
  EXPECT_LE(gone.count(), kNodeTimeoutMs + 500);
  RecordProperty("dead_node_dropped_ms", std::to_string(gone.count()));

  // The live node's next heartbeat sweeps what the dead one left in the directory.
  EXPECT_TRUE(Eventually([&] { return redis.Hash("vesk:room:Room 6000").empty(); }, 2s));
  EXPECT_TRUE(Eventually([&] { return redis.Hash("vesk:room:Room 6001").empty(); }, 2s))
      << "a full room of a dead node must not stay behind";

  // Its rooms are no longer offered, and their names are free again.
  auto guest = Welcomed(b.server.port(), "guest");
  ASSERT_TRUE(guest);
  guest->Send(w::JoinRandomRoom{0, {}});
  EXPECT_EQ(guest->ReceiveUntil<w::JoinFailed>()->code, w::ErrorCode::NoMatchFound);
  guest->Send(w::CreateRoom{"Room 6000", 6, {}, {}, ""});
  auto joined = guest->ReceiveUntil<w::Joined>();
  ASSERT_TRUE(joined);
  EXPECT_TRUE(joined->created);
  EXPECT_EQ(redis.Hash("vesk:room:Room 6000")["node"], "node-b");

  // A node that stops on purpose leaves at once.
  b.server.Stop("maintenance", 200ms);
  EXPECT_FALSE(look.NodeAlive("node-b"));
  EXPECT_TRUE(redis.Hash("vesk:room:Room 6000").empty());
}

TEST_F(VeskRedis, ANodeStartsOnlyWhenRedisAnswers) {
  ServerConfig c = NodeConfig(redis, "node-x");
  c.redisUrl = "redis://127.0.0.1:" + std::to_string(FreeLoopbackPort());
  VeskServer s(c);
  std::string error;
  VeskServer::StartError kind{};
  EXPECT_FALSE(s.Start(&error, &kind));
  EXPECT_EQ(kind, VeskServer::StartError::Directory);
  EXPECT_NE(error.find("cannot reach Redis"), std::string::npos) << error;
}

}  // namespace
}  // namespace zeph::vesk::test
