// Rejoining through EnetTransport against a real vesk server on loopback: leaving as inactive or
// losing the connection, then coming back within the room's window with the old actor number,
// properties, buffered calls and own objects; refusals after the window and for a wrong secret.
#include <gtest/gtest.h>

#include "online_support.h"
#include "platform/net/client/player.h"

namespace zeph::test {
namespace {

// Runs two clients, A and B, in one process with a vesk server and compares what each logs when B
// drops out of a room and returns. MakeRoom comes first in each test: it makes B actor 2, gives it
// state worth keeping, stores shipId and empties both logs. The test then takes B out, waits until
// the drop shows, clears B's log and asks to rejoin. Where A should see the return, BobIsBack
// waits for it and ExpectBobIsBack checks the result; it compares B's whole log, so lines left
// from before the rejoin would fail it.
vesk::ServerConfig RejoinServerConfig() {
  vesk::ServerConfig c = OnlineServerConfig();
  // Rooms made with MakeRoom() and no argument get this window, so B has five seconds to return;
  // the expiry test passes 150 ms instead.
  c.playerTtlMs = 5000;
  return c;
}

class RejoinOnlineTest : public ::testing::Test {
 protected:
  // The server starts first because the address needs its port. Failures are reported with EXPECT,
  // since ASSERT returns from the function and cannot be used in a constructor.
  RejoinOnlineTest() : server(RejoinServerConfig()) {
    std::string error;
    EXPECT_TRUE(server.Start(&error)) << error;
    address = "127.0.0.1:" + std::to_string(server.port());
    a = std::make_unique<OnlineClient>(address, "Ann");
    b = std::make_unique<OnlineClient>(address, "Bob");
    all = {a.get(), b.get()};
  }

  // A creates "Room 1234" (with that rejoin window, -1: the server's) and B joins it; B owns a
  // ship with two buffered calls and a property.
  void MakeRoom(int playerTtlMs = -1) {
    for (OnlineClient* x : all) ASSERT_TRUE(x->net.ConnectUsingSettings());
    ASSERT_TRUE(PumpUntil(all, [&] {
      return a->net.ConnectionState() == ClientState::ConnectedToMaster &&
             b->net.ConnectionState() == ClientState::ConnectedToMaster;
    }));
    RoomOptions o;
    o.maxPlayers = 6;
    o.playerTtlMs = playerTtlMs;
    ASSERT_TRUE(a->net.CreateRoom("Room 1234", o));
    ASSERT_TRUE(PumpUntil(all, [&] { return a->net.InRoom(); }));
    ASSERT_TRUE(b->net.JoinRoom("Room 1234"));
    // Both sides must agree before B acts: A has to count two players, or B's calls could go out
    // before A knows who sent them.
    ASSERT_TRUE(PumpUntil(all, [&] { return b->net.InRoom() && a->net.CurrentRoom()->PlayerCount() == 2; }));
    {
      // Each client has its own world in this one process, so B's is put in scope while its ship
      // is spawned and called.
      World::Scope s(b->world);
      GameObject* ship = b->net.Instantiate("Ship", {1, 2, 3}, Quaternion::identity());
      ASSERT_NE(ship, nullptr);
      NetView* v = ship->GetComponent<NetView>();
      // The id is kept rather than the pointer: the view can be destroyed while B is away, and the
      // rejoined ship is looked up by this id.
      shipId = v->ViewID();
      v->RPC("VeskRpcMark", NetTarget::AllBuffered, 1);
      v->RPC("VeskRpcMark", NetTarget::Others, 2);  // not kept
      v->RPC("VeskRpcMark", NetTarget::AllBufferedViaServer, 3);
      ASSERT_TRUE(b->net.LocalPlayer().SetCustomProperties({{"PlayerTeam", 2}, {"Hero", std::string("Vex")}}));
    }
    // A gets marks 1, 2 and 3, while B waits for mark 3 to come back through the server. Without
    // that wait a late mark could land after the logs are cleared and pass for a replayed call.
    ASSERT_TRUE(PumpUntil(all, [&] {
      return CountWith(a->log, "Mark") == 3 && CountWith(a->log, "PlayerProps 2") == 1 &&
             CountWith(b->log, "Mark 3") == 1;
    }));
    for (OnlineClient* x : all) x->log.lines.clear();
  }

  // A connect and a rejoin: the limit only bounds a failing run on a busy machine.
  bool BobIsBack() {
    // Two marks are the two buffered calls, 1 and 3. The test is "at least", so a surplus call
    // ends the wait and is then caught by the exact comparison in ExpectBobIsBack.
    return PumpUntil(all, [&] {
      return b->net.InRoom() && CountWith(b->log, "Mark") >= 2 && CountWith(a->log, "PlayerEntered") >= 1;
    }, 15s);
  }
  void ExpectBobIsBack() {
    // Gives surplus events time to arrive, so that the comparison below can catch them.
    PumpFor(all, 50ms);
    // The order matters: the room is joined before its buffered calls run. Mark 2 is missing
    // because it was sent to Others without buffering.
    EXPECT_EQ(b->log.lines, (std::vector<std::string>{"JoinedRoom", "Mark 1 from 2", "Mark 3 from 2"}));
    EXPECT_EQ(b->net.LocalPlayer().ActorNumber(), 2);
    EXPECT_TRUE(b->net.LocalPlayer().HasRejoined());
    const PropertyTable& props = b->net.LocalPlayer().CustomProperties();
    ASSERT_NE(props.Get<int>("PlayerTeam"), nullptr);
    EXPECT_EQ(*props.Get<int>("PlayerTeam"), 2);
    ASSERT_NE(props.Get<std::string>("Hero"), nullptr);
    EXPECT_EQ(*props.Get<std::string>("Hero"), "Vex");
    NetView* mine = b->View(shipId);
    ASSERT_NE(mine, nullptr);
    EXPECT_TRUE(mine->IsMine());
    EXPECT_EQ(mine->transform().position(), Vector3(1, 2, 3));
    EXPECT_EQ(a->log.With("PlayerEntered"), (std::vector<std::string>{"PlayerEntered 2 rejoined"}));
    // The old actor is taken up again, so the count goes back to 2 and not to 3.
    EXPECT_EQ(a->net.CurrentRoom()->PlayerCount(), 2);
    EXPECT_NE(a->View(shipId), nullptr);
    // Still B's: its calls reach A, and A knows the sender.
    {
      World::Scope s(b->world);
      mine->RPC("VeskRpcMark", NetTarget::Others, 4);
    }
    EXPECT_TRUE(PumpUntil(all, [&] { return CountWith(a->log, "Mark 4 from 2") == 1; }));
  }

  // Members are destroyed in reverse order, so the clients go while the server still exists. The
  // raw pointers in all are owned by a and b.
  vesk::VeskServer server;
  std::string address;
  std::unique_ptr<OnlineClient> a, b;
  Clients all;
  int shipId = 0;
};

TEST_F(RejoinOnlineTest, LeavingAsInactiveThenRejoiningGivesTheOldActorBack) {
  MakeRoom();
  ASSERT_TRUE(b->net.LeaveRoom(true));
  // Waits for both ends: A has heard that B is inactive, and B is back on the master, from where
  // it asks to rejoin.
  ASSERT_TRUE(PumpUntil(all, [&] {
    return CountWith(a->log, "PlayerLeft") == 1 && CountWith(b->log, "ConnectedToMaster") == 1;
  }));
  EXPECT_EQ(a->log.With("PlayerLeft"), (std::vector<std::string>{"PlayerLeft 2 inactive"}));
  EXPECT_NE(a->View(shipId), nullptr) << "an inactive player's objects stay in the room";
  EXPECT_EQ(b->net.RejoinableRoom(), "Room 1234");
  b->log.lines.clear();

  ASSERT_TRUE(b->net.RejoinRoom("Room 1234"));
  ASSERT_TRUE(BobIsBack());
  ExpectBobIsBack();
}

TEST_F(RejoinOnlineTest, ASeveredClientComesBackWithReconnectAndRejoin) {
  MakeRoom();
  b->transport->Sever();  // as if the network went away
  ASSERT_TRUE(PumpUntil(all, [&] {
    return CountWith(a->log, "PlayerLeft") == 1 && CountWith(b->log, "Disconnected") == 1;
  }, 15s));
  EXPECT_EQ(a->log.With("PlayerLeft"), (std::vector<std::string>{"PlayerLeft 2 inactive"}));
  EXPECT_EQ(b->log.lines, (std::vector<std::string>{"Disconnected ClientTimeout"}));
  // Losing the connection clears the ship from B's world, so the one found after the rejoin has
  // been built anew.
  EXPECT_EQ(b->View(shipId), nullptr);
  b->log.lines.clear();

  ASSERT_TRUE(b->net.ReconnectAndRejoin());
  ASSERT_TRUE(BobIsBack());
  ExpectBobIsBack();  // and no ConnectedToMaster in between
}

TEST_F(RejoinOnlineTest, ARejoinBeforeTheServerNoticedTheDropTakesTheOldConnectionsPlace) {
  MakeRoom();
  b->transport->Sever();
  // Only B's own timeout is awaited, so the reconnect starts without waiting for A to hear
  // PlayerLeft, as the test above does.
  ASSERT_TRUE(PumpUntil({b.get()}, [&] { return CountWith(b->log, "Disconnected") == 1; }));
  EXPECT_EQ(a->log.With("PlayerLeft").size(), 0u) << "the server has not timed the old peer out yet";
  b->log.lines.clear();
  ASSERT_TRUE(b->net.ReconnectAndRejoin());
  // BobIsBack would not do here: it waits for PlayerEntered on A, which must not come in this
  // case.
  ASSERT_TRUE(PumpUntil(all, [&] { return b->net.InRoom() && CountWith(b->log, "Mark") >= 2; }));
  PumpFor(all, 800ms);  // past the server's peer timeout: the old peer was replaced, not timed out
  EXPECT_EQ(b->log.lines, (std::vector<std::string>{"JoinedRoom", "Mark 1 from 2", "Mark 3 from 2"}));
  EXPECT_EQ(b->net.LocalPlayer().ActorNumber(), 2);
  EXPECT_TRUE(a->log.With("PlayerLeft").empty());
  EXPECT_TRUE(a->log.With("PlayerEntered").empty()) << "for the others B never went away";
  EXPECT_EQ(a->net.CurrentRoom()->PlayerCount(), 2);
  NetView* mine = b->View(shipId);
  ASSERT_NE(mine, nullptr);
  EXPECT_TRUE(mine->IsMine());
}

TEST_F(RejoinOnlineTest, AfterTheWindowTheRejoinIsRefusedWithTheCode) {
  MakeRoom(/*playerTtlMs=*/150);
  ASSERT_TRUE(b->net.LeaveRoom(true));
  ASSERT_TRUE(PumpUntil(all, [&] { return CountWith(b->log, "ConnectedToMaster") == 1; }));
  // Twice the 150 ms window, so the place has expired by the time B asks.
  PumpFor(all, 300ms);
  b->log.lines.clear();
  ASSERT_TRUE(b->net.RejoinRoom("Room 1234"));
  ASSERT_TRUE(PumpUntil(all, [&] { return CountWith(b->log, "JoinRoomFailed") == 1; }));
  EXPECT_EQ(b->log.lines, (std::vector<std::string>{
                              "JoinRoomFailed 18 no such inactive player, wrong secret or rejoin window passed"}));
  // A refused rejoin costs B neither its connection nor its place on the master, but the room is
  // no longer offered as rejoinable.
  EXPECT_EQ(b->net.ConnectionState(), ClientState::ConnectedToMaster);
  EXPECT_EQ(b->net.RejoinableRoom(), "");
  EXPECT_FALSE(b->net.InRoom());
}

TEST_F(RejoinOnlineTest, AWrongSecretCannotTakeSomeoneElsesActor) {
  MakeRoom();
  ASSERT_TRUE(b->net.LeaveRoom(true));
  ASSERT_TRUE(PumpUntil(all, [&] { return CountWith(a->log, "PlayerLeft") == 1; }));

  // A client that talks the protocol itself and guesses actor 2's secret.
  net::VeskClientConnection eve;
  net::ConnectionSettings s;
  s.port = static_cast<uint16_t>(server.port());
  s.nickname = "Eve";
  ASSERT_TRUE(eve.Connect(s));
  std::vector<net::wire::JoinFailed> refusals;
  bool joined = false;
  int sent = 0;
  const auto end = std::chrono::steady_clock::now() + 3s;
  while (refusals.size() < 2 && std::chrono::steady_clock::now() < end) {
    eve.WaitForEvent(20ms);
    net::ClientEvent e;
    while (eve.Poll(e)) {
      // Requests wait for Welcome, which ends the handshake. One tries an empty secret, the other
      // a well-formed wrong one; sent stays 0 if Welcome never came, which tells that failure from
      // a missing refusal.
      if (std::holds_alternative<net::wire::Welcome>(e)) {
        eve.RejoinRoom("Room 1234", 2, "");
        eve.RejoinRoom("Room 1234", 2, "0123456789abcdef0123456789abcdef");
        sent = 2;
      }
      if (auto* f = std::get_if<net::wire::JoinFailed>(&e)) refusals.push_back(*f);
      if (std::holds_alternative<net::wire::Joined>(e)) joined = true;
    }
  }
  EXPECT_EQ(sent, 2);
  EXPECT_FALSE(joined);
  ASSERT_EQ(refusals.size(), 2u);
  for (const auto& f : refusals) {
    EXPECT_EQ(static_cast<int>(f.code), NetErrorCode::RejoinRefused);
    EXPECT_EQ(f.request, net::wire::MessageType::RejoinRoom);
  }
  PumpFor(all, 50ms);
  EXPECT_TRUE(a->log.With("PlayerEntered").empty());
  // An inactive player is not counted: 1 while B is away, 2 once it is back.
  EXPECT_EQ(a->net.CurrentRoom()->PlayerCount(), 1);

  // The real owner still gets its actor back.
  b->log.lines.clear();
  // The refused attempts must not use up B's place. The loop above ends after about 3 s at most,
  // inside the 5 s window.
  ASSERT_TRUE(b->net.RejoinRoom("Room 1234"));
  ASSERT_TRUE(BobIsBack());
  ExpectBobIsBack();
  eve.Disconnect();
}

}  // namespace
}  // namespace zeph::test
