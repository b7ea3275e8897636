// Events at the logic level: call targets, the buffer and its replay, networked objects and
// their lifetime, state streams, properties and the level.
#include "tests/server/vesk/node_harness.h"

namespace zeph::vesk::test {
namespace {

using net::NetTarget;
using net::Value;
using w::ErrorCode;

// A room "R" with actors 1 (master), 2 and 3.
struct Room3 {
  NodeHarness h;
  PeerId a, b, c;
  // Joining order fixes the roles: a creates the room and so is actor 1 and master, while b and c
  // follow as actors 2 and 3. The inboxes are cleared last, so a test counts only the messages its
  // own steps cause.
  explicit Room3(ServerConfig cfg = {}) : h(std::move(cfg)) {
    a = h.Connect("a");
    b = h.Connect("b");
    c = h.Connect("c");
    h.Create(a, "R");
    h.JoinRandom(b);
    h.JoinRandom(c);
    h.ClearInboxes();
  }
};

// Each case sends one call from one member, compares every member's inbox with the table, then
// lets a fourth peer join to see whether the call was stored. What a late joiner gets depends on
// the buffered flag alone, not on who received the call live.
TEST(VeskEvents, TargetsReachTheRightMembersStampedWithTheSender) {
  struct Case {
    NetTarget target;
    // The table is built before any room exists, so members are named by pointer to member and
    // resolved against the room of the case with r.*.
    PeerId Room3::*sender;
    std::vector<PeerId Room3::*> receivers;
    bool buffered;
  };
  // All and Others list the same receivers because the server does not send an All call back to
  // its sender. Only the ViaServer targets return it, and MasterClient does when the sender is the
  // master itself.
  const std::vector<Case> cases = {
      {NetTarget::All, &Room3::b, {&Room3::a, &Room3::c}, false},
      {NetTarget::Others, &Room3::b, {&Room3::a, &Room3::c}, false},
      {NetTarget::MasterClient, &Room3::b, {&Room3::a}, false},
      {NetTarget::MasterClient, &Room3::a, {&Room3::a}, false},
      {NetTarget::AllBuffered, &Room3::b, {&Room3::a, &Room3::c}, true},
      {NetTarget::OthersBuffered, &Room3::c, {&Room3::a, &Room3::b}, true},
      {NetTarget::AllViaServer, &Room3::b, {&Room3::a, &Room3::b, &Room3::c}, false},
      {NetTarget::AllBufferedViaServer, &Room3::c, {&Room3::a, &Room3::b, &Room3::c}, true},
  };
  for (const Case& k : cases) {
    // A new room for each case keeps a call stored by one case out of the late joiner's replay in
    // the next.
    Room3 r;
    const PeerId sender = r.*k.sender;
    r.h.Send(sender, w::Rpc{7, "VeskRpcFire", k.target, {Value("WeaponL")}});
    const int32_t senderActor = static_cast<int32_t>(sender);  // peers 1..3 joined as actors 1..3
    for (PeerId Room3::*m : {&Room3::a, &Room3::b, &Room3::c}) {
      const PeerId p = r.*m;
      auto got = r.h.Take<w::RpcEvent>(p);
      const bool expected = std::find(k.receivers.begin(), k.receivers.end(), m) != k.receivers.end();
      // The check on the count is an ASSERT because got[0] is read below; an empty inbox must end
      // the test before that.
      ASSERT_EQ(got.size(), expected ? 1u : 0u) << net::NetTargetName(k.target) << " to peer " << p;
      if (expected) {
        EXPECT_EQ(got[0].sender, senderActor);
        EXPECT_EQ(got[0].method, "VeskRpcFire");
        EXPECT_EQ(got[0].args, net::Args{Value("WeaponL")});
      }
    }
    // Joined announces how many stored entries follow, and the calls then arrive as ordinary
    // events, so both the announced count and the delivered count are checked.
    PeerId late = r.h.Connect();
    w::Joined j = r.h.JoinRandom(late);
    EXPECT_EQ(j.bufferedCount, k.buffered ? 1u : 0u) << net::NetTargetName(k.target);
    EXPECT_EQ(r.h.Take<w::RpcEvent>(late).size(), k.buffered ? 1u : 0u);
  }
}

TEST(VeskEvents, AllViaServerArrivesInOneOrderEverywhere) {
  Room3 r;
  // Interleaved senders; every member, senders included, sees the server's order.
  std::vector<std::pair<PeerId, int>> sent = {{r.b, 1}, {r.c, 2}, {r.a, 3}, {r.b, 4}, {r.c, 5}};
  // If the server left the sender out, b would see only 2, 3, 5 and c only 1, 3, 4. Equal lists in
  // all three inboxes prove both the echo and the common order.
  for (auto [p, n] : sent) r.h.Send(p, w::Rpc{5, "VeskRpcStartGame", NetTarget::AllViaServer, {Value(n)}});
  for (PeerId p : {r.a, r.b, r.c}) {
    std::vector<int> order;
    for (const w::RpcEvent& e : r.h.Take<w::RpcEvent>(p)) order.push_back(*e.args[0].get<int>());
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 5})) << "peer " << p;
  }
}

TEST(VeskEvents, LateJoinerGetsTheBufferInOrderRightAfterJoined) {
  Room3 r;
  r.h.Send(r.a, w::Instantiate{"ZephVeskRoomPlayer", {}, {}, {1001}, false, 0, {}});
  r.h.Send(r.a, w::Rpc{1001, "VeskRpcSetPlayerDetails", NetTarget::AllBuffered, {Value("a"), Value(1)}});
  r.h.Send(r.b, w::Instantiate{"ZephVeskRoomPlayer", {}, {}, {2001}, false, 0, {}});
  r.h.Send(r.b, w::Rpc{2001, "VeskRpcSetPlayerDetails", NetTarget::AllBuffered, {Value("b"), Value(2)}});
  r.h.Send(r.a, w::Rpc{1001, "VeskRpcSetCraft", NetTarget::AllBuffered, {Value(3)}});
  r.h.Send(r.a, w::Rpc{1001, "VeskRpcFire", NetTarget::All, {Value("WeaponL")}});  // not stored
  PeerId late = r.h.Connect();
  // The join request is sent as a plain message instead of through JoinRandom, because the test
  // needs Joined itself in the inbox to check its place ahead of the replay.
  r.h.Send(late, w::JoinRandomRoom{});
  std::vector<Received> all = r.h.TakeAll(late);
  // Six messages are one Joined and five stored entries: two instantiations and three AllBuffered
  // calls.
  ASSERT_EQ(all.size(), 6u);
  // std::get throws when the variant holds another type, so this line also fails the test if
  // Joined is not first.
  const w::Joined& j = std::get<w::Joined>(all[0].message);
  EXPECT_EQ(j.bufferedCount, 5u);
  std::vector<std::string> replay;
  // A message of any other type adds no string, which leaves replay too short and fails the
  // comparison below.
  for (size_t i = 1; i < all.size(); ++i) {
    if (auto* inst = std::get_if<w::Instantiated>(&all[i].message))
      replay.push_back("new " + std::to_string(inst->viewIds[0]) + " by " + std::to_string(inst->creator));
    else if (auto* rpc = std::get_if<w::RpcEvent>(&all[i].message))
      replay.push_back(rpc->method + " " + std::to_string(rpc->sender));
  }
  // The replay follows sending order across the whole room and is not grouped by object:
  // VeskRpcSetCraft for view 1001 was sent last and comes after both entries of view 2001.
  EXPECT_EQ(replay, (std::vector<std::string>{"new 1001 by 1", "VeskRpcSetPlayerDetails 1", "new 2001 by 2",
                                             "VeskRpcSetPlayerDetails 2", "VeskRpcSetCraft 1"}));
}

TEST(VeskEvents, DestroyingAnObjectRemovesItsBufferedEntries) {
  Room3 r;
  r.h.Send(r.b, w::Instantiate{"Ship", {}, {}, {2001, 2002}, false, 0, {}});
  r.h.Send(r.b, w::Rpc{2002, "VeskRpcLoadEquipments", NetTarget::AllBuffered, {Value(std::vector<int>{1, -1})}});
  r.h.Send(r.b, w::Rpc{7, "VeskRpcSceneThing", NetTarget::AllBuffered, {}});  // a scene view: stays
  r.h.ClearInboxes();
  r.h.Send(r.b, w::Destroy{2002});  // any view id of the object names it
  for (PeerId p : {r.a, r.c}) {
    auto d = r.h.Take<w::Destroyed>(p);
    ASSERT_EQ(d.size(), 1u);
    // The request named 2002, but the event names the object by the first of its view ids.
    EXPECT_EQ(d[0].viewId, 2001);
    EXPECT_EQ(d[0].byActor, 2);
    EXPECT_EQ(d[0].cause, w::DestroyCause::Requested);
  }
  EXPECT_TRUE(r.h.Take<w::Destroyed>(r.b).empty());  // the sender removed its copy itself
  PeerId late = r.h.Connect();
  w::Joined j = r.h.JoinRandom(late);
  // Three entries were stored. The destroy takes the instantiation and the call on 2002, although
  // the object was created with 2001 first, and leaves the call on view 7.
  EXPECT_EQ(j.bufferedCount, 1u);
  auto rpcs = r.h.Take<w::RpcEvent>(late);
  ASSERT_EQ(rpcs.size(), 1u);
  EXPECT_EQ(rpcs[0].method, "VeskRpcSceneThing");
  EXPECT_TRUE(r.h.Take<w::Instantiated>(late).empty());
  // The room keeps a running byte total beside the buffer. Removing entries must subtract their
  // sizes too, so with one entry left the total equals that entry's size.
  EXPECT_EQ(r.h.node->FindRoom("R")->bufferBytes, r.h.node->FindRoom("R")->buffer.front().bytes->size());
}

TEST(VeskEvents, LeavingPlayersObjectsAreDestroyedRoomObjectsStay) {
  ServerConfig cfg;
  // The checks below expect the objects to go as soon as LeaveRoom is handled, so a departed
  // player must not be kept for any time.
  cfg.playerTtlMs = 0;
  Room3 r(cfg);
  r.h.Send(r.a, w::Instantiate{"Planet", {}, {}, {999}, true, 0, {}});  // room object by the master
  r.h.Send(r.a, w::Instantiate{"ShipA", {}, {}, {1001}, false, 0, {}});
  r.h.Send(r.a, w::Rpc{1001, "VeskRpcSyncVars", NetTarget::AllBuffered, {Value("a")}});
  r.h.Send(r.b, w::Instantiate{"ShipB", {}, {}, {2001}, false, 0, {}});
  r.h.ClearInboxes();
  r.h.Send(r.a, w::LeaveRoom{false});
  for (PeerId p : {r.b, r.c}) {
    std::vector<Received> got = r.h.TakeAll(p);
    // Its object first, then the leave, then the new master.
    ASSERT_EQ(got.size(), 3u);
    const auto& d = std::get<w::Destroyed>(got[0].message);
    EXPECT_EQ(d.viewId, 1001);
    EXPECT_EQ(d.cause, w::DestroyCause::OwnerLeft);
    EXPECT_EQ(std::get<w::PlayerLeft>(got[1].message).actorNumber, 1);
    EXPECT_EQ(std::get<w::MasterSwitched>(got[2].message).masterActorNumber, 2);
  }
  PeerId late = r.h.Connect();
  w::Joined j = r.h.JoinRandom(late);
  // Of four stored entries, ShipA and its VeskRpcSyncVars call go with actor 1. Planet stays
  // although the same actor created it, because it was created as a room object.
  EXPECT_EQ(j.bufferedCount, 2u);
  std::vector<std::string> templates;
  for (const auto& inst : r.h.Take<w::Instantiated>(late)) templates.push_back(inst.templateName);
  EXPECT_EQ(templates, (std::vector<std::string>{"Planet", "ShipB"}));
  EXPECT_TRUE(r.h.Take<w::RpcEvent>(late).empty());
  // The new master may now destroy the room object.
  r.h.Send(r.b, w::Destroy{999});
  // The destroy reaching c shows that b's request was accepted, so rights over room objects moved
  // with the master role.
  EXPECT_EQ(r.h.Take<w::Destroyed>(r.c).size(), 1u);
}

TEST(VeskEvents, StreamsGoToTheOthersNewestStatePerViewPerFlush) {
  Room3 r;
  r.h.Send(r.b, w::Instantiate{"Ship", {}, {}, {2001, 2002}, false, 0, {}});
  r.h.ClearInboxes();
  // Two sends of view 2001 before the transport flushes: only the newer goes out.
  w::Stream first{{{2001, {Value(1)}}, {2002, {Value(10)}}}};
  w::Stream second{{{2001, {Value(2)}}}};
  // Both messages go straight to the node with a single Pump after them, so they meet in the same
  // flush. A pump between them would send two relays and leave nothing to merge.
  r.h.node->OnReceive(r.b, w::kStreamChannel, w::Encode(w::ClientMessage(first)), r.h.nowUs);
  r.h.node->OnReceive(r.b, w::kStreamChannel, w::Encode(w::ClientMessage(second)), r.h.nowUs);
  r.h.Pump();
  for (PeerId p : {r.a, r.c}) {
    std::vector<Received> got = r.h.TakeAll(p);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].channel, w::kStreamChannel);
    const auto& s = std::get<w::StreamEvent>(got[0].message);
    EXPECT_EQ(s.sender, 2);
    ASSERT_EQ(s.entries.size(), 2u);
    // Merging works per view, not per message: 2001 takes the value 2 but keeps its first place,
    // and 2002 keeps 10 because the second message did not mention it.
    EXPECT_EQ(s.entries[0], (w::StreamEntry{2001, {Value(2)}}));
    EXPECT_EQ(s.entries[1], (w::StreamEntry{2002, {Value(10)}}));
  }
  EXPECT_TRUE(r.h.TakeAll(r.b).empty());
  // Exactly one state was replaced, the older one of view 2001.
  EXPECT_EQ(r.h.node->counters().streamsCoalesced, 1u);
  // A reliable stream travels (and is relayed) on the reliable channel.
  r.h.SendBytes(r.b, w::Encode(w::ClientMessage(second)), w::kReliableChannel);
  EXPECT_EQ(r.h.TakeAll(r.a).at(0).channel, w::kReliableChannel);
}

TEST(VeskEvents, OneTicksRelayIsSplitWhereTheReceiversDecoderOrTheMessageCapWouldRefuseIt) {
  struct Case {
    const char* what;
    int views;           // scene views 1..views, streamed by the master
    size_t perMessage;   // entries in each client message, as the client splits them
    size_t valueBytes;   // size of the one string value of each view
    bool repeatFirst;    // view 1 sent again later in the tick, with a newer state
  };
  // Each client message is small enough alone; the limits are passed only once a tick's messages
  // are merged. In the third case two messages of about 60,000 bytes become one state of about
  // 120,000.
  const std::vector<Case> cases = {
      {"more entries than one message may hold", 300, 256, 1, false},
      {"far more entries, in small messages", 700, 100, 1, true},
      {"more bytes than the message cap", 10, 5, 12000, false},
      {"both caps at once", 600, 200, 300, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Room3 r;
    const size_t cap = r.h.cfg.maxMessageBytes;
    // The state is a pure function of view and tick, so the receiving side can rebuild the exact
    // entry it expects. The tick value tells a newer state of the same view from an older one.
    auto state = [&](int view, int tick) {
      return w::StreamEntry{view, {Value(tick), Value(std::string(c.valueBytes, char('a' + view % 26)))}};
    };
    // Starting with one empty message keeps back() valid, and a new one opens only when another
    // view needs it. So 300 views at 256 give 256 and 44, and 700 at 100 give seven full messages
    // with no empty one behind.
    std::vector<w::Stream> sends(1);
    for (int v = 1; v <= c.views; ++v) {
      if (sends.back().entries.size() == c.perMessage) sends.emplace_back();
      sends.back().entries.push_back(state(v, 0));
    }
    if (c.repeatFirst) sends.push_back(w::Stream{{state(1, 1)}});
    for (const w::Stream& m : sends) {
      const w::Bytes bytes = w::Encode(w::ClientMessage(m));
      // This guards the premise of the test: what the client sends is within the cap, so any
      // excess comes from merging.
      ASSERT_LE(bytes.size(), cap);
      r.h.node->OnReceive(r.a, w::kStreamChannel, bytes, r.h.nowUs);
    }
    r.h.Pump();  // the harness fails on any relay the receivers could not decode
    for (PeerId p : {r.b, r.c}) {
      std::vector<int> order;
      for (const Received& got : r.h.TakeAll(p)) {
        const auto* s = std::get_if<w::StreamEvent>(&got.message);
        // The failure is recorded and the message skipped, since s is null here and the checks
        // below dereference it.
        if (!s) {
          ADD_FAILURE() << "peer " << p << " got something other than a relay";
          continue;
        }
        EXPECT_EQ(got.channel, w::kStreamChannel);
        EXPECT_EQ(s->sender, 1);
        EXPECT_LE(s->entries.size(), w::limits::kMaxStreamEntries);
        EXPECT_LE(w::Encode(w::ServerMessage(*s)).size(), cap);
        for (const w::StreamEntry& e : s->entries) {
          // With repeatFirst, view 1 must arrive with tick 1, the newer state, and every other
          // view with tick 0.
          EXPECT_EQ(e, state(e.viewId, c.repeatFirst && e.viewId == 1 ? 1 : 0));
          order.push_back(e.viewId);
        }
      }
      // Every view once, in the order the sender first sent it.
      std::vector<int> expected(c.views);
      for (int v = 1; v <= c.views; ++v) expected[v - 1] = v;
      // One comparison over all pieces catches lost, doubled and reordered views. A repeated view
      // 1 that was appended instead of replaced would show up as an extra 1 at the end.
      EXPECT_EQ(order, expected) << "peer " << p;
    }
    EXPECT_TRUE(r.h.TakeAll(r.a).empty());
    // The counter rises once for the tick's relay, not once per piece or per receiver.
    EXPECT_EQ(r.h.node->counters().streamRelaysSplit, 1u);
  }
}

TEST(VeskEvents, PropertiesReachEveryMemberWithTheChangedKeys) {
  Room3 r;
  r.h.Send(r.b, w::SetPlayerProperties{2, {{"PlayerTeam", Value(1)}, {"IsPlayerReady", Value(true)}}});
  r.h.Send(r.b, w::SetPlayerProperties{2, {{"IsPlayerReady", Value()}, {"PlayerIndex", Value(1)}}});
  // The sender is in the loop too: unlike a call to All, a property change is also sent back to
  // the member who made it.
  for (PeerId p : {r.a, r.b, r.c}) {
    auto ch = r.h.Take<w::PlayerPropertiesChanged>(p);
    ASSERT_EQ(ch.size(), 2u);
    EXPECT_EQ(ch[0].actorNumber, 2);
    EXPECT_EQ(ch[0].byActor, 2);
    // An empty value stays in the event as a key, which is how members learn of the removal. Only
    // the keys of this change are listed, so PlayerTeam is absent.
    EXPECT_EQ(ch[1].changed, (net::Properties{{"IsPlayerReady", Value()}, {"PlayerIndex", Value(1)}}));
  }
  // Actor 3 is not the master, so this also shows that an ordinary member may set room properties.
  r.h.Send(r.c, w::SetRoomProperties{{{"redLeft", Value(3)}}});
  for (PeerId p : {r.a, r.b, r.c}) EXPECT_EQ(r.h.Take<w::RoomPropertiesChanged>(p).at(0).byActor, 3);
  PeerId late = r.h.Connect();
  w::Joined j = r.h.JoinRandom(late);
  // The joiner gets the merged result, not the history: PlayerTeam from the first change,
  // PlayerIndex from the second, and no IsPlayerReady, since the empty value removed it.
  EXPECT_EQ(j.actors[1].properties, (net::Properties{{"PlayerIndex", Value(1)}, {"PlayerTeam", Value(1)}}));
  EXPECT_EQ(j.roomProperties, (net::Properties{{"redLeft", Value(3)}}));
  // Nicknames too.
  r.h.Send(r.c, w::SetNickname{"renamed"});
  EXPECT_EQ(r.h.Take<w::NicknameChanged>(r.a).at(0).nickname, "renamed");
}

TEST(VeskEvents, TheMastersLevelReachesOthersAndJoiners) {
  Room3 r;
  r.h.Send(r.a, w::LoadLevel{Value("MainScene")});
  // The master gets no event for its own level change.
  EXPECT_TRUE(r.h.Take<w::LevelChanged>(r.a).empty());
  EXPECT_EQ(r.h.Take<w::LevelChanged>(r.b).at(0).level, Value("MainScene"));
  // A refused request must leave no trace: the sender gets Forbidden, c has still seen a single
  // change, and the room keeps MainScene.
  r.h.Send(r.b, w::LoadLevel{Value(3)});  // not the master
  EXPECT_EQ(r.h.Take<w::Error>(r.b).at(0).code, ErrorCode::Forbidden);
  EXPECT_EQ(r.h.Take<w::LevelChanged>(r.c).size(), 1u);  // the master's only
  EXPECT_EQ(r.h.node->FindRoom("R")->level, Value("MainScene"));
  PeerId late = r.h.Connect();
  // A joiner reads the level from Joined itself.
  EXPECT_EQ(r.h.JoinRandom(late).level, Value("MainScene"));
}

}  // namespace
}  // namespace zeph::vesk::test
