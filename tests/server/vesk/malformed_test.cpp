// Malformed, truncated and oversized messages: the decoder refuses each with a reason, and a
// live room that receives them stays exactly as it was; the other members hear nothing.
#include <cmath>
#include <limits>

#ifndef MSGPACK_NO_BOOST
#define MSGPACK_NO_BOOST
#endif
#include <msgpack.hpp>

#include "tests/server/vesk/node_harness.h"
#include "tests/server/vesk/wire_samples.h"

namespace zeph::vesk::test {
namespace {

using net::NetTarget;
using net::Value;

// Raw MessagePack, for shapes the encoder would never write.
struct Raw {
  // Declared before pk because the packer keeps a reference to it. Pack therefore works on a local
  // Raw and returns a copy of the bytes, not the Raw itself.
  msgpack::sbuffer buf;
  msgpack::packer<msgpack::sbuffer> pk{buf};
  w::Bytes bytes() const { return w::Bytes(buf.data(), buf.data() + buf.size()); }
};

// Runs `f` on a fresh packer and returns what it wrote. The packer does not check that an array or
// map header is followed by as many elements as it announced, and that is what lets the cases
// below write broken messages.
template <class F>
w::Bytes Pack(F f) {
  Raw r;
  f(r.pk);
  return r.bytes();
}

void Str(msgpack::packer<msgpack::sbuffer>& pk, const std::string& s) { pk.pack(s); }

// [30 Rpc, viewId 2001, method, target, args...] with the args written by `args`.
template <class F>
w::Bytes RpcWithArgs(uint32_t count, F args) {
  // `count` goes into the header and `args` writes the elements separately, so a caller has to
  // keep the two equal. Otherwise the message is refused for its length and not for the argument
  // under test.
  return Pack([&](auto& pk) {
    pk.pack_array(5);
    pk.pack_uint8(30);
    pk.pack_int32(2001);
    Str(pk, "VeskRpcFire");
    pk.pack_uint8(0);
    pk.pack_array(count);
    args(pk);
  });
}

// The body is taken from a 16-byte buffer, so `size` may be at most 16.
w::Bytes Vec3Ext(uint32_t size) {
  return Pack([&](auto& pk) {
    pk.pack_array(2);
    pk.pack_uint8(21);  // SetRoomProperties
    pk.pack_map(1);
    Str(pk, "p");
    const char zeros[16] = {};
    pk.pack_ext(size, 1);
    pk.pack_ext_body(zeros, size);
  });
}

// `what` is a bare pointer used in failure messages, so it has to point to text that outlives the
// case, as a string literal does.
struct Case {
  const char* what;
  w::Bytes bytes;
};

// When adding a case, keep everything but the named defect valid. The tests only see that a
// message was refused, so a second mistake would hide a decoder that no longer notices the first.
std::vector<Case> MalformedCases() {
  std::vector<Case> c;
  c.push_back({"empty", {}});
  c.push_back({"reserved byte 0xc1", {0xc1}});
  c.push_back({"a map, not an array", Pack([](auto& pk) { pk.pack_map(0); })});
  c.push_back({"an array without a type", Pack([](auto& pk) { pk.pack_array(0); })});
  c.push_back({"unknown type 200", Pack([](auto& pk) { pk.pack_array(1); pk.pack_uint8(200); })});
  c.push_back({"a server message from a client", w::Encode(w::ServerMessage(w::MasterSwitched{2}))});
  c.push_back({"type as a string", Pack([](auto& pk) { pk.pack_array(2); Str(pk, "Destroy"); pk.pack_int32(2001); })});
  c.push_back({"missing fields", Pack([](auto& pk) { pk.pack_array(2); pk.pack_uint8(30); pk.pack_int32(2001); })});
  // Type 32 takes a view id and nothing more, so the 5 is surplus. The array header says 3 and
  // three elements follow, which leaves the field count as the only thing wrong.
  c.push_back({"an extra field", Pack([](auto& pk) { pk.pack_array(3); pk.pack_uint8(32); pk.pack_int32(2001); pk.pack_int32(5); })});
  c.push_back({"view id as a string", Pack([](auto& pk) { pk.pack_array(2); pk.pack_uint8(32); Str(pk, "2001"); })});
  // 1 << 40 is 1,099,511,627,776. It is a valid MessagePack integer, so the refusal has to come
  // from the range check on the field; cutting it to 32 bits would give view id 0.
  c.push_back({"view id above 32 bits", Pack([](auto& pk) { pk.pack_array(2); pk.pack_uint8(32); pk.pack_uint64(1ull << 40); })});
  // A double may travel on the wire, but the largest float 32 is about 3.4e38, so 1e300 would turn
  // into infinity when narrowed.
  c.push_back({"float beyond the float 32 range", RpcWithArgs(1, [](auto& pk) { pk.pack_double(1e300); })});
  c.push_back({"NaN", RpcWithArgs(1, [](auto& pk) { pk.pack_float(std::numeric_limits<float>::quiet_NaN()); })});
  // The first element is finite, so the check has to reach past the start of the array.
  c.push_back({"infinity in a float array", RpcWithArgs(1, [](auto& pk) {
                 pk.pack_array(2); pk.pack_float(1.0f); pk.pack_double(INFINITY); })});
  // The bytes 0xff and 0xfe never occur in UTF-8. The method name is the part under test, so the
  // call is packed by hand; RpcWithArgs has a fixed name.
  c.push_back({"invalid UTF-8 in a method name", Pack([](auto& pk) {
                 pk.pack_array(5); pk.pack_uint8(30); pk.pack_int32(2001); Str(pk, "\xff\xfe");
                 pk.pack_uint8(0); pk.pack_array(0); })});
  // 0xc0 0xaf is a two-byte form of "/", which UTF-8 allows only as the single byte 0x2f. A check
  // that looks at lead and continuation bits alone would let it through.
  c.push_back({"overlong UTF-8", Pack([](auto& pk) { pk.pack_array(2); pk.pack_uint8(22); Str(pk, "\xc0\xaf"); })});
  c.push_back({"control character in a nickname", Pack([](auto& pk) { pk.pack_array(2); pk.pack_uint8(22); Str(pk, "a\nb"); })});
  c.push_back({"room name of 65 bytes", Pack([](auto& pk) {
                 pk.pack_array(4); pk.pack_uint8(12); Str(pk, std::string(65, 'x')); pk.pack_map(0); Str(pk, ""); })});
  // 0x92 opens an array of two, 30 is the type, and 0xdd announces an array with a 32-bit count,
  // here 4,294,967,295. Nothing follows it, so a decoder that reserved memory from the count would
  // try to allocate for elements that never come.
  c.push_back({"array claiming 4 billion elements", {0x92, 30, 0xdd, 0xff, 0xff, 0xff, 0xff}});
  c.push_back({"map claiming 4 billion entries", {0x92, 21, 0xdf, 0xff, 0xff, 0xff, 0xff}});
  // 0xdb announces a string with a 32-bit length, and a single byte follows. The length has to be
  // compared with the bytes left before anything is copied.
  c.push_back({"string claiming 4 GiB", {0x92, 22, 0xdb, 0xff, 0xff, 0xff, 0xff, 'a'}});
  // The argument list is the first level and the loop adds nine more, which makes ten. The
  // message's own array lies outside that count.
  c.push_back({"arrays nested ten deep", RpcWithArgs(1, [](auto& pk) {
                 for (int i = 0; i < 9; ++i) pk.pack_array(1);
                 pk.pack_int32(1); })});
  c.push_back({"an array in an array value", RpcWithArgs(1, [](auto& pk) {
                 pk.pack_array(1); pk.pack_array(1); pk.pack_int32(1); })});
  // Both entries are valid alone. The message is refused as a whole; neither the first value 1 nor
  // the last value 2 wins.
  c.push_back({"duplicate property key", Pack([](auto& pk) {
                 pk.pack_array(2); pk.pack_uint8(21); pk.pack_map(2);
                 Str(pk, "k"); pk.pack_int32(1); Str(pk, "k"); pk.pack_int32(2); })});
  c.push_back({"empty property key", Pack([](auto& pk) {
                 pk.pack_array(2); pk.pack_uint8(21); pk.pack_map(1); Str(pk, ""); pk.pack_int32(1); })});
  c.push_back({"integer property key", Pack([](auto& pk) {
                 pk.pack_array(2); pk.pack_uint8(21); pk.pack_map(1); pk.pack_int32(7); pk.pack_int32(1); })});
  // An empty array has no element from which its kind could be read, so it cannot stand for a
  // typed array by itself.
  c.push_back({"empty array without its element kind", RpcWithArgs(1, [](auto& pk) { pk.pack_array(0); })});
  c.push_back({"array of mixed kinds", RpcWithArgs(1, [](auto& pk) { pk.pack_array(2); pk.pack_int32(1); Str(pk, "a"); })});
  c.push_back({"a map as a value", RpcWithArgs(1, [](auto& pk) { pk.pack_map(0); })});
  c.push_back({"binary as a value", RpcWithArgs(1, [](auto& pk) { pk.pack_bin(2); pk.pack_bin_body("ab", 2); })});
  // The header and the body agree on 65, so the number of arguments is what gets refused, not a
  // missing element.
  c.push_back({"65 arguments", RpcWithArgs(65, [](auto& pk) { for (int i = 0; i < 65; ++i) pk.pack_int32(i); })});
  // The 12-byte body has the right length for a Vector3, unlike the 8-byte one in the next case.
  // What is wrong here is its place: a room property may not hold one.
  c.push_back({"Vector3 as a property", Vec3Ext(12)});
  c.push_back({"Vector3 of 8 bytes", RpcWithArgs(1, [](auto& pk) {
                 const char b[8] = {}; pk.pack_ext(8, 1); pk.pack_ext_body(b, 8); })});
  c.push_back({"unknown ext type", RpcWithArgs(1, [](auto& pk) {
                 const char b[4] = {}; pk.pack_ext(4, 9); pk.pack_ext_body(b, 4); })});
  // Packed by hand because RpcWithArgs always writes target 0.
  c.push_back({"unknown target 7", Pack([](auto& pk) {
                 pk.pack_array(5); pk.pack_uint8(30); pk.pack_int32(2001); Str(pk, "VeskRpcFire");
                 pk.pack_uint8(7); pk.pack_array(0); })});
  // Packs an Instantiate whose parts are in order except for the number of view ids. The ids count
  // up from 2002, so 33 of them run from 2002 to 2034 without a repeat, and only their number can
  // be refused.
  auto instantiate = [](uint32_t ids) {
    w::Bytes ok = w::Encode(w::ClientMessage(w::Instantiate{"Ship", {}, {}, {2002}, false, 0, {}}));
    return Pack([&](auto& pk) {
      pk.pack_array(8); pk.pack_uint8(31); Str(pk, "Ship");
      const char v[16] = {};
      pk.pack_ext(12, 1); pk.pack_ext_body(v, 12);
      pk.pack_ext(16, 2); pk.pack_ext_body(v, 16);
      pk.pack_array(ids);
      for (uint32_t i = 0; i < ids; ++i) pk.pack_int32(2002 + static_cast<int>(i));
      pk.pack_false(); pk.pack_int32(0); pk.pack_array(0);
    });
  };
  c.push_back({"an object without view ids", instantiate(0)});
  c.push_back({"an object with 33 view ids", instantiate(33)});
  // The outer array holds one entry, and that entry is empty. A stream entry starts with its view
  // id, so the decoder must check the length before it reads the first element.
  c.push_back({"a stream entry without a view id", Pack([](auto& pk) {
                 pk.pack_array(2); pk.pack_uint8(33); pk.pack_array(1); pk.pack_array(0); })});
  // 258 elements are the view id plus 257 values, so the header matches what follows.
  c.push_back({"a stream entry with 257 values", Pack([](auto& pk) {
                 pk.pack_array(2); pk.pack_uint8(33); pk.pack_array(1); pk.pack_array(258); pk.pack_int32(2001);
                 for (int i = 0; i < 257; ++i) pk.pack_int32(i); })});
  // The 0x80 is in the last of the eight bytes, which makes it the top bit when they are read as a
  // little-endian 64-bit number.
  c.push_back({"a packed rotation with its top bit set", Pack([](auto& pk) {
                 pk.pack_array(2); pk.pack_uint8(33); pk.pack_array(1); pk.pack_array(2); pk.pack_int32(2001);
                 const char b[8] = {0, 0, 0, 0, 0, 0, 0, static_cast<char>(0x80)};
                 pk.pack_ext(8, 4); pk.pack_ext_body(b, 8); })});
  c.push_back({"a packed rotation of 4 bytes", Pack([](auto& pk) {
                 pk.pack_array(2); pk.pack_uint8(33); pk.pack_array(1); pk.pack_array(2); pk.pack_int32(2001);
                 const char b[4] = {}; pk.pack_ext(4, 4); pk.pack_ext_body(b, 4); })});
  // The same ext type with a full 8-byte body, but as a call argument: this packed form belongs in
  // stream entries only.
  c.push_back({"a packed rotation outside a stream", RpcWithArgs(1, [](auto& pk) {
                 const char b[8] = {}; pk.pack_ext(8, 4); pk.pack_ext_body(b, 8); })});
  c.push_back({"a level that is a float", Pack([](auto& pk) { pk.pack_array(2); pk.pack_uint8(34); pk.pack_float(1.5f); })});
  w::Bytes destroy = w::Encode(w::ClientMessage(w::Destroy{2001}));
  w::Bytes trailing = destroy;
  // 0x00 is a complete MessagePack integer, so the packet holds two valid objects in a row. The
  // decoder has to check that the message used up the whole packet.
  trailing.push_back(0x00);
  c.push_back({"a trailing byte", trailing});
  w::Bytes twice = destroy;
  twice.insert(twice.end(), destroy.begin(), destroy.end());
  c.push_back({"two messages in one packet", twice});
  // One byte over the limit, so the bound itself is tested and the case follows the constant if it
  // changes.
  w::Bytes huge(w::limits::kMaxMessageBytes + 1, 0x00);
  huge[0] = 0xc0;
  c.push_back({"above the absolute size bound", huge});
  return c;
}

// Every proper prefix of every sample message.
std::vector<Case> TruncatedCases() {
  std::vector<Case> c;
  for (const w::ClientMessage& m : SampleClientMessages()) {
    const w::Bytes b = w::Encode(m);
    // Starts at the empty message and stops one byte short of the whole, which would decode. A
    // message of three bytes gives cuts of 0, 1 and 2 bytes.
    for (size_t n = 0; n < b.size(); ++n) c.push_back({w::MessageTypeName(w::TypeOf(m)), w::Bytes(b.begin(), b.begin() + n)});
  }
  return c;
}

TEST(VeskMalformed, TheDecoderRefusesEveryCaseWithAReason) {
  for (const Case& c : MalformedCases()) {
    w::ClientMessage m;
    const w::DecodeStatus st = w::DecodeClientMessage(c.bytes, m);
    EXPECT_FALSE(st.ok) << c.what;
    EXPECT_FALSE(st.error.empty()) << c.what;
  }
  const std::vector<Case> cut = TruncatedCases();
  // Guards against a loop that passes because it has little to check, for example after the sample
  // list was emptied by mistake.
  EXPECT_GT(cut.size(), 400u);
  for (const Case& c : cut) {
    w::ClientMessage m;
    EXPECT_FALSE(w::DecodeClientMessage(c.bytes, m).ok) << c.what << " cut to " << c.bytes.size() << " bytes";
  }
  // The whole sample messages do decode: the cases fail for what was done to them.
  for (const w::ClientMessage& m : SampleClientMessages()) {
    w::ClientMessage back;
    const w::DecodeStatus st = w::DecodeClientMessage(w::Encode(m), back);
    EXPECT_TRUE(st.ok) << w::MessageTypeName(w::TypeOf(m)) << ": " << st.error;
  }
  for (const w::ServerMessage& m : SampleServerMessages()) {
    w::ServerMessage back;
    const w::DecodeStatus st = w::DecodeServerMessage(w::Encode(m), back);
    EXPECT_TRUE(st.ok) << w::MessageTypeName(w::TypeOf(m)) << ": " << st.error;
    // A cut at any byte must fail here too; n stays below the full size, because the whole message
    // was just shown to decode.
    for (size_t n = 0; n < w::Encode(m).size(); ++n) {
      const w::Bytes b = w::Encode(m);
      EXPECT_FALSE(w::DecodeServerMessage(std::span(b.data(), n), back).ok) << w::MessageTypeName(w::TypeOf(m));
    }
  }
}

// A room of two with objects, buffered calls, properties and a level.
struct LiveRoom {
  NodeHarness h;
  PeerId a, b;
  static ServerConfig Config() {
    ServerConfig c;
    // The harness clock does not move while messages are sent, so the thousands of sends in one
    // test all fall on the same instant and would run into ordinary caps.
    c.maxEventsPerSecond = c.maxCallsPerSecond = c.maxStreamMessagesPerSecond = 1'000'000;  // the cases, not the rate caps
    return c;
  }
  // The order matters: a creates the room, so b's random join has one to find. Object 2001 belongs
  // to b and is the view id that many malformed cases name, so a case let through by mistake would
  // hit a real object. The inboxes are emptied last, so a test sees only the traffic it causes.
  LiveRoom() : h(Config()) {
    a = h.Connect("a");
    b = h.Connect("b");
    h.Create(a, "R", 6, {}, {{"pNr", Value(0)}});
    h.JoinRandom(b, {{"pNr", Value(1)}});
    h.Send(a, w::Instantiate{"Ship", {}, {}, {1001}, false, 0, {}});
    h.Send(b, w::Instantiate{"Ship", {}, {}, {2001, 2002}, false, 0, {}});
    h.Send(a, w::Instantiate{"Planet", {}, {}, {900}, true, 0, {}});
    h.Send(b, w::Rpc{2001, "VeskRpcSyncVars", NetTarget::AllBuffered, {Value(3), Value("Falcon")}});
    h.Send(a, w::SetRoomProperties{{{"lives1", Value(5)}}});
    h.Send(a, w::LoadLevel{Value(1)});
    h.ClearInboxes();
  }
  // Flattens the room into one string, so a single comparison covers it and a failure prints both
  // states. Buffered entries count by sequence number and size. Room "R" must exist. Room state
  // added later has to be added here before these tests can notice a change in it.
  std::string Fingerprint() const {
    const Room* r = h.node->FindRoom("R");
    std::string s = std::to_string(r->master) + "|" + std::to_string(r->bufferBytes) + "|" +
                    net::PropertiesToString(r->properties) + "|" + r->level.ToString() + "|" +
                    std::to_string(r->isOpen) + std::to_string(r->isVisible) + std::to_string(r->nextActor);
    for (const auto& [nr, x] : r->actors)
      s += "|a" + std::to_string(nr) + x.nickname + std::to_string(x.active) + net::PropertiesToString(x.properties);
    for (const auto& [id, o] : r->objects) s += "|o" + std::to_string(id) + ":" + std::to_string(o.owner);
    for (const BufferEntry& e : r->buffer) s += "|b" + std::to_string(e.seq) + ":" + std::to_string(e.bytes->size());
    return s;
  }
};

// Sends each case four times, from both members and on both channels. Each send must give its
// sender exactly one error, leave the other member's inbox empty and raise exactly one of the two
// drop counters.
TEST(VeskMalformed, ALiveRoomIsUnchangedByEveryCaseOnEitherChannel) {
  LiveRoom room;
  const std::string before = room.Fingerprint();
  std::vector<Case> cases = MalformedCases();
  for (Case& c : TruncatedCases()) cases.push_back(std::move(c));
  // The expected counts start from the node's current values and go up with each send, so the
  // totals at the end also show that no send was counted twice or under both headings.
  uint64_t expected = room.h.node->counters().droppedMalformed;
  uint64_t oversized = room.h.node->counters().droppedOversized;
  for (const Case& c : cases) {
    for (PeerId from : {room.b, room.a}) {
      for (uint8_t channel : {w::kReliableChannel, w::kStreamChannel}) {
        room.h.SendBytes(from, c.bytes, channel);
        ASSERT_EQ(room.Fingerprint(), before) << c.what << " (" << c.bytes.size() << " bytes)";
        const PeerId other = from == room.a ? room.b : room.a;
        EXPECT_TRUE(room.h.TakeAll(other).empty()) << c.what << ": another member heard of it";
        std::vector<w::Error> errors = room.h.Take<w::Error>(from);
        ASSERT_EQ(errors.size(), 1u) << c.what;
        EXPECT_TRUE(room.h.TakeAll(from).empty()) << c.what;
        // Compared with the server's own setting, not the decoder's bound, because the size check
        // comes first: an oversized packet gets TooLarge even if its content is malformed as well.
        const bool tooBig = c.bytes.size() > room.h.cfg.maxMessageBytes;
        EXPECT_EQ(errors[0].code, tooBig ? w::ErrorCode::TooLarge : w::ErrorCode::Malformed) << c.what;
        (tooBig ? oversized : expected) += 1;
      }
    }
  }
  EXPECT_EQ(room.h.node->counters().droppedMalformed, expected);
  EXPECT_EQ(room.h.node->counters().droppedOversized, oversized);
  EXPECT_TRUE(room.h.disconnected.empty());  // malformed input is dropped; it is not abuse of the rate

  // The room still works afterwards.
  room.h.Send(room.b, w::Rpc{2001, "VeskRpcFire", NetTarget::Others, {Value("WeaponL")}});
  EXPECT_EQ(room.h.Take<w::RpcEvent>(room.a).size(), 1u);
}

TEST(VeskMalformed, OversizedButWellFormedMessagesAreDroppedBeforeDecoding) {
  LiveRoom room;
  const std::string before = room.Fingerprint();
  // Well-formed, within the decoder's own bounds, above the server's 64 KiB setting.
  net::Args big;
  // Five strings of 16,000 bytes make 80,000, above 65,536. Splitting the text keeps each single
  // string moderate while the message as a whole passes the setting.
  for (int i = 0; i < 5; ++i) big.push_back(Value(std::string(16000, 'x')));
  const w::Bytes rpc = w::Encode(w::ClientMessage(w::Rpc{2001, "VeskRpcFire", NetTarget::AllBuffered, big}));
  ASSERT_GT(rpc.size(), room.h.cfg.maxMessageBytes);
  w::ClientMessage m;
  // Shows that the decoder accepts the message, so the refusal below can only come from the
  // server's size setting.
  ASSERT_TRUE(w::DecodeClientMessage(rpc, m).ok);
  const w::Bytes stream = w::Encode(w::ClientMessage(w::Stream{{{2001, big}}}));
  for (const w::Bytes* bytes : {&rpc, &stream}) {
    room.h.SendBytes(room.b, *bytes, bytes == &stream ? w::kStreamChannel : w::kReliableChannel);
    EXPECT_EQ(room.Fingerprint(), before);
    EXPECT_TRUE(room.h.TakeAll(room.a).empty());
    std::vector<w::Error> errors = room.h.Take<w::Error>(room.b);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].code, w::ErrorCode::TooLarge);
    // The error still has to name the kind of request, although the message is dropped for its
    // size.
    EXPECT_EQ(errors[0].request, bytes == &rpc ? w::MessageType::Rpc : w::MessageType::Stream);
  }
  EXPECT_EQ(room.h.node->counters().droppedOversized, 2u);
}

}  // namespace
}  // namespace zeph::vesk::test
