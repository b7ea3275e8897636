// Rooms at the logic level: matchmaking, actor numbers, the master client, leaving, inactive
// players and their rejoin window, empty rooms.
#include "tests/server/vesk/node_harness.h"

namespace zeph::vesk::test {
namespace {

using w::ErrorCode;

// Each Take here reads a reply straight after its Send with no wait or pump between them, so the
// checks count on the node having answered by the time Send returns.
TEST(VeskRooms, JoinRandomFailsWithoutRoomsThenCreateMakesTheCreatorMaster) {
  NodeHarness h;
  PeerId a = h.Connect("a");
  h.Send(a, w::JoinRandomRoom{});
  auto failed = h.Take<w::JoinFailed>(a);
  // A fatal check, because the lines below index element 0 and would read past the end of an empty
  // vector. The same guard comes before the other indexed reads.
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].code, ErrorCode::NoMatchFound);
  EXPECT_EQ(failed[0].message, "No match found");
  // The refusal names the request it answers, so a client can tell which of its requests failed.
  EXPECT_EQ(failed[0].request, w::MessageType::JoinRandomRoom);

  w::Joined j = h.Create(a, "Room 1234");
  EXPECT_TRUE(j.created);
  EXPECT_EQ(j.roomName, "Room 1234");
  EXPECT_EQ(j.actorNumber, 1);
  EXPECT_EQ(j.masterActorNumber, 1);
  EXPECT_EQ(j.maxPlayers, 6);
  ASSERT_EQ(j.actors.size(), 1u);
  EXPECT_EQ(j.actors[0].nickname, "a");
  // This secret is what a player later presents in RejoinRoom to claim its actor number back.
  EXPECT_FALSE(j.rejoinSecret.empty());
}

TEST(VeskRooms, JoinersGetIncreasingActorNumbersAndEveryoneIsTold) {
  NodeHarness h;
  PeerId a = h.Connect("a"), b = h.Connect("b"), c = h.Connect("c");
  h.Create(a, "R");
  w::Joined jb = h.JoinRandom(b, {{"pNr", net::Value(1)}});
  w::Joined jc = h.JoinRandom(c);
  EXPECT_EQ(jb.actorNumber, 2);
  EXPECT_EQ(jc.actorNumber, 3);
  EXPECT_EQ(jc.masterActorNumber, 1);
  // The joiner's list includes itself: a, b and c stand at indexes 0, 1 and 2, so index 1 is b
  // with the property it joined with.
  ASSERT_EQ(jc.actors.size(), 3u);
  EXPECT_EQ(jc.actors[1].nickname, "b");
  EXPECT_EQ(jc.actors[1].properties.at("pNr"), net::Value(1));
  // What a member hears depends on when it joined: a sees b and c enter, b sees only c.
  auto enteredA = h.Take<w::PlayerEntered>(a);
  ASSERT_EQ(enteredA.size(), 2u);
  EXPECT_EQ(enteredA[0].actor.actorNumber, 2);
  EXPECT_EQ(enteredA[1].actor.actorNumber, 3);
  EXPECT_EQ(h.Take<w::PlayerEntered>(b).size(), 1u);
  EXPECT_TRUE(h.Take<w::PlayerEntered>(c).empty());  // a joiner is not told about itself
}

TEST(VeskRooms, JoinRandomFillsTheOldestRoomThatFits) {
  NodeHarness h;
  struct RoomSpec {
    std::string name;
    int maxPlayers;
    bool open, visible;
  };
  // Older rooms first; only "fits" may be chosen for a player asking for any size.
  const std::vector<RoomSpec> rooms = {
      {"full", 1, true, true}, {"closed", 6, false, true}, {"hidden", 6, true, false}, {"fits", 6, true, true},
      {"younger", 6, true, true}};
  // Rooms are created in list order, which sets their age. Each creator stays in its room, so
  // "full", with one place, has none left.
  for (const RoomSpec& r : rooms) {
    PeerId creator = h.Connect();
    // RoomOptions takes visible before open, the reverse of RoomSpec's field order. Swapping them
    // here would exchange the roles of "closed" and "hidden".
    h.Create(creator, r.name, r.maxPlayers, w::RoomOptions{r.visible, r.open, -1, -1, {}});
  }
  PeerId p = h.Connect();
  // "younger" would fit just as well, so this result shows that age decides between suitable
  // rooms.
  EXPECT_EQ(h.JoinRandom(p).roomName, "fits");
  // A size filter only matches rooms of exactly that size.
  PeerId q = h.Connect();
  // The rooms have 1 or 6 places, so a request for 4 finds none even though 6-place rooms have
  // space.
  h.Send(q, w::JoinRandomRoom{4, {}});
  auto failed = h.Take<w::JoinFailed>(q);
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].code, ErrorCode::NoMatchFound);
}

TEST(VeskRooms, CreateAndJoinByNameRefusals) {
  ServerConfig cfg;
  cfg.maxRooms = 3;
  NodeHarness h(cfg);
  PeerId owner = h.Connect();
  // With one place, the creator fills the room at once. It then serves the taken name, full room
  // and forged reservation cases.
  h.Create(owner, "Room 1", 1);
  PeerId closer = h.Connect();
  h.Create(closer, "Closed", 6);
  // The first flag closes the room. It has free places, so a refusal to join it can't come from
  // being full.
  h.Send(closer, w::SetRoomState{false, true});
  struct Case {
    const char* what;
    w::ClientMessage request;
    ErrorCode code;
  };
  // The forged token aims at a full room yet expects ReservationInvalid, so a bad token must be
  // reported ahead of RoomFull. No case may leave a room behind, since the cap check below counts
  // on exactly two existing.
  const std::vector<Case> cases = {
      {"name taken", w::CreateRoom{"Room 1", 6, {}, {}, ""}, ErrorCode::RoomExists},
      {"too many players", w::CreateRoom{"X", 17, {}, {}, ""}, ErrorCode::InvalidArgument},
      {"negative players", w::CreateRoom{"X", -1, {}, {}, ""}, ErrorCode::InvalidArgument},
      {"ttl out of range", w::CreateRoom{"X", 6, w::RoomOptions{true, true, 400000, -1, {}}, {}, ""},
       ErrorCode::InvalidArgument},
      {"unknown room", w::JoinRoom{"nope", {}, ""}, ErrorCode::RoomNotFound},
      {"full room", w::JoinRoom{"Room 1", {}, ""}, ErrorCode::RoomFull},
      {"closed room", w::JoinRoom{"Closed", {}, ""}, ErrorCode::RoomClosed},
      {"forged reservation", w::JoinRoom{"Room 1", {}, "0123456789abcdef"}, ErrorCode::ReservationInvalid},
  };
  for (const Case& c : cases) {
    // A fresh peer for each case keeps the outcome of one request from affecting the next.
    PeerId p = h.Connect();
    h.Send(p, c.request);
    auto failed = h.Take<w::JoinFailed>(p);
    ASSERT_EQ(failed.size(), 1u) << c.what;
    EXPECT_EQ(failed[0].code, c.code) << c.what;
    EXPECT_TRUE(h.Take<w::Joined>(p).empty()) << c.what;
  }
  // The room cap: a third room fits, a fourth does not.
  PeerId third = h.Connect();
  // "Room 1" and "Closed" already exist, so this one reaches maxRooms = 3.
  h.Create(third, "Third");
  PeerId fourth = h.Connect();
  h.Send(fourth, w::CreateRoom{"Fourth", 6, {}, {}, ""});
  auto failed = h.Take<w::JoinFailed>(fourth);
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].code, ErrorCode::RoomLimit);
  // Already in a room.
  h.Send(third, w::JoinRandomRoom{});
  failed = h.Take<w::JoinFailed>(third);
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].code, ErrorCode::AlreadyInRoom);
}

TEST(VeskRooms, MasterSwitchesToTheNextOnLeaveAndOnTimeout) {
  ServerConfig cfg;
  cfg.playerTtlMs = 0;  // a timed-out player leaves at once
  NodeHarness h(cfg);
  PeerId a = h.Connect(), b = h.Connect(), c = h.Connect();
  h.Create(a, "R");
  h.JoinRandom(b);
  h.JoinRandom(c);
  // Drops the messages from the joins, so the counts below cover only what the leave causes.
  h.ClearInboxes();

  h.Send(a, w::LeaveRoom{false});
  EXPECT_EQ(h.Take<w::Left>(a).size(), 1u);
  for (PeerId p : {b, c}) {
    auto left = h.Take<w::PlayerLeft>(p);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].actorNumber, 1);
    EXPECT_FALSE(left[0].inactive);
    auto sw = h.Take<w::MasterSwitched>(p);
    ASSERT_EQ(sw.size(), 1u);
    EXPECT_EQ(sw[0].masterActorNumber, 2);
  }
  // The node's own record must agree with what the members were told.
  EXPECT_EQ(h.node->FindRoom("R")->master, 2);

  // The new master's connection times out (ENet reports data 0).
  h.Disconnect(b, 0);
  // The earlier switch to 2 was already taken from c's inbox in the loop, so exactly one new
  // message is left.
  auto sw = h.Take<w::MasterSwitched>(c);
  ASSERT_EQ(sw.size(), 1u);
  EXPECT_EQ(sw[0].masterActorNumber, 3);
  EXPECT_EQ(h.node->FindRoom("R")->ActiveCount(), 1);
  // A non-master leaving does not switch.
  PeerId d = h.Connect();
  h.JoinRandom(d);
  h.ClearInboxes();
  h.Send(d, w::LeaveRoom{false});
  EXPECT_TRUE(h.Take<w::MasterSwitched>(c).empty());
}

TEST(VeskRooms, InactivePlayerKeepsItsPlaceAndRejoinsWithinTheWindow) {
  ServerConfig cfg;
  cfg.playerTtlMs = 2000;
  NodeHarness h(cfg);
  PeerId a = h.Connect("a"), b = h.Connect("b");
  h.Create(a, "R");
  w::Joined jb = h.JoinRandom(b, {{"pNr", net::Value(1)}});
  h.Send(b, w::Instantiate{"Ship", {}, {}, {2001}, false, 0, {}});
  // AllBuffered keeps the call for later arrivals. With the Instantiate above it makes the two
  // buffered entries the rejoiner gets back.
  h.Send(b, w::Rpc{2001, "VeskRpcSyncVars", net::NetTarget::AllBuffered, {net::Value("b")}});
  h.ClearInboxes();

  h.Send(b, w::LeaveRoom{true});
  auto left = h.Take<w::PlayerLeft>(a);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_TRUE(left[0].inactive);
  EXPECT_TRUE(h.Take<w::Destroyed>(a).empty());  // its objects stay

  // Wrong secret or actor: refused and nothing changes.
  PeerId thief = h.Connect();
  h.Send(thief, w::RejoinRoom{"R", 2, "not-the-secret", ""});
  auto refused = h.Take<w::JoinFailed>(thief);
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].code, ErrorCode::RejoinRefused);

  // 1500 ms is still inside the 2000 ms window.
  h.Advance(1500);
  PeerId b2 = h.Connect("b again");
  // The claim rests on actor number and secret, not on the connection or nickname: both are new
  // here. That it succeeds also shows the refused attempt did no harm to the held place.
  h.Send(b2, w::RejoinRoom{"R", 2, jb.rejoinSecret, ""});
  auto joined = h.Take<w::Joined>(b2);
  ASSERT_EQ(joined.size(), 1u);
  EXPECT_TRUE(joined[0].rejoined);
  EXPECT_EQ(joined[0].actorNumber, 2);
  EXPECT_EQ(joined[0].actors[1].properties.at("pNr"), net::Value(1));
  EXPECT_EQ(joined[0].bufferedCount, 2u);
  EXPECT_EQ(h.Take<w::Instantiated>(b2).size(), 1u);
  EXPECT_EQ(h.Take<w::RpcEvent>(b2).size(), 1u);
  auto entered = h.Take<w::PlayerEntered>(a);
  ASSERT_EQ(entered.size(), 1u);
  EXPECT_TRUE(entered[0].rejoined);
}

// Who gets a relay follows every change of the members: a join, an inactive leave, a rejoin from
// a new peer, a leave for good.
TEST(VeskRooms, RelaysReachExactlyTheActiveMembersAfterEveryChange) {
  ServerConfig cfg;
  cfg.playerTtlMs = 5000;
  NodeHarness h(cfg);
  PeerId a = h.Connect(), b = h.Connect(), c = h.Connect();
  h.Create(a, "R");
  w::Joined jb = h.JoinRandom(b);
  // Sends one call from a and returns those of the given peers that received it, in the order
  // given. Inboxes are cleared first, or a call from an earlier round would count as reached.
  auto reached = [&](std::vector<PeerId> peers) {
    h.ClearInboxes();
    h.Send(a, w::Rpc{1001, "M", net::NetTarget::Others, {}});
    std::vector<PeerId> got;
    for (PeerId p : peers)
      if (!h.Take<w::RpcEvent>(p).empty()) got.push_back(p);
    return got;
  };
  // c is connected but has not joined yet, so it must get nothing.
  EXPECT_EQ(reached({b, c}), std::vector<PeerId>({b}));
  h.JoinRandom(c);
  EXPECT_EQ(reached({b, c}), std::vector<PeerId>({b, c}));
  h.Send(b, w::LeaveRoom{true});
  EXPECT_EQ(reached({b, c}), std::vector<PeerId>({c}));
  PeerId b2 = h.Connect();
  h.Send(b2, w::RejoinRoom{"R", jb.actorNumber, jb.rejoinSecret, ""});
  // The old peer b is still connected, but the relay must now go to b2 in its place.
  EXPECT_EQ(reached({b, b2, c}), std::vector<PeerId>({b2, c}));
  h.Disconnect(c, w::kDisconnectClientLeave);
  EXPECT_EQ(reached({b, b2, c}), std::vector<PeerId>({b2}));
}

TEST(VeskRooms, RejoinWindowPassesThenThePlayerAndItsObjectsGo) {
  ServerConfig cfg;
  cfg.playerTtlMs = 1000;
  NodeHarness h(cfg);
  PeerId a = h.Connect(), b = h.Connect();
  h.Create(a, "R");
  w::Joined jb = h.JoinRandom(b);
  h.Send(b, w::Instantiate{"Ship", {}, {}, {2001}, false, 0, {}});
  h.ClearInboxes();
  h.Disconnect(b, 0);  // timeout: inactive, as the room allows it
  EXPECT_TRUE(h.Take<w::PlayerLeft>(a).at(0).inactive);
  // 1100 ms passes the 1000 ms window, so time alone turns the inactive place into a final leave.
  h.Advance(1100);
  auto destroyed = h.Take<w::Destroyed>(a);
  ASSERT_EQ(destroyed.size(), 1u);
  EXPECT_EQ(destroyed[0].viewId, 2001);
  EXPECT_EQ(destroyed[0].cause, w::DestroyCause::OwnerLeft);
  // The second PlayerLeft for the same player: the first said inactive, this one says gone for
  // good.
  auto left = h.Take<w::PlayerLeft>(a);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_FALSE(left[0].inactive);
  PeerId b2 = h.Connect();
  h.Send(b2, w::RejoinRoom{"R", 2, jb.rejoinSecret, ""});
  // The secret is the right one, but it is worth nothing once the window has passed.
  EXPECT_EQ(h.Take<w::JoinFailed>(b2).at(0).code, ErrorCode::RejoinRefused);
}

TEST(VeskRooms, LeavingOnPurposeIsForGoodEvenWithARejoinWindow) {
  NodeHarness h;  // default window of 10 s
  PeerId a = h.Connect(), b = h.Connect();
  h.Create(a, "R");
  h.JoinRandom(b);
  h.ClearInboxes();
  // Same call as for a timeout; only the reason code differs, and it alone decides that no place
  // is kept.
  h.Disconnect(b, w::kDisconnectClientLeave);
  auto left = h.Take<w::PlayerLeft>(a);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_FALSE(left[0].inactive);
  EXPECT_EQ(h.node->FindRoom("R")->actors.size(), 1u);
}

TEST(VeskRooms, EmptyRoomLivesForItsTimeToLiveThenCloses) {
  ServerConfig cfg;
  cfg.emptyRoomTtlMs = 1000;
  NodeHarness h(cfg);
  PeerId a = h.Connect();
  h.Create(a, "R");
  h.Send(a, w::LeaveRoom{false});
  h.Advance(500);
  ASSERT_NE(h.node->FindRoom("R"), nullptr);
  // Still joinable by name while it waits; the joiner restarts its life.
  PeerId b = h.Connect();
  h.Send(b, w::JoinRoom{"R", {}, ""});
  w::Joined j = h.Take<w::Joined>(b).at(0);
  // Actor numbers are not reused: a had 1 and is gone, yet b gets 2, and becomes master as the
  // only member.
  EXPECT_EQ(j.actorNumber, 2);
  EXPECT_EQ(j.masterActorNumber, 2);
  h.Send(b, w::LeaveRoom{false});
  // 1400 ms have now passed since a left, more than the limit, so the room survives only if b's
  // visit restarted the count.
  h.Advance(900);
  EXPECT_NE(h.node->FindRoom("R"), nullptr);
  // 900 + 200 = 1100 ms since b left, past the 1000 ms limit.
  h.Advance(200);
  EXPECT_EQ(h.node->FindRoom("R"), nullptr);
  // Closing must also remove the room from the directory, or it could still be offered to players.
  EXPECT_EQ(h.dir.RoomCount(), 0u);
  EXPECT_EQ(h.node->counters().roomsClosed, 1u);
}

}  // namespace
}  // namespace zeph::vesk::test
