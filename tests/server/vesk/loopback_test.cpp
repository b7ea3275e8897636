// Several client connections against a real server on loopback.
#include <initializer_list>

#include "tests/server/vesk/loopback_support.h"

namespace zeph::vesk::test {
namespace {

using net::NetTarget;
using net::Value;
using w::ErrorCode;

// Joins a random room, creating "name" when there is none (what the game does).
w::Joined JoinOrCreate(TestClient& c, const std::string& name, net::Properties props = {}) {
  // The answer is either JoinFailed or Joined, so the loop waits for each in turn, 50 ms at a
  // time. Next leaves events of other types queued, so looking for one does not lose the other.
  c.conn.JoinRandomRoom(props);
  net::ClientEvent e;
  for (;;) {
    if (auto failed = c.Next<w::JoinFailed>(50ms)) {
      EXPECT_EQ(failed->code, ErrorCode::NoMatchFound);
      c.conn.CreateRoom(name, 6, {}, props);
      return c.Expect<w::Joined>();
    }
    if (auto joined = c.Next<w::Joined>(50ms)) return *joined;
  }
}

// The host creates room "R" and the others join it, each seeing its Joined.
void MeetInRoom(TestClient& host, std::initializer_list<TestClient*> others) {
  // Waiting for each Joined before the next join fixes the actor numbers: with others = {&b, &c}
  // the host is 1 and master, b is 2 and c is 3.
  host.conn.CreateRoom("R", 6);
  host.Expect<w::Joined>();
  for (TestClient* c : others) {
    c->conn.JoinRoom("R");
    c->Expect<w::Joined>();
  }
}

// Keeps the log off the console while a test runs and turns it back on afterwards.
class VeskLoopback : public ::testing::Test {
 protected:
  VeskLoopback() { Log::SetConsole(false); }
  ~VeskLoopback() override { Log::SetConsole(true); }
};

// Joins one client after another through the random path. Only the first finds no room and creates
// one, so the name "unused" must not show up and the numbers follow the order of joining.
TEST_F(VeskLoopback, JoinRandomCreatesOnFailureAndNumbersActors) {
  ServerFixture f;
  TestClient a(f.server.port(), "a"), b(f.server.port(), "b"), c(f.server.port(), "c");
  ASSERT_TRUE(a.Connected() && b.Connected() && c.Connected());
  w::Joined ja = JoinOrCreate(a, "Room 4321");
  EXPECT_TRUE(ja.created);
  EXPECT_EQ(ja.actorNumber, 1);
  w::Joined jb = JoinOrCreate(b, "unused");
  w::Joined jc = JoinOrCreate(c, "unused");
  EXPECT_EQ(jb.roomName, "Room 4321");
  EXPECT_EQ(jb.actorNumber, 2);
  EXPECT_EQ(jc.actorNumber, 3);
  EXPECT_EQ(jc.masterActorNumber, 1);
  ASSERT_EQ(jc.actors.size(), 3u);
  EXPECT_EQ(jc.actors[0].nickname, "a");
  // The creator hears of both later arrivals in the order they came, so the second entry is c.
  auto entered = a.Collect<w::PlayerEntered>(2);
  ASSERT_EQ(entered.size(), 2u);
  EXPECT_EQ(entered[1].actor.nickname, "c");
}

// The room loses its master twice, first by an orderly leave and then by a peer that goes silent.
// The middle member is a BarePeer because it has to disappear without a disconnect.
TEST_F(VeskLoopback, MasterSwitchesOnLeaveAndWhenAClientIsKilled) {
  ServerFixture f;
  TestClient a(f.server.port(), "a"), c(f.server.port(), "c");
  ASSERT_TRUE(a.Connected() && c.Connected());
  a.conn.CreateRoom("R", 6);
  a.Expect<w::Joined>();
  BarePeer b;
  ASSERT_TRUE(b.Connect(f.server.port()));
  b.Send(w::Hello{w::kProtocolVersion, "1014", "b"});
  ASSERT_TRUE(b.ReceiveUntil<w::Welcome>());
  b.Send(w::JoinRoom{"R", {}, ""});
  ASSERT_EQ(b.ReceiveUntil<w::Joined>()->actorNumber, 2);
  c.conn.JoinRoom("R");
  EXPECT_EQ(c.Expect<w::Joined>().actorNumber, 3);

  a.conn.LeaveRoom(false);
  a.Expect<w::Left>();
  EXPECT_EQ(c.Expect<w::PlayerLeft>().actorNumber, 1);
  // Actor 2 takes over, not 3: the earlier of the two remaining members.
  EXPECT_EQ(c.Expect<w::MasterSwitched>().masterActorNumber, 2);

  // The new master's process dies: ENet times it out, the room goes on with a new master.
  const auto killed = std::chrono::steady_clock::now();
  b.Vanish();
  // Waits longer than the default 5 s, because the server notices the loss only when the
  // connection times out.
  auto left = c.Next<w::PlayerLeft>(10s);
  ASSERT_TRUE(left);
  EXPECT_EQ(left->actorNumber, 2);
  EXPECT_TRUE(left->inactive);  // kept for the rejoin window
  // Actor 2 still has its place in the room but is inactive, so mastership has to pass it by and
  // go to 3.
  EXPECT_EQ(c.Expect<w::MasterSwitched>().masterActorNumber, 3);
  const auto detected = std::chrono::steady_clock::now() - killed;
  RecordProperty("dead_peer_detected_ms",
                 std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(detected).count()));
  // AllViaServer also comes back to its sender, so c can confirm on its own that the room still
  // relays calls.
  c.conn.RaiseRpc(5, "VeskRpcCountPlayers", NetTarget::AllViaServer, {});
  EXPECT_EQ(c.Expect<w::RpcEvent>().sender, 3);
}

// Checks the two ways properties reach a client: as change events for members already present, and
// as part of Joined for one who comes later.
TEST_F(VeskLoopback, PropertiesRoundTripToEveryMemberAndLateJoiners) {
  ServerFixture f;
  TestClient a(f.server.port(), "a"), b(f.server.port(), "b");
  ASSERT_TRUE(a.Connected() && b.Connected());
  a.conn.CreateRoom("R", 6, {}, {{"pNr", Value(0)}});
  a.Expect<w::Joined>();
  b.conn.JoinRoom("R");
  b.Expect<w::Joined>();
  // Mixes integers, a boolean, an integer array, a float and non-ASCII text. 0.5 has an exact
  // binary form, so comparing for equality holds after the trip.
  const net::Properties set = {{"PlayerTeam", Value(1)},
                               {"IsPlayerReady", Value(true)},
                               {"PlayerModel", Value(2)},
                               {"equipment", Value(std::vector<int>{4, -1, 7})},
                               {"ratio", Value(0.5f)},
                               {"PlayerName", Value("Ké")}};
  a.conn.SetPlayerProperties(1, set);
  // The client that made the change gets the event too, and it carries just the keys that were
  // set, without the earlier pNr.
  for (TestClient* c : {&a, &b}) {
    w::PlayerPropertiesChanged ch = c->Expect<w::PlayerPropertiesChanged>();
    EXPECT_EQ(ch.actorNumber, 1);
    EXPECT_EQ(ch.changed, set);
  }
  // b is not the master, yet it may set this key, as it is not one of those reserved for the
  // master.
  b.conn.SetRoomProperties({{"BlueCapturePoints", Value(100)}});
  EXPECT_EQ(a.Expect<w::RoomPropertiesChanged>().changed.at("BlueCapturePoints"), Value(100));
  b.Expect<w::RoomPropertiesChanged>();
  TestClient late(f.server.port(), "late");
  ASSERT_TRUE(late.Connected());
  late.conn.JoinRoom("R");
  w::Joined j = late.Expect<w::Joined>();
  // A late joiner sees the merged state: the six keys set above plus pNr from the creation of the
  // room.
  net::Properties expected = set;
  expected["pNr"] = Value(0);
  EXPECT_EQ(j.actors.at(0).properties, expected);
  EXPECT_EQ(j.roomProperties.at("BlueCapturePoints"), Value(100));
}

// Runs a table of changes by master and member, then checks the state a late joiner receives and
// that the right passes to the next master.
TEST_F(VeskLoopback, OnlyTheMasterChangesTheMastersRoomProperties) {
  ServerFixture f;
  TestClient a(f.server.port(), "a"), b(f.server.port(), "b");
  ASSERT_TRUE(a.Connected() && b.Connected());
  MeetInRoom(a, {&b});  // a is the master
  // One attempted change: fromMaster picks the sender, and applied tells whether the room should
  // take it or answer with Forbidden.
  struct Case {
    const char* key;
    Value value;
    bool fromMaster;
    bool applied;
  };
  // The cases share one room, so their order matters: MatchPhase becomes 2 first, and the two
  // refused attempts after it must leave that value alone. The EnemiesSpawned keys show that
  // matching is by a prefix that includes the slash.
  const Case cases[] = {
      {"MatchPhase", Value(2), true, true},
      {"MatchPhase", Value(1), false, false},
      {"MatchPhase", Value(), false, false},  // a removal is a change too
      {"BotsFillSlots", Value(true), false, false},
      {"BotsFillSlots", Value(true), true, true},
      {"BotsStarted", Value(true), false, false},
      {"EnemiesSpawned/Level/Spawner", Value(4), false, false},
      {"EnemiesSpawned/Level/Spawner", Value(4), true, true},
      {"EnemiesSpawnedTotal", Value(4), false, true},  // not under the prefix
      {"BlueCapturePoints", Value(100), false, true},
  };
  int marker = 0;
  for (const Case& c : cases) {
    TestClient& sender = c.fromMaster ? a : b;
    TestClient& other = c.fromMaster ? b : a;
    sender.conn.SetRoomProperties({{c.key, c.value}});
    // The sender hears the answer before the master's marker goes out, so the marker comes
    // after the change in the room's order.
    if (c.applied) {
      EXPECT_EQ(sender.Expect<w::RoomPropertiesChanged>().changed.count(c.key), 1u) << c.key;
    } else {
      w::Error e = sender.Expect<w::Error>();
      EXPECT_EQ(e.code, ErrorCode::Forbidden) << c.key;
      EXPECT_EQ(e.request, w::MessageType::SetRoomProperties) << c.key;
      EXPECT_NE(e.message.find(c.key), std::string::npos) << e.message;
    }
    // The marker is sent by the master and carries a new number each round, so a leftover event
    // from an earlier case cannot pass for it.
    a.conn.SetRoomProperties({{"marker", Value(++marker)}});
    w::RoomPropertiesChanged first = other.Expect<w::RoomPropertiesChanged>();
    // For a refused change the first event the other client sees must already be the marker. For
    // an applied one the change comes first and the marker is the second event.
    EXPECT_EQ(first.changed.count(c.key) == 1, c.applied) << c.key << " master=" << c.fromMaster;
    if (c.applied) first = other.Expect<w::RoomPropertiesChanged>();
    EXPECT_EQ(first.changed.at("marker"), Value(marker)) << c.key;
    // Takes the marker from the sender's queue as well, so both clients start the next case with
    // no room property events left over.
    EXPECT_EQ(sender.Expect<w::RoomPropertiesChanged>().changed.at("marker"), Value(marker)) << c.key;
  }
  TestClient late(f.server.port(), "late");
  ASSERT_TRUE(late.Connected());
  late.conn.JoinRoom("R");
  const w::Joined j = late.Expect<w::Joined>();
  // Still the master's 2: neither the member's 1 nor its removal was stored.
  EXPECT_EQ(j.roomProperties.at("MatchPhase"), Value(2));
  EXPECT_EQ(j.roomProperties.count("BotsStarted"), 0u);
  // The master leaves: its successor decides from then on, the one who left no longer can.
  a.conn.LeaveRoom(false);
  a.Expect<w::Left>();
  ASSERT_EQ(b.Expect<w::MasterSwitched>().masterActorNumber, 2);
  b.conn.SetRoomProperties({{"MatchPhase", Value(0)}});
  // The late client joined after the last marker, so the first change it hears of is the new
  // master's.
  EXPECT_EQ(late.Expect<w::RoomPropertiesChanged>().changed.at("MatchPhase"), Value(0));
}

// b is an ordinary member here, and the key is one that the default configuration refuses from a
// member.
TEST_F(VeskLoopback, AnEmptyMasterRoomPropertyListLetsAnyMemberChangeThem) {
  ServerConfig cfg = LoopbackConfig();
  cfg.masterRoomProperties = "";
  ServerFixture f(cfg);
  TestClient a(f.server.port(), "a"), b(f.server.port(), "b");
  ASSERT_TRUE(a.Connected() && b.Connected());
  MeetInRoom(a, {&b});
  b.conn.SetRoomProperties({{"MatchPhase", Value(2)}});
  EXPECT_EQ(a.Expect<w::RoomPropertiesChanged>().changed.at("MatchPhase"), Value(2));
}

// Compares two targets: All leaves out the sender on the server's side, while AllViaServer sends
// the call back to everyone, which gives all three clients the same sequence.
TEST_F(VeskLoopback, AllSkipsTheSenderAndAllViaServerHasOneOrderEverywhere) {
  ServerFixture f;
  TestClient a(f.server.port(), "a"), b(f.server.port(), "b"), c(f.server.port(), "c");
  ASSERT_TRUE(a.Connected() && b.Connected() && c.Connected());
  MeetInRoom(a, {&b, &c});
  a.conn.RaiseRpc(1001, "VeskRpcFire", NetTarget::All, {Value("WeaponL")});
  // These two calls are taken from the queues now, so the collecting below sees only countdown
  // calls.
  EXPECT_EQ(b.Expect<w::RpcEvent>().method, "VeskRpcFire");
  EXPECT_EQ(c.Expect<w::RpcEvent>().sender, 1);
  // Three senders at once, each on its own network thread.
  constexpr int kEach = 30;
  std::vector<std::thread> senders;
  TestClient* all[] = {&a, &b, &c};
  for (int s = 0; s < 3; ++s)
    senders.emplace_back([&, s] {
      // The value names both sender and position, for example 1004 for the fifth call of sender 1,
      // so equal lists mean equal order and not just equal counts.
      for (int i = 0; i < kEach; ++i)
        all[s]->conn.RaiseRpc(5, "VeskRpcSyncCountdown", NetTarget::AllViaServer, {Value(s * 1000 + i)});
    });
  // The threads use the clients by reference, so they must finish before the main thread goes on
  // to collect.
  for (auto& t : senders) t.join();
  std::vector<std::vector<int>> seen(3);
  for (int s = 0; s < 3; ++s)
    for (const w::RpcEvent& e : all[s]->Collect<w::RpcEvent>(3 * kEach)) seen[s].push_back(*e.args[0].get<int>());
  // Each client expects 3 * 30 = 90 calls, its own included. Asserting the length first keeps two
  // equally short lists from passing as equal.
  ASSERT_EQ(seen[0].size(), 3u * kEach);
  EXPECT_EQ(seen[1], seen[0]);
  EXPECT_EQ(seen[2], seen[0]);
  EXPECT_EQ(a.Count<w::RpcEvent>(), 0u);  // the first All was not echoed to a
}

// Builds up a buffer in a room with one member, then checks what a second client is sent on
// joining.
TEST_F(VeskLoopback, LateJoinerReceivesEveryBufferedCallInOrder) {
  ServerFixture f;
  TestClient a(f.server.port(), "a");
  ASSERT_TRUE(a.Connected());
  a.conn.CreateRoom("R", 6);
  a.Expect<w::Joined>();
  a.conn.Instantiate(w::Instantiate{"ZephVeskRoomPlayer", {}, {}, {1001}, false, 0, {}});
  constexpr int kCalls = 25;
  for (int i = 0; i < kCalls; ++i)
    a.conn.RaiseRpc(1001, "VeskRpcSetCraft", NetTarget::AllBuffered, {Value(i)});
  // A plain All call is not buffered, so it must appear neither in the count nor in the replay.
  a.conn.RaiseRpc(1001, "VeskRpcFire", NetTarget::All, {Value("not stored")});
  a.conn.Ping(1);
  a.Expect<w::Pong>();  // everything above has reached the server
  TestClient late(f.server.port(), "late");
  ASSERT_TRUE(late.Connected());
  late.conn.JoinRoom("R");
  w::Joined j = late.Expect<w::Joined>();
  // The 25 buffered calls and the Instantiate before them make 26 entries.
  EXPECT_EQ(j.bufferedCount, kCalls + 1u);
  EXPECT_EQ(late.Expect<w::Instantiated>().viewIds, std::vector<int32_t>{1001});
  std::vector<w::RpcEvent> calls = late.Collect<w::RpcEvent>(kCalls);
  ASSERT_EQ(calls.size(), static_cast<size_t>(kCalls));
  // Collect keeps the order of arrival, so the call at index i must carry the value i.
  for (int i = 0; i < kCalls; ++i) EXPECT_EQ(calls[i].args, net::Args{Value(i)});
}

// A player who leaves for good takes its own objects along, while an object made for the room
// stays, both for present members and for late joiners.
TEST_F(VeskLoopback, LeavingPlayersObjectsAreDestroyedEverywhere) {
  ServerConfig cfg = LoopbackConfig();
  // With no time to keep a departed player, the server removes it at once; that is why PlayerLeft
  // below is not inactive.
  cfg.playerTtlMs = 0;
  ServerFixture f(cfg);
  TestClient a(f.server.port(), "a"), b(f.server.port(), "b");
  ASSERT_TRUE(a.Connected() && b.Connected());
  MeetInRoom(a, {&b});
  a.conn.Instantiate(w::Instantiate{"Planet", {}, {}, {999}, true, 0, {}});
  b.conn.Instantiate(w::Instantiate{"Ship", Vector3(1, 2, 3), Quaternion::identity(), {2001, 2002}, false, 0, {}});
  // The first Instantiated that a sees is b's ship: a creator gets no such event for its own
  // object. In the same way b receives only the planet.
  EXPECT_EQ(a.Expect<w::Instantiated>().owner, 2);
  b.Expect<w::Instantiated>();
  b.conn.Disconnect();
  EXPECT_EQ(b.Expect<net::Disconnected>().cause, net::DisconnectCause::ClientRequest);
  w::Destroyed d = a.Expect<w::Destroyed>();
  // The ship has views 2001 and 2002, but its removal is announced under the first one.
  EXPECT_EQ(d.viewId, 2001);
  EXPECT_EQ(d.cause, w::DestroyCause::OwnerLeft);
  EXPECT_FALSE(a.Expect<w::PlayerLeft>().inactive);
  TestClient late(f.server.port(), "late");
  ASSERT_TRUE(late.Connected());
  late.conn.JoinRoom("R");
  // Only the planet is left in the buffer; the ship's entry went away with its owner.
  EXPECT_EQ(late.Expect<w::Joined>().bufferedCount, 1u);
  EXPECT_EQ(late.Expect<w::Instantiated>().templateName, "Planet");
}

// b tries to act on what belongs to a in several ways. The test looks at the answers to b, at what
// reaches a, and at the server's counters.
TEST_F(VeskLoopback, OwnershipAndSpoofingChecks) {
  ServerFixture f;
  TestClient a(f.server.port(), "a"), b(f.server.port(), "b");
  ASSERT_TRUE(a.Connected() && b.Connected());
  MeetInRoom(a, {&b});
  a.conn.Instantiate(w::Instantiate{"ShipA", {}, {}, {1001}, false, 0, {}});
  b.conn.Instantiate(w::Instantiate{"ShipB", {}, {}, {2001}, false, 0, {}});
  a.Expect<w::Instantiated>();
  b.Expect<w::Instantiated>();

  // Streams: b's stream of a's ship is dropped, its own goes through (same channel, in order).
  b.conn.SendStream({{1001, {Value(Vector3(9, 9, 9))}}});
  b.conn.SendStream({{2001, {Value(Vector3(1, 1, 1))}}});
  w::StreamEvent s = a.Expect<w::StreamEvent>();
  ASSERT_EQ(s.entries.size(), 1u);
  EXPECT_EQ(s.entries[0].viewId, 2001);
  EXPECT_EQ(s.sender, 2);
  // Destroying, setting another's properties, forging a sender: refused, the others see nothing.
  b.conn.Destroy(1001);
  EXPECT_EQ(b.Expect<w::Error>().code, ErrorCode::Forbidden);
  b.conn.SetPlayerProperties(1, {{"PlayerTeam", Value(2)}});
  EXPECT_EQ(b.Expect<w::Error>().code, ErrorCode::Forbidden);
  // The bytes are a well-formed server message naming actor 1 as sender. SendRaw passes them on as
  // they are, and the server, which accepts only client messages, answers Malformed. A dropped
  // stream raises no Error, or a third Forbidden would turn up here instead.
  w::Bytes forged = w::Encode(w::ServerMessage(w::RpcEvent{1, 1001, "VeskRpcDeath", NetTarget::All, {}}));
  b.conn.SendRaw(forged, w::kReliableChannel, true);
  EXPECT_EQ(b.Expect<w::Error>().code, ErrorCode::Malformed);
  // Calling a method on another player's object is allowed; what the server settles is the sender,
  // which arrives as 2.
  b.conn.RaiseRpc(1001, "VeskRpcTakeDamage", NetTarget::Others, {Value(5)});
  w::RpcEvent rpc = a.Expect<w::RpcEvent>();
  EXPECT_EQ(rpc.method, "VeskRpcTakeDamage");  // the first thing a saw: nothing forbidden got through
  EXPECT_EQ(rpc.sender, 2);
  EXPECT_EQ(a.Count<w::Destroyed>() + a.Count<w::PlayerPropertiesChanged>(), 0u);
  ServerSnapshot snap;
  // The counters may trail behind the messages, so this polls for up to 50 * 20 ms = 1 s.
  for (int i = 0; i < 50 && snap.total.counters.droppedForbidden < 3; ++i) {
    std::this_thread::sleep_for(20ms);
    snap = f.server.Snapshot();
  }
  // The three are the stream, the Destroy and the SetPlayerProperties. The forged message counts
  // as malformed instead.
  EXPECT_EQ(snap.total.counters.droppedForbidden, 3u);
  EXPECT_EQ(snap.total.counters.droppedMalformed, 1u);
}

// Sends three times the allowed calls in one burst, then once more later, and follows what both
// sender and receiver see.
TEST_F(VeskLoopback, RateExcessIsDroppedThenRepeatedExcessDisconnects) {
  ServerConfig cfg = LoopbackConfig();
  cfg.maxCallsPerSecond = 40;
  cfg.rateStrikes = 1;
  ServerFixture f(cfg);
  TestClient a(f.server.port(), "a"), b(f.server.port(), "b");
  ASSERT_TRUE(a.Connected() && b.Connected());
  MeetInRoom(a, {&b});
  std::this_thread::sleep_for(1100ms);  // b's counting window starts afresh with the burst
  constexpr int kBurst = 120;
  // Of the 120 calls, 40 fit the limit and reach a; the other 80 do not.
  for (int i = 0; i < kBurst; ++i) b.conn.RaiseRpc(2001, "VeskRpcFire", NetTarget::Others, {Value(i)});
  EXPECT_EQ(b.Expect<w::Error>().code, ErrorCode::RateLimited);
  std::vector<w::RpcEvent> got = a.Collect<w::RpcEvent>(40);
  EXPECT_EQ(got.size(), 40u);
  EXPECT_FALSE(a.Next<w::RpcEvent>(200ms).has_value());  // the excess was dropped
  // Lets the burst's one-second window run out before one more call goes out, after which b is
  // expected to be kicked with a message that names the limit.
  std::this_thread::sleep_for(1000ms);
  b.conn.RaiseRpc(2001, "VeskRpcFire", NetTarget::Others, {Value(-1)});
  net::Disconnected d = b.Expect<net::Disconnected>();
  EXPECT_EQ(d.cause, net::DisconnectCause::Kicked);
  EXPECT_NE(d.message.find("more than 40 calls per second"), std::string::npos) << d.message;
  // A kicked player is not kept for a rejoin, unlike one whose connection was lost.
  EXPECT_FALSE(a.Expect<w::PlayerLeft>().inactive);
}

TEST_F(VeskLoopback, VersionMismatchIsRefusedWithAReasonTheClientLogs) {
  ServerFixture f;
  // The capture has to exist before the client connects, or the refusal could be logged before
  // anyone listens.
  LogCapture log;
  TestClient old(f.server.port(), "old", "1013");
  net::Disconnected d = old.Expect<net::Disconnected>();
  EXPECT_EQ(d.cause, net::DisconnectCause::Refused);
  EXPECT_EQ(d.code, ErrorCode::GameVersionMismatch);
  EXPECT_NE(d.message.find("\"1013\""), std::string::npos) << d.message;
  EXPECT_TRUE(log.Contains("the server refused the connection: game version \"1013\""));
  // The refusal takes the place of the handshake's answer, so no Welcome may come before it.
  EXPECT_EQ(old.Count<w::Welcome>(), 0u);
}

// A player leaves with its place reserved and returns over a new connection, knowing only the room
// name, its actor number and the secret.
TEST_F(VeskLoopback, ARejoiningPlayerGetsItsPropertiesAndBufferBack) {
  ServerFixture f;
  TestClient a(f.server.port(), "a");
  ASSERT_TRUE(a.Connected());
  a.conn.CreateRoom("R", 6);
  a.Expect<w::Joined>();
  // Declared outside the block because the first client is destroyed at its end, and the secret is
  // what must outlive it.
  std::string secret;
  {
    TestClient b(f.server.port(), "b");
    ASSERT_TRUE(b.Connected());
    b.conn.JoinRoom("R", {{"pNr", Value(1)}});
    secret = b.Expect<w::Joined>().rejoinSecret;
    EXPECT_FALSE(a.Expect<w::PlayerEntered>().rejoined);
    b.conn.RaiseRpc(2001, "VeskRpcSetPlayerDetails", NetTarget::AllBuffered, {Value("b"), Value(1)});
    a.Expect<w::RpcEvent>();
    // Passing true asks the server to keep the place, which a then sees as an inactive leave.
    b.conn.LeaveRoom(true);
    b.Expect<w::Left>();
  }
  EXPECT_TRUE(a.Expect<w::PlayerLeft>().inactive);
  TestClient again(f.server.port(), "b");
  ASSERT_TRUE(again.Connected());
  const auto asked = std::chrono::steady_clock::now();
  // No properties are sent along, so the pNr checked below can only come from what the server
  // kept.
  again.conn.RejoinRoom("R", 2, secret);
  w::Joined j = again.Expect<w::Joined>();
  w::RpcEvent replay = again.Expect<w::RpcEvent>();
  RecordProperty("rejoin_ms", std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                  std::chrono::steady_clock::now() - asked)
                                                  .count()));
  EXPECT_TRUE(j.rejoined);
  EXPECT_EQ(j.actorNumber, 2);
  // The list has a first and the returning player second, at index 1.
  EXPECT_EQ(j.actors.at(1).properties.at("pNr"), Value(1));
  EXPECT_EQ(replay.method, "VeskRpcSetPlayerDetails");
  // The event for the first join was taken earlier, so this one belongs to the return.
  EXPECT_TRUE(a.Expect<w::PlayerEntered>().rejoined);
}

// The room is created on worker 1, while a and b connect to the server's main port. Both must
// reach it, one by a random join and the other by name.
TEST_F(VeskLoopback, RoomsOnAnotherWorkerAreReachedByRedirect) {
  ServerFixture f(LoopbackConfig(2));
  ASSERT_EQ(f.server.ports().size(), 2u);
  TestClient host(f.server.ports()[1], "host");  // straight to worker 1
  ASSERT_TRUE(host.Connected());
  host.conn.CreateRoom("Far", 6);
  host.Expect<w::Joined>();
  TestClient a(f.server.port(), "a"), b(f.server.port(), "b");
  ASSERT_TRUE(a.Connected() && b.Connected());
  a.conn.JoinRandomRoom();
  net::Redirected r = a.Expect<net::Redirected>();
  EXPECT_EQ(r.port, f.server.ports()[1]);
  // The client repeats the join on the new connection by itself; the test sends nothing between
  // the redirect and this event.
  w::Joined ja = a.Expect<w::Joined>();
  EXPECT_EQ(ja.roomName, "Far");
  EXPECT_EQ(ja.actorNumber, 2);
  EXPECT_EQ(a.conn.RemoteAddress(), "127.0.0.1:" + std::to_string(f.server.ports()[1]));
  b.conn.JoinRoom("Far", {{"pNr", Value(2)}});
  b.Expect<net::Redirected>();
  // The properties given to JoinRoom have to survive the move to the other worker. Index 2 is b,
  // after the host and a.
  EXPECT_EQ(b.Expect<w::Joined>().actors.at(2).properties.at("pNr"), Value(2));
  // Traffic after the redirect flows as usual.
  b.conn.RaiseRpc(3001, "VeskRpcFire", NetTarget::Others, {Value("WeaponR")});
  EXPECT_EQ(host.Expect<w::RpcEvent>().sender, 3);
  EXPECT_EQ(a.Expect<w::RpcEvent>().sender, 3);
  // Connected already took the first Welcome, so a second one passed on by the client would be
  // counted here.
  EXPECT_EQ(a.Count<w::Welcome>(), 0u);  // the second handshake stays inside the connection
}

// Stopping the server while a client is in a room must reach that client as ServerClosing with the
// given reason, not as a lost connection.
TEST_F(VeskLoopback, StoppingTellsEveryMember) {
  ServerFixture f;
  TestClient a(f.server.port(), "a");
  ASSERT_TRUE(a.Connected());
  a.conn.CreateRoom("R", 6);
  a.Expect<w::Joined>();
  f.server.Stop("maintenance");
  net::Disconnected d = a.Expect<net::Disconnected>();
  EXPECT_EQ(d.cause, net::DisconnectCause::ServerClosing);
  EXPECT_EQ(d.message, "maintenance");
}

}  // namespace
}  // namespace zeph::vesk::test
