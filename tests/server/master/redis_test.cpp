// zeph-master keeping its records in a real redis-server on loopback: two processes share one
// server list (registrations, updates, ownership, caps and expiry on the wall clock), a restarted
// process finds the records, and a Redis that is not there is a store error, never a success.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "tests/server/master/master_process.h"
#include "tests/server/vesk/redis_server.h"

namespace zeph::master::test {
namespace {

using Json = nlohmann::json;
using vesk::test::Redis;
using namespace std::chrono_literals;

std::string Body(int port, int players, const std::string& name) {
  return Json{{"port", port}, {"playerCount", players}, {"maxPlayers", 6}, {"gameName", name}}.dump();
}

std::vector<std::string> Shared(const Redis& redis) {
  return {"--redis", redis.Url(), "--list-cache-ms", "0", "--max-registrations-per-address", "2"};
}

TEST(MasterRedis, TwoProcessesShareOneServerList) {
  Redis redis;
  if (!redis.Start()) GTEST_SKIP() << "redis-server is not installed";
  Master a(Shared(redis)), b(Shared(redis));
  ASSERT_TRUE(a.proc.WaitForLine("store=redis redis=redis://127.0.0.1:", 1s)) << a.proc.Output();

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
  EXPECT_EQ(b.List().size(), 2u);
}

TEST(MasterRedis, RecordsExpireOnTheWallClockForEveryProcessAndOutliveARestart) {
  Redis redis;
  if (!redis.Start()) GTEST_SKIP() << "redis-server is not installed";
  std::vector<std::string> args = Shared(redis);
  args.insert(args.end(), {"--record-ttl-ms", "800"});
  {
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
  EXPECT_EQ(redis.Keys("zmaster:rec:*"), 0u) << "nothing of it is left in Redis";
}

TEST(MasterRedis, AMissingRedisIsAStoreErrorNeverASuccess) {
  {
    const uint16_t nobody = vesk::test::FreeLoopbackPort();
    ChildProcess p;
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
  const HttpResult r = Put(m.port, "/api/servers/10", Body(5000, 1, "During"), "127.0.0.2");
  EXPECT_EQ(r.status, 503) << r.body;
  EXPECT_EQ(Request(m.port, http::verb::get, "/api/servers", "").status, 200) << "the master keeps answering";
  EXPECT_TRUE(m.proc.WaitForLine("master record store", 2s)) << m.proc.Output();
}

}  // namespace
}  // namespace zeph::master::test
