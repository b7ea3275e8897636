// Round trips of every message and value kind, and the decoder's refusals.
#include <gtest/gtest.h>

#define MSGPACK_NO_BOOST
#include <msgpack.hpp>

#include <array>
#include <bit>
#include <limits>

#include "platform/net/wire/codec.h"

namespace zeph::net::wire {
namespace {

// Checks the codec by encoding messages, decoding them and encoding again, where equal bytes mean
// that nothing changed on the way. Two tables do this for client and server messages, with
// SampleProps and SampleArgs supplying the awkward values. Inputs the encoder would not write are
// packed by hand through Make and its helpers, which share the buffer pointer g_raw, and must be
// refused with an error text. The last two tests cover rotations in streams, which are packed with
// some loss and so must settle: once a relay has encoded a rotation, later relays have to send the
// same bytes.
template <class M>
Bytes Reencode(const Bytes& bytes) {
  M m;
  DecodeStatus st;
  if constexpr (std::is_same_v<M, ClientMessage>) st = DecodeClientMessage(bytes, m);
  else st = DecodeServerMessage(bytes, m);
  EXPECT_TRUE(st.ok) << st.error;
  return st.ok ? Encode(m) : Bytes{};
}

// One entry for each case a property can take: scalars, null, text outside ASCII, filled arrays
// and empty ones. There is no vector or rotation here, because a Vector3 is refused as a property
// although it is fine as an argument.
Properties SampleProps() {
  return {{"pNr", Value(3)},
          {"IsPlayerReady", Value(true)},
          {"ratio", Value(0.25f)},
          {"name", Value("Zé ship")},
          {"gone", Value()},
          {"slots", Value(std::vector<int>{-1, 0, 42})},
          {"weights", Value(std::vector<float>{1.5f, -2.0f})},
          {"flags", Value(std::vector<bool>{true, false})},
          {"tags", Value(std::vector<std::string>{"a", ""})},
          {"noInts", Value(std::vector<int>{})},
          {"noStrings", Value(std::vector<std::string>{})}};
}

// Includes both ends of the int range and floats with integral values. 2.0f and the array holding
// 3.0f must come back as floats, not as ints, or the comparison with the original fails.
Args SampleArgs() {
  return {Value(7), Value("WeaponL"), Value(Vector3(1, -2, 3.5f)), Value(Quaternion(0, 0.7071f, 0, 0.7071f)),
          Value(std::numeric_limits<int>::min()), Value(std::numeric_limits<int>::max()), Value(),
          Value(std::vector<float>{}), Value(2.0f), Value(std::vector<float>{3.0f})};
}

TEST(WireCodec, EveryClientMessageRoundTrips) {
  Instantiate inst{"ZephVeskRoomPlayer", Vector3(1, 2, 3), Quaternion::identity(), {3001, 3002}, false, 2, SampleArgs()};
  const std::vector<ClientMessage> table = {
      Hello{kProtocolVersion, "1014", "pilot"},
      Ping{123456},
      CreateRoom{"Room 1234", 6, RoomOptions{false, true, 5000, -1, SampleProps()}, SampleProps(), "tok"},
      JoinRandomRoom{6, SampleProps()},
      JoinRoom{"Room 1234", {}, "abcdef"},
      RejoinRoom{"Room 1234", 4, "secret", ""},
      LeaveRoom{true},
      SetPlayerProperties{2, SampleProps()},
      SetRoomProperties{SampleProps()},
      SetNickname{"new name"},
      SetRoomState{false, true},
      Rpc{1001, "VeskRpcTeleportRequest", NetTarget::AllBufferedViaServer, SampleArgs()},
      RpcBatch{{{1001, {0, "VeskRpcFire"}, NetTarget::All, {Value("WeaponL")}},
                {1001, {1023, {}}, NetTarget::MasterClient, SampleArgs()},
                {0, {7, {}}, NetTarget::AllViaServer, {}}}},
      inst,
      Destroy{3001},
      Stream{{{3001, {Value(Vector3(1, 2, 3)), Value(Quaternion::identity())}}, {5, {Value(1), Value(2), Value(3)}}}},
      LoadLevel{Value(1)},
      LoadLevel{Value("MainScene")},
  };
  // A field lost or altered in decoding changes the second encoding, so comparing bytes covers
  // each message without a comparison written for its type.
  for (const ClientMessage& m : table) {
    Bytes bytes = Encode(m);
    ClientMessage back;
    DecodeStatus st = DecodeClientMessage(bytes, back);
    ASSERT_TRUE(st.ok) << MessageTypeName(TypeOf(m)) << ": " << st.error;
    EXPECT_EQ(TypeOf(back), TypeOf(m));
    EXPECT_EQ(Encode(back), bytes) << MessageTypeName(TypeOf(m));
    // PeekType is given only the bytes and has to name the same type as the full decode.
    EXPECT_EQ(PeekType(bytes), TypeOf(m));
  }
  // Spot checks of fields after a round trip.
  ClientMessage back;
  // Equal bytes cannot show a field that both directions leave out, so some fields of Instantiate
  // are also compared with what went in.
  ASSERT_TRUE(DecodeClientMessage(Encode(ClientMessage(inst)), back).ok);
  const auto& i = std::get<Instantiate>(back);
  EXPECT_EQ(i.templateName, "ZephVeskRoomPlayer");
  EXPECT_EQ(i.viewIds, (std::vector<int32_t>{3001, 3002}));
  EXPECT_EQ(i.data, SampleArgs());
  EXPECT_EQ(i.group, 2);
}

TEST(WireCodec, EveryServerMessageRoundTrips) {
  Joined joined;
  joined.roomName = "Room 1234";
  joined.actorNumber = 2;
  joined.masterActorNumber = 1;
  joined.maxPlayers = 6;
  joined.roomProperties = SampleProps();
  // Two actors that differ in properties and in the inactive flag, so that mixing them up would
  // show in the checks at the end.
  joined.actors = {{1, "a", SampleProps(), false}, {2, "b", {}, true}};
  joined.level = Value(1);
  joined.rejoinSecret = "0123abcd";
  joined.bufferedCount = 7;
  joined.playerTtlMs = 10000;
  const std::vector<ServerMessage> table = {
      Welcome{kProtocolVersion, "node-1", 65536, 200},
      Refused{ErrorCode::GameVersionMismatch, "game version \"1013\" is not served"},
      Pong{1, 1234567890123ull},
      Closing{ErrorCode::ServerClosing, "bye"},
      Redirect{"127.0.0.1", 5056, "tok", "Room 1234", RedirectAction::Create},
      joined,
      JoinFailed{MessageType::JoinRandomRoom, ErrorCode::NoMatchFound, "No match found"},
      Left{},
      PlayerEntered{{3, "c", SampleProps(), false}, true},
      PlayerLeft{3, true},
      MasterSwitched{2},
      PlayerPropertiesChanged{2, SampleProps(), 2},
      RoomPropertiesChanged{SampleProps(), 1},
      NicknameChanged{2, "renamed"},
      RoomStateChanged{false, false, 1},
      RpcEvent{2, 1001, "VeskRpcFire", NetTarget::All, SampleArgs()},
      RpcBatchEvent{2, true, {{1001, {3, {}}, NetTarget::All, SampleArgs()}, {1001, {0, "Full"}, NetTarget::Others, {}}}},
      MethodsNumbered{5, {"VeskRpcFire", "VeskRpcDeath"}},
      Instantiated{0, 1, "Planet", Vector3(), Quaternion::identity(), {999}, 0, {}},
      Destroyed{3001, DestroyCause::OwnerLeft, 0},
      StreamEvent{2, {{2001, {Value(1.0f)}}}},
      LevelChanged{Value("MainScene"), 1},
      Error{ErrorCode::Forbidden, "no", MessageType::Destroy},
  };
  for (const ServerMessage& m : table) {
    Bytes bytes = Encode(m);
    ServerMessage back;
    DecodeStatus st = DecodeServerMessage(bytes, back);
    ASSERT_TRUE(st.ok) << MessageTypeName(TypeOf(m)) << ": " << st.error;
    EXPECT_EQ(Encode(back), bytes) << MessageTypeName(TypeOf(m));
  }
  ServerMessage back;
  // As with the client messages, some fields are compared with the original, since equal bytes
  // alone would not show a field left out both ways.
  ASSERT_TRUE(DecodeServerMessage(Encode(ServerMessage(joined)), back).ok);
  const Joined& j = std::get<Joined>(back);
  ASSERT_EQ(j.actors.size(), 2u);
  EXPECT_TRUE(j.actors[1].inactive);
  EXPECT_EQ(j.actors[0].properties, SampleProps());
  // An empty array has no element to tell its kind, so the wire must carry the kind itself. If it
  // were lost, an empty int array and an empty string array would look the same after decoding.
  EXPECT_EQ(j.roomProperties.at("noInts").kind(), ValueKind::IntArray);
  EXPECT_EQ(j.roomProperties.at("noStrings").kind(), ValueKind::StringArray);
  EXPECT_EQ(j.level, Value(1));
}

TEST(WireCodec, ClientAndServerTypesAreNotInterchangeable) {
  ClientMessage c;
  ServerMessage s;
  // Both messages are well formed, so the only ground for refusal is that their type belongs to
  // the other direction.
  EXPECT_FALSE(DecodeClientMessage(Encode(ServerMessage(Left{})), c).ok);
  EXPECT_FALSE(DecodeServerMessage(Encode(ClientMessage(Ping{1})), s).ok);
}

// Hand-made MessagePack for inputs the encoder never produces.
struct Raw {
  // buf must stay declared before pk: members are built in this order, and pk is given a reference
  // to buf.
  msgpack::sbuffer buf;
  msgpack::packer<msgpack::sbuffer> pk{buf};
  Bytes bytes() const { return Bytes(buf.data(), buf.data() + buf.size()); }
};

// Set only while the callback of Make runs, because PackFloat writes past the packer straight into
// this buffer. Calling PackFloat outside Make would use a null pointer.
msgpack::sbuffer* g_raw = nullptr;  // the buffer Make is filling

template <class F>
Bytes Make(F f) {
  // The callback packs the whole message, array header included, and nothing checks the counts it
  // claims; that is what lets the cases below lie about sizes. Make calls must not be nested: the
  // inner one would leave g_raw null for the rest of the outer callback.
  Raw r;
  g_raw = &r.buf;
  f(r.pk);
  g_raw = nullptr;
  return r.bytes();
}

// msgpack-c writes integral floats as ints; these tests need real float 32s.
void PackFloat(msgpack::packer<msgpack::sbuffer>& pk, float f) {
  (void)pk;
  const uint32_t u = std::bit_cast<uint32_t>(f);
  // 0xCA marks a float 32 in MessagePack, followed by its bits with the highest byte first. 1.0f
  // has the bits 0x3F800000 and becomes CA 3F 80 00 00.
  const char b[5] = {static_cast<char>(0xCA), static_cast<char>(u >> 24), static_cast<char>(u >> 16),
                     static_cast<char>(u >> 8), static_cast<char>(u)};
  // The packer keeps nothing back and writes straight to the same buffer, so these bytes land in
  // order between its own calls.
  g_raw->write(b, 5);
}

void PackStr(msgpack::packer<msgpack::sbuffer>& pk, std::string_view s) {
  // The length counts bytes, and the content is not checked, so invalid UTF-8 and overlong names
  // reach the decoder as given.
  pk.pack_str(static_cast<uint32_t>(s.size()));
  pk.pack_str_body(s.data(), static_cast<uint32_t>(s.size()));
}

// An Rpc with one argument produced by `arg`.
template <class F>
Bytes RpcWithArg(F arg) {
  // The five elements are the type, view 1, method "M", target 0 and the argument list. That list
  // claims one element, so arg has to pack exactly one value, or the message would be refused for
  // its shape and not for the value under test.
  return Make([&](auto& pk) {
    pk.pack_array(5);
    pk.pack_uint8(30);
    pk.pack_int32(1);
    PackStr(pk, "M");
    pk.pack_uint8(0);
    pk.pack_array(1);
    arg(pk);
  });
}

template <class F>
Bytes SetPropsWith(F props) {
  // The same idea for properties: type 20, an actor number and then whatever props packs where the
  // map belongs. A count in pack_map must match the pairs that follow, unless the mismatch is the
  // case being tested.
  return Make([&](auto& pk) {
    pk.pack_array(3);
    pk.pack_uint8(20);
    pk.pack_int32(1);
    props(pk);
  });
}

TEST(WireCodec, RefusesMalformedInput) {
  const Bytes good = Encode(ClientMessage(Rpc{1, "M", NetTarget::All, {Value(1)}}));
  // Dropping the last byte leaves the argument list claiming a value that is not there.
  Bytes truncated(good.begin(), good.end() - 1);
  Bytes trailing = good;
  // 0xC0 is nil, a complete MessagePack value. It is refused for standing after the message, not
  // for being unreadable.
  trailing.push_back(0xC0);
  struct Case {
    const char* what;
    Bytes bytes;
  };
  // The table keeps the rest of a message valid where it can, so that a refusal comes from the
  // rule named in what. When adding a case, change one thing in a message that would otherwise
  // decode.
  const std::vector<Case> cases = {
      {"empty", {}},
      {"truncated", truncated},
      {"trailing bytes", trailing},
      {"not an array", Make([](auto& pk) { pk.pack_uint8(30); })},
      {"empty array", Make([](auto& pk) { pk.pack_array(0); })},
      {"unknown type", Make([](auto& pk) { pk.pack_array(1); pk.pack_uint8(63); })},
      {"server type to server", Encode(ServerMessage(Left{}))},
      {"missing field", Make([](auto& pk) { pk.pack_array(2); pk.pack_uint8(30); pk.pack_int32(1); })},
      {"extra field", Make([](auto& pk) { pk.pack_array(3); pk.pack_uint8(14); pk.pack_true(); pk.pack_true(); })},
      {"bool as int", Make([](auto& pk) { pk.pack_array(2); pk.pack_uint8(14); pk.pack_uint8(1); })},
      {"int above 32 bits", Make([](auto& pk) { pk.pack_array(2); pk.pack_uint8(32); pk.pack_int64(1ll << 40); })},
      {"negative as unsigned", Make([](auto& pk) { pk.pack_array(2); pk.pack_uint8(2); pk.pack_int32(-1); })},
      {"target out of range", Make([](auto& pk) {
         // Five elements as in a good Rpc, with 7 where the target belongs and an empty argument
         // list, which is allowed.
         pk.pack_array(5); pk.pack_uint8(30); pk.pack_int32(1); PackStr(pk, "M"); pk.pack_uint8(7); pk.pack_array(0);
       })},
      {"control character in method", Make([](auto& pk) {
         pk.pack_array(5); pk.pack_uint8(30); pk.pack_int32(1); PackStr(pk, "M\n"); pk.pack_uint8(0); pk.pack_array(0);
       })},
      {"invalid UTF-8", Make([](auto& pk) { pk.pack_array(2); pk.pack_uint8(22); PackStr(pk, "\xC3\x28"); })},
      {"overlong UTF-8", Make([](auto& pk) { pk.pack_array(2); pk.pack_uint8(22); PackStr(pk, "\xC0\xAF"); })},
      {"name too long", Make([](auto& pk) { pk.pack_array(2); pk.pack_uint8(22); PackStr(pk, std::string(65, 'x')); })},
      {"NaN argument", RpcWithArg([](auto& pk) { pk.pack_double(std::nan("")); })},
      {"infinite argument", RpcWithArg([](auto& pk) { PackFloat(pk, std::numeric_limits<float>::infinity()); })},
      {"nested array", RpcWithArg([](auto& pk) { pk.pack_array(1); pk.pack_array(0); })},
      {"mixed array", RpcWithArg([](auto& pk) { pk.pack_array(2); pk.pack_int32(1); pk.pack_true(); })},
      {"int in float array", RpcWithArg([](auto& pk) { pk.pack_array(2); PackFloat(pk, 1); pk.pack_int32(1); })},
      {"untyped empty array", RpcWithArg([](auto& pk) { pk.pack_array(0); })},
      {"map argument", RpcWithArg([](auto& pk) { pk.pack_map(0); })},
      {"bin argument", RpcWithArg([](auto& pk) { pk.pack_bin(1); pk.pack_bin_body("x", 1); })},
      {"short Vector3", RpcWithArg([](auto& pk) { pk.pack_ext(8, 1); pk.pack_ext_body("12345678", 8); })},
      {"unknown ext", RpcWithArg([](auto& pk) { pk.pack_ext(1, 9); pk.pack_ext_body("1", 1); })},
      {"bad empty-array tag", RpcWithArg([](auto& pk) { pk.pack_ext(1, 3); pk.pack_ext_body("\x09", 1); })},
      {"Vector3 property", SetPropsWith([](auto& pk) {
         // Twelve bytes under ext type 1 are a proper Vector3, so the value itself is readable. It
         // is refused because it stands in a property.
         pk.pack_map(1); PackStr(pk, "p"); pk.pack_ext(12, 1); pk.pack_ext_body("123456789012", 12);
       })},
      {"duplicate key", SetPropsWith([](auto& pk) {
         // MessagePack itself does not stop a map from repeating a key, so the decoder has to
         // notice it; otherwise either 1 or 2 could win.
         pk.pack_map(2); PackStr(pk, "k"); pk.pack_int32(1); PackStr(pk, "k"); pk.pack_int32(2);
       })},
      {"empty key", SetPropsWith([](auto& pk) { pk.pack_map(1); PackStr(pk, ""); pk.pack_int32(1); })},
      {"int key", SetPropsWith([](auto& pk) { pk.pack_map(1); pk.pack_int32(1); pk.pack_int32(1); })},
      {"long key", SetPropsWith([](auto& pk) { pk.pack_map(1); PackStr(pk, std::string(65, 'k')); pk.pack_int32(1); })},
      {"no view ids", Make([](auto& pk) {
         // The eight elements are the type, template name, position, rotation, view ids, a bool,
         // the group and the data. Only the view ids are at fault: the list is empty, and an
         // object needs at least one id.
         pk.pack_array(8); pk.pack_uint8(31); PackStr(pk, "T"); pk.pack_ext(12, 1); pk.pack_ext_body("123456789012", 12);
         pk.pack_ext(16, 2); pk.pack_ext_body("1234567890123456", 16); pk.pack_array(0); pk.pack_false();
         pk.pack_int32(0); pk.pack_array(0);
       })},
      {"empty batch", Make([](auto& pk) { pk.pack_array(2); pk.pack_uint8(35); pk.pack_array(0); })},
      {"call with three fields", Make([](auto& pk) {
         // A call in a batch has four fields: view, method, target and arguments. Here the array
         // says three and the arguments are absent.
         pk.pack_array(2); pk.pack_uint8(35); pk.pack_array(1); pk.pack_array(3); pk.pack_int32(1); pk.pack_uint8(0);
         pk.pack_uint8(0);
       })},
      {"method number out of range", Make([](auto& pk) {
         // 1023 passes in the round trip table above, so 1024 is the first number past the limit.
         pk.pack_array(2); pk.pack_uint8(35); pk.pack_array(1); pk.pack_array(4); pk.pack_int32(1);
         pk.pack_uint32(1024); pk.pack_uint8(0); pk.pack_array(0);
       })},
      {"empty method name", Make([](auto& pk) {
         // The method of a batched call may be a number or a name in the same position, so both
         // forms need their own checks; this one is a name with no characters.
         pk.pack_array(2); pk.pack_uint8(35); pk.pack_array(1); pk.pack_array(4); pk.pack_int32(1);
         PackStr(pk, ""); pk.pack_uint8(0); pk.pack_array(0);
       })},
      {"negative method number", Make([](auto& pk) {
         pk.pack_array(2); pk.pack_uint8(35); pk.pack_array(1); pk.pack_array(4); pk.pack_int32(1);
         pk.pack_int32(-1); pk.pack_uint8(0); pk.pack_array(0);
       })},
      {"call target out of range", Make([](auto& pk) {
         // The target rule of a lone Rpc holds for each call of a batch too: 7 is refused here as
         // it is there.
         pk.pack_array(2); pk.pack_uint8(35); pk.pack_array(1); pk.pack_array(4); pk.pack_int32(1);
         pk.pack_uint8(0); pk.pack_uint8(7); pk.pack_array(0);
       })},
      // Claims a million elements in a few bytes: refused before anything is allocated.
      {"array larger than the input", Make([](auto& pk) { pk.pack_array(1000000); pk.pack_uint8(30); })},
      {"map larger than the input", SetPropsWith([](auto& pk) { pk.pack_map(60000); })},
      {"too deep", RpcWithArg([](auto& pk) {
         // The innermost array is closed by a nil, so the input is complete and cannot be refused
         // as truncated. With the message array and the argument list around them, the eight make
         // ten levels.
         for (int i = 0; i < 8; ++i) pk.pack_array(1);
         pk.pack_nil();
       })},
  };
  // The error text is checked as well as the refusal, and what tells which case failed.
  for (const Case& c : cases) {
    ClientMessage m;
    DecodeStatus st = DecodeClientMessage(c.bytes, m);
    EXPECT_FALSE(st.ok) << c.what;
    EXPECT_FALSE(st.error.empty()) << c.what;
  }
}

// A sender uses these checks to find out beforehand what the decoder would refuse, so the two must
// agree; the results here mirror cases of the table above, such as the Vector3 property and the
// NaN argument.
TEST(WireCodec, ValueChecksMatchTheDecoder) {
  std::string why;
  EXPECT_TRUE(IsValidProperty(Value(std::vector<int>{1, 2}), &why));
  EXPECT_FALSE(IsValidProperty(Value(Vector3(1, 2, 3)), &why));
  EXPECT_TRUE(IsValidArgument(Value(Vector3(1, 2, 3)), &why));
  EXPECT_FALSE(IsValidArgument(Value(std::numeric_limits<float>::quiet_NaN()), &why));
  // One bad element is enough to refuse the whole array.
  EXPECT_FALSE(IsValidArgument(Value(std::vector<float>{1, std::numeric_limits<float>::infinity()}), &why));
  EXPECT_FALSE(IsValidArgument(Value(std::string("\xFF")), &why));
  // MessagePack stores small ints in the marker byte itself, hence a single byte.
  EXPECT_EQ(EncodedSize(Value(1)), 1u);
  EXPECT_EQ(EncodedSize(Value(Vector3())), 15u);  // ext 8: marker, length, type, 12 bytes
  EXPECT_EQ(EncodedSize(Value(2.0f)), 5u);       // a float stays a float 32, even when integral
}

// Streamed rotations travel packed in 8 bytes: close to the original, zeros exact, the sign of
// each component kept, and a relay that decodes and encodes again sends the very same bytes.
TEST(WireCodec, StreamedRotationsArePackedAndStable) {
  // The square root of one half, so two components of this size and two zeros make a unit
  // rotation.
  const float h = 0.70710678f;
  // The list mixes single nonzero components, ties between two and four equal sizes, and a largest
  // component that is negative, since those decide which component is singled out and which sign
  // it needs.
  const std::vector<Quaternion> rotations = {
      Quaternion::identity(),
      Quaternion(0, 0.38268343f, 0, 0.92387953f),
      Quaternion(0, 0, 0, -1),
      Quaternion(h, 0, 0, h),
      Quaternion(0.5f, -0.5f, 0.5f, -0.5f),
      Quaternion::Euler(12.5f, -147.0f, 33.0f),
      Quaternion::Euler(-80.0f, 170.0f, -5.0f),
      Quaternion(0.1f, 0.2f, 0.3f, 0.927362f),
      Quaternion(-0.9f, 0.1f, -0.3f, 0.3f),
  };
  for (const Quaternion& q : rotations) {
    const Bytes bytes = Encode(ClientMessage(Stream{{{3001, {Value(q)}}}}));
    // [33, [[3001, ext8]]]: 4 array/type bytes, 3 for the view id, 10 for the rotation.
    EXPECT_EQ(bytes.size(), 17u);
    ClientMessage back;
    ASSERT_TRUE(DecodeClientMessage(bytes, back).ok);
    const Quaternion* r = std::get<Stream>(back).entries.at(0).values.at(0).get<Quaternion>();
    ASSERT_NE(r, nullptr);
    const float in[4] = {q.x, q.y, q.z, q.w}, out[4] = {r->x, r->y, r->z, r->w};
    for (int k = 0; k < 4; ++k) {
      // Packing rounds, so the components are compared with a tolerance; zeros and signs are held
      // to more below.
      EXPECT_NEAR(out[k], in[k], 5e-6f) << k;
      if (in[k] == 0) { EXPECT_EQ(out[k], 0.0f) << k; }
      // A negative zero does not count as negative on either side, so only the signs of nonzero
      // components have to match.
      EXPECT_EQ(std::signbit(out[k]) && out[k] != 0, std::signbit(in[k]) && in[k] != 0) << k;
    }
    // The decoded rotation is slightly off the original, yet encoding it must give the same
    // packing, or a value would drift with every relay.
    EXPECT_EQ(Encode(back), bytes);
    // The server's relay carries the same rotation on.
    ServerMessage relay(StreamEvent{3, std::get<Stream>(back).entries});
    ServerMessage relayed;
    ASSERT_TRUE(DecodeServerMessage(Encode(relay), relayed).ok);
    EXPECT_EQ(Encode(ServerMessage(StreamEvent{3, std::get<StreamEvent>(relayed).entries})), Encode(relay));
  }
  // What is not a unit rotation keeps its four floats exactly; so do rotations outside streams.
  for (const Quaternion& q : {Quaternion(2, 0, 0, 0), Quaternion(0, 0, 0, 0), Quaternion(0.1f, 0.2f, 0.3f, 0.4f)}) {
    const Bytes bytes = Encode(ClientMessage(Stream{{{3001, {Value(q)}}}}));
    // The 7 bytes ahead of the rotation are the same as before. Four floats need 16 bytes plus an
    // ext marker and a type, so 7 + 18 = 25. The squares of the three inputs add up to 4, 0 and
    // 0.3, so none is a unit rotation.
    EXPECT_EQ(bytes.size(), 25u);
    ClientMessage back;
    ASSERT_TRUE(DecodeClientMessage(bytes, back).ok);
    const Quaternion* r = std::get<Stream>(back).entries.at(0).values.at(0).get<Quaternion>();
    ASSERT_NE(r, nullptr);
    using Bits = std::array<uint32_t, 4>;
    // Comparing bits and not values also tells 0 from -0, which == would treat as equal.
    EXPECT_EQ(std::bit_cast<Bits>(*r), std::bit_cast<Bits>(q));
  }
  // This is a unit rotation and could be packed, but it travels in an Rpc, so it must come back
  // exactly equal.
  const Quaternion yaw = Quaternion::Euler(0, 33.3f, 0);
  ClientMessage back;
  ASSERT_TRUE(DecodeClientMessage(Encode(ClientMessage(Rpc{1001, "Turn", NetTarget::All, {Value(yaw)}})), back).ok);
  EXPECT_EQ(*std::get<Rpc>(back).args.at(0).get<Quaternion>(), yaw);
  // A packed rotation decodes to a unit rotation, or is refused: a field above 1048574, three
  // components whose squares pass 1, the top bit set.
  auto packed = [](uint64_t bits) {
    // The header of a stream with one entry: an array of two, type 33, a list of one, an entry of
    // two, then cd 0b b9 for view 3001 (0x0bb9). d7 04 announces eight bytes of ext type 4, the
    // packed rotation.
    Bytes b = {0x92, 33, 0x91, 0x92, 0xcd, 0x0b, 0xb9, 0xd7, 4};
    // The packed bits go out lowest byte first, unlike MessagePack's own numbers, which put the
    // highest byte first.
    for (int k = 0; k < 8; ++k) b.push_back(static_cast<uint8_t>(bits >> (8 * k)));
    return b;
  };
  // Three 20-bit fields start at bits 2, 22 and 42. center is halfway between 0 and 1048574, the
  // highest value a field may hold, and top is bit 62, the last one below the bit that must stay
  // clear.
  const uint64_t center = 524287, top = uint64_t{1} << 62;
  // The first two inputs have all fields in the middle and differ in the bits outside them; the
  // third puts one field at its limit, 2 * 524287 = 1048574, which is still accepted.
  for (uint64_t bits : {(center << 2) | (center << 22) | (center << 42) | 3, (center << 2) | (center << 22) | (center << 42) | top,
                        (2 * center << 2) | (center << 22) | (center << 42)}) {
    ClientMessage m;
    ASSERT_TRUE(DecodeClientMessage(packed(bits), m).ok) << bits;
    const Quaternion q = *std::get<Stream>(m).entries.at(0).values.at(0).get<Quaternion>();
    EXPECT_TRUE(q.isFinite());
    EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0f, 1e-5f) << bits;
  }
  // In order: all fields at 0, where the squares pass 1; all fields at 1048575, one above the
  // limit; a single field at 1048575; and otherwise acceptable middle fields with bit 63 set, as
  // top << 1 is that bit.
  for (uint64_t bits : {uint64_t{0}, uint64_t{0x7fffffffffffffff}, uint64_t{0xfffff} << 2, (top << 1) | (center << 2) | (center << 22) | (center << 42)}) {
    ClientMessage m;
    EXPECT_FALSE(DecodeClientMessage(packed(bits), m).ok) << bits;
  }
}

// Whatever decodes re-encodes to bytes that survive the next decode and encode unchanged, also
// for rotations at a tie of their largest components and for packings no encoder makes.
TEST(WireCodec, RotationsNearTiesSurviveEveryRelayUnchanged) {
  const float h = 0.70710678f;
  std::vector<Bytes> inputs;
  // With two or four components of equal size, rounding can change which one counts as the largest
  // after a decode. A second encoding might then pick another one and give other bytes for the
  // same rotation.
  for (const Quaternion& q : {Quaternion(0, h, h, 0), Quaternion(0, -h, -h, 0), Quaternion(0.000345f, -h, -h, 0),
                              Quaternion(h, 0, 0, -h), Quaternion(0.5f, 0.5f, 0.5f, 0.5f)})
    inputs.push_back(Encode(ClientMessage(Stream{{{3001, {Value(q)}}}})));
  // Found by the fuzzer: a packing whose rebuilt component is not the largest.
  inputs.push_back({0x92, 0x21, 0x91, 0x92, 0xcd, 0x07, 0xd1, 0xd7, 0x04, 0xff, 0x03, 0x20, 0, 0, 0, 0, 0});
  for (const Bytes& in : inputs) {
    ClientMessage m;
    ASSERT_TRUE(DecodeClientMessage(in, m).ok);
    // The comparison starts from this first encoding and not from the input: a packing no encoder
    // would make may be rewritten once, but from then on the bytes must stay as they are.
    const Bytes once = Encode(m);
    ClientMessage again;
    ASSERT_TRUE(DecodeClientMessage(once, again).ok);
    EXPECT_EQ(Encode(again), once);
    const Quaternion* q = std::get<Stream>(again).entries.at(0).values.at(0).get<Quaternion>();
    ASSERT_NE(q, nullptr);
    // Stable bytes alone would not be enough: after both passes the result must still be a
    // rotation of length 1 within the tolerance.
    EXPECT_NEAR(q->x * q->x + q->y * q->y + q->z * q->z + q->w * q->w, 1.0f, 1e-3f);
  }
}

}  // namespace
}  // namespace zeph::net::wire
