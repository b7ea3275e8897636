// zeph-master keeping its records in a real redis-server on loopback: two processes share one
// server list (registrations, updates, ownership, caps, races on the cap, expiry on the wall
// clock), signalling reaches a host on the other process (also after Redis restarts), a restarted
// process finds the records, and a Redis that is not there is a store error, never a success.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <atomic>
#include <memory>
#include <thread>

#include "tests/server/master/master_process.h"
#include "tests/server/vesk/redis_server.h"

namespace zeph::master::test {
namespace {

using Json = nlohmann::json;
using vesk::test::Redis;
using namespace std::chrono_literals;

// maxPlayers is fixed at 6. Callers vary only the port, the player count and the name, and both
// first registrations and repeated ones send this body.
std::string Body(int port, int players, const std::string& name) {
  return Json{{"port", port}, {"playerCount", players}, {"maxPlayers", 6}, {"gameName", name}}.dump();
}

// Every master in a test gets the same URL, which is what joins them. The cache time of 0 is there
// so that a list read at one process straight after a write at the other does not show an older
// list. The cap of 2 is what the 429 case and the race below count on, so changing it changes
// their numbers.
std::vector<std::string> Shared(const Redis& redis) {
  return {"--redis", redis.Url(), "--list-cache-ms", "0", "--max-registrations-per-address", "2"};
}

TEST(MasterRedis, TwoProcessesShareOneServerList) {
  Redis redis;
  if (!redis.Start()) GTEST_SKIP() << "redis-server is not installed";
  Master a(Shared(redis)), b(Shared(redis));
  ASSERT_TRUE(a.proc.WaitForLine("store=redis redis=redis://127.0.0.1:", 1s)) << a.proc.Output();

  // The last argument is the loopback address the request comes from. Different 127.0.0.x
  // addresses stand for different machines, and the record's ipaddress is expected to be this one.
  ASSERT_EQ(Put(a.port, "/api/servers/42", Body(40000, 1, "Alpha"), "127.0.0.2").status, 200);
  auto seen = b.Find(42);
  ASSERT_TRUE(seen) << "a registration at one process is listed by the other";
  EXPECT_EQ((*seen)["ipaddress"], "127.0.0.2");
  EXPECT_EQ((*seen)["gameName"], "Alpha");
  ASSERT_EQ(Put(b.port, "/api/servers/players/42/3", "{}", "127.0.0.2").status, 200);
  EXPECT_EQ((*a.Find(42))["playerCount"], 3);
  // Ownership and the per-address cap hold across the processes.
  EXPECT_EQ(Put(b.port, "/api/servers/delete/42", "{}", "127.0.0.3").status, 403);
  ASSERT_EQ(Put(b.port, "/api/servers/43", Body(40001, 1, "Beta"), "127.0.0.2").status, 200);
  EXPECT_EQ(Put(a.port, "/api/servers/44", Body(40002, 1, "Gamma"), "127.0.0.2").status, 429);
  ASSERT_EQ(Put(a.port, "/api/servers/delete/43", "{}", "127.0.0.2").status, 200);
  EXPECT_FALSE(b.Find(43));
  EXPECT_EQ(Put(a.port, "/api/servers/44", Body(40002, 1, "Gamma"), "127.0.0.2").status, 200)
      << "a removal frees the place everywhere";
  // 42 and 44 remain: 43 was deleted, and 44 was stored only at the second try.
  EXPECT_EQ(b.List().size(), 2u);
}

TEST(MasterRedis, ConcurrentRegistrationsOnTwoProcessesNeverPassTheCap) {
  Redis redis;
  if (!redis.Start()) GTEST_SKIP() << "redis-server is not installed";
  Master a(Shared(redis)), b(Shared(redis));
  constexpr int kRounds = 3, kPerProcess = 6;
  for (int round = 0; round < kRounds; ++round) {
    // Connections open first, then every request goes out at once.
    std::vector<std::unique_ptr<TlsConnection>> conns;
    for (int i = 0; i < 2 * kPerProcess; ++i)
      conns.push_back(std::make_unique<TlsConnection>(i % 2 == 0 ? a.port : b.port, "127.0.0.2"));
    std::atomic<int> ready{0}, stored{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 2 * kPerProcess; ++i)
      threads.emplace_back([&, i] {
        // Each thread counts itself in and spins until all twelve have done so; without this the
        // first threads could finish before the last ones start, and there would be no race. i is
        // captured by value because the loop goes on changing it, while the rest may be captured
        // by reference because the threads are joined within the round.
        ++ready;
        while (ready.load() < 2 * kPerProcess) std::this_thread::yield();
        // Ids differ between rounds as well as threads: round 0 uses 1000 to 1011 and round 2 uses
        // 3000 to 3011. No request can pass as an update of an existing record, which would blur
        // the count.
        const std::string target = "/api/servers/" + std::to_string(1000 * (round + 1) + i);
        if (conns[i]->Request(http::verb::put, target, Body(40000 + i, 1, "Race")).status == 200) ++stored;
      });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(stored.load(), 2) << "round " << round << ": exactly the cap is taken";
    EXPECT_EQ(a.List().size(), 2u);
    for (const Json& r : b.List())
      ASSERT_EQ(Put(b.port, "/api/servers/delete/" + std::to_string(r["serverId"].get<int64_t>()), "{}", "127.0.0.2")
                    .status,
                200);
  }
}

std::string ConnectRequest(int64_t sid, const std::string& cip) {
  return Json{{"cmd", "connect"}, {"sid", sid}, {"data", sid}, {"cip", cip}}.dump();
}

// Waits until `pattern` matches `n` keys in Redis.
bool WaitForKeys(Redis& redis, const std::string& pattern, size_t n) {
  // At most 100 looks 50 ms apart, so about five seconds pass before it gives up with false
  // instead of hanging the test.
  for (int i = 0; i < 100; ++i) {
    if (redis.Keys(pattern) == n) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

TEST(MasterRedis, AConnectRequestReachesAHostOnAnotherProcess) {
  Redis redis;
  if (!redis.Start()) GTEST_SKIP() << "redis-server is not installed";
  Master a(Shared(redis)), b(Shared(redis));
  ASSERT_EQ(Put(a.port, "/api/servers/42", Body(40000, 1, "Hosted"), "127.0.0.2").status, 200);
  // Registered, but no channel ever sends the host command for 43. This sets up the refusal that
  // differs from an unknown id.
  ASSERT_EQ(Put(a.port, "/api/servers/43", Body(40001, 1, "Hostless"), "127.0.0.2").status, 200);
  // Held by pointer so that the test can close this channel midway with reset().
  auto host = std::make_unique<WsClient>(a.port, "127.0.0.2");
  host->Send(R"({"cmd":"host","sid":42})");
  // The reply must be read before anyone joins; a connect request sent earlier could arrive before
  // the host is known and be refused.
  ASSERT_EQ(host->Read(), "hosting:42");
  WsClient joiner(b.port, "127.0.0.3");
  // On the joiner's process but not part of the exchange; its silence shows that a relayed request
  // is not sent to every channel.
  WsClient bystander(b.port, "127.0.0.4");
  joiner.Send(ConnectRequest(42, "127.0.0.3:51000"));
  EXPECT_EQ(joiner.Read(), "connect:127.0.0.2:40000");
  EXPECT_EQ(host->Read(), "connect:127.0.0.3:51000") << "the host on the other process is told";
  EXPECT_EQ(bystander.Read(300ms), std::nullopt);
  EXPECT_TRUE(b.proc.WaitForLine("relayed=1", 2s)) << b.proc.Output();
  EXPECT_TRUE(a.proc.WaitForLine("master connect relayed", 2s)) << a.proc.Output();

  // The same refusals as on one process, and the checks stay where the request came in.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {ConnectRequest(44, "127.0.0.3:51000"), "error: no such registration"},
      {ConnectRequest(43, "127.0.0.3:51000"), "error: the host is not on the channel"},
      {ConnectRequest(42, "198.51.100.7:51000"), "error: cip must be the address of this channel"},
  };
  WsClient other(b.port, "127.0.0.3");
  for (const auto& [msg, reply] : cases) {
    other.Send(msg);
    EXPECT_EQ(other.Read(), reply) << msg;
  }
  EXPECT_EQ(host->Read(300ms), std::nullopt) << "a refused request reaches no host";

  host.reset();  // the host leaves
  // Closing the channel takes effect in Redis a little later, so the test waits for the key to go.
  // The wide pattern works because 42 is the only game with a host here.
  ASSERT_TRUE(WaitForKeys(redis, "zmaster:host:*", 0)) << "its process says so in Redis";
  WsClient late(b.port, "127.0.0.5");
  // The cip matches this channel and 42 is still registered, so the expected error can come only
  // from the host having left.
  late.Send(ConnectRequest(42, "127.0.0.5:51000"));
  EXPECT_EQ(late.Read(), "error: the host is not on the channel");
}

TEST(MasterRedis, SignallingComesBackWithRedis) {
  Redis redis;
  if (!redis.Start()) GTEST_SKIP() << "redis-server is not installed";
  std::vector<std::string> args = Shared(redis);
  args.insert(args.end(), {"--record-ttl-ms", "2000"});  // sweeps every half second
  Master a(args), b(args);
  ASSERT_EQ(Put(a.port, "/api/servers/42", Body(40000, 1, "Hosted"), "127.0.0.2").status, 200);
  WsClient host(a.port, "127.0.0.2");
  host.Send(R"({"cmd":"host","sid":42})");
  ASSERT_EQ(host.Read(), "hosting:42");

  // Both masters keep the URL they were started with, so the second server has to listen on this
  // same port.
  const uint16_t port = redis.port;
  redis.Stop();
  {
    WsClient joiner(b.port, "127.0.0.3");
    joiner.Send(ConnectRequest(42, "127.0.0.3:51000"));
    EXPECT_EQ(joiner.Read(), "error: no such registration") << "without Redis nothing is found";
  }
  Redis back;
  ASSERT_TRUE(back.Start(port));  // back on the same port, and empty
  // The host's periodic update registers the game again; its process writes the host key again.
  bool stored = false;
  // The master may not have reconnected yet, so early failures are expected. Forty tries with 100
  // ms pauses allow about four seconds plus the requests themselves.
  for (int i = 0; i < 40 && !stored; ++i) {
    stored = Put(a.port, "/api/servers/42", Body(40000, 1, "Hosted"), "127.0.0.2").status == 200;
    if (!stored) std::this_thread::sleep_for(100ms);
  }
  ASSERT_TRUE(stored);
  // The host does not send its command again; its channel has stayed open through the outage, and
  // the key has to come back from that alone.
  ASSERT_TRUE(WaitForKeys(back, "zmaster:host:*", 1));
  // The listening connection subscribes again within a second or so.
  std::optional<std::string> answer;
  // Each try opens a new channel and may still read an error while the relay is down. Only an
  // answer beginning with "connect:" ends the loop early; otherwise the last answer goes to the
  // check below.
  for (int i = 0; i < 20 && !(answer && answer->rfind("connect:", 0) == 0); ++i) {
    WsClient joiner(b.port, "127.0.0.3");
    joiner.Send(ConnectRequest(42, "127.0.0.3:51000"));
    answer = joiner.Read();
    if (answer && answer->rfind("connect:", 0) == 0) break;
    std::this_thread::sleep_for(200ms);
  }
  EXPECT_EQ(answer, "connect:127.0.0.2:40000");
  EXPECT_EQ(host.Read(), "connect:127.0.0.3:51000");
}

TEST(MasterRedis, RecordsExpireOnTheWallClockForEveryProcessAndOutliveARestart) {
  Redis redis;
  if (!redis.Start()) GTEST_SKIP() << "redis-server is not installed";
  std::vector<std::string> args = Shared(redis);
  args.insert(args.end(), {"--record-ttl-ms", "800"});
  {
    // The block ends this process before the next one starts, so record 7 can be found later only
    // if it was kept in Redis.
    Master a(args);
    ASSERT_EQ(Put(a.port, "/api/servers/7", Body(5000, 1, "Short"), "127.0.0.2").status, 200);
  }
  Master b(args);  // another process, started after the first one stopped
  EXPECT_TRUE(b.Find(7)) << "the record outlives the process that took it";
  bool gone = false;
  for (int i = 0; i < 100 && !gone; ++i) {
    gone = b.List().empty();
    if (!gone) std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(gone) << "the host stopped updating: the record expires";
  // An empty list alone could mean that expired records are merely filtered out; this checks that
  // the keys themselves are gone.
  EXPECT_EQ(redis.Keys("zmaster:rec:*"), 0u) << "nothing of it is left in Redis";
}

TEST(MasterRedis, AMissingRedisIsAStoreErrorNeverASuccess) {
  {
    const uint16_t nobody = vesk::test::FreeLoopbackPort();
    ChildProcess p;
    // Started directly because this process is expected to exit by itself, with code 4, instead of
    // coming up and serving.
    ASSERT_TRUE(p.Start(ZEPH_MASTER_BIN, {"--cert", (CertDir() / "server.pem").string(), "--key",
                                          (CertDir() / "server.key").string(), "--bind-address", "127.0.0.1",
                                          "--port", "0", "--stun-port", "0", "--redis",
                                          "redis://:secret@127.0.0.1:" + std::to_string(nobody)}));
    EXPECT_EQ(p.Wait(10s), 4) << p.Output();
    EXPECT_TRUE(p.WaitForLine("cannot reach Redis", 5s)) << p.Output();
    EXPECT_EQ(p.Output().find("secret"), std::string::npos) << "the password is never logged";
  }
  Redis redis;
  if (!redis.Start()) GTEST_SKIP() << "redis-server is not installed";
  Master m(Shared(redis));
  ASSERT_EQ(Put(m.port, "/api/servers/9", Body(5000, 1, "Before"), "127.0.0.2").status, 200);
  redis.Stop();
  // The address holds only one of its two places, so the cap cannot be the reason for a refusal:
  // 503 must come from the store. Reading the list still has to answer 200.
  const HttpResult r = Put(m.port, "/api/servers/10", Body(5000, 1, "During"), "127.0.0.2");
  EXPECT_EQ(r.status, 503) << r.body;
  EXPECT_EQ(Request(m.port, http::verb::get, "/api/servers", "").status, 200) << "the master keeps answering";
  EXPECT_TRUE(m.proc.WaitForLine("master record store", 2s)) << m.proc.Output();
}

}  // namespace
}  // namespace zeph::master::test
