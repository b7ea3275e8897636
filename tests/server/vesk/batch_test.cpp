// Batched remote calls, the room's method numbers and the per-kind budgets, on a real server on
// loopback with clients on the real connection.
#include <gtest/gtest.h>

#include <thread>

#include "loopback_support.h"

namespace zeph::vesk::test {
namespace {

using net::NetTarget;
using net::Value;

w::RpcCall Call(int32_t view, std::string method, NetTarget target, int n) {
  return w::RpcCall{view, {0, std::move(method)}, target, {Value(n)}};
}
w::RpcCall Numbered(int32_t view, uint32_t number, NetTarget target, int n) {
  return w::RpcCall{view, {number, {}}, target, {Value(n)}};
}

void Meet(TestClient& host, std::initializer_list<TestClient*> others) {
  host.conn.CreateRoom("R", 6);
  host.Expect<w::Joined>();
  for (TestClient* c : others) {
    c->conn.JoinRoom("R");
    c->Expect<w::Joined>();
  }
}

class VeskBatch : public ::testing::Test {
 protected:
  VeskBatch() { Log::SetConsole(false); }
  ~VeskBatch() override { Log::SetConsole(true); }
};

TEST_F(VeskBatch, ABatchIsRelayedInOrderWithEachTargetsShareAndNamesBecomeNumbers) {
  ServerFixture f;
  TestClient a(f.server.port(), "a"), b(f.server.port(), "b"), c(f.server.port(), "c");
  ASSERT_TRUE(a.Connected() && b.Connected() && c.Connected());
  Meet(a, {&b, &c});
  // b (not master) sends one batch of every kind of target.
  b.conn.SendCalls({Call(2001, "Fire", NetTarget::All, 1), Call(2001, "Mark", NetTarget::AllViaServer, 2),
                    Call(2001, "Fire", NetTarget::MasterClient, 3), Call(2001, "Mark", NetTarget::Others, 4)});
  // Everyone learns the two numbers first, the sender too.
  for (TestClient* x : {&a, &b, &c}) {
    w::MethodsNumbered n = x->Expect<w::MethodsNumbered>();
    EXPECT_EQ(n.first, 0u);
    EXPECT_EQ(n.names, (std::vector<std::string>{"Fire", "Mark"}));
  }
  auto ns = [](const w::RpcBatchEvent& e) {
    std::vector<int> out;
    for (const w::RpcCall& k : e.calls) {
      EXPECT_FALSE(k.method.byName());
      out.push_back(*k.args[0].get<int>());
    }
    return out;
  };
  w::RpcBatchEvent toA = a.Expect<w::RpcBatchEvent>();
  EXPECT_EQ(toA.sender, 2);
  EXPECT_EQ(ns(toA), (std::vector<int>{1, 2, 3, 4}));  // the master gets its MasterClient call
  EXPECT_EQ(ns(c.Expect<w::RpcBatchEvent>()), (std::vector<int>{1, 2, 4}));
  EXPECT_EQ(ns(b.Expect<w::RpcBatchEvent>()), (std::vector<int>{2}));  // only the via-server echo
  EXPECT_EQ(toA.calls[1].method.number, 1u);
  // Numbers work from now on; a number the room never gave is refused and relays nothing.
  b.conn.SendCalls({Numbered(2001, 1, NetTarget::Others, 5), Numbered(2001, 7, NetTarget::Others, 6)});
  EXPECT_EQ(ns(a.Expect<w::RpcBatchEvent>()), (std::vector<int>{5}));
  EXPECT_EQ(b.Expect<w::Error>().code, w::ErrorCode::InvalidArgument);
  const auto until = std::chrono::steady_clock::now() + 2s;  // the snapshot refreshes on its own
  while (f.server.Snapshot().total.counters.methodsNumbered < 2 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(20ms);
  EXPECT_EQ(f.server.Snapshot().total.counters.methodsNumbered, 2u);
}

TEST_F(VeskBatch, ViaServerCallsFromSeveralSendersKeepOneOrderEverywhere) {
  ServerFixture f;
  TestClient a(f.server.port(), "a"), b(f.server.port(), "b"), c(f.server.port(), "c");
  ASSERT_TRUE(a.Connected() && b.Connected() && c.Connected());
  Meet(a, {&b, &c});
  TestClient* all[] = {&a, &b, &c};
  constexpr int kBatches = 20, kPerBatch = 3;
  std::vector<std::thread> senders;
  for (int s = 0; s < 3; ++s)
    senders.emplace_back([&, s] {
      for (int i = 0; i < kBatches; ++i) {
        std::vector<w::RpcCall> calls;
        for (int k = 0; k < kPerBatch; ++k)
          calls.push_back(Call(0, "Tick", NetTarget::AllViaServer, (s + 1) * 1000 + i * kPerBatch + k));
        all[s]->conn.SendCalls(std::move(calls));
      }
    });
  for (auto& t : senders) t.join();
  std::vector<std::vector<int>> seen(3);
  for (int s = 0; s < 3; ++s) {
    for (const w::RpcBatchEvent& e : all[s]->Collect<w::RpcBatchEvent>(3 * kBatches))
      for (const w::RpcCall& k : e.calls) seen[s].push_back(*k.args[0].get<int>());
    ASSERT_EQ(seen[s].size(), size_t{3 * kBatches * kPerBatch});
  }
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(seen[0], seen[2]);
  // Each sender's calls stay in its order within the one order.
  for (int s = 1; s <= 3; ++s) {
    int last = -1;
    for (int v : seen[0])
      if (v / 1000 == s) {
        EXPECT_GT(v, last);
        last = v;
      }
  }
}

TEST_F(VeskBatch, ALateJoinerGetsTheTableAndTheBufferedCallsByNumber) {
  ServerFixture f;
  TestClient a(f.server.port(), "a"), late(f.server.port(), "late");
  ASSERT_TRUE(a.Connected() && late.Connected());
  Meet(a, {});
  a.conn.SendCalls({Call(1001, "VeskRpcSyncVars", NetTarget::AllBuffered, 1),
                    Call(1001, "VeskRpcFire", NetTarget::All, 2),
                    Call(1001, "VeskRpcLoadEquipments", NetTarget::AllBufferedViaServer, 3)});
  ASSERT_EQ(a.Expect<w::MethodsNumbered>().names.size(), 3u);
  a.Expect<w::RpcBatchEvent>();  // the via-server echo
  late.conn.JoinRoom("R");
  w::Joined j = late.Expect<w::Joined>();
  EXPECT_EQ(j.methods, (std::vector<std::string>{"VeskRpcSyncVars", "VeskRpcFire", "VeskRpcLoadEquipments"}));
  EXPECT_EQ(j.bufferedCount, 2u);
  std::vector<w::RpcBatchEvent> replay = late.Collect<w::RpcBatchEvent>(2);
  ASSERT_EQ(replay.size(), 2u);
  EXPECT_EQ(replay[0].calls.at(0).method.number, 0u);
  EXPECT_EQ(replay[1].calls.at(0).method.number, 2u);
  EXPECT_EQ(replay[1].sender, 1);
  // A name already numbered is sent by number to everyone, the late joiner included.
  a.conn.SendCalls({Call(1001, "VeskRpcFire", NetTarget::Others, 4)});
  EXPECT_EQ(late.Expect<w::RpcBatchEvent>().calls.at(0).method, (w::MethodRef{1, {}}));
  EXPECT_EQ(late.Count<w::MethodsNumbered>(), 0u);
}

// A full match's master, by the measured figures (bench/net_enet/match_traffic --ai 20): per
// second 10 stream messages of 21 poses and 38 calls; sent here at twice that. A flooder
// sends ten times the call cap.
TEST_F(VeskBatch, AFullMatchLoadStaysAndAFloodIsKicked) {
  ServerConfig cfg = LoopbackConfig();
  ServerFixture f(cfg);
  TestClient master(f.server.port(), "master"), flood(f.server.port(), "flood"), other(f.server.port(), "o");
  ASSERT_TRUE(master.Connected() && flood.Connected() && other.Connected());
  Meet(master, {&flood, &other});
  std::vector<w::StreamEntry> poses;
  for (int v = 0; v < 21; ++v)
    poses.push_back({v == 0 ? 1001 : 999 - v, {Value(Vector3(1, 2, 3)), Value(Quaternion::identity())}});
  const auto start = std::chrono::steady_clock::now();
  int ticks = 0;
  while (std::chrono::steady_clock::now() - start < 4500ms) {
    // 20 send ticks a second: a stream and about 4 calls each.
    master.conn.SendStream(poses);
    std::vector<w::RpcCall> calls;
    for (int k = 0; k < 4; ++k) calls.push_back(Call(999 - k, "MatchTurretFire", NetTarget::All, k));
    master.conn.SendCalls(std::move(calls));
    if (flood.conn.IsConnected()) {
      std::vector<w::RpcCall> burst;
      for (int k = 0; k < 120; ++k) burst.push_back(Call(2001, "VeskRpcFire", NetTarget::All, k));
      flood.conn.SendCalls(std::move(burst));
    }
    ++ticks;
    std::this_thread::sleep_until(start + ticks * 50ms);
    master.backlog.clear();
    other.backlog.clear();
    master.Pump();
    other.Pump();
  }
  net::Disconnected d = flood.Expect<net::Disconnected>(2s);
  EXPECT_EQ(d.cause, net::DisconnectCause::Kicked);
  EXPECT_NE(d.message.find("more than 240 calls per second"), std::string::npos) << d.message;
  master.Pump();
  for (const auto& e : master.backlog)
    if (const auto* err = std::get_if<w::Error>(&e)) ADD_FAILURE() << "master refused: " << err->message;
  EXPECT_TRUE(master.conn.IsConnected());
  EXPECT_FALSE(master.Next<net::Disconnected>(100ms).has_value());
}

}  // namespace
}  // namespace zeph::vesk::test
