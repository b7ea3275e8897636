// Trust and limits at the logic level: the sender stamp, ownership, forbidden requests,
// the handshake, and every cap.
#include "tests/server/vesk/node_harness.h"

namespace zeph::vesk::test {
namespace {

using net::NetTarget;
using net::Value;
using w::ErrorCode;

// Drives one node in-process through the harness: a test connects peers, sends client messages,
// then takes the replies from each peer's inbox and checks them against the node's counters and
// room state. Taking a message type removes those messages and leaves the rest, so a later
// emptiness check sees what is still unexplained. Most tests start from this two-player room,
// where actor 1 owns view 1001, actor 2 owns view 2001, and 900 is a room object. Setup order
// matters: a connects and creates the room first, which makes it actor 1 and master. The inboxes
// are cleared last, so a test counts its own traffic and not the setup's.
struct Room2 {
  NodeHarness h;
  PeerId a, b;  // actors 1 (master) and 2
  explicit Room2(ServerConfig cfg = {}) : h(std::move(cfg)) {
    a = h.Connect("a");
    b = h.Connect("b");
    h.Create(a, "R");
    h.JoinRandom(b);
    // View ids follow the actor number: 1001 belongs to actor 1 and 2001 to actor 2. The cases
    // below rely on this when b asks for 1005 and is refused.
    h.Send(a, w::Instantiate{"ShipA", {}, {}, {1001}, false, 0, {}});
    // The true flag asks for a room object, which the master alone may create, so this must come
    // from a.
    h.Send(a, w::Instantiate{"Planet", {}, {}, {900}, true, 0, {}});
    h.Send(b, w::Instantiate{"ShipB", {}, {}, {2001}, false, 0, {}});
    h.ClearInboxes();
  }
  // What matters of the room: anything a forbidden request must not change.
  std::string Fingerprint() const {
    // Room R must exist whenever this is called, because the result is dereferenced directly.
    const Room* r = h.node->FindRoom("R");
    // The buffer enters by entry count and byte total, not by contents.
    std::string s = std::to_string(r->master) + "|" + std::to_string(r->buffer.size()) + "|" +
                    std::to_string(r->bufferBytes) + "|" + net::PropertiesToString(r->properties) + "|" +
                    r->level.ToString();
    for (const auto& [nr, a] : r->actors) s += "|" + std::to_string(nr) + a.nickname + net::PropertiesToString(a.properties);
    // Id and owner together reveal an added object, a removed one and a change of ownership.
    for (const auto& [v, o] : r->objects) s += "|o" + std::to_string(v) + ":" + std::to_string(o.owner);
    return s;
  }
};

TEST(VeskTrust, ForbiddenRequestsAreDroppedCountedAndChangeNothing) {
  struct Case {
    const char* what;
    w::ClientMessage request;  // sent by b (actor 2, not the master)
    ErrorCode code;
  };
  // Three routes lead to ViewIdInvalid for b: 1005 lies in actor 1's range, 2001 is already taken
  // by ShipB, and 2005 is in b's own range but listed twice.
  const std::vector<Case> cases = {
      {"another player's properties", w::SetPlayerProperties{1, {{"PlayerTeam", Value(2)}}}, ErrorCode::Forbidden},
      {"destroy another's object", w::Destroy{1001}, ErrorCode::Forbidden},
      {"destroy a room object", w::Destroy{900}, ErrorCode::Forbidden},
      {"room object by a non-master", w::Instantiate{"X", {}, {}, {901}, true, 0, {}}, ErrorCode::Forbidden},
      {"view ids of another actor", w::Instantiate{"X", {}, {}, {1005}, false, 0, {}}, ErrorCode::ViewIdInvalid},
      {"view id in use", w::Instantiate{"X", {}, {}, {2001}, false, 0, {}}, ErrorCode::ViewIdInvalid},
      {"duplicate view ids", w::Instantiate{"X", {}, {}, {2005, 2005}, false, 0, {}}, ErrorCode::ViewIdInvalid},
      {"level by a non-master", w::LoadLevel{Value(2)}, ErrorCode::Forbidden},
      {"room state by a non-master", w::SetRoomState{false, false}, ErrorCode::Forbidden},
      {"unknown object", w::Destroy{4242}, ErrorCode::ObjectNotFound},
  };
  for (const Case& c : cases) {
    // A fresh room per case keeps counters and state from one request out of the next.
    Room2 r;
    const std::string before = r.Fingerprint();
    const uint64_t forbiddenBefore = r.h.node->counters().droppedForbidden;
    r.h.Send(r.b, c.request);
    auto errors = r.h.Take<w::Error>(r.b);
    // ASSERT rather than EXPECT, since the following lines index the first element.
    ASSERT_EQ(errors.size(), 1u) << c.what;
    EXPECT_EQ(errors[0].code, c.code) << c.what;
    EXPECT_EQ(errors[0].request, w::TypeOf(c.request)) << c.what;
    EXPECT_TRUE(r.h.TakeAll(r.a).empty()) << c.what << ": nothing reaches the others";
    EXPECT_EQ(r.Fingerprint(), before) << c.what;
    // A missing object is an error but not necessarily a forbidden request, so the counter is left
    // unchecked for it.
    if (c.code != ErrorCode::ObjectNotFound) {
      EXPECT_EQ(r.h.node->counters().droppedForbidden, forbiddenBefore + 1) << c.what;
    }
  }
}

// b is told with a Destroyed message whose cause is Refused, sent besides the error. a gets
// nothing, as the object was never announced to it.
TEST(VeskTrust, RefusedInstantiationTellsOnlyTheCreatorToDropItsCopy) {
  Room2 r;
  r.h.Send(r.b, w::Instantiate{"X", {}, {}, {1005}, false, 0, {}});
  auto d = r.h.Take<w::Destroyed>(r.b);
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].viewId, 1005);
  EXPECT_EQ(d[0].cause, w::DestroyCause::Refused);
  EXPECT_TRUE(r.h.TakeAll(r.a).empty());
}

TEST(VeskTrust, OnlyOwnersStreamTheirViewsAndTheMasterStreamsRoomViews) {
  Room2 r;
  struct Case {
    const char* what;
    // A pointer to member lets the table name a role; r.*c.sender turns it into that room's peer
    // id.
    PeerId Room2::*sender;
    int32_t view;
    bool relayed;
  };
  // View 5 belongs to no instantiated object, yet it follows the same rule as room object 900: the
  // master's stream passes and b's is dropped.
  const std::vector<Case> cases = {
      {"own object", &Room2::b, 2001, true},
      {"another's object", &Room2::b, 1001, false},
      {"room object, not master", &Room2::b, 900, false},
      {"room object, master", &Room2::a, 900, true},
      {"scene view, not master", &Room2::b, 5, false},
      {"scene view, master", &Room2::a, 5, true},
  };
  for (const Case& c : cases) {
    const PeerId sender = r.*c.sender;
    const PeerId other = sender == r.a ? r.b : r.a;
    const uint64_t before = r.h.node->counters().droppedForbidden;
    r.h.Send(sender, w::Stream{{{c.view, {Value(1.5f)}}}});
    auto got = r.h.Take<w::StreamEvent>(other);
    EXPECT_EQ(got.size(), c.relayed ? 1u : 0u) << c.what;
    // Comparing a peer id with an actor number works here because the two coincide in this
    // fixture: a is 1 and b is 2 in both.
    if (c.relayed) { EXPECT_EQ(got[0].sender, static_cast<int32_t>(sender)) << c.what; }
    // Each batch in this loop has one entry, so a refusal raises the counter by exactly one.
    EXPECT_EQ(r.h.node->counters().droppedForbidden, before + (c.relayed ? 0 : 1)) << c.what;
  }
  // A mixed batch: the allowed entries go on, the others are dropped.
  r.h.Send(r.b, w::Stream{{{2001, {Value(1)}}, {1001, {Value(2)}}}});
  auto got = r.h.Take<w::StreamEvent>(r.a);
  ASSERT_EQ(got.size(), 1u);
  ASSERT_EQ(got[0].entries.size(), 1u);
  EXPECT_EQ(got[0].entries[0].viewId, 2001);
}

TEST(VeskTrust, AClientCannotSpeakForAnother) {
  Room2 r;
  // A relayed message names its sender from the session; a field claiming a sender is not part
  // of any client message, so a forged one is malformed.
  w::Bytes forged = w::Encode(w::ServerMessage(w::RpcEvent{1, 1001, "VeskRpcTakeDamage", NetTarget::All, {Value(50)}}));
  // SendBytes takes raw bytes, which lets a server-side encoding reach the node where a client
  // message is expected.
  r.h.SendBytes(r.b, forged);
  EXPECT_EQ(r.h.Take<w::Error>(r.b).at(0).code, ErrorCode::Malformed);
  EXPECT_TRUE(r.h.TakeAll(r.a).empty());
  // Ownership does not limit calls as it limits streams: b may call a method on a's view 1001, and
  // the event carries b's own number, 2.
  r.h.Send(r.b, w::Rpc{1001, "VeskRpcTakeDamage", NetTarget::All, {Value(50)}});
  EXPECT_EQ(r.h.Take<w::RpcEvent>(r.a).at(0).sender, 2);
}

TEST(VeskTrust, HandshakeRefusesWrongVersionsWithAReason) {
  NodeHarness h;
  struct Case {
    w::Hello hello;
    ErrorCode code;
    const char* reasonPart;
  };
  // Kept in a named string because the table stores its c_str(), which must stay valid through the
  // loop.
  const std::string next = "protocol version " + std::to_string(w::kProtocolVersion + 1);
  // Each row gets one version wrong and the other right, so the code shows which check refused it.
  // The last row needs kProtocolVersion to differ from 1.
  const std::vector<Case> cases = {
      {w::Hello{w::kProtocolVersion, "1013", "p"}, ErrorCode::GameVersionMismatch, "game version \"1013\""},
      {w::Hello{w::kProtocolVersion + 1, "1014", "p"}, ErrorCode::ProtocolMismatch, next.c_str()},
      {w::Hello{1, "1014", "p"}, ErrorCode::ProtocolMismatch, "protocol version 1"},
  };
  // The cases share one harness, so the room count at the end covers the attempts of all of them.
  for (const Case& c : cases) {
    PeerId p = h.ConnectRaw();
    h.Send(p, c.hello);
    auto refused = h.Take<w::Refused>(p);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].code, c.code);
    EXPECT_NE(refused[0].message.find(c.reasonPart), std::string::npos) << refused[0].message;
    EXPECT_TRUE(h.disconnected.count(p));
    // Whatever else it sends is ignored.
    h.Send(p, w::CreateRoom{"X", 6, {}, {}, ""});
    EXPECT_TRUE(h.TakeAll(p).empty());
  }
  EXPECT_EQ(h.node->RoomCount(), 0u);
}

// A first message other than Hello closes the connection as Malformed, even if it is well formed
// in itself. A peer that sends nothing is closed by the clock instead.
TEST(VeskTrust, NothingButHelloBeforeTheHandshakeAndHandshakesTimeOut) {
  NodeHarness h;
  PeerId p = h.ConnectRaw();
  h.Send(p, w::CreateRoom{"X", 6, {}, {}, ""});
  EXPECT_EQ(h.Take<w::Closing>(p).at(0).code, ErrorCode::Malformed);
  EXPECT_TRUE(h.disconnected.count(p));
  EXPECT_EQ(h.node->RoomCount(), 0u);
  PeerId silent = h.ConnectRaw();
  // The 100 ms on top puts the clock clearly past the limit, not on its edge.
  h.Advance(h.cfg.handshakeTimeoutMs + 100);
  EXPECT_EQ(h.Take<w::Closing>(silent).at(0).code, ErrorCode::HandshakeTimeout);
  EXPECT_TRUE(h.disconnected.count(silent));
}

TEST(VeskTrust, PlayersPerServerCap) {
  ServerConfig cfg;
  cfg.maxPlayers = 2;
  NodeHarness h(cfg);
  h.Connect();
  PeerId second = h.Connect();
  // Connected raw so that the Hello can be sent by hand and its refusal read from the inbox.
  PeerId third = h.ConnectRaw();
  h.Send(third, w::Hello{w::kProtocolVersion, "1014", "late"});
  EXPECT_EQ(h.Take<w::Refused>(third).at(0).code, ErrorCode::ServerFull);
  h.Disconnect(second, w::kDisconnectClientLeave);
  h.Connect();  // a place is free again
}

TEST(VeskTrust, OversizedMessagesAreDroppedAndCounted) {
  ServerConfig cfg;
  cfg.maxMessageBytes = 1024;
  Room2 r(cfg);
  // The 2000-character argument alone exceeds the 1024-byte limit, whatever the encoding adds.
  w::Rpc big{1001, "VeskRpcReceive", NetTarget::All, {Value(std::string(2000, 'x'))}};
  r.h.Send(r.b, big);
  EXPECT_EQ(r.h.Take<w::Error>(r.b).at(0).code, ErrorCode::TooLarge);
  EXPECT_TRUE(r.h.TakeAll(r.a).empty());
  EXPECT_EQ(r.h.node->counters().droppedOversized, 1u);
}

// With a cap of 20 calls per second, a burst of 30 relays 20 and drops 10. Repeated windows above
// the cap end in a kick once the configured 3 strikes are reached.
TEST(VeskTrust, RateExcessIsDroppedAndRepeatedExcessDisconnects) {
  ServerConfig cfg;
  cfg.maxCallsPerSecond = 20;  // the calls' own cap
  cfg.rateStrikes = 3;
  Room2 r(cfg);
  auto burst = [&](int n) {
    for (int i = 0; i < n; ++i) r.h.Send(r.b, w::Rpc{2001, "VeskRpcFire", NetTarget::Others, {Value(i)}});
  };
  r.h.Advance(1000);  // a fresh window
  burst(30);
  EXPECT_EQ(r.h.Take<w::RpcEvent>(r.a).size(), 20u);
  auto errors = r.h.Take<w::Error>(r.b);
  ASSERT_EQ(errors.size(), 1u);  // one notice per window, not one per drop
  EXPECT_EQ(errors[0].code, ErrorCode::RateLimited);
  EXPECT_EQ(r.h.node->counters().droppedRate, 10u);
  // Within the limit again: counted afresh, and the strike count starts over.
  r.h.Advance(1000);
  // Exactly 20 calls sit on the cap, which counts as within it.
  burst(20);
  r.h.Advance(1000);
  EXPECT_FALSE(r.h.disconnected.count(r.b));
  // Three windows in a row above the limit: disconnected with a reason.
  for (int s = 0; s < 3; ++s) {
    // 25 calls exceed the cap by 5, enough to mark the window as one above the limit.
    burst(25);
    r.h.Advance(1000);
  }
  burst(1);
  EXPECT_TRUE(r.h.disconnected.count(r.b));
  EXPECT_EQ(r.h.Take<w::Closing>(r.b).at(0).code, ErrorCode::Kicked);
  EXPECT_EQ(r.h.Take<w::PlayerLeft>(r.a).size(), 1u);  // removed from the room for good
  EXPECT_EQ(r.h.node->counters().kicked, 1u);
}

TEST(VeskTrust, BufferCapRelaysButStopsStoring) {
  ServerConfig cfg;
  cfg.maxBufferedBytes = 600;
  Room2 r(cfg);
  // The setup's instantiations already occupy part of the 600 bytes, so growth is measured from
  // here.
  const size_t before = r.h.node->FindRoom("R")->bufferBytes;
  int stored = 0;
  for (int i = 0; i < 20; ++i) {
    r.h.Send(r.b, w::Rpc{2001, "VeskRpcSetCraft", NetTarget::AllBuffered, {Value(std::string(40, 'x'))}});
    EXPECT_EQ(r.h.Take<w::RpcEvent>(r.a).size(), 1u);  // always relayed
    // The absence of an error is what marks a call as stored; a refused one is still relayed but
    // brings b an error.
    if (r.h.Take<w::Error>(r.b).empty()) ++stored;
  }
  const Room* room = r.h.node->FindRoom("R");
  EXPECT_LE(room->bufferBytes, 600u);
  EXPECT_GT(stored, 0);
  // Not all can fit: the strings alone come to 20 * 40 = 800 bytes against a cap of 600.
  EXPECT_LT(stored, 20);
  EXPECT_EQ(r.h.node->counters().bufferRefused, static_cast<uint64_t>(20 - stored));
  EXPECT_GT(room->bufferBytes, before);
  // Instantiations are refused outright when they cannot be stored.
  r.h.Send(r.b, w::Instantiate{"Big", {}, {}, {2002}, false, 0, {Value(std::string(200, 'y'))}});
  EXPECT_EQ(r.h.Take<w::Error>(r.b).at(0).code, ErrorCode::BufferFull);
  EXPECT_EQ(r.h.Take<w::Destroyed>(r.b).at(0).cause, w::DestroyCause::Refused);
  EXPECT_TRUE(r.h.Take<w::Instantiated>(r.a).empty());
}

TEST(VeskTrust, PropertySizeCaps) {
  ServerConfig cfg;
  cfg.maxPlayerPropertyBytes = 100;
  cfg.maxRoomPropertyBytes = 100;
  Room2 r(cfg);
  r.h.Send(r.b, w::SetPlayerProperties{2, {{"big", Value(std::string(200, 'x'))}}});
  EXPECT_EQ(r.h.Take<w::Error>(r.b).at(0).code, ErrorCode::TooLarge);
  // b is not the master, yet the answer is TooLarge and not Forbidden: it is the size that stops
  // this request.
  r.h.Send(r.b, w::SetRoomProperties{{{"big", Value(std::string(200, 'x'))}}});
  EXPECT_EQ(r.h.Take<w::Error>(r.b).at(0).code, ErrorCode::TooLarge);
  EXPECT_TRUE(r.h.TakeAll(r.a).empty());
  EXPECT_TRUE(r.h.node->FindRoom("R")->FindActor(2)->properties.empty());
}

TEST(VeskTrust, RejoinFromANewConnectionReplacesTheOldOne) {
  Room2 r;
  const Actor* actor = r.h.node->FindRoom("R")->FindActor(2);
  // Copied as a string, so the rejoin below does not depend on the actor record staying unchanged.
  const std::string secret = actor->secret;
  PeerId fresh = r.h.Connect("b");
  // The actor number and secret claim the place; the new connection has its own peer id.
  r.h.Send(fresh, w::RejoinRoom{"R", 2, secret, ""});
  EXPECT_EQ(r.h.Take<w::Joined>(fresh).at(0).actorNumber, 2);
  EXPECT_EQ(r.h.Take<w::Closing>(r.b).at(0).code, ErrorCode::Kicked);
  EXPECT_TRUE(r.h.disconnected.count(r.b));
  EXPECT_TRUE(r.h.Take<w::PlayerLeft>(r.a).empty());  // the player never left
  // The old connection's late disconnect changes nothing.
  r.h.Disconnect(r.b, 0);
  EXPECT_TRUE(r.h.node->FindRoom("R")->FindActor(2)->active);
  // The sender is still 2 although the peer id is new, so the stamp comes from the actor and not
  // from the connection.
  r.h.Send(fresh, w::Rpc{2001, "M", NetTarget::Others, {}});
  EXPECT_EQ(r.h.Take<w::RpcEvent>(r.a).at(0).sender, 2);
}

}  // namespace
}  // namespace zeph::vesk::test
