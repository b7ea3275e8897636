// Remote calls through the game's client path against a real vesk server on loopback: the calls
// of one send tick leave in one message, keep their order and targets, and a late joiner
// understands the room's method numbers.
#include <gtest/gtest.h>

#include "online_support.h"
#include "platform/net/client/player.h"

namespace zeph::test {
namespace {

class BatchOnlineTest : public ::testing::Test {
 protected:
  BatchOnlineTest() : server(OnlineServerConfig()) {
    std::string error;
    EXPECT_TRUE(server.Start(&error)) << error;
    address = "127.0.0.1:" + std::to_string(server.port());
    a = std::make_unique<OnlineClient>(address, "Ann");
    b = std::make_unique<OnlineClient>(address, "Bob");
    c = std::make_unique<OnlineClient>(address, "Cyd");
  }

  void Join(OnlineClient& x, Clients& with) {
    ASSERT_TRUE(x.net.ConnectUsingSettings());
    ASSERT_TRUE(PumpUntil(with, [&] { return x.net.IsConnectedAndReady(); }));
    ASSERT_TRUE(&x == a.get() ? x.net.CreateRoom("Room 1000", 6) : x.net.JoinRoom("Room 1000"));
    ASSERT_TRUE(PumpUntil(with, [&] { return x.net.InRoom(); }));
  }

  vesk::VeskServer server;
  std::string address;
  std::unique_ptr<OnlineClient> a, b, c;
};

TEST_F(BatchOnlineTest, CallsOfOneSendTickTravelTogetherInOrderAndALateJoinerReadsTheirNumbers) {
  Clients ab{a.get(), b.get()};
  Join(*a, ab);
  Join(*b, ab);
  int ship = 0;
  {
    World::Scope s(a->world);
    ship = a->net.Instantiate("Ship", {0, 0, 0}, Quaternion::identity())->GetComponent<NetView>()->ViewID();
  }
  ASSERT_TRUE(PumpUntil(ab, [&] { return b->View(ship) != nullptr; }));
  for (OnlineClient* x : ab) x->log.lines.clear();

  const net::MessageCounters before = a->transport->connection().SentMessages();
  {
    World::Scope s(a->world);
    NetView* v = a->View(ship);
    ASSERT_TRUE(v->RPC("VeskRpcMark", NetTarget::All, 1));
    ASSERT_TRUE(v->RPC("VeskRpcMark", NetTarget::AllViaServer, 2));
    ASSERT_TRUE(v->RPC("VeskRpcMark", NetTarget::AllBuffered, 3));
    ASSERT_TRUE(v->RPC("VeskRpcMark", NetTarget::Others, 4));
    ASSERT_TRUE(v->RPC("VeskRpcFire", NetTarget::AllBufferedViaServer, std::string("WeaponL")));
  }
  // All and AllBuffered ran on the sender at once; the rest waits for the server.
  EXPECT_EQ(a->log.With("Mark"), (std::vector<std::string>{"Mark 1 from 1", "Mark 3 from 1"}));
  ASSERT_TRUE(PumpUntil(ab, [&] { return CountWith(b->log, "Fire") == 1 && CountWith(a->log, "Fire") == 1; }));
  EXPECT_EQ(b->log.lines, (std::vector<std::string>{"Mark 1 from 1", "Mark 2 from 1", "Mark 3 from 1",
                                                    "Mark 4 from 1", "Fire WeaponL from 1"}));
  EXPECT_EQ(a->log.lines, (std::vector<std::string>{"Mark 1 from 1", "Mark 3 from 1", "Mark 2 from 1",
                                                    "Fire WeaponL from 1"}));
  const net::MessageCounters after = a->transport->connection().SentMessages();
  EXPECT_EQ(after.calls - before.calls, 5u);
  EXPECT_EQ(after.callMessages - before.callMessages, 1u) << "one message for the send tick";

  // C joins late: the buffered calls arrive by number and run; so do new ones.
  Clients abc{a.get(), b.get(), c.get()};
  Join(*c, abc);
  ASSERT_TRUE(PumpUntil(abc, [&] { return CountWith(c->log, "Fire") == 1; }));
  EXPECT_EQ(c->log.With("Mark"), (std::vector<std::string>{"Mark 3 from 1"}));
  {
    World::Scope s(a->world);
    ASSERT_TRUE(a->View(ship)->RPC("VeskRpcMark", NetTarget::Others, 5));
  }
  {
    World::Scope s(c->world);  // C names a numbered method too
    ASSERT_TRUE(c->View(ship)->RPC("VeskRpcMark", NetTarget::Others, 6));
  }
  ASSERT_TRUE(PumpUntil(abc, [&] {
    return CountWith(c->log, "Mark 5") == 1 && CountWith(a->log, "Mark 6") == 1 && CountWith(b->log, "Mark 6") == 1;
  }));
  EXPECT_EQ(CountWith(b->log, "Mark 6 from 3"), 1u);
  for (OnlineClient* x : abc) EXPECT_EQ(x->net.RefusedCallCount(), 0u);
}

}  // namespace
}  // namespace zeph::test
