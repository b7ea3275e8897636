// Rejoining a room over the in-memory relay and in offline mode: the old actor number, its
// properties, the buffered history and its own objects come back; refusals reach the join-failed
// callback with the code.
#include <gtest/gtest.h>

#include "net_test_support.h"
#include "platform/net/client/offline_transport.h"
#include "platform/net/client/player.h"

namespace zeph::test {
namespace {

// Runs two client Worlds against one relay. MakeRoom leaves B as actor 2 with a ship, a property
// and buffered calls; most tests then take B out of the room in some way, and ExpectBobIsBack
// checks what a rejoin must restore.
class RejoinRelayTest : public ::testing::Test {
 protected:
  RejoinRelayTest() : relay(LocalRelayServer::Create()), a(relay, "Ann"), b(relay, "Bob"), all{&a, &b} {}

  // A creates "Room 1234" and B joins; B owns a ship with two buffered calls and a property.
  void MakeRoom() {
    for (Client* x : all) x->Connect(all);
    ASSERT_TRUE(a.net.CreateRoom("Room 1234", 6));
    Pump(all);
    ASSERT_TRUE(b.net.JoinRandomRoom());
    Pump(all);
    // Several Worlds live in this process, so the scope makes B's the current one while its ship
    // is created and called on.
    World::Scope s(b.world);
    GameObject* ship = b.net.Instantiate("Ship", {1, 2, 3}, Quaternion::identity());
    ASSERT_NE(ship, nullptr);
    // The id outlives the view pointer, which is gone once B leaves, and it finds the copy in A's
    // World too.
    shipId = ship->GetComponent<NetView>()->ViewID();
    ship->GetComponent<NetView>()->RPC("VeskRpcMark", NetTarget::AllBuffered, 1);
    ship->GetComponent<NetView>()->RPC("VeskRpcMark", NetTarget::Others, 2);  // not kept
    ship->GetComponent<NetView>()->RPC("VeskRpcMark", NetTarget::AllBuffered, 3);
    ASSERT_TRUE(b.net.LocalPlayer().SetCustomProperties({{"PlayerTeam", 2}}));
    Pump(all);
    for (Client* x : all) x->log.lines.clear();
  }
  // NetView::Find takes no World, so the scope selects the one to search.
  NetView* ViewIn(Client& x, int id) {
    World::Scope s(x.world);
    return NetView::Find(id);
  }
  // B is back as actor 2 with its property, its ship (mine) and the buffered calls in order.
  void ExpectBobIsBack() {
    // Mark 2 went to Others unbuffered and is not replayed; the exact match also rules out a
    // ConnectedToMaster or CreatedRoom on the way back.
    EXPECT_EQ(b.log.lines, (std::vector<std::string>{"JoinedRoom", "Mark 1 from 2", "Mark 3 from 2"}));
    EXPECT_EQ(b.net.LocalPlayer().ActorNumber(), 2);
    EXPECT_TRUE(b.net.LocalPlayer().HasRejoined());
    const int* team = b.net.LocalPlayer().CustomProperties().Get<int>("PlayerTeam");
    ASSERT_NE(team, nullptr);
    EXPECT_EQ(*team, 2);
    NetView* mine = ViewIn(b, shipId);
    ASSERT_NE(mine, nullptr);
    EXPECT_TRUE(mine->IsMine());
    // B's World dropped the ship, so this position has to come from the replayed instantiation.
    EXPECT_EQ(mine->transform().position(), Vector3(1, 2, 3));
    EXPECT_EQ(a.log.With("PlayerEntered"), (std::vector<std::string>{"PlayerEntered 2 rejoined"}));
    EXPECT_EQ(a.net.CurrentRoom()->PlayerCount(), 2);
    EXPECT_EQ(ViewIn(a, shipId)->OwnerActorNr(), 2);
  }

  std::shared_ptr<LocalRelayServer> relay;
  Client a, b;
  std::vector<Client*> all;
  int shipId = 0;
};

// An inactive leaver keeps its place: A hears "inactive" and keeps the ship, while B empties its
// own World and must get its copies back from the relay.
TEST_F(RejoinRelayTest, LeavingAsInactiveThenRejoiningGivesTheOldActorBack) {
  MakeRoom();
  ASSERT_TRUE(b.net.LeaveRoom(true));
  Pump(all);
  EXPECT_EQ(a.log.With("PlayerLeft"), (std::vector<std::string>{"PlayerLeft 2 inactive"}));
  EXPECT_EQ(b.net.RejoinableRoom(), "Room 1234");
  EXPECT_EQ(ViewIn(b, shipId), nullptr) << "the leaver drops its copies until it is back";
  b.log.lines.clear();

  ASSERT_TRUE(b.net.RejoinRoom("Room 1234"));
  EXPECT_EQ(b.net.ConnectionStateName(), "Joining");
  Pump(all);
  ExpectBobIsBack();
  // The ship is B's to call on and to destroy.
  {
    World::Scope s(b.world);
    ViewIn(b, shipId)->RPC("VeskRpcMark", NetTarget::Others, 4);
  }
  Pump(all);
  EXPECT_EQ(a.log.With("Mark").back(), "Mark 4 from 2");
  {
    World::Scope s(b.world);
    EXPECT_TRUE(b.net.Destroy(ViewIn(b, shipId)));
  }
  Pump(all);
  EXPECT_EQ(ViewIn(a, shipId), nullptr);
  // Zero refusals shows that the relay took the last call and the destroy as coming from the
  // owner.
  EXPECT_EQ(relay->refusedCount(), 0);
}

// Here the connection is cut from the relay's side, so B ends up disconnected rather than at the
// master server, and one call has to connect and rejoin.
TEST_F(RejoinRelayTest, ALostConnectionIsRejoinedByReconnectAndRejoin) {
  MakeRoom();
  ASSERT_TRUE(relay->DropClient("Room 1234", 2, /*keepInactive=*/true));
  Pump(all);
  EXPECT_EQ(b.log.lines, (std::vector<std::string>{"Disconnected ClientTimeout"}));
  EXPECT_EQ(a.log.With("PlayerLeft"), (std::vector<std::string>{"PlayerLeft 2 inactive"}));
  b.log.lines.clear();

  ASSERT_TRUE(b.net.ReconnectAndRejoin());
  EXPECT_FALSE(b.net.ReconnectAndRejoin()) << "already connecting";
  // One round more than the default of two, because connecting comes before the rejoin request.
  Pump(all, 3);
  ExpectBobIsBack();  // no ConnectedToMaster in between
}

// Two refusals with code 18 are told apart by their text: the first comes back from the relay, the
// second is raised by the client, which has forgotten the actor by then.
TEST_F(RejoinRelayTest, RefusalsReachJoinRoomFailedWithTheCode) {
  MakeRoom();
  ASSERT_TRUE(b.net.LeaveRoom(true));
  Pump(all);
  relay->ExpireInactive("Room 1234");  // the window passed
  Pump(all);
  EXPECT_EQ(ViewIn(a, shipId), nullptr) << "an expired player's objects go";
  b.log.lines.clear();

  // True means the request was sent; B learns of the expiry through the callback.
  ASSERT_TRUE(b.net.RejoinRoom("Room 1234"));
  Pump(all);
  EXPECT_EQ(b.log.lines, (std::vector<std::string>{
                             "JoinRoomFailed 18 no such inactive player, wrong secret or rejoin window passed"}));
  EXPECT_EQ(b.net.ConnectionState(), ClientState::ConnectedToMaster);
  EXPECT_EQ(b.net.RejoinableRoom(), "") << "the refused actor is forgotten";

  // With nothing to take back the request never leaves the client, but still answers.
  b.log.lines.clear();
  LogCapture capture;
  // The return value is false, yet the callback still comes, so game code that waits for an answer
  // is not left hanging.
  EXPECT_FALSE(b.net.RejoinRoom("Room 1234"));
  EXPECT_TRUE(capture.Contains("RejoinRoom \"Room 1234\" refused: this client has no actor to take back there"));
  Pump(all);
  EXPECT_EQ(b.log.lines,
            (std::vector<std::string>{"JoinRoomFailed 18 No actor of this client to take back in room \"Room 1234\""}));
  EXPECT_FALSE(b.net.ReconnectAndRejoin());
  EXPECT_TRUE(b.net.JoinRoom("Room 1234")) << "a plain join still works, as a new actor";
  Pump(all);
  // Actor 2 is not handed out again, so a plain join gets 3.
  EXPECT_EQ(b.net.LocalPlayer().ActorNumber(), 3);
  EXPECT_FALSE(b.net.LocalPlayer().HasRejoined());
}

// LeaveRoom(false) and Disconnect are deliberate, so both clear the remembered room, unlike a lost
// connection, which keeps it for ReconnectAndRejoin.
TEST_F(RejoinRelayTest, LeavingForGoodOrDisconnectingForgetsTheRoom) {
  MakeRoom();
  ASSERT_TRUE(b.net.LeaveRoom(false));
  Pump(all);
  EXPECT_EQ(b.net.RejoinableRoom(), "");
  EXPECT_FALSE(b.net.RejoinRoom("Room 1234"));

  ASSERT_TRUE(b.net.JoinRoom("Room 1234"));
  Pump(all);
  ASSERT_EQ(b.net.RejoinableRoom(), "Room 1234");
  EXPECT_FALSE(b.net.ReconnectAndRejoin()) << "still connected";
  b.net.Disconnect();
  Pump(all);
  EXPECT_EQ(b.net.RejoinableRoom(), "");
  EXPECT_FALSE(b.net.ReconnectAndRejoin());
}

// The actor number alone is not enough: the relay also wants the secret that B's client holds.
// Failed tries must leave the actor available to B.
TEST_F(RejoinRelayTest, NoOneElseCanTakeAnInactiveActor) {
  MakeRoom();
  ASSERT_TRUE(b.net.LeaveRoom(true));
  Pump(all);
  // A client that talks to the relay directly and guesses the actor number.
  auto rogue = relay->NewTransport();
  rogue->Connect(ConnectRequest{"", "1014", "Eve"});
  std::vector<NetEvent> events;
  for (std::string_view secret : {"", "0000000000000000", "guess"}) {
    rogue->RejoinRoom("Room 1234", 2, secret);
    rogue->Poll(events);
  }
  int refusals = 0;
  for (const NetEvent& e : events)
    if (auto* f = std::get_if<net_event::OperationFailed>(&e)) {
      EXPECT_EQ(f->operation, NetOperation::RejoinRoom);
      EXPECT_EQ(f->code, NetErrorCode::RejoinRefused);
      ++refusals;
    }
  EXPECT_EQ(refusals, 3);
  EXPECT_EQ(relay->refusedCount(), 3);
  Pump(all);
  EXPECT_TRUE(a.log.With("PlayerEntered").empty());
  // The real owner still gets it back.
  b.log.lines.clear();
  ASSERT_TRUE(b.net.RejoinRoom("Room 1234"));
  Pump(all);
  ExpectBobIsBack();
}

// With playerTtlMs at 0, asking to leave as inactive counts as leaving for good, so A's line lacks
// the word inactive. B's client still sends its rejoin and is refused by the relay.
TEST_F(RejoinRelayTest, ARoomWithoutARejoinWindowLetsLeaversGoForGood) {
  for (Client* x : all) x->Connect(all);
  RoomOptions o;
  o.maxPlayers = 6;
  o.playerTtlMs = 0;
  ASSERT_TRUE(a.net.CreateRoom("Room 1234", o));
  Pump(all);
  ASSERT_TRUE(b.net.JoinRoom("Room 1234"));
  Pump(all);
  ASSERT_TRUE(b.net.LeaveRoom(true));
  Pump(all);
  EXPECT_EQ(a.log.With("PlayerLeft"), (std::vector<std::string>{"PlayerLeft 2"}));
  ASSERT_TRUE(b.net.RejoinRoom("Room 1234"));
  Pump(all);
  EXPECT_EQ(b.log.With("JoinRoomFailed").size(), 1u);
}

// Three separate refusals are checked: inside the offline room, after leaving it, and in the
// transport when it is called without the service.
TEST_F(WorldTest, OfflineModeHasNothingToRejoin) {
  NetService& net = world.ctx<NetService>();
  NetLog& log = world.ctx<NetLog>();
  world.CreateGameObject("Recorder")->AddComponent<Recorder>();
  ASSERT_TRUE(net.SetOfflineMode(true));
  EXPECT_EQ(net.RejoinableRoom(), "");
  LogCapture capture;
  EXPECT_FALSE(net.RejoinRoom("OfflineRoom"));
  EXPECT_TRUE(capture.Contains("RejoinRoom: already in the offline room"));
  EXPECT_FALSE(net.ReconnectAndRejoin());
  EXPECT_TRUE(capture.Contains("ReconnectAndRejoin refused: offline mode is on"));

  ASSERT_TRUE(net.LeaveRoom(true));
  // This frame delivers the callbacks of the leave, so that the log cleared after it goes on to
  // hold the refusal alone.
  world.Tick(1.0f / 60.0f);
  log.lines.clear();
  EXPECT_FALSE(net.RejoinRoom("OfflineRoom"));
  world.Tick(1.0f / 60.0f);
  EXPECT_EQ(log.lines,
            (std::vector<std::string>{"JoinRoomFailed 18 No actor of this client to take back in room \"OfflineRoom\""}));
  EXPECT_EQ(net.ConnectionState(), ClientState::ConnectedToMaster);

  // The transport itself refuses too, for a caller that goes around the service.
  OfflineTransport t;
  t.RejoinRoom("OfflineRoom", 1, "x");
  std::vector<NetEvent> events;
  t.Poll(events);
  ASSERT_EQ(events.size(), 1u);
  auto* f = std::get_if<net_event::OperationFailed>(&events[0]);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->code, NetErrorCode::RejoinRefused);
  EXPECT_EQ(f->message, "offline mode keeps no room to rejoin");
}

}  // namespace
}  // namespace zeph::test
