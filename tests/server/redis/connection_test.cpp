// The Redis URL forms, and one connection to a real redis-server on loopback that heals itself
// once the server is back.
#include <gtest/gtest.h>
#include <hiredis.h>

#include <chrono>
#include <thread>

#include "platform/core/log.h"
#include "server/redis/redis_connection.h"
#include "tests/server/vesk/redis_server.h"

namespace zeph::redis {
namespace {

using vesk::test::Redis;

TEST(RedisUrl, ParsesEveryFormAndRefusesTheRest) {
  struct Case {
    const char* url;
    bool ok;
    const char* host;
    uint16_t port;
    int db;
    const char* password;
  };
  // A missing port becomes 6379 and a missing database 0; the scheme is optional, and a user name
  // is accepted but only the password is kept. The refused rows cover both ends of the port range
  // (0 and 65536), trailing letters, an empty port, a database that is not a number or has five
  // digits, and an empty host with and without a password.
  const Case cases[] = {
      {"redis://127.0.0.1:6380", true, "127.0.0.1", 6380, 0, ""},
      {"redis://:s3cret@10.0.0.1:7000/2", true, "10.0.0.1", 7000, 2, "s3cret"},
      {"redis://user:pw@host/", true, "host", 6379, 0, "pw"},
      {"localhost", true, "localhost", 6379, 0, ""},
      {"localhost:1", true, "localhost", 1, 0, ""},
      {"redis://host:0", false, "", 0, 0, ""},
      {"redis://host:65536", false, "", 0, 0, ""},
      {"redis://host:12ab", false, "", 0, 0, ""},
      {"redis://host:", false, "", 0, 0, ""},
      {"redis://host/x", false, "", 0, 0, ""},
      {"redis://host/12345", false, "", 0, 0, ""},
      {"redis://", false, "", 0, 0, ""},
      {"redis://:pw@:6379", false, "", 0, 0, ""},
  };
  for (const Case& c : cases) {
    RedisAddress a;
    // A marker that shows whether a refused URL wrote anything, for instance a host parsed before
    // the bad port was reached.
    a.host = "untouched";
    EXPECT_EQ(ParseRedisUrl(c.url, a), c.ok) << c.url;
    if (!c.ok) {
      EXPECT_EQ(a.host, "untouched") << "a refused URL leaves the address alone: " << c.url;
      // The other fields in a refused row are fillers and must not be compared.
      continue;
    }
    EXPECT_EQ(a.host, c.host) << c.url;
    EXPECT_EQ(a.port, c.port) << c.url;
    EXPECT_EQ(a.db, c.db) << c.url;
    EXPECT_EQ(a.password, c.password) << c.url;
  }
}

TEST(RedisUrl, TheRedactedFormNeverShowsThePassword) {
  EXPECT_EQ(RedactRedisUrl("redis://:s3cret@10.0.0.1:7000/2"), "redis://***@10.0.0.1:7000/2");
  // Everything before the @ is replaced, the user name included, and this also works without a
  // scheme. A URL with no @ comes back unchanged.
  EXPECT_EQ(RedactRedisUrl("u:s3cret@host"), "***@host");
  EXPECT_EQ(RedactRedisUrl("redis://127.0.0.1:6379"), "redis://127.0.0.1:6379");
}

// Each test gets a server of its own, so it can stop it without disturbing the others.
class RedisConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log::SetConsole(false);
    // Looking for the program first separates a machine without Redis, which skips, from a server
    // that fails to start, which is a failure. TearDown runs after a skip too, so console logging
    // is turned on again.
    if (vesk::test::FindOnPath("redis-server").empty()) GTEST_SKIP() << "redis-server is not installed";
    ASSERT_TRUE(redis.Start()) << redis.proc.Output();
  }
  void TearDown() override { Log::SetConsole(true); }
  RedisAddress Address() const {
    // Only the port is set. The host keeps its default, which the missing-server test expects to
    // read as 127.0.0.1.
    RedisAddress a;
    a.port = redis.port;
    return a;
  }
  Redis redis;
};

TEST_F(RedisConnectionTest, CommandsAndScriptsAnswerAndAnErrorReplyIsNull) {
  RedisConnection conn(Address(), "test store");
  std::string error;
  ASSERT_TRUE(conn.Connect(&error)) << error;
  // The length of 3 is needed: built from the bare literal, the string would end at the zero byte
  // and hold only "a", and the check would prove nothing about binary data.
  Reply set = conn.Command({"SET", "k", std::string("a\0b", 3)});
  ASSERT_TRUE(set);
  Reply get = conn.Command({"GET", "k"});
  ASSERT_TRUE(get);
  EXPECT_EQ(Str(get.get()), std::string("a\0b", 3)) << "binary-safe arguments";
  // Script arguments arrive as strings, hence tonumber; "40" and "2" add up to 42, which Redis
  // returns as an integer reply.
  Reply sum = conn.Eval("return tonumber(ARGV[1]) + tonumber(ARGV[2])", {"40", "2"});
  ASSERT_TRUE(sum);
  EXPECT_EQ(sum->type, REDIS_REPLY_INTEGER);
  EXPECT_EQ(sum->integer, 42);
  EXPECT_FALSE(conn.Eval("this is not lua", {})) << "a script error is no answer";
  EXPECT_FALSE(conn.Command({"NOSUCHCOMMAND"}));
  EXPECT_TRUE(conn.Command({"PING"})) << "an error reply leaves the connection usable";
}

TEST_F(RedisConnectionTest, AWrongPasswordOrAMissingServerIsAReasonNeverAConnection) {
  RedisAddress wrong = Address();
  // The other tests connect to this server without a password, so sending one is what gets
  // refused.
  wrong.password = "nope";
  RedisConnection conn(wrong, "test store");
  std::string error;
  EXPECT_FALSE(conn.Connect(&error));
  EXPECT_EQ(error, "Redis refused the password");
  EXPECT_EQ(error.find("nope"), std::string::npos);

  RedisAddress gone = Address();
  redis.Stop();
  RedisConnection down(gone, "test store");
  // The same string still holds the password error from above, so Connect has to replace it for
  // the next check to pass.
  EXPECT_FALSE(down.Connect(&error));
  EXPECT_NE(error.find("cannot reach Redis at 127.0.0.1:"), std::string::npos) << error;
  EXPECT_FALSE(down.Command({"PING"})) << "nothing answers while the server is away";
}

TEST_F(RedisConnectionTest, ALostConnectionComesBackOnItsOwnWhenTheServerReturns) {
  RedisConnection conn(Address(), "test store");
  std::string error;
  ASSERT_TRUE(conn.Connect(&error)) << error;
  ASSERT_TRUE(conn.Command({"PING"}));
  const uint16_t port = redis.port;
  redis.Stop();
  // The first PING meets a connection that was working until now, the second one a connection
  // already known to be lost. Both must give an empty reply.
  EXPECT_FALSE(conn.Command({"PING"})) << "the server went away";
  EXPECT_FALSE(conn.Command({"PING"})) << "still away";
  // The same port again, then the connection reconnects by itself after its pause.
  Redis again;
  ASSERT_TRUE(again.Start(port)) << again.proc.Output();
  bool back = false;
  // A steady clock keeps the four-second limit unaffected by changes to the system time.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(4);
  while (!back && std::chrono::steady_clock::now() < end) {
    // Connect is not called again, so a reply here proves that the object reconnected by itself.
    // Failed tries are expected until its pause is over.
    back = static_cast<bool>(conn.Command({"PING"}));
    if (!back) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(back);
}

}  // namespace
}  // namespace zeph::redis
