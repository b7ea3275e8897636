// Who may call what, against a real vesk server on loopback: a client that writes the protocol
// itself sends calls the game would never send, and the receiving game clients refuse what the
// method's sender rule does not allow, from the sender the server stamped.
#include <gtest/gtest.h>

#include "online_support.h"
#include "platform/net/client/player.h"
#include "platform/net/wire/client_connection.h"

namespace zeph::test {
namespace {

class AuthorityOnlineTest : public ::testing::Test {
 protected:
  AuthorityOnlineTest() : server(OnlineServerConfig()) {
    std::string error;
    EXPECT_TRUE(server.Start(&error)) << error;
    address = "127.0.0.1:" + std::to_string(server.port());
    a = std::make_unique<OnlineClient>(address, "Ann");
    b = std::make_unique<OnlineClient>(address, "Bob");
    all = {a.get(), b.get()};
  }
  ~AuthorityOnlineTest() override {
    eve.Disconnect();
    server.Stop();
  }

  // A (master) creates the room and a ship, B joins and makes a ship, Eve joins by hand.
  void MakeRoom() {
    for (OnlineClient* x : all) ASSERT_TRUE(x->net.ConnectUsingSettings());
    ASSERT_TRUE(PumpUntil(all, [&] {
      return a->net.IsConnectedAndReady() && b->net.IsConnectedAndReady();
    }));
    ASSERT_TRUE(a->net.CreateRoom("Room 4711", 6));
    ASSERT_TRUE(PumpUntil(all, [&] { return a->net.InRoom(); }));
    ASSERT_TRUE(b->net.JoinRoom("Room 4711"));
    ASSERT_TRUE(PumpUntil(all, [&] { return b->net.InRoom(); }));
    for (OnlineClient* x : all) {
      World::Scope s(x->world);
      GameObject* ship = x->net.Instantiate("Ship", {0, 0, 0}, Quaternion::identity());
      ASSERT_NE(ship, nullptr);
      (x == a.get() ? shipA : shipB) = ship->GetComponent<NetView>()->ViewID();
    }
    ASSERT_TRUE(PumpUntil(all, [&] { return a->View(shipB) && b->View(shipA); }));

    net::ConnectionSettings s;
    s.port = static_cast<uint16_t>(server.port());
    s.nickname = "Eve";
    ASSERT_TRUE(eve.Connect(s));
    ASSERT_TRUE(PumpEve([&](const net::ClientEvent& e) {
      if (std::holds_alternative<net::wire::Welcome>(e)) eve.JoinRoom("Room 4711");
      if (auto* j = std::get_if<net::wire::Joined>(&e)) eveActor = j->actorNumber;
      return eveActor != 0;
    }));
    ASSERT_TRUE(PumpUntil(all, [&] { return a->net.CurrentRoom()->PlayerCount() == 3; }));
    for (OnlineClient* x : all) x->log.lines.clear();
  }

  // Polls Eve (and ticks the game clients) until done(event) says so.
  bool PumpEve(const std::function<bool(const net::ClientEvent&)>& done) {
    bool ok = false;
    PumpUntil(all, [&] {
      net::ClientEvent e;
      while (!ok && eve.Poll(e)) ok = done(e);
      return ok;
    });
    return ok;
  }

  Gun* GunOf(OnlineClient& x, int view) {
    NetView* v = x.View(view);
    return v ? v->GetComponent<Gun>() : nullptr;
  }

  vesk::VeskServer server;
  std::string address;
  std::unique_ptr<OnlineClient> a, b;
  Clients all;
  net::VeskClientConnection eve;
  int eveActor = 0;
  int shipA = 0, shipB = 0;
};

TEST_F(AuthorityOnlineTest, AForgedMasterCallChangesNothingAndIsLoggedOncePerSender) {
  MakeRoom();
  LogCapture log;
  // Eve is not the master: her "death" of A's ship, twice, then a call anyone may make.
  eve.RaiseRpc(shipA, "VeskRpcDeath", net::NetTarget::All, {});
  eve.RaiseRpc(shipA, "VeskRpcDeath", net::NetTarget::AllBuffered, {});
  eve.RaiseRpc(shipA, "VeskRpcMark", net::NetTarget::All, {net::Value(7)});
  ASSERT_TRUE(PumpUntil(all, [&] { return CountWith(a->log, "Mark 7") == 1 && CountWith(b->log, "Mark 7") == 1; }));
  for (OnlineClient* x : all) {
    EXPECT_EQ(GunOf(*x, shipA)->deaths, 0);
    EXPECT_EQ(CountWith(x->log, "Death"), 0u);
    EXPECT_EQ(x->net.RefusedCallCount(), 2u);
  }
  const std::string line = "Remote call \"VeskRpcDeath\" from actor " + std::to_string(eveActor) + " on view " +
                           std::to_string(shipA) + " ('Ship') refused: only the master client may send it";
  EXPECT_EQ(log.Count(line), 2) << "once on each of the two receivers";

  // The master's own death call runs everywhere.
  {
    World::Scope s(a->world);
    ASSERT_TRUE(a->View(shipB)->RPC("VeskRpcDeath", NetTarget::All));
  }
  ASSERT_TRUE(PumpUntil(all, [&] { return GunOf(*b, shipB)->deaths == 1; }));
  EXPECT_EQ(GunOf(*a, shipB)->deaths, 1);
  EXPECT_EQ(b->net.RefusedCallCount(), 2u);
}

TEST_F(AuthorityOnlineTest, AnOwnerCallFromSomeoneElseIsRefused) {
  MakeRoom();
  // B's ship fires only from B: from Eve, and from A (who is master but not the owner), refused.
  eve.RaiseRpc(shipB, "VeskRpcFire", net::NetTarget::All, {net::Value("WeaponL")});
  {
    World::Scope s(a->world);
    LogCapture log;
    EXPECT_FALSE(a->View(shipB)->RPC("VeskRpcFire", NetTarget::All, std::string("WeaponR")));
    EXPECT_TRUE(log.Contains("refused: only the owner of the view may send it"));
  }
  EXPECT_EQ(a->net.RefusedCallCount(), 1u);
  {
    World::Scope s(b->world);
    ASSERT_TRUE(b->View(shipB)->RPC("VeskRpcFire", NetTarget::All, std::string("WeaponR")));
  }
  // Eve's call and B's travel on different connections, so either may reach A first: wait for
  // both refusals as well as B's call.
  ASSERT_TRUE(PumpUntil(all, [&] {
    return CountWith(a->log, "Fire WeaponR from 2") == 1 && a->net.RefusedCallCount() >= 2 &&
           b->net.RefusedCallCount() >= 1;
  }));
  for (OnlineClient* x : all) EXPECT_EQ(CountWith(x->log, "Fire WeaponL"), 0u);
  EXPECT_EQ(a->net.RefusedCallCount(), 2u);
  EXPECT_EQ(b->net.RefusedCallCount(), 1u);
  EXPECT_EQ(CountWith(b->log, "Fire WeaponR from 2"), 1u);
}

TEST_F(AuthorityOnlineTest, TheNewMasterMayCountOnceTheOldOneLeft) {
  MakeRoom();
  // Master rule follows the room's master: after A leaves, B (lowest active) may send deaths.
  eve.RaiseRpc(shipB, "VeskRpcDeath", net::NetTarget::All, {});
  ASSERT_TRUE(PumpUntil(all, [&] { return b->net.RefusedCallCount() == 1; }));
  ASSERT_TRUE(a->net.LeaveRoom(false));
  ASSERT_TRUE(PumpUntil(all, [&] { return b->net.IsMasterClient(); }));
  {
    World::Scope s(b->world);
    ASSERT_TRUE(b->View(shipB)->RPC("VeskRpcDeath", NetTarget::All));
  }
  EXPECT_EQ(GunOf(*b, shipB)->deaths, 1);
  bool seen = false;
  ASSERT_TRUE(PumpEve([&](const net::ClientEvent& e) {
    if (auto* r = std::get_if<net::wire::RpcBatchEvent>(&e)) seen = r->sender == 2;
    return seen;
  }));
}

TEST_F(AuthorityOnlineTest, AMasterCallStoredForLateJoinersStillRunsAfterTheMasterChanged) {
  MakeRoom();
  {
    World::Scope s(a->world);
    ASSERT_TRUE(a->View(shipA)->RPC("VeskRpcSyncCountdown", NetTarget::AllBuffered, 3.0f));
  }
  ASSERT_TRUE(PumpUntil(all, [&] { return CountWith(b->log, "Countdown 3") == 1; }));
  // A goes inactive (its ship and its buffered call stay); B is master now; C joins late. The
  // server stamped that A was master when it relayed the call, so C runs the replay.
  ASSERT_TRUE(a->net.LeaveRoom(true));
  ASSERT_TRUE(PumpUntil(all, [&] { return b->net.IsMasterClient(); }));
  OnlineClient c(address, "Cyd");
  Clients withC{b.get(), &c};
  ASSERT_TRUE(c.net.ConnectUsingSettings());
  ASSERT_TRUE(PumpUntil(withC, [&] { return c.net.IsConnectedAndReady(); }));
  ASSERT_TRUE(c.net.JoinRoom("Room 4711"));
  ASSERT_TRUE(PumpUntil(withC, [&] { return CountWith(c.log, "Countdown 3") == 1; }));
  EXPECT_EQ(c.net.RefusedCallCount(), 0u);
  EXPECT_FALSE(c.net.IsMasterClient());
}

}  // namespace
}  // namespace zeph::test
