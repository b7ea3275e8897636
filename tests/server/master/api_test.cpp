// The master's logic without sockets: the STUN codec, address parsing, the rate limiter, the
// records on a real SQLite file, and the signalling hub's rules.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/net/stun/stun.h"
#include "server/master/api.h"

namespace zeph::master {
namespace {

// Drives the master's logic by direct calls, with the time passed in as a number of milliseconds,
// so expiry, rates and caching are checked without waiting. The store tests open an SQLite file of
// their own; a MasterApi writes records into it and a SignalHub looks games up in the same store,
// so a game has to be registered by a PUT before a channel can announce or join it. The lambda
// handed to MasterApi supplies fresh ids, which makes them predictable. The hub appends what it
// would send to an out list, and the tests read channel numbers and texts from there.
TEST(MasterStunCodec, RoundTripAndRefusals) {
  const stun::TransactionId id{9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2};
  const auto req = stun::BindingRequest(id);
  ASSERT_EQ(req.size(), 20u);
  EXPECT_EQ(stun::ParseBindingRequest(req.data(), req.size()), id);
  // The address is one number with the first octet on top: 0xC6 is 198, 0x33 is 51, 0x64 is 100
  // and 0x07 is 7.
  const auto res = stun::BindingResponse(id, {0xC6336407, 51000});  // 198.51.100.7
  const auto mapped = stun::ParseBindingResponse(res.data(), res.size(), id);
  ASSERT_TRUE(mapped);
  EXPECT_EQ(mapped->ipv4, 0xC6336407u);
  EXPECT_EQ(mapped->port, 51000);
  stun::TransactionId other = id;
  // One flipped bit in the id is enough to refuse the response, so a reply to another request
  // cannot pass for the answer to this one.
  other[0] ^= 1;
  EXPECT_FALSE(stun::ParseBindingResponse(res.data(), res.size(), other));
  // Truncated, a wrong cookie, a length that lies, an attribute running past the end.
  std::vector<std::vector<uint8_t>> bad = {std::vector<uint8_t>(req.begin(), req.begin() + 19), req, req, res};
  // A STUN header is 20 bytes: type at 0, length at 2, cookie at 4, id at 8. Byte 4 spoils the
  // cookie. Byte 3 claims 4 bytes of attributes where none follow. In the response the first
  // attribute starts at 20, so byte 23 is the low half of its length.
  bad[1][4] ^= 0xFF;
  bad[2][3] = 4;
  bad[3][23] = 40;
  for (size_t i = 0; i < bad.size(); ++i) {
    // Both parsers get all four, so neither may accept a damaged message of its own kind or one of
    // the other kind.
    EXPECT_FALSE(stun::ParseBindingRequest(bad[i].data(), bad[i].size())) << i;
    EXPECT_FALSE(stun::ParseBindingResponse(bad[i].data(), bad[i].size(), id)) << i;
  }
}

TEST(MasterParse, Ipv4EndpointsAndDecimals) {
  // The accepted rows sit on the bounds: octets from 0 to 255, ports from 1 to 65535. The refused
  // ones are a step outside, or carry a sign, a space, too many digits or a part too many.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"198.51.100.7:51000", true}, {"0.0.0.0:1", true},          {"255.255.255.255:65535", true},
      {"198.51.100.7", false},      {"198.51.100.7:0", false},    {"198.51.100.7:65536", false},
      {"198.51.100:1", false},      {"198.51.100.256:1", false},  {"1.2.3.4:5:6", false},
      {"1.2.3.4:+5", false},        {"1.2.3.0004:5", false},      {"a.b.c.d:1", false},
      {":", false},                 {"", false},                  {"1.2.3.4: 5", false}};
  for (const auto& [text, ok] : cases) {
    std::string ip;
    int port = 0;
    EXPECT_EQ(ParseIpv4Endpoint(text, &ip, &port), ok) << text;
  }
  EXPECT_EQ(ParseDecimal("42"), 42);
  // The largest int64 is still read, and one more is refused instead of wrapping round. Since -1
  // marks a refusal, the parser can only serve numbers that are never negative.
  EXPECT_EQ(ParseDecimal("9223372036854775807"), INT64_MAX);
  EXPECT_EQ(ParseDecimal("9223372036854775808"), -1);
  EXPECT_EQ(ParseDecimal("-1"), -1);
  EXPECT_EQ(ParseDecimal("1,000"), -1);
  EXPECT_EQ(ParseDecimal(""), -1);
}

TEST(MasterRateLimiter, BurstThenRate) {
  // Ten tokens a second with room for three. The burst is spent at 0, at 50 ms only half a token
  // is back, and at 100 ms a whole one is. The refusals in between do not delay the refill.
  RateLimiter r(10, 3);
  EXPECT_TRUE(r.Allow("a", 0));
  EXPECT_TRUE(r.Allow("a", 0));
  EXPECT_TRUE(r.Allow("a", 0));
  EXPECT_FALSE(r.Allow("a", 0));
  EXPECT_TRUE(r.Allow("b", 0));  // addresses are counted apart
  EXPECT_FALSE(r.Allow("a", 50));
  EXPECT_TRUE(r.Allow("a", 100));  // one token back after 1/rate
}

class MasterStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep test binaries running side by side, and tests within
    // one, off each other's file.
    path_ = std::filesystem::temp_directory_path() /
            ("zeph-master-" + std::to_string(getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".sqlite");
    // A file left by a killed run with the same process id would bring its old records into this
    // test.
    std::filesystem::remove(path_);
    store_ = OpenSqliteStore(path_.string(), nullptr);
    ASSERT_TRUE(store_);
    cfg_.certFile = cfg_.keyFile = "unused";
    // A record written at time t is listed until t + 1000; the times used in the tests are chosen
    // around that.
    cfg_.recordTtlMs = 1000;
  }
  void TearDown() override {
    // The store is closed first, so SQLite has let go of the file before it and its write-ahead
    // log companions are deleted. Removing one that does not exist is no error.
    store_.reset();
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path_.string() + suffix);
  }
  std::filesystem::path path_;
  std::unique_ptr<RecordStore> store_;
  MasterConfig cfg_;
};

TEST_F(MasterStoreTest, RecordsOutliveTheProcessUntilTheyExpire) {
  {
    MasterApi api(*store_, cfg_, [] { return int64_t{1234}; });
    EXPECT_EQ(api.Handle("PUT", "/api/servers/0", R"({"port":5,"playerCount":0,"maxPlayers":2,"gameName":"n"})",
                         "10.0.0.1", 100)
                  .status,
              200);
  }
  // The second store is opened before the assignment destroys the first. The new api below would
  // hand out id 1, so finding 1234 proves that the record came from the file.
  store_ = OpenSqliteStore(path_.string(), nullptr);
  MasterApi api(*store_, cfg_, [] { return int64_t{1}; });
  EXPECT_NE(api.Handle("GET", "/api/servers", "", "10.0.0.2", 500).body.find("\"serverId\":1234"), std::string::npos);
  // Written at 100 with a lifetime of 1000, the record is there at 500 and gone at 1200.
  EXPECT_EQ(api.Handle("GET", "/api/servers", "", "10.0.0.2", 1200).body, "{\"Items\":[]}");
}

TEST_F(MasterStoreTest, HubSendsConnectOnlyToTheTwoParties) {
  MasterApi api(*store_, cfg_, [] { return int64_t{1}; });
  ASSERT_EQ(api.Handle("PUT", "/api/servers/7", R"({"port":4000,"playerCount":1,"maxPlayers":6,"gameName":"g"})",
                       "10.0.0.1", 0)
                .status,
            200);
  SignalHub hub(*store_, cfg_);
  hub.Open(1, "10.0.0.1");
  hub.Open(2, "10.0.0.2");
  hub.Open(3, "10.0.0.3");
  std::vector<SignalHub::Out> out;
  std::string why;
  EXPECT_EQ(hub.OnMessage(1, R"({"cmd":"host","sid":7})", 0, &out, &why), SignalHub::Verdict::Ok);
  // Drops what announcing the game sent, so that the count below covers the connect request alone.
  out.clear();
  EXPECT_EQ(hub.OnMessage(2, R"({"cmd": "connect", "sid": 7, "data": 7,  "cip": "10.0.0.2:5555"})", 0, &out, &why),
            SignalHub::Verdict::Ok);
  // The host is told the joiner's cip, and the joiner the address and port from the record.
  // Exactly two entries means that channel 3, though open, gets nothing.
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].channel, 1u);
  EXPECT_EQ(out[0].text, "connect:10.0.0.2:5555");
  EXPECT_EQ(out[1].channel, 2u);
  EXPECT_EQ(out[1].text, "connect:10.0.0.1:4000");
  // The host's channel gone: no connect for anyone.
  hub.Closed(1);
  out.clear();
  // At time 0 the record is still valid, so the refusal can only come from the missing host
  // channel. The one entry goes back to the asker.
  EXPECT_EQ(hub.OnMessage(3, R"({"cmd":"connect","sid":7,"data":7,"cip":"10.0.0.3:1"})", 0, &out, &why),
            SignalHub::Verdict::Refused);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].channel, 3u);
  // An expired record cannot be joined either.
  hub.Open(4, "10.0.0.1");
  out.clear();
  EXPECT_EQ(hub.OnMessage(4, R"({"cmd":"host","sid":7})", 5000, &out, &why), SignalHub::Verdict::Refused);
  EXPECT_EQ(why, "no such registration");
  // Text that is not JSON ends the channel at once, while a readable request that cannot be met is
  // merely refused.
  EXPECT_EQ(hub.OnMessage(4, "not json", 0, &out, &why), SignalHub::Verdict::Close);
}

TEST_F(MasterStoreTest, ListReplyIsReusedUntilARecordChangesOrExpires) {
  // Far longer than the times used below, so a change can only show because the cached reply was
  // dropped, not because it grew old.
  cfg_.listCacheMs = 60000;
  MasterApi api(*store_, cfg_, [] { return int64_t{1}; });
  auto list = [&](int64_t now) { return api.Handle("GET", "/api/servers", "", "10.0.0.9", now).body; };
  const std::string body = R"({"port":4000,"playerCount":1,"maxPlayers":6,"gameName":"g"})";
  // Puts an empty list in the cache first, which the registration then has to displace.
  EXPECT_EQ(list(0), "{\"Items\":[]}");
  ASSERT_EQ(api.Handle("PUT", "/api/servers/7", body, "10.0.0.1", 10).status, 200);
  EXPECT_NE(list(20).find("\"serverId\":7"), std::string::npos) << "a registration shows at once";
  ASSERT_EQ(api.Handle("PUT", "/api/servers/players/7/3", "{}", "10.0.0.1", 30).status, 200);
  EXPECT_NE(list(40).find("\"playerCount\":3"), std::string::npos) << "an update shows at once";
  ASSERT_EQ(api.Handle("PUT", "/api/servers/8", body, "10.0.0.2", 50).status, 200);
  ASSERT_EQ(api.Handle("PUT", "/api/servers/delete/7", "{}", "10.0.0.1", 60).status, 200);
  EXPECT_EQ(list(70).find("\"serverId\":7"), std::string::npos) << "a removal shows at once";
  // Record 8 was last written at 50: it expires at 1050, and the list says so at once.
  EXPECT_NE(list(1000).find("\"serverId\":8"), std::string::npos);
  EXPECT_EQ(list(1100), "{\"Items\":[]}");
  // A write by another process sharing the store shows once list-cache-ms has passed.
  cfg_.listCacheMs = 500;
  EXPECT_EQ(list(1200), "{\"Items\":[]}");
  HostRecord other{9, "10.0.0.3", 4000, 1, 6, "elsewhere", "10.0.0.3", 1200};
  // Written straight to the store, so the api is not told of it. The cached empty list is at most
  // 200 ms old at 1300 and may still be served; by 1800 it is past 500. This counts on the api
  // seeing the change made to cfg_ after it was built.
  store_->Put(other);
  EXPECT_EQ(list(1300), "{\"Items\":[]}");
  EXPECT_NE(list(1800).find("\"serverId\":9"), std::string::npos);
}

TEST_F(MasterStoreTest, AChannelHostsAtMostItsShareOfGames) {
  cfg_.maxHostsPerChannel = 2;
  // Room for the three registrations from one address, so that only the limit per channel is at
  // work.
  cfg_.maxRegistrationsPerAddress = 10;
  MasterApi api(*store_, cfg_, [] { return int64_t{1}; });
  for (int id = 1; id <= 3; ++id)
    ASSERT_EQ(api.Handle("PUT", "/api/servers/" + std::to_string(id),
                         R"({"port":4000,"playerCount":1,"maxPlayers":6,"gameName":"g"})", "10.0.0.1", 0)
                  .status,
              200);
  SignalHub hub(*store_, cfg_);
  hub.Open(1, "10.0.0.1");
  hub.Open(2, "10.0.0.1");
  std::vector<SignalHub::Out> out;
  std::string why;
  auto host = [&](uint64_t ch, int sid) {
    return hub.OnMessage(ch, R"({"cmd":"host","sid":)" + std::to_string(sid) + "}", 0, &out, &why);
  };
  EXPECT_FALSE(hub.IsHost(1));
  EXPECT_EQ(host(1, 1), SignalHub::Verdict::Ok);
  EXPECT_EQ(host(1, 1), SignalHub::Verdict::Ok) << "announcing the same game again costs nothing";
  EXPECT_EQ(host(1, 2), SignalHub::Verdict::Ok);
  EXPECT_EQ(host(1, 3), SignalHub::Verdict::Refused);
  EXPECT_EQ(why, "too many games announced on this channel");
  EXPECT_TRUE(hub.IsHost(1));
  // A game moved to another channel frees its place on the first.
  EXPECT_EQ(host(2, 2), SignalHub::Verdict::Ok);
  // Channel 1 held games 1 and 2. With 2 gone to channel 2 it holds one, and game 3 fits.
  EXPECT_EQ(host(1, 3), SignalHub::Verdict::Ok);
  hub.Closed(1);
  // Closing the first channel must not take along the game that had moved away from it.
  EXPECT_TRUE(hub.IsHost(2));
}

}  // namespace
}  // namespace zeph::master
