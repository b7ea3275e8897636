// Several client Worlds against one in-memory relay: matchmaking, players, master switching,
// properties, targets, server order, buffering for late joiners, leaving, trust rules.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "net_test_support.h"
#include "platform/engine/scene.h"
#include "platform/net/client/player.h"

namespace zeph::test {
namespace {

std::vector<int> Actors(const std::vector<Player*>& players) {
  std::vector<int> out;
  for (Player* p : players) out.push_back(p->ActorNumber());
  return out;
}

// Runs three client Worlds against one relay. Clients take in messages when Pump ticks them, so a
// test controls who has seen what. After MakeRoom, A is the master client and actor 1, and B and C
// are actors 2 and 3.
class RelayTest : public ::testing::Test {
 protected:
  // relay is declared before the clients because their constructors take it, and all comes last
  // since it points at them.
  RelayTest()
      : relay(LocalRelayServer::Create()), a(relay, "Ann"), b(relay, "Bob"), c(relay, "Cy"),
        all{&a, &b, &c} {}
  // A creates "Room 1234"; B and C join it at random.
  void MakeRoom(int maxPlayers = 6) {
    for (Client* x : all) x->Connect(all);
    ASSERT_TRUE(a.net.CreateRoom("Room 1234", maxPlayers));
    Pump(all);
    ASSERT_TRUE(b.net.JoinRandomRoom());
    // Pumping after each join fixes the actor numbers: B is 2 before C asks.
    Pump(all);
    ASSERT_TRUE(c.net.JoinRandomRoom());
    Pump(all);
    for (Client* x : all) x->log.lines.clear();
  }
  // NetView::Find works on the current World, so the scope must name the client being asked.
  NetView* ViewIn(Client& x, int id) {
    World::Scope s(x.world);
    return NetView::Find(id);
  }
  std::shared_ptr<LocalRelayServer> relay;
  Client a, b, c;
  std::vector<Client*> all;
};

// Follows a matchmaking path from start to end: a random join fails while there are no rooms, the
// client creates one, and later random joins land in it.
TEST_F(RelayTest, JoinRandomFailsThenTheRoomIsCreatedAndOthersJoinIt) {
  for (Client* x : all) x->Connect(all);
  EXPECT_EQ(a.log.lines, (std::vector<std::string>{"ConnectedToMaster"}));
  ASSERT_TRUE(a.net.JoinRandomRoom());
  EXPECT_EQ(a.net.ConnectionStateName(), "Joining");
  Pump(all);
  EXPECT_EQ(a.log.With("JoinRandomFailed"), (std::vector<std::string>{"JoinRandomFailed 9 No match found"}));
  // A failed join must put the client back where it can ask again, as the CreateRoom below depends
  // on it.
  EXPECT_EQ(a.net.ConnectionState(), ClientState::ConnectedToMaster);
  ASSERT_TRUE(a.net.CreateRoom("Room 1234", 6));
  Pump(all);
  EXPECT_EQ(a.log.lines.back(), "JoinedRoom");
  EXPECT_TRUE(a.net.IsMasterClient());
  EXPECT_EQ(a.net.LocalPlayer().ActorNumber(), 1);

  ASSERT_TRUE(b.net.JoinRandomRoom());
  Pump(all);
  ASSERT_TRUE(c.net.JoinRandomRoom());
  Pump(all);
  // B hears of C, who came after it, but gets no PlayerEntered for itself or for A, who was
  // already there.
  EXPECT_EQ(b.log.lines, (std::vector<std::string>{"ConnectedToMaster", "JoinedRoom", "PlayerEntered 3"}));
  EXPECT_EQ(a.log.With("PlayerEntered"), (std::vector<std::string>{"PlayerEntered 2", "PlayerEntered 3"}));
  for (Client* x : all) {
    ASSERT_TRUE(x->net.InRoom());
    EXPECT_EQ(x->net.CurrentRoom()->Name(), "Room 1234");
    EXPECT_EQ(x->net.CurrentRoom()->PlayerCount(), 3);
    EXPECT_EQ(x->net.CurrentRoom()->MaxPlayers(), 6);
    EXPECT_EQ(Actors(x->net.PlayerList()), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(x->net.MasterClient()->ActorNumber(), 1);
    EXPECT_EQ(x->net.FindPlayer(2)->NickName(), "Bob");
  }
  EXPECT_EQ(c.net.LocalPlayer().ActorNumber(), 3);
  EXPECT_FALSE(c.net.IsMasterClient());
  EXPECT_EQ(Actors(c.net.PlayerListOthers()), (std::vector<int>{1, 2}));
  EXPECT_TRUE(c.net.FindPlayer(1)->IsMasterClient());
  EXPECT_FALSE(c.net.FindPlayer(1)->IsLocal());
}

// These operations return true once the request is on its way; a refusal with its code arrives as
// a callback after the pump.
TEST_F(RelayTest, RoomOperationsFailWithTheServersCodes) {
  for (Client* x : all) x->Connect(all);
  ASSERT_TRUE(a.net.CreateRoom("Duo", 2));
  Pump(all);
  ASSERT_TRUE(b.net.CreateRoom("Duo", 6));
  Pump(all);
  ASSERT_TRUE(c.net.JoinRoom("Nowhere"));
  Pump(all);
  EXPECT_EQ(b.log.lines.back(), "CreateRoomFailed 13 A room named \"Duo\" exists");
  EXPECT_EQ(c.log.lines.back(), "JoinRoomFailed 10 No room named \"Nowhere\"");
  ASSERT_TRUE(b.net.JoinRoom("Duo"));
  Pump(all);
  ASSERT_TRUE(c.net.JoinRoom("Duo"));
  Pump(all);
  EXPECT_EQ(c.log.lines.back(), "JoinRoomFailed 11 The room is full");
  ASSERT_TRUE(c.net.JoinRandomRoom());
  Pump(all);
  EXPECT_EQ(c.log.lines.back(), "JoinRandomFailed 9 No match found") << "full rooms are not random matches";
  // B leaves so that there is a free place again and the closed flag alone can explain the refusal
  // of C.
  b.net.LeaveRoom(false);
  a.net.CurrentRoom()->SetIsOpen(false);
  Pump(all);
  ASSERT_TRUE(c.net.JoinRoom("Duo"));
  Pump(all);
  EXPECT_EQ(c.log.lines.back(), "JoinRoomFailed 12 The room is closed");
  EXPECT_FALSE(b.net.CurrentRoom());
  EXPECT_FALSE(a.net.CurrentRoom()->IsOpen());
}

// Visible and open are separate flags: hiding the room takes it out of random matching while a
// join by name still works.
TEST_F(RelayTest, HiddenRoomsAreLeftOutOfRandomMatchesButCanBeJoinedByName) {
  for (Client* x : all) x->Connect(all);
  ASSERT_TRUE(a.net.CreateRoom("Secret", 6));
  Pump(all);
  a.net.CurrentRoom()->SetIsVisible(false);
  Pump(all);
  EXPECT_FALSE(a.net.CurrentRoom()->IsVisible());
  EXPECT_TRUE(a.net.CurrentRoom()->IsOpen());
  ASSERT_TRUE(b.net.JoinRandomRoom());
  Pump(all);
  EXPECT_EQ(b.log.lines.back(), "JoinRandomFailed 9 No match found");
  ASSERT_TRUE(b.net.JoinRoom("Secret"));
  Pump(all);
  ASSERT_TRUE(b.net.InRoom());
  EXPECT_FALSE(b.net.CurrentRoom()->IsVisible());
}

// The remaining player with the lowest number takes over: after A leaves it is 2, after B drops it
// is 3. PlayerLeft comes before MasterSwitched.
TEST_F(RelayTest, TheMasterSwitchesWhenTheMasterLeavesOrTimesOut) {
  MakeRoom();
  ASSERT_TRUE(a.net.LeaveRoom(false));
  Pump(all);
  EXPECT_EQ(b.log.lines, (std::vector<std::string>{"PlayerLeft 1", "MasterSwitched 2"}));
  EXPECT_EQ(c.log.lines, b.log.lines);
  EXPECT_TRUE(b.net.IsMasterClient());
  EXPECT_EQ(Actors(c.net.PlayerList()), (std::vector<int>{2, 3}));
  EXPECT_EQ(a.log.lines, (std::vector<std::string>{"LeftRoom", "ConnectedToMaster"}));

  ASSERT_TRUE(relay->DropClient("Room 1234", 2));
  Pump(all);
  EXPECT_EQ(c.log.With("MasterSwitched"), (std::vector<std::string>{"MasterSwitched 2", "MasterSwitched 3"}));
  EXPECT_TRUE(c.net.IsMasterClient());
  EXPECT_EQ(b.log.lines.back(), "Disconnected ClientTimeout");
  EXPECT_FALSE(b.net.IsConnected());
  EXPECT_FALSE(b.net.InRoom());
}

// The client lets the calls through and returns true; the relay applies the rule. An update that
// holds one of the master's keys is refused whole, so redLeft is lost when sent along with one.
TEST_F(RelayTest, OnlyTheMasterChangesTheMastersRoomProperties) {
  MakeRoom();
  const int refusedBefore = relay->refusedCount();
  ASSERT_TRUE(b.net.CurrentRoom()->SetCustomProperties({{"MatchPhase", 2}}));
  ASSERT_TRUE(b.net.CurrentRoom()->SetCustomProperties({{"EnemiesSpawned/Level/Spawner", 9}, {"redLeft", 3}}));
  Pump(all);
  // One refusal per update, not per key: two calls with three keys between them add two.
  EXPECT_EQ(relay->refusedCount(), refusedBefore + 2);
  for (Client* x : {&a, &c}) EXPECT_TRUE(x->log.With("RoomProps").empty()) << x->net.NickName();
  ASSERT_TRUE(b.net.CurrentRoom()->SetCustomProperties({{"redLeft", 3}}));  // any other key: any member
  ASSERT_TRUE(a.net.CurrentRoom()->SetCustomProperties({{"MatchPhase", 1}}));
  Pump(all);
  EXPECT_EQ(c.log.With("RoomProps"), (std::vector<std::string>{"RoomProps redLeft=3", "RoomProps MatchPhase=1"}));
  // The master's successor may.
  ASSERT_TRUE(a.net.LeaveRoom(false));
  Pump(all);
  ASSERT_TRUE(b.net.IsMasterClient());
  ASSERT_TRUE(b.net.CurrentRoom()->SetCustomProperties({{"MatchPhase", 2}}));
  Pump(all);
  EXPECT_EQ(*c.net.CurrentRoom()->CustomProperties().Get<int>("MatchPhase"), 2);
}

// The sender gets the same callbacks as the others, in the same order. Two keys set in one call
// arrive as one callback, and the number set separately as another.
TEST_F(RelayTest, PropertiesReachEveryClientWithTheChangedKeys) {
  MakeRoom();
  ASSERT_TRUE(b.net.LocalPlayer().SetCustomProperties({{"PlayerTeam", 2}, {"PlayerIndex", 4}}));
  ASSERT_TRUE(b.net.LocalPlayer().SetPlayerNumber(4));
  ASSERT_TRUE(a.net.CurrentRoom()->SetCustomProperties({{"redLeft", 3}}));
  Pump(all);
  for (Client* x : all) {
    EXPECT_EQ(x->log.lines, (std::vector<std::string>{"PlayerProps 2 PlayerIndex=4,PlayerTeam=2",
                                                      "PlayerProps 2 pNr=4", "RoomProps redLeft=3"}))
        << x->net.NickName();
    EXPECT_EQ(x->net.FindPlayer(2)->GetPlayerNumber(), 4);
    EXPECT_EQ(*x->net.CurrentRoom()->CustomProperties().Get<int>("redLeft"), 3);
    EXPECT_EQ(x->net.FindPlayer(1)->GetPlayerNumber(), -1);
  }
  b.net.SetNickName("Robert");
  Pump(all);
  EXPECT_EQ(a.net.FindPlayer(2)->NickName(), "Robert");

  // A later joiner sees the current values.
  Client d(relay, "Dee");
  all.push_back(&d);
  d.Connect(all);
  d.net.JoinRandomRoom();
  Pump(all);
  // D joined after the changes, so these values must come with the room's state at the join.
  EXPECT_EQ(d.net.FindPlayer(2)->GetPlayerNumber(), 4);
  EXPECT_EQ(*d.net.CurrentRoom()->CustomProperties().Get<int>("redLeft"), 3);
}

// A is master, B sends and C is a plain member, so the three roles can be told apart in one table.
TEST_F(RelayTest, EachTargetReachesItsClients) {
  MakeRoom();
  GameObject* ship = b.net.Instantiate("Ship", {}, Quaternion::identity());
  ASSERT_NE(ship, nullptr);
  const int id = ship->GetComponent<NetView>()->ViewID();
  // B is actor 2, so its first view id is 2 * 1000 + 1.
  EXPECT_EQ(id, 2001);
  Pump(all);
  ASSERT_NE(ViewIn(a, id), nullptr);
  EXPECT_FALSE(ViewIn(a, id)->IsMine());
  EXPECT_EQ(ViewIn(a, id)->Owner(), a.net.FindPlayer(2));
  EXPECT_EQ(ViewIn(c, id)->gameObject().tag(), "Team1");

  struct Case {
    NetTarget target;
    std::vector<bool> ran;  // a, b (the sender), c
    // Whether the sender's own copy has run by the time RPC returns, before the clients are
    // pumped.
    bool senderAtOnce;
  };
  const std::vector<Case> cases = {
      {NetTarget::All, {true, true, true}, true},
      {NetTarget::AllBuffered, {true, true, true}, true},
      {NetTarget::Others, {true, false, true}, false},
      {NetTarget::OthersBuffered, {true, false, true}, false},
      {NetTarget::MasterClient, {true, false, false}, false},
      {NetTarget::AllViaServer, {true, true, true}, false},
      {NetTarget::AllBufferedViaServer, {true, true, true}, false},
  };
  int n = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(NetTargetName(k.target)));
    for (Client* x : all) x->log.lines.clear();
    // A new number for each case lets a leftover call of the previous case show up as a mismatch.
    ASSERT_TRUE(ship->GetComponent<NetView>()->RPC("VeskRpcMark", k.target, ++n));
    EXPECT_EQ(b.log.lines.size(), k.senderAtOnce ? 1u : 0u);
    Pump(all);
    const std::string line = "Mark " + std::to_string(n) + " from 2";
    EXPECT_EQ(a.log.With("Mark"), k.ran[0] ? std::vector<std::string>{line} : std::vector<std::string>{});
    EXPECT_EQ(b.log.With("Mark"), k.ran[1] ? std::vector<std::string>{line} : std::vector<std::string>{});
    EXPECT_EQ(c.log.With("Mark"), k.ran[2] ? std::vector<std::string>{line} : std::vector<std::string>{});
  }
}

// Three clients send four times each, 12 calls altogether, and the order in which the relay got
// them must be the order run in each World.
TEST_F(RelayTest, ViaServerCallsRunInOneOrderEverywhere) {
  MakeRoom();
  GameObject* lobby = a.net.InstantiateRoomObject("Ship", {}, Quaternion::identity());
  Pump(all);
  NetView* va = lobby->GetComponent<NetView>();
  NetView* vb = ViewIn(b, va->ViewID());
  NetView* vc = ViewIn(c, va->ViewID());
  ASSERT_TRUE(vb && vc);
  // The send order is A, C, B, so the expected start 1, 3, 2 differs from actor order. In round i
  // = 1 the numbers are 11, 13 and 12.
  for (int i = 0; i < 4; ++i) {
    va->RPC("VeskRpcMark", NetTarget::AllViaServer, 10 * i + 1);
    vc->RPC("VeskRpcMark", NetTarget::AllViaServer, 10 * i + 3);
    vb->RPC("VeskRpcMark", NetTarget::AllViaServer, 10 * i + 2);
    // At i = 1 and i = 3 B alone takes in what has arrived so far; getting the calls in portions
    // must not change its order.
    if (i % 2) Pump({&b});  // one client runs a frame in between
  }
  EXPECT_TRUE(a.log.With("Mark").empty()) << "a sender runs its own copy when the server relays it";
  Pump(all);
  const std::vector<std::string> order = a.log.With("Mark");
  ASSERT_EQ(order.size(), 12u);
  EXPECT_EQ(order[0], "Mark 1 from 1");
  EXPECT_EQ(order[1], "Mark 3 from 3");
  EXPECT_EQ(order[2], "Mark 2 from 2");
  EXPECT_EQ(b.log.With("Mark"), order);
  EXPECT_EQ(c.log.With("Mark"), order);
}

// Mark 101 is sent from inside Chain on A and Mark 2 after it, and receivers must see them in that
// order. Mark 101 appears once, from actor 1: B and C do not add one of their own.
TEST_F(RelayTest, CallsOfOneSenderArriveInTheOrderSentEvenFromInsideAHandler) {
  MakeRoom();
  GameObject* ship = a.net.Instantiate("Ship", {}, Quaternion::identity());
  Pump(all);
  ship->GetComponent<NetView>()->RPC("VeskRpcChain", NetTarget::All, 1);
  ship->GetComponent<NetView>()->RPC("VeskRpcMark", NetTarget::Others, 2);
  Pump(all);
  const std::vector<std::string> expected = {"Chain 1", "Mark 101 from 1", "Mark 2 from 1"};
  EXPECT_EQ(b.log.lines, expected);
  EXPECT_EQ(c.log.lines, expected);
  EXPECT_EQ(a.log.lines, (std::vector<std::string>{"Chain 1", "Mark 101 from 1"}));
}

// B joins after the calls were made and gets them from the relay's buffer. Destroying an object
// must then also take its buffered calls away, which C's later join checks.
TEST_F(RelayTest, ALateJoinerReceivesTheBufferedHistoryInOrder) {
  for (Client* x : {&a, &b}) x->Connect(all);
  a.net.CreateRoom("Room 1234", 6);
  Pump(all);
  NetView* ship = a.net.Instantiate("Ship", {5, 0, 0}, Quaternion::identity())->GetComponent<NetView>();
  ship->RPC("VeskRpcSyncVars", NetTarget::AllBuffered, std::string("Ann"), 1, 0, 2, 1);
  ship->RPC("VeskRpcMark", NetTarget::All, 1);  // not kept
  ship->RPC("VeskRpcLoadEquipments", NetTarget::AllBuffered, std::vector<int>{3, -1, 7, -1, 2});
  GameObject* enemy = a.net.InstantiateRoomObject("Twin", {}, Quaternion::identity());
  enemy->GetComponent<NetView>()->RPC("VeskRpcMark", NetTarget::OthersBuffered, 2);
  ship->RPC("VeskRpcMark", NetTarget::AllBufferedViaServer, 3);
  Pump(all);
  EXPECT_EQ(relay->BufferedCount("Room 1234"), 6) << "2 instantiations and 4 buffered calls";

  b.net.JoinRandomRoom();
  Pump(all);
  // Mark 1 is absent since All is not buffered, and the rest keeps the order sent even though it
  // spans two objects.
  EXPECT_EQ(b.log.lines, (std::vector<std::string>{"ConnectedToMaster", "JoinedRoom", "SyncVars Ann 1 0 2 1",
                                                   "Equip [3, -1, 7, -1, 2]", "Mark 2 from 1", "Mark 3 from 1"}));
  NetView* copy = ViewIn(b, ship->ViewID());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->transform().position(), Vector3(5, 0, 0));
  EXPECT_EQ(copy->OwnerActorNr(), 1);
  // Twin has two views and room ids count down, so the root has 999 and its child 998.
  ASSERT_NE(ViewIn(b, 998), nullptr) << "the room object's child view";

  // A destroyed object leaves the history with its calls.
  ASSERT_TRUE(a.net.Destroy(enemy));
  Pump(all);
  EXPECT_EQ(ViewIn(b, 999), nullptr);
  // Six less Twin's instantiation and its Mark 2 leaves four.
  EXPECT_EQ(relay->BufferedCount("Room 1234"), 4);
  c.Connect(all);
  c.net.JoinRandomRoom();
  Pump(all);
  EXPECT_EQ(c.log.With("Mark"), (std::vector<std::string>{"Mark 3 from 1"}));
  EXPECT_EQ(ViewIn(c, 999), nullptr);
  EXPECT_NE(ViewIn(c, ship->ViewID()), nullptr);
}

// Three fates are compared: B leaves for good and its ship goes, C leaves as inactive and its ship
// waits for the window to end, and the master's room object outlives B's leaving.
TEST_F(RelayTest, ALeavingPlayersObjectsGoWithItButRoomObjectsStay) {
  MakeRoom();
  GameObject* bShip = b.net.Instantiate("Ship", {}, Quaternion::identity());
  b.net.InstantiateRoomObject("Ship", {}, Quaternion::identity());  // refused: B is not master
  GameObject* roomShip = a.net.InstantiateRoomObject("Ship", {}, Quaternion::identity());
  GameObject* cShip = c.net.Instantiate("Ship", {}, Quaternion::identity());
  const int bId = bShip->GetComponent<NetView>()->ViewID();
  const int cId = cShip->GetComponent<NetView>()->ViewID();
  const int roomId = roomShip->GetComponent<NetView>()->ViewID();
  Pump(all);
  ASSERT_NE(ViewIn(a, bId), nullptr);
  Ref<GameObject> bShipOnA = &ViewIn(a, bId)->gameObject();

  ASSERT_TRUE(b.net.LeaveRoom(false));
  Pump(all);
  EXPECT_FALSE(bShipOnA) << "B's ship is gone on A";
  EXPECT_EQ(ViewIn(c, bId), nullptr);
  EXPECT_NE(ViewIn(c, roomId), nullptr);
  EXPECT_EQ(ViewIn(b, roomId), nullptr) << "the leaver drops every networked object";

  // Leaving as inactive keeps the player's objects for a rejoin window.
  ASSERT_TRUE(c.net.LeaveRoom(true));
  Pump(all);
  EXPECT_EQ(a.log.With("PlayerLeft"), (std::vector<std::string>{"PlayerLeft 2", "PlayerLeft 3 inactive"}));
  EXPECT_NE(ViewIn(a, cId), nullptr);
  // An inactive player is not counted, though its ship is still there.
  EXPECT_EQ(a.net.CurrentRoom()->PlayerCount(), 1);
  relay->ExpireInactive("Room 1234");
  Pump(all);
  EXPECT_EQ(ViewIn(a, cId), nullptr);
  // C is reported twice: first as inactive, then for good when the window expires.
  EXPECT_EQ(a.log.With("PlayerLeft").back(), "PlayerLeft 3");
}

// There are two layers: the service refuses before sending, and the relay checks again for a
// client that talks to it directly.
TEST_F(RelayTest, OwnershipIsCheckedOnTheClientAndOnTheServer) {
  MakeRoom();
  GameObject* aShip = a.net.Instantiate("Ship", {}, Quaternion::identity());
  const int id = aShip->GetComponent<NetView>()->ViewID();
  Pump(all);
  LogCapture capture;
  EXPECT_FALSE(b.net.Destroy(ViewIn(b, id)));
  EXPECT_TRUE(capture.Contains("Destroy of view 1001 ('Ship') refused: it belongs to actor 1"));

  // A client that skips the service's checks is stopped by the relay.
  auto rogue = relay->NewTransport();
  rogue->Connect(ConnectRequest{"", "1014", "Rogue"});
  rogue->JoinRoom("Room 1234", PlayerInit{"Rogue", {}});
  Pump(all);
  const int before = relay->refusedCount();
  // Id 1005 lies in actor 1's block, 1001 upwards, while the sender joined later under another
  // number.
  InstantiateData fake{"Ship", {}, Quaternion::identity(), {1005}, 1, {}};  // another actor's id range
  rogue->SendInstantiate(fake);
  // Owner 0 with an id below 1000 makes this a room object, which is for the master client to
  // create.
  InstantiateData roomFake{"Ship", {}, Quaternion::identity(), {500}, 0, {}};  // room object, not master
  rogue->SendInstantiate(roomFake);
  rogue->SendDestroy(id);
  const NetValue pose[] = {Vector3(9, 9, 9), Quaternion::identity()};
  rogue->SendStream(StreamMessage{id, pose});
  rogue->UpdatePlayer(PlayerUpdate{1, {{"pNr", 5}}, std::nullopt});
  Pump(all);
  // Two instantiations, one destroy, one stream and one update of player 1 make five.
  EXPECT_EQ(relay->refusedCount() - before, 5);
  EXPECT_NE(ViewIn(b, id), nullptr);
  EXPECT_EQ(ViewIn(b, 1005), nullptr);
  EXPECT_EQ(ViewIn(b, id)->transform().position(), Vector3(0, 0, 0));
  EXPECT_EQ(b.net.FindPlayer(1)->GetPlayerNumber(), -1);
}

// Online, Disconnect takes effect when the transport confirms it, so IsConnected stays true until
// the pump; offline mode is accepted after that.
TEST_F(RelayTest, OfflineModeIsRefusedWhileConnected) {
  a.Connect(all);
  LogCapture capture;
  EXPECT_FALSE(a.net.SetOfflineMode(true));
  EXPECT_TRUE(capture.Contains("Offline mode refused: the service is connected (state ConnectedToMaster); disconnect first"));
  EXPECT_FALSE(a.net.OfflineMode());
  EXPECT_EQ(a.net.ConnectionState(), ClientState::ConnectedToMaster);
  a.net.Disconnect();
  EXPECT_TRUE(a.net.IsConnected()) << "until the transport confirms";
  Pump(all);
  EXPECT_FALSE(a.net.IsConnected());
  EXPECT_EQ(a.log.lines.back(), "Disconnected DisconnectByClientLogic");
  EXPECT_TRUE(a.net.SetOfflineMode(true));
}

// Needs its own relay because the required version is set when the relay is created.
TEST(RelayVersionTest, AnotherGameVersionIsRefused) {
  LocalRelayServer::Options o;
  o.requiredGameVersion = "1014";
  auto relay = LocalRelayServer::Create(o);
  Client old(relay, "Old");
  old.net.SetGameVersion("1013");
  // Returns true since the attempt starts normally; the version is turned down by the relay and
  // shows up as a disconnection.
  ASSERT_TRUE(old.net.ConnectUsingSettings());
  Pump({&old});
  EXPECT_EQ(old.log.lines, (std::vector<std::string>{"Disconnected InvalidVersion"}));
  EXPECT_EQ(old.net.ConnectionState(), ClientState::Disconnected);
}

// A level change and the objects created after it must stay in order: an instantiation sent after
// the load is held back until the receiver has the scene, or the ship would be made in the old
// one.
TEST_F(RelayTest, OtherClientsFollowTheMasterClientsLevel) {
  for (Client* x : all) {
    x->world.scenes().Register(1, "Arena", SceneSource{"", [] {
      return nlohmann::json::parse(R"({"objects": [{"name": "ArenaFloor"}]})");
    }});
    x->net.SetAutomaticallySyncScene(true);
  }
  for (Client* x : {&a, &b}) x->Connect(all);
  a.net.CreateRoom("Room 1234", 6);
  Pump(all);
  b.net.JoinRandomRoom();
  Pump(all);
  ASSERT_TRUE(a.net.LoadLevel("Arena"));
  EXPECT_FALSE(a.net.IsMessageQueueRunning()) << "arrivals wait for the scene";
  // A alone is ticked, so it finishes loading and resumes its queue while B has not yet acted on
  // the change.
  Pump({&a});
  EXPECT_TRUE(a.net.IsMessageQueueRunning());
  GameObject* ship = a.net.Instantiate("Ship", {}, Quaternion::identity());
  const int id = ship->GetComponent<NetView>()->ViewID();
  Pump({&b}, 1);
  EXPECT_EQ(b.world.scenes().GetActiveScene()->name(), "Arena");
  EXPECT_EQ(ViewIn(b, id), nullptr) << "held while the scene loaded";
  Pump({&b}, 1);
  ASSERT_NE(ViewIn(b, id), nullptr);
  EXPECT_EQ(ViewIn(b, id)->gameObject().scene()->name(), "Arena") << "created after the load, in the new scene";

  c.Connect(all);
  c.net.JoinRandomRoom();
  Pump(all);
  // C was not in the room when the level changed, so it must learn the current level on joining.
  EXPECT_EQ(c.world.scenes().GetActiveScene()->name(), "Arena");
  EXPECT_NE(c.world.Find("ArenaFloor"), nullptr);
}

}  // namespace
}  // namespace zeph::test
