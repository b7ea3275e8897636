// Several client Worlds against a real vesk server on loopback, through EnetTransport:
// matchmaking, actor numbers, master switching, properties, call targets and their order,
// late joiners, leaving players' objects, instantiation with streams, refusals, redirects.
#include <gtest/gtest.h>

#include "online_support.h"
#include "platform/engine/storage/settings_store.h"
#include "platform/net/client/player.h"

namespace zeph::test {
namespace {

// Keeps the order of the given list, so comparing with {1, 2, 3} checks how PlayerList is ordered
// as well as who is in it.
std::vector<int> Actors(const std::vector<Player*>& players) {
  std::vector<int> out;
  for (Player* p : players) out.push_back(p->ActorNumber());
  return out;
}

// Each test gets its own server on a free port and three clients that exist but have not
// connected. The helpers tick every client in `all`, including those a test is not looking at, so
// a client that is meant to stand still needs a direct PumpUntil with a shorter list.
class OnlineTest : public ::testing::Test {
 protected:
  // The config asks for port 0, so the real port is known only after Start and the address has to
  // be built after it. EXPECT is used because the ASSERT macros return from the function, which a
  // constructor does not allow.
  explicit OnlineTest(vesk::ServerConfig cfg = OnlineServerConfig()) : server(std::move(cfg)) {
    std::string error;
    EXPECT_TRUE(server.Start(&error)) << error;
    address = "127.0.0.1:" + std::to_string(server.port());
    // The first element spells out std::pair and so fixes the element type; the plain braces after
    // it rely on that. Each slot is a pointer to the unique_ptr member that the loop body fills.
    for (auto [slot, nick] : {std::pair{&a, "Ann"}, {&b, "Bob"}, {&c, "Cy"}})
      *slot = std::make_unique<OnlineClient>(address, nick);
    all = {a.get(), b.get(), c.get()};
  }

  // Starts every connect before the first tick, so the handshakes overlap and share one time
  // limit. It has to return void because the ASSERT macros return without a value.
  void Connect(const Clients& clients) {
    for (OnlineClient* x : clients) ASSERT_TRUE(x->net.ConnectUsingSettings());
    ASSERT_TRUE(PumpUntil(all, [&] {
      for (OnlineClient* x : clients)
        if (x->net.ConnectionState() != ClientState::ConnectedToMaster) return false;
      return true;
    }));
  }
  // Looks at each listed client's own copy of the room. InRoom({a, b}, 2) therefore waits for B to
  // be in and also for A to have heard of B. Returns false when PumpUntil's default 3 s run out.
  bool InRoom(const Clients& clients, int players) {
    return PumpUntil(all, [&] {
      for (OnlineClient* x : clients)
        if (!x->net.InRoom() || x->net.CurrentRoom()->PlayerCount() != players) return false;
      return true;
    });
  }
  // A creates "Room 1234"; B and C join at random, one after the other.
  void MakeRoom() {
    Connect(all);
    ASSERT_TRUE(a->net.CreateRoom("Room 1234", 6));
    ASSERT_TRUE(InRoom({a.get()}, 1));
    ASSERT_TRUE(b->net.JoinRandomRoom());
    // Waiting here before C asks to join fixes the actor numbers: A is 1, B is 2, C is 3. The
    // tests compare against these numbers, as in "Mark 7 from 3" for a call sent by C.
    ASSERT_TRUE(InRoom({a.get(), b.get()}, 2));
    ASSERT_TRUE(c->net.JoinRandomRoom());
    ASSERT_TRUE(InRoom(all, 3));
    // Drops the lines logged while connecting and joining, so a test can compare the whole log
    // with just what it caused itself.
    for (OnlineClient* x : all) x->log.lines.clear();
  }
  // Instantiates a template on `owner` and waits until every other client has the copy.
  NetView* Spawn(OnlineClient& owner, const char* templateName, Vector3 at = {}) {
    World::Scope s(owner.world);
    GameObject* o = owner.net.Instantiate(templateName, at, Quaternion::identity());
    // Callers check for null themselves. A copy that fails to appear is only a non-fatal failure
    // below, and the owner's view is still returned.
    if (!o) return nullptr;
    NetView* v = o->GetComponent<NetView>();
    // The view id is the same on every client, which is how the copies are found: a NetView
    // pointer belongs to one World, the id to the whole room.
    const int id = v->ViewID();
    EXPECT_TRUE(PumpUntil(all, [&] {
      // Clients outside a room are passed over, so Spawn also works while C has yet to join, as in
      // the late joiner test.
      for (OnlineClient* x : all)
        if (x->net.InRoom() && !x->View(id)) return false;
      return true;
    })) << templateName << " " << id;
    return v;
  }

  // Members are destroyed in reverse order: the clients go first, while the server they talk to
  // still exists. `all` holds plain pointers into a, b and c, so none of these may be reset while
  // it is in use.
  vesk::VeskServer server;
  std::string address;
  std::unique_ptr<OnlineClient> a, b, c;
  Clients all;
};

TEST_F(OnlineTest, JoinRandomFailsThenTheRoomIsCreatedAndOthersJoinIt) {
  Connect(all);
  EXPECT_EQ(a->log.lines, (std::vector<std::string>{"ConnectedToMaster"}));
  EXPECT_EQ(a->transport->name(), "enet");
  ASSERT_TRUE(a->net.JoinRandomRoom());
  ASSERT_TRUE(PumpUntil(all, [&] { return CountWith(a->log, "JoinRandomFailed") == 1; }));
  EXPECT_EQ(a->log.With("JoinRandomFailed"), (std::vector<std::string>{"JoinRandomFailed 9 No match found"}));
  // A failed random join costs nothing but the attempt: the client is back in the state from which
  // it may create a room, which the next step does.
  EXPECT_EQ(a->net.ConnectionState(), ClientState::ConnectedToMaster);

  ASSERT_TRUE(a->net.CreateRoom("Room 1234", 6));
  ASSERT_TRUE(InRoom({a.get()}, 1));
  EXPECT_EQ(a->log.With("CreatedRoom").size(), 1u);
  EXPECT_TRUE(a->net.IsMasterClient());
  EXPECT_EQ(a->net.LocalPlayer().ActorNumber(), 1);
  ASSERT_TRUE(b->net.JoinRandomRoom());
  ASSERT_TRUE(InRoom({a.get(), b.get()}, 2));
  ASSERT_TRUE(c->net.JoinRandomRoom());
  ASSERT_TRUE(InRoom(all, 3));

  // B is told only of players who come after it. A, already there, and B itself give no
  // PlayerEntered line, while A's log below has one for both 2 and 3.
  EXPECT_EQ(b->log.lines, (std::vector<std::string>{"ConnectedToMaster", "JoinedRoom", "PlayerEntered 3"}));
  EXPECT_EQ(a->log.With("PlayerEntered"), (std::vector<std::string>{"PlayerEntered 2", "PlayerEntered 3"}));
  for (OnlineClient* x : all) {
    EXPECT_EQ(x->net.CurrentRoom()->Name(), "Room 1234");
    EXPECT_EQ(x->net.CurrentRoom()->MaxPlayers(), 6);
    EXPECT_EQ(Actors(x->net.PlayerList()), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(x->net.MasterClient()->ActorNumber(), 1);
    EXPECT_EQ(x->net.FindPlayer(2)->NickName(), "Bob");
    EXPECT_EQ(x->net.FindPlayer(3)->NickName(), "Cy");
  }
  EXPECT_EQ(c->net.LocalPlayer().ActorNumber(), 3);
  EXPECT_FALSE(c->net.IsMasterClient());
}

TEST_F(OnlineTest, RoomOperationsFailWithTheServersCodes) {
  Connect(all);
  // Room for two only: B's later join fills it, so that C's is turned down as full.
  ASSERT_TRUE(a->net.CreateRoom("Room 1234", 2));
  ASSERT_TRUE(InRoom({a.get()}, 1));
  ASSERT_TRUE(b->net.CreateRoom("Room 1234", 6));
  // The state changes inside the call, before any tick has run.
  ASSERT_TRUE(b->net.ConnectionState() == ClientState::Joining);
  ASSERT_TRUE(PumpUntil(all, [&] { return CountWith(b->log, "CreateRoomFailed") == 1; }));
  // rfind with position 0 is a prefix test. The blank after the number belongs to the prefix, so
  // 13 cannot match 130, and the server's wording after it stays free to change.
  EXPECT_EQ(b->log.With("CreateRoomFailed")[0].rfind("CreateRoomFailed 13 ", 0), 0u) << b->log.With("CreateRoomFailed")[0];
  ASSERT_TRUE(b->net.JoinRoom("Room 9999"));
  ASSERT_TRUE(PumpUntil(all, [&] { return CountWith(b->log, "JoinRoomFailed") == 1; }));
  EXPECT_EQ(b->log.With("JoinRoomFailed")[0].rfind("JoinRoomFailed 10 ", 0), 0u);
  ASSERT_TRUE(b->net.JoinRoom("Room 1234"));
  ASSERT_TRUE(InRoom({a.get(), b.get()}, 2));
  ASSERT_TRUE(c->net.JoinRoom("Room 1234"));
  ASSERT_TRUE(PumpUntil(all, [&] { return CountWith(c->log, "JoinRoomFailed") == 1; }));
  EXPECT_EQ(c->log.With("JoinRoomFailed")[0].rfind("JoinRoomFailed 11 ", 0), 0u) << "full";
  EXPECT_EQ(c->net.ConnectionState(), ClientState::ConnectedToMaster);
}

TEST_F(OnlineTest, TheMasterSwitchesWhenTheMasterLeaves) {
  MakeRoom();
  ASSERT_TRUE(a->net.LeaveRoom(false));
  // Both remaining clients and the leaver must be finished before the logs are compared whole;
  // waiting for one of them would leave the others' last lines to chance.
  ASSERT_TRUE(PumpUntil(all, [&] {
    return CountWith(b->log, "MasterSwitched") == 1 && CountWith(c->log, "MasterSwitched") == 1 &&
           CountWith(a->log, "ConnectedToMaster") == 1;
  }));
  EXPECT_EQ(a->log.lines, (std::vector<std::string>{"LeftRoom", "ConnectedToMaster"}));
  for (OnlineClient* x : {b.get(), c.get()}) {
    EXPECT_EQ(x->log.lines, (std::vector<std::string>{"PlayerLeft 1", "MasterSwitched 2"}));
    EXPECT_EQ(Actors(x->net.PlayerList()), (std::vector<int>{2, 3}));
  }
  EXPECT_TRUE(b->net.IsMasterClient());
  // The one who left can come back; it gets a new actor number.
  ASSERT_TRUE(a->net.JoinRandomRoom());
  ASSERT_TRUE(InRoom(all, 3));
  // Numbers are not reused within the room: 1, 2 and 3 were given out, so the returning A becomes
  // 4. It does not get the master role back either, which stays with 2.
  EXPECT_EQ(a->net.LocalPlayer().ActorNumber(), 4);
  EXPECT_EQ(a->net.MasterClient()->ActorNumber(), 2);
}

TEST_F(OnlineTest, AKilledMasterTimesOutAndTheNextOneTakesOver) {
  MakeRoom();
  a->transport->Sever();  // no word to the server: only its timeout notices
  const auto start = std::chrono::steady_clock::now();
  // A is left out of the ticking, so its own service does not move on until it is pumped further
  // down. The 5 s limit is longer than the 3 s checked afterwards, so a switch that is merely late
  // fails with the measured time.
  ASSERT_TRUE(PumpUntil({b.get(), c.get()}, [&] {
    return CountWith(b->log, "MasterSwitched") == 1 && CountWith(c->log, "MasterSwitched") == 1;
  }, 5s));
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(took, 3s) << "a dead peer is noticed within the server's peer timeout";
  for (OnlineClient* x : {b.get(), c.get()}) {
    // Kept as inactive for the rejoin window, like a dropped connection.
    EXPECT_EQ(x->log.lines, (std::vector<std::string>{"PlayerLeft 1 inactive", "MasterSwitched 2"}));
    EXPECT_EQ(Actors(x->net.PlayerList()), (std::vector<int>{2, 3}));
  }
  // The killed client's own service ends with a timeout.
  ASSERT_TRUE(PumpUntil({a.get()}, [&] { return CountWith(a->log, "Disconnected") == 1; }));
  EXPECT_EQ(a->log.With("Disconnected"), (std::vector<std::string>{"Disconnected ClientTimeout"}));
  EXPECT_EQ(a->net.ConnectionState(), ClientState::Disconnected);
}

TEST_F(OnlineTest, DisconnectingLeavesForGoodAndEndsWithClientLogic) {
  MakeRoom();
  a->net.Disconnect();
  // MasterSwitched is the second of C's two lines, so once it is there PlayerLeft is too. The
  // missing "inactive" is what tells a deliberate disconnect from the severed connection in the
  // test above.
  ASSERT_TRUE(PumpUntil(all, [&] {
    return CountWith(a->log, "Disconnected") == 1 && CountWith(c->log, "MasterSwitched") == 1;
  }));
  EXPECT_EQ(a->log.lines, (std::vector<std::string>{"Disconnected DisconnectByClientLogic"}));
  EXPECT_EQ(c->log.lines, (std::vector<std::string>{"PlayerLeft 1", "MasterSwitched 2"}));
  // And the service connects again afterwards.
  ASSERT_TRUE(a->net.ConnectUsingSettings());
  ASSERT_TRUE(PumpUntil(all, [&] { return a->net.ConnectionState() == ClientState::ConnectedToMaster; }));
}

TEST_F(OnlineTest, PropertiesRoundTripWithTheChangedKeys) {
  MakeRoom();
  Player& bob = b->net.LocalPlayer();
  // The player number travels as the property pNr and in a change of its own, which is why every
  // client logs two PlayerProps lines for actor 2.
  ASSERT_TRUE(bob.SetPlayerNumber(1));
  ASSERT_TRUE(bob.SetCustomProperties({{"PlayerTeam", 2}, {"IsPlayerReady", true}, {"Ratio", 0.5f},
                                       {"Items", std::vector<int>{3, -1, 7}},
                                       {"Names", std::vector<std::string>{"Ann", "Bob"}}}));
  ASSERT_TRUE(a->net.CurrentRoom()->SetCustomProperties({{"Mission", 4}, {"Map", std::string("Belt")}}));
  ASSERT_TRUE(PumpUntil(all, [&] {
    for (OnlineClient* x : all)
      if (CountWith(x->log, "PlayerProps") < 2 || CountWith(x->log, "RoomProps") < 1) return false;
    return true;
  }));
  for (OnlineClient* x : all) {
    SCOPED_TRACE(x->net.NickName());
    // The keys are listed in sorted order, not in the order they were set: IsPlayerReady comes
    // first although PlayerTeam was given first. The setter gets the same lines as the others, so
    // one expectation serves all three.
    EXPECT_EQ(x->log.With("PlayerProps"),
              (std::vector<std::string>{"PlayerProps 2 pNr=1",
                                        "PlayerProps 2 IsPlayerReady=true,Items=[3, -1, 7],Names=[\"Ann\", \"Bob\"],"
                                        "PlayerTeam=2,Ratio=0.5"}));
    EXPECT_EQ(x->log.With("RoomProps"), (std::vector<std::string>{"RoomProps Map=\"Belt\",Mission=4"}));
    Player* p = x->net.FindPlayer(2);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetPlayerNumber(), 1);
    EXPECT_EQ(*p->CustomProperties().Get<int>("PlayerTeam"), 2);
    EXPECT_EQ(*p->CustomProperties().Get<std::vector<int>>("Items"), (std::vector<int>{3, -1, 7}));
    EXPECT_EQ(*x->net.CurrentRoom()->CustomProperties().Get<std::string>("Map"), "Belt");
  }
  // A null value removes a key everywhere; a late joiner sees the table as it is now.
  ASSERT_TRUE(bob.SetCustomProperties({{"Ratio", nullptr}}));
  // When A has lost the key, the server has already passed the removal on, so D, who joins after
  // this, must be given the table without it.
  ASSERT_TRUE(PumpUntil(all, [&] { return !a->net.FindPlayer(2)->CustomProperties().Contains("Ratio"); }));
  OnlineClient d(address, "Dee");
  // D is not in `all`, so Connect and InRoom would not tick it; everything that involves D has to
  // be pumped through this list.
  Clients four{a.get(), b.get(), c.get(), &d};
  ASSERT_TRUE(d.net.ConnectUsingSettings());
  ASSERT_TRUE(PumpUntil(four, [&] { return d.net.ConnectionState() == ClientState::ConnectedToMaster; }));
  ASSERT_TRUE(d.net.JoinRandomRoom());
  ASSERT_TRUE(PumpUntil(four, [&] { return d.net.InRoom(); }));
  EXPECT_EQ(d.net.FindPlayer(2)->GetPlayerNumber(), 1);
  EXPECT_FALSE(d.net.FindPlayer(2)->CustomProperties().Contains("Ratio"));
  EXPECT_EQ(*d.net.CurrentRoom()->CustomProperties().Get<int>("Mission"), 4);
}

TEST_F(OnlineTest, AllRunsOnTheSenderAtOnceAndOnTheOthersLater) {
  MakeRoom();
  NetView* ship = Spawn(*a, "Ship");
  ASSERT_NE(ship, nullptr);
  for (OnlineClient* x : all) x->log.lines.clear();
  {
    World::Scope s(a->world);
    ASSERT_TRUE(ship->RPC("VeskRpcFire", NetTarget::All, std::string("WeaponL")));
  }
  EXPECT_EQ(a->log.lines, (std::vector<std::string>{"Fire WeaponL from 1"})) << "before RPC returned";
  EXPECT_TRUE(b->log.lines.empty());
  ASSERT_TRUE(PumpUntil(all, [&] { return !b->log.lines.empty() && !c->log.lines.empty(); }));
  // The wait above ends with the first line on B and C. The extra time lets a second delivery show
  // up, such as the call coming back to its sender.
  PumpFor(all, 50ms);
  for (OnlineClient* x : all) EXPECT_EQ(x->log.lines, (std::vector<std::string>{"Fire WeaponL from 1"}));
  // Every argument kind crosses the wire intact.
  {
    World::Scope s(a->world);
    ship->RPC("VeskRpcSyncVars", NetTarget::Others, std::string("Ann"), 1, 0, 2, 1);
    ship->RPC("VeskRpcTeleportRequest", NetTarget::Others, Vector3(1, 2, 3), Quaternion(0, 0, 0, 1), Vector3(-1, 0.5f, 0));
    ship->RPC("VeskRpcLists", NetTarget::Others, std::vector<std::string>{"a", "b"}, std::vector<float>{1.5f},
              std::vector<bool>{true, false});
    // Empty lists are a case of their own, since there is no element to show which kind of list it
    // is; the call must still find its method.
    ship->RPC("VeskRpcLists", NetTarget::Others, std::vector<std::string>{}, std::vector<float>{}, std::vector<bool>{});
  }
  ASSERT_TRUE(PumpUntil(all, [&] { return b->log.lines.size() == 5 && c->log.lines.size() == 5; }));
  EXPECT_EQ(a->log.lines.size(), 1u) << "Others never runs on the sender";
  EXPECT_EQ(b->log.lines, c->log.lines);
  EXPECT_EQ(b->log.lines[1], "SyncVars Ann 1 0 2 1");
  EXPECT_EQ(b->log.lines[3], "Lists [\"a\", \"b\"] [1.5] [true, false]");
  EXPECT_EQ(b->log.lines[4], "Lists [] [] []");
}

TEST_F(OnlineTest, MasterClientCallsReachOnlyTheMaster) {
  MakeRoom();
  NetView* ship = Spawn(*c, "Ship");
  ASSERT_NE(ship, nullptr);
  for (OnlineClient* x : all) x->log.lines.clear();
  {
    World::Scope s(c->world);
    ship->RPC("VeskRpcMark", NetTarget::MasterClient, 7);
  }
  ASSERT_TRUE(PumpUntil(all, [&] { return !a->log.lines.empty(); }));
  // Gives a call wrongly sent to B, or back to C, time to arrive before their logs are checked for
  // being empty.
  PumpFor(all, 50ms);
  EXPECT_EQ(a->log.lines, (std::vector<std::string>{"Mark 7 from 3"}));
  EXPECT_TRUE(b->log.lines.empty());
  EXPECT_TRUE(c->log.lines.empty());
}

TEST_F(OnlineTest, AllViaServerRunsInOneOrderEverywhere) {
  MakeRoom();
  // ships[k] belongs to actor k + 1, and its marks are k * 10 + i: 0 to 4 from A, 10 to 14 from B,
  // 20 to 24 from C. Each line thus shows both its sender and its place in that sender's sequence.
  NetView* ships[3] = {Spawn(*a, "Ship"), Spawn(*b, "Ship"), Spawn(*c, "Ship")};
  for (NetView* v : ships) ASSERT_NE(v, nullptr);
  for (OnlineClient* x : all) x->log.lines.clear();
  // Three senders at once, interleaved, with no frame in between.
  for (int i = 0; i < 5; ++i) {
    for (int k = 0; k < 3; ++k) {
      World::Scope s(all[k]->world);
      ASSERT_TRUE(ships[k]->RPC("VeskRpcMark", NetTarget::AllViaServer, k * 10 + i));
    }
  }
  EXPECT_TRUE(a->log.lines.empty()) << "the sender waits for the server's order too";
  ASSERT_TRUE(PumpUntil(all, [&] {
    for (OnlineClient* x : all)
      if (x->log.lines.size() < 15) return false;
    return true;
  }));
  // How the three senders are interleaved is up to the server, so no fixed order is expected, only
  // that all clients saw the same one.
  EXPECT_EQ(a->log.lines, b->log.lines);
  EXPECT_EQ(a->log.lines, c->log.lines);
  // Each sender's own calls keep their order inside the common one.
  for (int k = 0; k < 3; ++k) {
    std::vector<std::string> mine, expected;
    for (const auto& l : a->log.lines)
      if (l.ends_with("from " + std::to_string(k + 1))) mine.push_back(l);
    for (int i = 0; i < 5; ++i) expected.push_back(Format("Mark {0} from {1}", k * 10 + i, k + 1));
    EXPECT_EQ(mine, expected);
  }
}

TEST_F(OnlineTest, ALateJoinerReceivesTheBufferedHistoryInOrder) {
  // C connects now but stays out of the room until the history is complete, so what it logs after
  // JoinedRoom comes from the buffer.
  Connect(all);
  ASSERT_TRUE(a->net.CreateRoom("Room 1234", 6));
  ASSERT_TRUE(InRoom({a.get()}, 1));
  ASSERT_TRUE(b->net.JoinRandomRoom());
  ASSERT_TRUE(InRoom({a.get(), b.get()}, 2));
  NetView* ship = Spawn(*a, "Ship", {5, 0, 0});
  NetView* bShip = Spawn(*b, "Ship", {0, 5, 0});
  ASSERT_TRUE(ship && bShip);
  GameObject* enemy = nullptr;
  {
    World::Scope s(a->world);
    ship->RPC("VeskRpcSyncVars", NetTarget::AllBuffered, std::string("Ann"), 1, 0, 2, 1);
    ship->RPC("VeskRpcMark", NetTarget::All, 1);  // not kept
    ship->RPC("VeskRpcLoadEquipments", NetTarget::AllBuffered, std::vector<int>{3, -1, 7, -1, 2});
    enemy = a->net.InstantiateRoomObject("Twin", {}, Quaternion::identity());
    // The one buffered call made on the room object rather than on a ship; it has to vanish from
    // the history when the object is destroyed below.
    enemy->GetComponent<NetView>()->RPC("VeskRpcMark", NetTarget::OthersBuffered, 2);
    ship->RPC("VeskRpcMark", NetTarget::AllBufferedViaServer, 3);
  }
  // B's call after A's history reached B, so the server holds A's entries first.
  ASSERT_TRUE(PumpUntil(all, [&] { return CountWith(b->log, "Mark 3") == 1; }));
  {
    World::Scope s(b->world);
    bShip->RPC("VeskRpcMark", NetTarget::AllBuffered, 4);
  }
  ASSERT_TRUE(PumpUntil(all, [&] { return CountWith(a->log, "Mark 4") == 1; }));
  ASSERT_TRUE(c->net.JoinRandomRoom());
  ASSERT_TRUE(InRoom(all, 3));
  // Seven lines are ConnectedToMaster, JoinedRoom and five buffered calls. Mark 1 went to All
  // without buffering, and the short pump afterwards would let it show up if it had been kept.
  ASSERT_TRUE(PumpUntil(all, [&] { return c->log.lines.size() >= 7; }));
  PumpFor(all, 50ms);
  EXPECT_EQ(c->log.lines, (std::vector<std::string>{"ConnectedToMaster", "JoinedRoom", "SyncVars Ann 1 0 2 1",
                                                   "Equip [3, -1, 7, -1, 2]", "Mark 2 from 1", "Mark 3 from 1",
                                                   "Mark 4 from 2"}));
  NetView* copy = c->View(ship->ViewID());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->transform().position(), Vector3(5, 0, 0));
  EXPECT_EQ(copy->OwnerActorNr(), 1);
  EXPECT_FALSE(copy->IsMine());
  ASSERT_NE(c->View(998), nullptr) << "the room object's child view";

  // A destroyed object leaves the history with its calls.
  {
    World::Scope s(a->world);
    ASSERT_TRUE(a->net.Destroy(enemy));
  }
  // Both other clients must have dropped the object first; by then the server has handled the
  // removal, and D joins a room without it.
  ASSERT_TRUE(PumpUntil(all, [&] { return !b->View(999) && !c->View(999); }));
  OnlineClient d(address, "Dee");
  Clients four{a.get(), b.get(), c.get(), &d};
  ASSERT_TRUE(d.net.ConnectUsingSettings());
  ASSERT_TRUE(PumpUntil(four, [&] { return d.net.ConnectionState() == ClientState::ConnectedToMaster; }));
  ASSERT_TRUE(d.net.JoinRandomRoom());
  ASSERT_TRUE(PumpUntil(four, [&] { return d.net.InRoom() && CountWith(d.log, "Mark") >= 2; }));
  PumpFor(four, 50ms);
  // Mark 2 is gone together with the object it was called on, while Marks 3 and 4 were called on
  // ships that still exist.
  EXPECT_EQ(d.log.With("Mark"), (std::vector<std::string>{"Mark 3 from 1", "Mark 4 from 2"}));
  EXPECT_EQ(d.View(999), nullptr);
  EXPECT_NE(d.View(ship->ViewID()), nullptr);
}

TEST_F(OnlineTest, ALeavingPlayersObjectsGoWithItButRoomObjectsStay) {
  MakeRoom();
  NetView* bShip = Spawn(*b, "Ship");
  ASSERT_NE(bShip, nullptr);
  // Taken before B leaves: leaving destroys B's networked objects, so bShip must not be used after
  // that.
  const int bId = bShip->ViewID();
  int roomId = 0;
  {
    World::Scope s(a->world);
    roomId = a->net.InstantiateRoomObject("Twin", {}, Quaternion::identity())->GetComponent<NetView>()->ViewID();
  }
  ASSERT_TRUE(PumpUntil(all, [&] { return b->View(roomId) && c->View(roomId); }));
  ASSERT_TRUE(b->net.LeaveRoom(false));
  ASSERT_TRUE(PumpUntil(all, [&] { return !a->View(bId) && !c->View(bId) && CountWith(b->log, "LeftRoom") == 1; }));
  for (OnlineClient* x : {a.get(), c.get()}) {
    EXPECT_NE(x->View(roomId), nullptr) << "room objects stay";
    EXPECT_EQ(x->net.CurrentRoom()->PlayerCount(), 2);
  }
  EXPECT_EQ(b->View(roomId), nullptr) << "the leaver removes every networked object it held";
  EXPECT_EQ(b->net.viewCount(), 0u);
}

TEST_F(OnlineTest, InstantiatedObjectsAppearElsewhereAndTheirStreamsFlow) {
  MakeRoom();
  NetView* board = Spawn(*a, "Scoreboard");
  NetView* ship = Spawn(*a, "Ship", {1, 2, 3});
  ASSERT_TRUE(board && ship);
  auto* counter = board->gameObject().GetComponent<Counter>();
  counter->a = 7;
  counter->b = 8;
  counter->c = 9;
  ship->transform().SetPosition({10, 2, 3});
  // Looks the copy up anew by id on each call and does not check for null, so it may be used only
  // for objects whose copies Spawn has already waited for.
  auto copyCounter = [&](OnlineClient& x) { return x.View(board->ViewID())->gameObject().GetComponent<Counter>(); };
  ASSERT_TRUE(PumpUntil(all, [&] {
    for (OnlineClient* x : {b.get(), c.get()}) {
      const Counter* k = copyCounter(*x);
      if (k->a != 7 || k->b != 8 || k->c != 9) return false;
      if (Vector3::Distance(x->View(ship->ViewID())->transform().position(), Vector3(10, 2, 3)) > 1e-3f) return false;
    }
    return true;
  }));
  for (OnlineClient* x : {b.get(), c.get()}) {
    NetView* v = x->View(ship->ViewID());
    EXPECT_FALSE(v->IsMine());
    EXPECT_EQ(v->OwnerActorNr(), 1);
    EXPECT_GT(copyCounter(*x)->reads, 0);
    EXPECT_EQ(copyCounter(*x)->writes, 0);
  }
  EXPECT_EQ(counter->reads, 0) << "streams go to the others only";
  // Ten send ticks a second of game time, each at most one stream per view to each other client.
  PumpFor({b.get()}, 100ms);  // A stands still until B has read everything in flight
  const int writes0 = counter->writes, reads0 = copyCounter(*b)->reads;
  // Sixty frames of 1/60 s are one second of game time, which gives the ten writes expected below.
  // The short sleep lets the network threads run between frames.
  for (int f = 0; f < 60; ++f) {
    counter->a = 100 + f;
    for (OnlineClient* x : all) x->world.Tick(1.0f / 60.0f);
    std::this_thread::sleep_for(2ms);
  }
  // Ten writes six frames apart put the last one somewhere in frames 54 to 59, so the last value
  // sent is between 154 and 159. Only B is ticked here, so A writes nothing more while B catches
  // up.
  ASSERT_TRUE(PumpUntil({b.get()}, [&] { return copyCounter(*b)->a >= 154; }));
  PumpFor({b.get()}, 50ms);
  const int writes = counter->writes - writes0, reads = copyCounter(*b)->reads - reads0;
  EXPECT_EQ(writes, 10);
  EXPECT_GE(reads, 1);
  // B may read fewer streams than A wrote, but more would mean that one was applied twice.
  EXPECT_LE(reads, writes);
}

TEST_F(OnlineTest, ADifferentGameVersionIsRefusedWithTheServersReason) {
  LogCapture capture;
  // Only this client is connected and ticked. Its single log line shows that the refusal comes
  // before ConnectedToMaster is ever reported.
  OnlineClient old(address, "Old", "1013");
  ASSERT_TRUE(old.net.ConnectUsingSettings());
  ASSERT_TRUE(PumpUntil({&old}, [&] { return CountWith(old.log, "Disconnected") == 1; }));
  EXPECT_EQ(old.log.lines, (std::vector<std::string>{"Disconnected InvalidVersion"}));
  EXPECT_TRUE(capture.Contains("refused the connection (InvalidVersion)")) << "the client logs why";
  EXPECT_TRUE(capture.Contains("game version \"1013\" is not served here"));
}

TEST_F(OnlineTest, NothingAnsweringAnOrdinaryAddressFailsTheConnect) {
  EnetTransportOptions o = OnlineClient::Fast();
  o.connectTimeoutMs = 300;
  OnlineClient lost("127.0.0.1:9", "Lost", "1014", o);  // discard port: nobody answers
  ASSERT_TRUE(lost.net.ConnectUsingSettings());
  ASSERT_TRUE(PumpUntil({&lost}, [&] { return CountWith(lost.log, "Disconnected") == 1; }));
  EXPECT_EQ(lost.log.lines, (std::vector<std::string>{"Disconnected ExceptionOnConnect"}));
  EXPECT_FALSE(lost.transport->startedLocalServer()) << "no starter is installed here";

  OnlineClient bad("no-port-here", "Bad");
  LogCapture capture;
  // Even an address that cannot be parsed lets the call return true; the failure arrives later as
  // a Disconnected line, the same way as for a server that does not answer.
  ASSERT_TRUE(bad.net.ConnectUsingSettings());
  ASSERT_TRUE(PumpUntil({&bad}, [&] { return CountWith(bad.log, "Disconnected") == 1; }));
  EXPECT_EQ(bad.log.lines, (std::vector<std::string>{"Disconnected ExceptionOnConnect"}));
  EXPECT_TRUE(capture.Contains("is not a server address"));
}

TEST_F(OnlineTest, TheDefaultFactoryGoesOnlineOverEnet) {
  // The default factory is shared by the whole process, so this also checks that no earlier test
  // has left one behind. It is cleared again below for the same reason.
  ASSERT_FALSE(NetService::HasDefaultTransportFactory());
  EnetTransport::Install();
  // A bare World instead of an OnlineClient, whose constructor sets a factory of its own.
  // PumpUntil takes only OnlineClients, hence the hand-written loop.
  World world(TestOptions());
  NetService& net = world.ctx<NetService>();
  world.settings().SetInt(kConnectTimeoutSetting, 1500);
  net.SetServerAddress(address);
  net.SetGameVersion("1014");
  LogCapture capture;
  ASSERT_TRUE(net.ConnectUsingSettings());
  const auto end = std::chrono::steady_clock::now() + 3s;
  while (net.ConnectionState() != ClientState::ConnectedToMaster && std::chrono::steady_clock::now() < end) {
    world.Tick(1.0f / 60.0f);
    std::this_thread::sleep_for(1ms);
  }
  NetService::SetDefaultTransportFactory(nullptr);
  EXPECT_EQ(net.ConnectionState(), ClientState::ConnectedToMaster);
  EXPECT_TRUE(capture.Contains("through enet"));
  EXPECT_EQ(EnetTransport::OptionsFromSettings(world.settings()).connectTimeoutMs, 1500u);
}

TEST(ServerAddress, ParsesHostAndPort) {
  struct Case {
    const char* text;
    bool ok;
    const char* host;
    uint16_t port;
  };
  // Ports 1 and 65535 are the accepted ends of the range, 0 and 65536 the first values outside it.
  // An IPv6 host loses its brackets, and "50a" shows that digits followed by other characters are
  // refused as a whole. What host and port hold after a refusal is not checked.
  for (const Case& k : {Case{"127.0.0.1:5055", true, "127.0.0.1", 5055}, Case{"localhost:1", true, "localhost", 1},
                        Case{"[::1]:6000", true, "::1", 6000}, Case{"vesk.example.org:65535", true, "vesk.example.org", 65535},
                        Case{"127.0.0.1", false, "", 0}, Case{":5055", false, "", 0}, Case{"host:", false, "", 0},
                        Case{"host:0", false, "", 0}, Case{"host:65536", false, "", 0}, Case{"host:50a", false, "", 0},
                        Case{"", false, "", 0}}) {
    std::string host;
    uint16_t port = 0;
    EXPECT_EQ(ParseServerAddress(k.text, host, port), k.ok) << k.text;
    if (k.ok) {
      EXPECT_EQ(host, k.host);
      EXPECT_EQ(port, k.port);
    }
  }
}

// Two workers: a room placed on the other worker is reached through a redirect, transparently.
class RedirectTest : public OnlineTest {
 protected:
  // The fixture's address uses server.port(), which the test takes as the first worker, so the
  // clients all start there unless a test moves them.
  RedirectTest() : OnlineTest(OnlineServerConfig(2)) {}
};

TEST_F(RedirectTest, RoomsOnAnotherWorkerAreReachedThroughARedirect) {
  ASSERT_EQ(server.ports().size(), 2u);
  // A makes the room on the second worker; B and C ask the first one.
  a->net.SetServerAddress("127.0.0.1:" + std::to_string(server.ports()[1]));
  LogCapture capture;
  Connect(all);
  ASSERT_TRUE(a->net.CreateRoom("Room 1234", 6));
  ASSERT_TRUE(InRoom({a.get()}, 1));
  ASSERT_TRUE(b->net.JoinRandomRoom());
  ASSERT_TRUE(InRoom({a.get(), b.get()}, 2));
  ASSERT_TRUE(c->net.JoinRoom("Room 1234"));
  ASSERT_TRUE(InRoom(all, 3));
  // One redirect came from a random join and one from a join by name. A, connected straight to the
  // worker that holds its room, adds none.
  EXPECT_EQ(capture.Count("Following the server to"), 2) << "B and C were redirected";
  NetView* ship = Spawn(*c, "Ship");
  ASSERT_NE(ship, nullptr);
  {
    World::Scope s(c->world);
    ship->RPC("VeskRpcFire", NetTarget::AllViaServer, std::string("WeaponR"));
  }
  // C is still actor 3 after its redirect, and the call must reach all three clients exactly once,
  // its sender included.
  ASSERT_TRUE(PumpUntil(all, [&] {
    for (OnlineClient* x : all)
      if (CountWith(x->log, "Fire WeaponR from 3") != 1) return false;
    return true;
  }));
}

}  // namespace
}  // namespace zeph::test
