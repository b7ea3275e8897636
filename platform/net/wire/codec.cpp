// Encoding and strict decoding of the Vesk messages.
//
// Sections: 1. field walkers (one Fields() per message serves encoder and decoder, so their
// orders cannot drift), 2. writer, 3. reader with validation, 4. entry points.
#include "platform/net/wire/codec.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <exception>

#ifndef MSGPACK_NO_BOOST
#define MSGPACK_NO_BOOST
#endif
#include <msgpack.hpp>

namespace zeph::net::wire {

namespace {

// Kinds of strings, each with its bound and character rules.
enum class Str : uint8_t { Name, Nick, Text, Token };
// What a value field may hold.
// Stream: a stream entry's values, which may carry packed rotations.
enum class Role : uint8_t { Property, Argument, Level, Stream };

// These codes and the element tags below are part of the wire format, shared by Writer and Reader,
// so changing a number makes messages from older peers unreadable. The bodies are 12 bytes for a
// Vector3, 16 for a Quaternion and one tag byte for an empty array, with floats in little-endian
// order.
constexpr int8_t kExtVector3 = 1;
constexpr int8_t kExtQuaternion = 2;
constexpr int8_t kExtEmptyArray = 3;
constexpr int8_t kExtPackedRotation = 4;  // stream values only: a unit quaternion in 8 bytes
// Element kinds of an empty array.
constexpr uint8_t kTagBool = 1, kTagInt = 2, kTagFloat = 3, kTagString = 4;

// ---------------------------------------------------------------- 1. field walkers
// IO is CountIO, Writer or Reader. Each call handles one positional field.

template <class IO> void Fields(IO& io, Hello& m) {
  // The order of calls is the wire layout: a Hello is the array [type, protocolVersion,
  // gameVersion, nickname]. Fields have no names or tags on the wire, and the reader refuses both
  // a missing and an extra field, so adding, removing or moving one here changes the protocol for
  // both sides at once.
  io.Uint(m.protocolVersion); io.String(m.gameVersion, Str::Name); io.String(m.nickname, Str::Nick);
}
template <class IO> void Fields(IO& io, Ping& m) { io.Uint(m.clientTimeMs); }
template <class IO> void Fields(IO& io, CreateRoom& m) {
  // Player counts and lifetimes are checked only for fitting 32 bits during decoding. Negative or
  // absurd values pass through here, so whoever consumes the message has to apply the game's own
  // limits.
  io.String(m.name, Str::Name); io.Int(m.maxPlayers);
  io.Bool(m.options.isVisible); io.Bool(m.options.isOpen);
  io.Int(m.options.playerTtlMs); io.Int(m.options.emptyRoomTtlMs);
  io.Props(m.options.customProperties); io.Props(m.playerProperties); io.String(m.token, Str::Token);
}
template <class IO> void Fields(IO& io, JoinRandomRoom& m) { io.Int(m.maxPlayers); io.Props(m.playerProperties); }
template <class IO> void Fields(IO& io, JoinRoom& m) {
  io.String(m.name, Str::Name); io.Props(m.playerProperties); io.String(m.token, Str::Token);
}
template <class IO> void Fields(IO& io, RejoinRoom& m) {
  // Secret and token share the Token rules of at most 64 bytes of printable ASCII without spaces.
  // An empty one passes, so "no token" can be sent as an empty string.
  io.String(m.name, Str::Name); io.Int(m.actorNumber); io.String(m.secret, Str::Token);
  io.String(m.token, Str::Token);
}
template <class IO> void Fields(IO& io, LeaveRoom& m) { io.Bool(m.becomeInactive); }
template <class IO> void Fields(IO& io, SetPlayerProperties& m) { io.Int(m.actorNumber); io.Props(m.properties); }
template <class IO> void Fields(IO& io, SetRoomProperties& m) { io.Props(m.properties); }
template <class IO> void Fields(IO& io, SetNickname& m) { io.String(m.nickname, Str::Nick); }
template <class IO> void Fields(IO& io, SetRoomState& m) { io.Bool(m.isOpen); io.Bool(m.isVisible); }
template <class IO> void Fields(IO& io, Rpc& m) {
  io.Int(m.viewId); io.String(m.method, Str::Name); io.Target(m.target); io.Args(m.args);
}
template <class IO> void Fields(IO& io, RpcCall& m) {
  // An RpcCall travels inside a batch and has no message type of its own. Writer::Calls and
  // Reader::Calls both spell out its length as 4, so a field added or removed here must change
  // those two numbers as well.
  io.Int(m.viewId); io.Method(m.method); io.Target(m.target); io.Args(m.args);
}
template <class IO> void Fields(IO& io, RpcBatch& m) { io.Calls(m.calls); }
template <class IO> void Fields(IO& io, Instantiate& m) {
  io.String(m.templateName, Str::Name); io.Vec3(m.position); io.Quat(m.rotation);
  // The id list must hold at least one id, because Reader::ViewIds refuses an empty array. The
  // same holds for Instantiated below.
  io.ViewIds(m.viewIds); io.Bool(m.roomOwned); io.Int(m.group); io.Args(m.data);
}
template <class IO> void Fields(IO& io, Destroy& m) { io.Int(m.viewId); }
template <class IO> void Fields(IO& io, Stream& m) { io.Entries(m.entries); }
template <class IO> void Fields(IO& io, LoadLevel& m) { io.Value(m.level, Role::Level); }

template <class IO> void Fields(IO& io, Welcome& m) {
  io.Uint(m.protocolVersion); io.String(m.nodeId, Str::Name); io.Uint(m.maxMessageBytes);
  io.Uint(m.maxEventsPerSecond); io.Uint(m.maxCallsPerSecond); io.Uint(m.maxStreamMessagesPerSecond);
}
template <class IO> void Fields(IO& io, Refused& m) { io.Code(m.code); io.String(m.message, Str::Text); }
template <class IO> void Fields(IO& io, Pong& m) { io.Uint(m.clientTimeMs); io.Uint64(m.serverTimeMs); }
template <class IO> void Fields(IO& io, Closing& m) { io.Code(m.code); io.String(m.message, Str::Text); }
template <class IO> void Fields(IO& io, Redirect& m) {
  io.String(m.host, Str::Name); io.Port(m.port); io.String(m.token, Str::Token);
  io.String(m.roomName, Str::Name); io.Action(m.action);
}
template <class IO> void Fields(IO& io, Joined& m) {
  io.String(m.roomName, Str::Name); io.Int(m.actorNumber); io.Int(m.masterActorNumber);
  io.Int(m.maxPlayers); io.Bool(m.isOpen); io.Bool(m.isVisible); io.Props(m.roomProperties);
  // A level goes through Role::Level, which narrows a general value to nil, a name or a 32-bit
  // integer. Floats, bools and arrays that would be fine as an argument are refused here.
  io.Actors(m.actors); io.Value(m.level, Role::Level); io.String(m.rejoinSecret, Str::Token);
  io.Bool(m.created); io.Bool(m.rejoined); io.Uint(m.bufferedCount); io.Int(m.playerTtlMs);
  io.Int(m.emptyRoomTtlMs); io.Names(m.methods);
}
template <class IO> void Fields(IO& io, JoinFailed& m) {
  io.Type(m.request); io.Code(m.code); io.String(m.message, Str::Text);
}
// With no fields, the message is an array holding just its type. The reader still checks it: after
// zero calls its index is 1, which must equal the array length.
template <class IO> void Fields(IO&, Left&) {}
template <class IO> void Fields(IO& io, PlayerEntered& m) { io.Actor(m.actor); io.Bool(m.rejoined); }
template <class IO> void Fields(IO& io, PlayerLeft& m) { io.Int(m.actorNumber); io.Bool(m.inactive); }
template <class IO> void Fields(IO& io, MasterSwitched& m) { io.Int(m.masterActorNumber); }
template <class IO> void Fields(IO& io, PlayerPropertiesChanged& m) {
  io.Int(m.actorNumber); io.Props(m.changed); io.Int(m.byActor);
}
template <class IO> void Fields(IO& io, RoomPropertiesChanged& m) { io.Props(m.changed); io.Int(m.byActor); }
template <class IO> void Fields(IO& io, NicknameChanged& m) { io.Int(m.actorNumber); io.String(m.nickname, Str::Nick); }
template <class IO> void Fields(IO& io, RoomStateChanged& m) { io.Bool(m.isOpen); io.Bool(m.isVisible); io.Int(m.byActor); }
template <class IO> void Fields(IO& io, RpcEvent& m) {
  // A single event carries its method as a string, while the calls of a batch go through Method
  // and may carry a number instead.
  io.Int(m.sender); io.Int(m.viewId); io.String(m.method, Str::Name); io.Target(m.target); io.Args(m.args);
}
template <class IO> void Fields(IO& io, Instantiated& m) {
  io.Int(m.owner); io.Int(m.creator); io.String(m.templateName, Str::Name); io.Vec3(m.position);
  io.Quat(m.rotation); io.ViewIds(m.viewIds); io.Int(m.group); io.Args(m.data);
}
template <class IO> void Fields(IO& io, Destroyed& m) { io.Int(m.viewId); io.Cause(m.cause); io.Int(m.byActor); }
template <class IO> void Fields(IO& io, StreamEvent& m) { io.Int(m.sender); io.Entries(m.entries); }
template <class IO> void Fields(IO& io, LevelChanged& m) { io.Value(m.level, Role::Level); io.Int(m.byActor); }
template <class IO> void Fields(IO& io, RpcBatchEvent& m) {
  io.Int(m.sender); io.Bool(m.senderIsMaster); io.Calls(m.calls);
}
template <class IO> void Fields(IO& io, MethodsNumbered& m) { io.Uint(m.first); io.Names(m.names); }
template <class IO> void Fields(IO& io, Error& m) {
  io.Code(m.code); io.String(m.message, Str::Text); io.Type(m.request);
}

// The primary template answers Hello for a type without a specialisation, so a message left off
// the list below would still compile but be encoded and reported as Hello. Add a line there for
// each new message.
template <class T> constexpr MessageType kType = MessageType::Hello;
// The macro uses one word for both the struct and the enumerator, so a message struct must be
// spelled exactly like its MessageType value.
#define ZEPH_WIRE_TYPE(T) template <> constexpr MessageType kType<T> = MessageType::T;
ZEPH_WIRE_TYPE(Hello) ZEPH_WIRE_TYPE(Ping) ZEPH_WIRE_TYPE(CreateRoom) ZEPH_WIRE_TYPE(JoinRandomRoom)
ZEPH_WIRE_TYPE(JoinRoom) ZEPH_WIRE_TYPE(RejoinRoom) ZEPH_WIRE_TYPE(LeaveRoom)
ZEPH_WIRE_TYPE(SetPlayerProperties) ZEPH_WIRE_TYPE(SetRoomProperties) ZEPH_WIRE_TYPE(SetNickname)
ZEPH_WIRE_TYPE(SetRoomState) ZEPH_WIRE_TYPE(Rpc) ZEPH_WIRE_TYPE(Instantiate) ZEPH_WIRE_TYPE(Destroy)
ZEPH_WIRE_TYPE(Stream) ZEPH_WIRE_TYPE(LoadLevel) ZEPH_WIRE_TYPE(Welcome) ZEPH_WIRE_TYPE(Refused)
ZEPH_WIRE_TYPE(Pong) ZEPH_WIRE_TYPE(Closing) ZEPH_WIRE_TYPE(Redirect) ZEPH_WIRE_TYPE(Joined)
ZEPH_WIRE_TYPE(JoinFailed) ZEPH_WIRE_TYPE(Left) ZEPH_WIRE_TYPE(PlayerEntered) ZEPH_WIRE_TYPE(PlayerLeft)
ZEPH_WIRE_TYPE(MasterSwitched) ZEPH_WIRE_TYPE(PlayerPropertiesChanged)
ZEPH_WIRE_TYPE(RoomPropertiesChanged) ZEPH_WIRE_TYPE(NicknameChanged) ZEPH_WIRE_TYPE(RoomStateChanged)
ZEPH_WIRE_TYPE(RpcEvent) ZEPH_WIRE_TYPE(Instantiated) ZEPH_WIRE_TYPE(Destroyed)
ZEPH_WIRE_TYPE(StreamEvent) ZEPH_WIRE_TYPE(LevelChanged) ZEPH_WIRE_TYPE(Error)
ZEPH_WIRE_TYPE(RpcBatch) ZEPH_WIRE_TYPE(RpcBatchEvent) ZEPH_WIRE_TYPE(MethodsNumbered)
#undef ZEPH_WIRE_TYPE

// Counts fields (the array header needs the count before the fields are written).
struct CountIO {
  // Counts top-level fields only: a Props with twenty entries or a list of calls is still one
  // element of the message array. The type element is not included, so a Hello gives 3 and
  // EncodeMessage writes a header of 4. A new kind of walker call needs a method here as well as
  // in Writer and Reader.
  uint32_t n = 0;
  void Uint(uint32_t&) { ++n; }
  void Uint64(uint64_t&) { ++n; }
  void Int(int32_t&) { ++n; }
  void Bool(bool&) { ++n; }
  void Port(uint16_t&) { ++n; }
  void String(std::string&, Str) { ++n; }
  void Props(Properties&) { ++n; }
  void Args(net::Args&) { ++n; }
  void Value(net::Value&, Role) { ++n; }
  void Vec3(Vector3&) { ++n; }
  void Quat(Quaternion&) { ++n; }
  void ViewIds(std::vector<int32_t>&) { ++n; }
  void Entries(std::vector<StreamEntry>&) { ++n; }
  void Method(MethodRef&) { ++n; }
  void Calls(std::vector<RpcCall>&) { ++n; }
  void Names(std::vector<std::string>&) { ++n; }
  void Actors(std::vector<ActorInfo>&) { ++n; }
  void Actor(ActorInfo&) { ++n; }
  void Target(NetTarget&) { ++n; }
  void Code(ErrorCode&) { ++n; }
  void Type(MessageType&) { ++n; }
  void Action(RedirectAction&) { ++n; }
  void Cause(DestroyCause&) { ++n; }
};

// ---------------------------------------------------------------- 2. writer

struct ByteSink {
  // Borrowed, not owned: the buffer must outlive the sink and any packer built on it. The write
  // method below is the interface msgpack's packer asks of its stream, and it appends, so the
  // output grows in call order.
  Bytes* out;
  void write(const char* data, size_t size) {
    out->insert(out->end(), reinterpret_cast<const uint8_t*>(data),
                reinterpret_cast<const uint8_t*>(data) + size);
  }
};

// Shifting the bits out makes the result independent of the host's byte order. 1.0f is 0x3F800000
// and becomes the bytes 00 00 80 3F. Only ext bodies use this order; MessagePack's own numbers are
// big-endian, which is why Float32 in the writer does not call this.
void PutFloatLE(char* dst, float f) {
  uint32_t u = std::bit_cast<uint32_t>(f);
  for (int i = 0; i < 4; ++i) dst[i] = static_cast<char>((u >> (8 * i)) & 0xff);
}
float GetFloatLE(const char* src) {
  uint32_t u = 0;
  // The cast to uint8_t comes first because char may be signed: a byte 0x80 would otherwise widen
  // to 0xFFFFFF80 and overwrite the higher bytes with ones.
  for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(static_cast<uint8_t>(src[i])) << (8 * i);
  return std::bit_cast<float>(u);
}

// A unit quaternion as "smallest three": the largest-magnitude component is dropped (and
// rebuilt from the unit length), the other three go as 20-bit fixed point: c = (u - 524287) /
// 524287 / sqrt2 with u in 0..1048574, a step of 1.35e-6 with 0 exact. Bits 0-1: the dropped
// component's index (x, y, z, w), bits 2-61: the three others in that order, bit 62: the
// dropped one is negative.
constexpr int64_t kPackedCenter = (1 << 19) - 1;
// This is 1/sqrt2, the largest magnitude a dropped-largest encoding has to store: if two
// components of a unit quaternion were both above it, their squares alone would sum to more than
// 1. Scaling to this range instead of to 1 makes the 20 bits finer.
constexpr float kPackedRange = 0.70710678f;
constexpr float kPackedUnitTolerance = 1e-3f;  // |q|^2 this far from 1 goes unpacked

// Rebuilding the dropped component assumes length 1, so other quaternions must go unpacked. The
// test is on the squared length: a length of 1.0004 gives about 1.0008 and passes, 1.001 gives
// about 1.002 and fails. The zero quaternion fails, and NaN, infinite or overflowing components
// make n non-finite and fail too.
bool PackableRotation(const Quaternion& q) {
  const float n = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
  return std::isfinite(n) && std::fabs(n - 1.0f) <= kPackedUnitTolerance;
}

// The strict comparison gives ties to the lowest index, so four components of 0.5 yield 0.
// PackRotation compares this choice before and after a round trip and depends on the tie rule
// being the same in both.
int LargestComponent(const float (&c)[4]) {
  int big = 0;
  for (int i = 1; i < 4; ++i)
    if (std::fabs(c[i]) > std::fabs(c[big])) big = i;
  return big;
}

// towardZero: the three fields are cut toward zero, which keeps the rebuilt one the largest.
uint64_t PackAround(const float (&c)[4], int big, bool towardZero = false) {
  uint64_t bits = static_cast<uint64_t>(big);
  int shift = 2;
  for (int i = 0; i < 4; ++i) {
    if (i == big) continue;
    // Maps the range -1/sqrt2..1/sqrt2 to -524287..524287. For 0.5 this is about 370726.9, which
    // rounds to 370727 and is stored as 895014 after the centre is added. Cut toward zero it is
    // 370726, giving 895013. Zero is stored as exactly 524287.
    const float f = c[i] / kPackedRange * static_cast<float>(kPackedCenter);
    // The clamp catches a component that lands just outside the range through rounding or a near
    // tie. Without it the field could reach 1048575, which UnpackRotation refuses, or spill past
    // its 20 bits into the neighbouring field.
    const int64_t u = std::clamp<int64_t>((towardZero ? static_cast<int64_t>(f) : std::llround(f)) + kPackedCenter,
                                          0, 2 * kPackedCenter);
    bits |= static_cast<uint64_t>(u) << shift;
    // The shift moves on only for stored components, so the dropped one leaves no gap. With big =
    // 1, x sits at bit 2, z at bit 22 and w at bit 42.
    shift += 20;
  }
  // The square root in UnpackRotation yields a non-negative value, so the sign needs its own bit.
  // It keeps the quaternion itself, not just the rotation, since q and -q rotate alike but differ
  // as values.
  if (c[big] < 0) bits |= uint64_t{1} << 62;
  return bits;
}

// False for a field of 1048575 or three components whose squares pass 1.
bool UnpackRotation(uint64_t bits, Quaternion& out) {
  // Two bits can only name 0 to 3, so the index needs no range check. The loop must skip this
  // component and advance the shift exactly as PackAround does, or the fields would land in the
  // wrong places. Bit 63 is ignored here; the reader tests it before calling.
  const int big = static_cast<int>(bits & 3);
  float c[4];
  float sum = 0;
  int shift = 2;
  for (int i = 0; i < 4; ++i) {
    if (i == big) continue;
    const auto u = static_cast<int64_t>((bits >> shift) & 0xFFFFF);
    // The packer stops at 1048574, which leaves 1048575 as the one 20-bit pattern that stands for
    // no component.
    if (u > 2 * kPackedCenter) return false;
    c[i] = static_cast<float>(u - kPackedCenter) / static_cast<float>(kPackedCenter) * kPackedRange;
    sum += c[i] * c[i];
    shift += 20;
  }
  // Three fields can each be in range and still not belong to a unit quaternion: at 0.7 each the
  // squares sum to 1.47, leaving nothing for the dropped component. A sum slightly over 1 is put
  // down to rounding, and the max below then turns it into a zero component instead of the root of
  // a negative number.
  if (sum > 1.0f + kPackedUnitTolerance) return false;
  c[big] = std::sqrt(std::max(0.0f, 1.0f - sum));
  if (bits & (uint64_t{1} << 62)) c[big] = -c[big];
  out = Quaternion(c[0], c[1], c[2], c[3]);
  return true;
}

// The dropped component is one that stays the largest once unpacked, so a relay that decodes
// and encodes again sends the same bits (near-ties could otherwise flip the choice).
uint64_t PackRotation(const Quaternion& q) {
  // Normalised first, unless already unit to float precision (as every unpacked one is:
  // scaling those would move their fields).
  const float n2 = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
  // Inputs may be off by up to the packable tolerance, so a squared length of 1.0005 is divided by
  // about 1.00025. Within 1e-5 of 1 the divisor is exactly 1, which leaves the components bit for
  // bit as they were.
  const float n = std::fabs(n2 - 1.0f) < 1e-5f ? 1.0f : std::sqrt(n2);
  const float c[4] = {q.x / n, q.y / n, q.z / n, q.w / n};
  const int first = LargestComponent(c);
  // Tries the true largest component first, then others in index order. Each candidate is packed,
  // unpacked and accepted only if the same component is still the largest afterwards, because a
  // relay makes its choice from the unpacked values.
  for (int big : {first, 0, 1, 2, 3}) {
    // Only components within 1e-4 of the largest are worth trying. Dropping a clearly smaller one
    // would leave a stored component beyond the packed range.
    if (big != first && std::fabs(c[big]) < std::fabs(c[first]) - 1e-4f) continue;
    const uint64_t bits = PackAround(c, big);
    Quaternion back;
    if (!UnpackRotation(bits, back)) continue;
    const float b[4] = {back.x, back.y, back.z, back.w};
    if (LargestComponent(b) == big) return bits;
  }
  // For four times 0.5, rounding stores 370727, slightly over 0.5, so the rebuilt component comes
  // out slightly under it and each candidate fails. Cutting to 370726 gives about 0.499999 for the
  // stored three and about 0.500004 for the rebuilt one, which makes it the largest again.
  return PackAround(c, first, true);  // near-equal largest components (e.g. all four 0.5)
}

// Packs q only where the relay's decode and encode gives the same bits again. Near-ties of the
// largest components (and decoded packings that were not canonical) can flip which component
// is dropped; those go as four exact floats, which re-encode to the same choice every time.
bool StablePacking(const Quaternion& q, uint64_t& bits) {
  // A false result means the caller must send the quaternion unpacked. By then bits may already
  // have been written, so its value counts only when the function returns true.
  if (!PackableRotation(q)) return false;
  bits = PackRotation(q);
  Quaternion back;
  // Plays the relay's part: decode, check that the result would itself be packable, and encode
  // again. Comparing all the bits covers both the choice of dropped component and the rounding of
  // the fields.
  return UnpackRotation(bits, back) && PackableRotation(back) && PackRotation(back) == bits;
}

// Walks a message and appends its MessagePack form. The packer and the sink must refer to the same
// buffer, since Float32 writes straight to the sink between packer calls. The writer does not
// apply the length, character or finiteness rules; those are enforced by Reader and, for values,
// offered beforehand by IsValidProperty and IsValidArgument.
struct Writer {
  msgpack::packer<ByteSink>& pk;
  ByteSink& sink;

  // Always a float 32: msgpack-c's pack_float writes integral values as integers, which
  // would turn a float 2.0 into an int on the other side.
  void Float32(float f) {
    const uint32_t u = std::bit_cast<uint32_t>(f);
    // 0xCA is MessagePack's float 32 marker, followed by the bits in big-endian order, so 2.0f
    // becomes CA 40 00 00 00. Staying a float matters most in arrays, where the reader takes the
    // element kind from the first element and refuses a mix.
    const char b[5] = {static_cast<char>(0xCA), static_cast<char>(u >> 24), static_cast<char>(u >> 16),
                       static_cast<char>(u >> 8), static_cast<char>(u)};
    sink.write(b, 5);
  }

  void Uint(uint32_t& v) { pk.pack_uint32(v); }
  void Uint64(uint64_t& v) { pk.pack_uint64(v); }
  // msgpack picks the shortest form for the value, not the width of the C++ type. A non-negative
  // int32 therefore arrives as a positive integer, which is why the reader accepts both integer
  // kinds for signed fields.
  void Int(int32_t& v) { pk.pack_int32(v); }
  void Bool(bool& v) { v ? pk.pack_true() : pk.pack_false(); }
  void Port(uint16_t& v) { pk.pack_uint16(v); }
  // The kind is unnamed because writing does not depend on it; it is there so that the walkers can
  // make the same call on all three IO types. Its default serves the nested calls, which pass just
  // the string.
  void String(const std::string& s, Str = Str::Text) {
    pk.pack_str(static_cast<uint32_t>(s.size()));
    pk.pack_str_body(s.data(), static_cast<uint32_t>(s.size()));
  }
  void Vec3(const Vector3& v) {
    char b[12];
    PutFloatLE(b, v.x); PutFloatLE(b + 4, v.y); PutFloatLE(b + 8, v.z);
    pk.pack_ext(12, kExtVector3);
    pk.pack_ext_body(b, 12);
  }
  void Quat(const Quaternion& q) {
    char b[16];
    PutFloatLE(b, q.x); PutFloatLE(b + 4, q.y); PutFloatLE(b + 8, q.z); PutFloatLE(b + 12, q.w);
    pk.pack_ext(16, kExtQuaternion);
    pk.pack_ext_body(b, 16);
  }
  template <class T>
  void Array(const std::vector<T>& a, uint8_t kindTag) {
    if (a.empty()) {
      // An empty array keeps its element kind: ext 3 holding one tag byte.
      const char tag = static_cast<char>(kindTag);
      // An ordinary zero-length array could not tell an int list from a string list, so the value
      // would change type on the other side. The reader refuses a plain empty array for the same
      // reason.
      pk.pack_ext(1, kExtEmptyArray);
      pk.pack_ext_body(&tag, 1);
      return;
    }
    pk.pack_array(static_cast<uint32_t>(a.size()));
    // The cast picks the Element overload by the declared element type. It matters for
    // vector<bool>, whose elements may come as proxy objects instead of plain bools.
    for (const auto& e : a) Element(static_cast<T>(e));
  }
  void Element(bool b) { b ? pk.pack_true() : pk.pack_false(); }
  void Element(int i) { pk.pack_int32(i); }
  void Element(float f) { Float32(f); }
  void Element(const std::string& s) { String(s); }
  void Value(const net::Value& v, Role role = Role::Argument) {
    uint64_t bits = 0;
    // Packing is tried just for quaternions in stream entries, where the ext costs 10 bytes
    // instead of 18. When StablePacking says no, control falls through to the visit below and the
    // four floats go out in full, so the reader must accept both forms in a stream.
    if (role == Role::Stream)
      if (const Quaternion* q = v.get<Quaternion>(); q && StablePacking(*q, bits)) {
        char b[8];
        // Least significant byte first, by shifts, so the host's byte order does not matter.
        // Reader::ReadValue puts the bytes back in the same order.
        for (int i = 0; i < 8; ++i) b[i] = static_cast<char>((bits >> (8 * i)) & 0xff);
        pk.pack_ext(8, kExtPackedRotation);
        pk.pack_ext_body(b, 8);
        return;
      }
    // One branch for each shape a value can take; bool, int, float and string end up in the
    // Element overloads. A new kind of value needs a branch here, a case in Reader::ReadValue and
    // a rule in CheckValue, or it will not survive a round trip.
    std::visit(
        [&](const auto& x) {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<T, std::monostate>) pk.pack_nil();
          else if constexpr (std::is_same_v<T, Vector3>) Vec3(x);
          else if constexpr (std::is_same_v<T, Quaternion>) Quat(x);
          else if constexpr (std::is_same_v<T, std::vector<bool>>) Array(x, kTagBool);
          else if constexpr (std::is_same_v<T, std::vector<int>>) Array(x, kTagInt);
          else if constexpr (std::is_same_v<T, std::vector<float>>) Array(x, kTagFloat);
          else if constexpr (std::is_same_v<T, std::vector<std::string>>) Array(x, kTagString);
          else Element(x);
        },
        v.storage());
  }
  void Props(const Properties& p) {
    pk.pack_map(static_cast<uint32_t>(p.size()));
    for (const auto& [k, v] : p) {
      String(k);
      // The default role is Argument, so a quaternion would not be packed here. Properties must
      // not hold Vector3 or Quaternion at all: the reader refuses them under Role::Property.
      Value(v);
    }
  }
  void Args(const net::Args& a) {
    pk.pack_array(static_cast<uint32_t>(a.size()));
    for (const net::Value& v : a) Value(v);
  }
  void ViewIds(const std::vector<int32_t>& ids) {
    pk.pack_array(static_cast<uint32_t>(ids.size()));
    for (int32_t id : ids) pk.pack_int32(id);
  }
  void Entries(const std::vector<StreamEntry>& es) {
    pk.pack_array(static_cast<uint32_t>(es.size()));
    for (const StreamEntry& e : es) {
      // [viewId, value, ...]: one array per entry.
      pk.pack_array(static_cast<uint32_t>(1 + e.values.size()));
      pk.pack_int32(e.viewId);
      for (const net::Value& v : e.values) Value(v, Role::Stream);
    }
  }
  void Method(const MethodRef& m) {
    // The MessagePack type tells the two forms apart: Reader::Method takes a string as the name
    // and a positive integer as the number, so no extra flag is sent.
    if (m.byName()) String(m.name);
    else pk.pack_uint32(m.number);
  }
  void Calls(std::vector<RpcCall>& cs) {
    pk.pack_array(static_cast<uint32_t>(cs.size()));
    for (RpcCall& c : cs) {
      // The fixed 4 stands for the fields of RpcCall, and the same walker that serves messages
      // then writes them. Unlike a message, a call has no leading type element, so the reader
      // starts it at index 0.
      pk.pack_array(4);
      Fields(*this, c);
    }
  }
  void Names(const std::vector<std::string>& ns) {
    pk.pack_array(static_cast<uint32_t>(ns.size()));
    for (const std::string& n : ns) String(n);
  }
  void Actor(ActorInfo& a) {
    // Actors have no walker of their own: the order number, nickname, properties, inactive is
    // repeated by hand in Reader::ReadActor, and the two must change together.
    pk.pack_array(4);
    Int(a.actorNumber);
    String(a.nickname);
    Props(a.properties);
    Bool(a.inactive);
  }
  void Actors(std::vector<ActorInfo>& as) {
    pk.pack_array(static_cast<uint32_t>(as.size()));
    for (ActorInfo& a : as) Actor(a);
  }
  // Enums travel as their numeric values, so renumbering an enumerator changes the protocol. Error
  // codes get 16 bits, the others here 8.
  void Target(NetTarget& t) { pk.pack_uint8(static_cast<uint8_t>(t)); }
  void Code(ErrorCode& c) { pk.pack_uint16(static_cast<uint16_t>(c)); }
  void Type(MessageType& t) { pk.pack_uint8(static_cast<uint8_t>(t)); }
  void Action(RedirectAction& a) { pk.pack_uint8(static_cast<uint8_t>(a)); }
  void Cause(DestroyCause& c) { pk.pack_uint8(static_cast<uint8_t>(c)); }
};

template <class T>
void EncodeMessage(const T& cm, Bytes& out) {
  T& m = const_cast<T&>(cm);  // the walkers take non-const; the writer only reads
  CountIO count;
  // Fields runs twice, first to count and then to write. Both passes must see the same message,
  // since the header written in between promises the count. A Ping counts 1, so its array has
  // length 2: type and time.
  Fields(count, m);
  // The old content is dropped first, so out holds exactly one message and a caller may hand in
  // the same buffer again and again.
  out.clear();
  ByteSink sink{&out};
  msgpack::packer<ByteSink> pk(sink);
  pk.pack_array(count.n + 1);
  pk.pack_uint8(static_cast<uint8_t>(kType<T>));
  Writer w{pk, sink};
  Fields(w, m);
}

// ---------------------------------------------------------------- 3. reader

bool ValidUtf8(const char* s, size_t n) {
  // Decodes one sequence per round and checks it completely before moving on. An empty string is
  // valid, and a zero byte counts as an ordinary ASCII character here; the stricter kinds refuse
  // it later through their own checks.
  size_t i = 0;
  while (i < n) {
    uint8_t c = static_cast<uint8_t>(s[i]);
    if (c < 0x80) { ++i; continue; }
    size_t len;
    uint32_t cp;
    // The lead byte gives the length and the first bits of the code point. A continuation byte in
    // lead position, or a byte from 0xF8 up, matches none of the patterns and is refused.
    if ((c & 0xE0) == 0xC0) { len = 2; cp = c & 0x1F; }
    else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0F; }
    else if ((c & 0xF8) == 0xF0) { len = 4; cp = c & 0x07; }
    else return false;
    // Checked before the continuation bytes are read, so a sequence cut off by the end of the
    // string cannot lead to a read past it.
    if (i + len > n) return false;
    for (size_t k = 1; k < len; ++k) {
      uint8_t cc = static_cast<uint8_t>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits: E2 82 AC starts as 2, becomes 0x82 and ends as
      // 0x20AC.
      cp = (cp << 6) | (cc & 0x3F);
    }
    // The minimum per length rules out a second spelling of the same character. C0 80, for
    // instance, decodes to 0 in two bytes and is refused because 0 fits in one.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
        cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;  // overlong, out of range or surrogate
    i += len;
  }
  return true;
}

// Looking at single bytes works on UTF-8 because the parts of a multi-byte character are all 0x80
// or above. Tab, newline and zero bytes count as control characters, as does DEL.
bool HasControl(const char* s, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    uint8_t c = static_cast<uint8_t>(s[i]);
    if (c < 0x20 || c == 0x7F) return true;
  }
  return false;
}

// The limits count bytes, not characters, so a name in a script that needs three bytes per
// character holds a third as many.
size_t MaxBytes(Str k) {
  switch (k) {
    case Str::Name: return limits::kMaxNameBytes;
    case Str::Nick: return limits::kMaxNicknameBytes;
    case Str::Text: return limits::kMaxStringBytes;
    case Str::Token: return 64;
  }
  // Reached just for a value outside the enum. A limit of 0 then refuses anything but the empty
  // string.
  return 0;
}

// Checks a string against its kind; empty `why` means fine.
const char* CheckString(const char* s, size_t n, Str kind) {
  // The length comes first, so the scans below run over a bounded number of bytes. Emptiness is
  // not an error for any kind; places that need content, such as property keys and method names,
  // test for it themselves.
  if (n > MaxBytes(kind)) return "string too long";
  if (!ValidUtf8(s, n)) return "invalid UTF-8";
  if (kind == Str::Token) {
    // Space is excluded along with the control characters. A byte from 0x80 up fails whether char
    // is signed or not: as a negative number it is below 0x20, as a positive one it is above 0x7F.
    for (size_t i = 0; i < n; ++i)
      if (s[i] <= 0x20 || s[i] >= 0x7F) return "token not printable ASCII";
  } else if (kind != Str::Text && HasControl(s, n)) {
    return "control character in name";
  }
  return nullptr;
}

struct Reader {
  // Borrowed from the parsed message, whose strings in turn point into the input bytes, so both
  // must outlive the reader. The reader steps through the items in walker order. A failed field is
  // left as it was or partly filled, which is harmless because ReadMessage hands over the result
  // only on success.
  const msgpack::object* items = nullptr;
  uint32_t count = 0;
  uint32_t index = 1;  // items[0] is the type
  std::string error;

  bool ok() const { return error.empty(); }
  void Fail(std::string why) {
    // Keeps the first error only. Later failures are often consequences of it and would hide the
    // real cause.
    if (ok()) error = "field " + std::to_string(index) + ": " + why;
  }
  // Next field, or null (and an error) when missing or after a failure.
  const msgpack::object* Next() {
    // After an error no more fields are handed out, which turns the remaining calls of a walker
    // into no-ops. That is why the Fields functions need no checks between their calls.
    if (!ok()) return nullptr;
    if (index >= count) {
      Fail("missing");
      return nullptr;
    }
    return &items[index++];
  }

  // A float 64 far beyond the float 32 range would turn into infinity here, and the value
  // relayed on would fail every decoder after us: refuse it like a non-finite one.
  static bool ToFloat32(double d, float& out) {
    out = static_cast<float>(d);
    return std::isfinite(d) && std::isfinite(out);
  }
  static bool ToInt64(const msgpack::object& o, int64_t& v) {
    if (o.type == msgpack::type::POSITIVE_INTEGER) {
      // Tested before the cast, because a number above INT64_MAX would turn negative and could
      // then pass the caller's 32-bit range check.
      if (o.via.u64 > static_cast<uint64_t>(INT64_MAX)) return false;
      v = static_cast<int64_t>(o.via.u64);
      return true;
    }
    if (o.type == msgpack::type::NEGATIVE_INTEGER) {
      v = o.via.i64;
      return true;
    }
    return false;
  }
  bool ReadInt(const msgpack::object& o, int32_t& v, const char* what) {
    int64_t x;
    // The order matters: x is set only when ToInt64 succeeds, and the short circuit keeps the
    // range tests from reading it otherwise.
    if (!ToInt64(o, x) || x < INT32_MIN || x > INT32_MAX) {
      Fail(std::string(what) + " not a 32-bit integer");
      return false;
    }
    v = static_cast<int32_t>(x);
    return true;
  }
  bool ReadUnsigned(uint64_t max, uint64_t& v) {
    const msgpack::object* o = Next();
    if (!o) return false;
    // A negative number is of another msgpack kind and fails here, so it cannot wrap into a large
    // unsigned one. On failure v is not written, which is why the callers look at the result
    // before using their local x.
    if (o->type != msgpack::type::POSITIVE_INTEGER || o->via.u64 > max) {
      Fail("not an unsigned integer in range");
      return false;
    }
    v = o->via.u64;
    return true;
  }

  void Uint(uint32_t& v) {
    uint64_t x;
    if (ReadUnsigned(UINT32_MAX, x)) v = static_cast<uint32_t>(x);
  }
  // The maximum excludes nothing, so this only tests that the field is a non-negative integer.
  void Uint64(uint64_t& v) { ReadUnsigned(UINT64_MAX, v); }
  void Port(uint16_t& v) {
    uint64_t x;
    if (ReadUnsigned(UINT16_MAX, x)) v = static_cast<uint16_t>(x);
  }
  void Int(int32_t& v) {
    if (const msgpack::object* o = Next()) ReadInt(*o, v, "value");
  }
  void Bool(bool& v) {
    const msgpack::object* o = Next();
    if (!o) return;
    if (o->type != msgpack::type::BOOLEAN) return Fail("not a bool");
    v = o->via.boolean;
  }
  bool ReadString(const msgpack::object& o, std::string& s, Str kind) {
    if (o.type != msgpack::type::STR) {
      Fail("not a string");
      return false;
    }
    if (const char* why = CheckString(o.via.str.ptr, o.via.str.size, kind)) {
      Fail(why);
      return false;
    }
    // A real copy is needed: the parsed object merely points into the input buffer, which the
    // message may outlive.
    s.assign(o.via.str.ptr, o.via.str.size);
    return true;
  }
  void String(std::string& s, Str kind) {
    if (const msgpack::object* o = Next()) ReadString(*o, s, kind);
  }
  bool ReadFloats(const msgpack::object& o, int8_t ext, uint32_t n, float* out) {
    // The size must match exactly, 12 bytes for n = 3 and 16 for n = 4, so the reads below stay
    // inside the body.
    if (o.type != msgpack::type::EXT || o.via.ext.type() != ext || o.via.ext.size != n * 4) {
      Fail(ext == kExtVector3 ? "not a Vector3" : "not a Quaternion");
      return false;
    }
    for (uint32_t i = 0; i < n; ++i) {
      out[i] = GetFloatLE(o.via.ext.data() + 4 * i);
      if (!std::isfinite(out[i])) {
        Fail("non-finite float");
        return false;
      }
    }
    return true;
  }
  void Vec3(Vector3& v) {
    const msgpack::object* o = Next();
    float f[3];
    if (o && ReadFloats(*o, kExtVector3, 3, f)) v = Vector3(f[0], f[1], f[2]);
  }
  void Quat(Quaternion& q) {
    const msgpack::object* o = Next();
    float f[4];
    // Finite components are the only demand. The length is not checked or normalised, so a
    // rotation that is not a unit quaternion arrives as it was sent.
    if (o && ReadFloats(*o, kExtQuaternion, 4, f)) q = Quaternion(f[0], f[1], f[2], f[3]);
  }
  template <class T>
  bool ReadElement(const msgpack::object& o, T& out) {
    // Elements must match their array's kind without conversion: in [1.5, 2] the integer 2 does
    // not pass as a float. A false result sets no error here; ReadArray reports it, with the same
    // text for a wrong kind, a bad string and a float out of range.
    if constexpr (std::is_same_v<T, bool>) {
      if (o.type != msgpack::type::BOOLEAN) return false;
      out = o.via.boolean;
      return true;
    } else if constexpr (std::is_same_v<T, int>) {
      int64_t x;
      if (!ToInt64(o, x) || x < INT32_MIN || x > INT32_MAX) return false;
      out = static_cast<int>(x);
      return true;
    } else if constexpr (std::is_same_v<T, float>) {
      // Both widths are accepted and narrowed to 32 bits. msgpack keeps either one in the f64
      // member, so a single read serves both.
      if (o.type != msgpack::type::FLOAT32 && o.type != msgpack::type::FLOAT64) return false;
      float f;
      if (!ToFloat32(o.via.f64, f)) return false;
      out = f;
      return true;
    } else {
      if (o.type != msgpack::type::STR) return false;
      if (CheckString(o.via.str.ptr, o.via.str.size, Str::Text)) return false;
      out.assign(o.via.str.ptr, o.via.str.size);
      return true;
    }
  }
  template <class T>
  bool ReadArray(const msgpack::object& o, net::Value& v) {
    // The caller has already refused empty and overlong arrays, so this allocation is bounded.
    std::vector<T> out(o.via.array.size);
    for (uint32_t i = 0; i < o.via.array.size; ++i) {
      // Read into a local first because a vector<bool> has no real bool elements that ReadElement
      // could take by reference.
      T e{};
      if (!ReadElement(o.via.array.ptr[i], e)) {
        Fail("array elements must all be of one kind");
        return false;
      }
      out[i] = std::move(e);
    }
    v = net::Value(std::move(out));
    return true;
  }
  bool ReadValue(const msgpack::object& o, net::Value& v, Role role) {
    // Levels leave early with their own short list of kinds. A string follows the Name rules here,
    // not the looser Text ones, and anything that is neither nil nor a string is reported as a bad
    // integer.
    if (role == Role::Level) {
      if (o.type == msgpack::type::NIL) { v = net::Value(); return true; }
      if (o.type == msgpack::type::STR) {
        std::string s;
        if (!ReadString(o, s, Str::Name)) return false;
        v = net::Value(std::move(s));
        return true;
      }
      int32_t i;
      if (!ReadInt(o, i, "level")) return false;
      v = net::Value(i);
      return true;
    }
    switch (o.type) {
      case msgpack::type::NIL: v = net::Value(); return true;
      case msgpack::type::BOOLEAN: v = net::Value(o.via.boolean); return true;
      case msgpack::type::POSITIVE_INTEGER:
      case msgpack::type::NEGATIVE_INTEGER: {
        int32_t i;
        // An integer outside 32 bits is an error and is not wrapped or turned into a float, so a
        // value comes back exactly or not at all.
        if (!ReadInt(o, i, "integer")) return false;
        v = net::Value(i);
        return true;
      }
      case msgpack::type::FLOAT32:
      case msgpack::type::FLOAT64: {
        float f;
        if (!ToFloat32(o.via.f64, f)) {
          Fail("non-finite float, or beyond the range of a 32-bit float");
          return false;
        }
        v = net::Value(f);
        return true;
      }
      case msgpack::type::STR: {
        std::string s;
        if (!ReadString(o, s, Str::Text)) return false;
        v = net::Value(std::move(s));
        return true;
      }
      case msgpack::type::ARRAY: {
        if (o.via.array.size == 0) {
          Fail("an empty array must name its element kind (ext 3)");
          return false;
        }
        if (o.via.array.size > limits::kMaxArrayElements) {
          Fail("array too long");
          return false;
        }
        // The first element decides the kind, and ReadArray holds the rest to it. Nil, maps, ext
        // values and nested arrays end in the default branch, so arrays do not nest.
        const msgpack::object& first = o.via.array.ptr[0];
        switch (first.type) {
          case msgpack::type::BOOLEAN: return ReadArray<bool>(o, v);
          case msgpack::type::POSITIVE_INTEGER:
          case msgpack::type::NEGATIVE_INTEGER: return ReadArray<int>(o, v);
          case msgpack::type::FLOAT32:
          case msgpack::type::FLOAT64: return ReadArray<float>(o, v);
          case msgpack::type::STR: return ReadArray<std::string>(o, v);
          default: Fail("arrays hold bools, ints, floats or strings"); return false;
        }
      }
      case msgpack::type::EXT: {
        const int8_t t = o.via.ext.type();
        if (t == kExtEmptyArray) {
          // A wrong size, like an unknown tag below, breaks out to the general "kind not allowed"
          // error at the end.
          if (o.via.ext.size != 1) break;
          switch (static_cast<uint8_t>(o.via.ext.data()[0])) {
            case kTagBool: v = net::Value(std::vector<bool>{}); return true;
            case kTagInt: v = net::Value(std::vector<int>{}); return true;
            case kTagFloat: v = net::Value(std::vector<float>{}); return true;
            case kTagString: v = net::Value(std::vector<std::string>{}); return true;
            default: break;
          }
          break;
        }
        // Comes before the decoding, so properties get an error that names the rule. A packed
        // rotation in a property is caught further down, where it is refused for every role but
        // Stream.
        if (role == Role::Property && (t == kExtVector3 || t == kExtQuaternion)) {
          Fail("Vector3 and Quaternion are not property kinds");
          return false;
        }
        float f[4];
        if (t == kExtVector3) {
          if (!ReadFloats(o, kExtVector3, 3, f)) return false;
          v = net::Value(Vector3(f[0], f[1], f[2]));
          return true;
        }
        if (t == kExtQuaternion) {
          if (!ReadFloats(o, kExtQuaternion, 4, f)) return false;
          v = net::Value(Quaternion(f[0], f[1], f[2], f[3]));
          return true;
        }
        if (t == kExtPackedRotation) {
          if (role != Role::Stream) {
            Fail("packed rotations are for stream values only");
            return false;
          }
          if (o.via.ext.size != 8) break;
          uint64_t bits = 0;
          for (int i = 0; i < 8; ++i)
            bits |= static_cast<uint64_t>(static_cast<uint8_t>(o.via.ext.data()[i])) << (8 * i);
          Quaternion q;
          // Bit 63 carries nothing, and UnpackRotation would ignore it. Demanding zero keeps two
          // different bit patterns from meaning the same rotation and changing when encoded again.
          if ((bits >> 63) || !UnpackRotation(bits, q)) {
            Fail("bad packed rotation");
            return false;
          }
          v = net::Value(q);
          return true;
        }
        break;
      }
      default: break;
    }
    // The common end for what has no case above: maps, binary data, unknown ext codes and ext
    // bodies of the wrong size or tag.
    Fail("kind not allowed in a value");
    return false;
  }
  void Value(net::Value& v, Role role) {
    if (const msgpack::object* o = Next()) ReadValue(*o, v, role);
  }
  bool ReadProps(const msgpack::object& o, Properties& p) {
    if (o.type != msgpack::type::MAP) {
      Fail("not a map");
      return false;
    }
    if (o.via.map.size > limits::kMaxProperties) {
      Fail("too many properties");
      return false;
    }
    // Needed before the loop, since emplace keeps an existing entry and leftovers would show up as
    // false duplicates.
    p.clear();
    for (uint32_t i = 0; i < o.via.map.size; ++i) {
      const msgpack::object_kv& kv = o.via.map.ptr[i];
      // Covers what CheckString would let through, namely an empty key, and applies the key limit.
      // ReadString then adds the Name rules on UTF-8 and control characters.
      if (kv.key.type != msgpack::type::STR || kv.key.via.str.size == 0 ||
          kv.key.via.str.size > limits::kMaxKeyBytes) {
        Fail("bad property key");
        return false;
      }
      std::string key;
      if (!ReadString(kv.key, key, Str::Name)) return false;
      net::Value v;
      if (!ReadValue(kv.val, v, Role::Property)) return false;
      // A repeated key is an error instead of letting one of the values win, so two decoders
      // cannot read different maps from the same bytes.
      if (!p.emplace(std::move(key), std::move(v)).second) {
        Fail("duplicate property key");
        return false;
      }
    }
    return true;
  }
  void Props(Properties& p) {
    if (const msgpack::object* o = Next()) ReadProps(*o, p);
  }
  void Args(net::Args& a) {
    const msgpack::object* o = Next();
    if (!o) return;
    if (o->type != msgpack::type::ARRAY) return Fail("arguments not an array");
    if (o->via.array.size > limits::kMaxArgs) return Fail("too many arguments");
    // Fills the list with nil values and then overwrites them by position, so a nil argument keeps
    // its place and the count stays as sent.
    a.assign(o->via.array.size, net::Value());
    for (uint32_t i = 0; i < o->via.array.size; ++i)
      if (!ReadValue(o->via.array.ptr[i], a[i], Role::Argument)) return;
  }
  void ViewIds(std::vector<int32_t>& ids) {
    const msgpack::object* o = Next();
    if (!o) return;
    if (o->type != msgpack::type::ARRAY) return Fail("view ids not an array");
    if (o->via.array.size == 0 || o->via.array.size > limits::kMaxViewIdsPerObject)
      return Fail("view id count out of range");
    ids.resize(o->via.array.size);
    for (uint32_t i = 0; i < o->via.array.size; ++i)
      if (!ReadInt(o->via.array.ptr[i], ids[i], "view id")) return;
  }
  void Entries(std::vector<StreamEntry>& es) {
    const msgpack::object* o = Next();
    if (!o) return;
    if (o->type != msgpack::type::ARRAY) return Fail("entries not an array");
    if (o->via.array.size > limits::kMaxStreamEntries) return Fail("too many stream entries");
    es.resize(o->via.array.size);
    for (uint32_t i = 0; i < o->via.array.size; ++i) {
      const msgpack::object& e = o->via.array.ptr[i];
      // The test for an empty entry must stand before the subtraction in the next line, because
      // size is unsigned and 0 - 1 would become a huge count. An entry [7, a, b] gives view id 7
      // and two values.
      if (e.type != msgpack::type::ARRAY || e.via.array.size == 0) return Fail("bad stream entry");
      if (e.via.array.size - 1 > limits::kMaxStreamValues) return Fail("too many stream values");
      if (!ReadInt(e.via.array.ptr[0], es[i].viewId, "view id")) return;
      es[i].values.assign(e.via.array.size - 1, net::Value());
      for (uint32_t k = 1; k < e.via.array.size; ++k)
        if (!ReadValue(e.via.array.ptr[k], es[i].values[k - 1], Role::Stream)) return;
    }
  }
  void Method(MethodRef& m) {
    const msgpack::object* o = Next();
    if (!o) return;
    if (o->type == msgpack::type::STR) {
      // CheckString accepts an empty string, so emptiness is tested apart. Just one of name and
      // number is written, depending on the kind of the field.
      if (ReadString(*o, m.name, Str::Name) && m.name.empty()) Fail("empty method name");
      return;
    }
    if (o->type != msgpack::type::POSITIVE_INTEGER || o->via.u64 >= limits::kMaxRoomMethods)
      return Fail("method neither a name nor a number in range");
    m.number = static_cast<uint32_t>(o->via.u64);
  }
  void Calls(std::vector<RpcCall>& cs) {
    const msgpack::object* o = Next();
    if (!o) return;
    if (o->type != msgpack::type::ARRAY || o->via.array.size == 0 || o->via.array.size > limits::kMaxCallsPerBatch)
      return Fail("calls not an array of 1..256");
    cs.resize(o->via.array.size);
    for (uint32_t i = 0; i < o->via.array.size && ok(); ++i) {
      const msgpack::object& c = o->via.array.ptr[i];
      if (c.type != msgpack::type::ARRAY || c.via.array.size != 4) return Fail("bad call");
      // The call's own fields, read as a message's are.
      Reader sub;
      // A second reader walks the call's four items with the same Fields code. It starts at index
      // 0 because a call has no type element, and with the length fixed at 4 there can be no
      // missing or extra field.
      sub.items = c.via.array.ptr;
      sub.count = 4;
      sub.index = 0;
      Fields(sub, cs[i]);
      // The inner error is put inside the outer one, which tells which call and which of its
      // fields failed, as in "call 0: field 1: value not a 32-bit integer".
      if (!sub.ok()) return Fail("call " + std::to_string(i) + ": " + sub.error);
    }
  }
  void Names(std::vector<std::string>& ns) {
    const msgpack::object* o = Next();
    if (!o) return;
    if (o->type != msgpack::type::ARRAY || o->via.array.size > limits::kMaxRoomMethods)
      return Fail("names not an array of at most 1024");
    ns.resize(o->via.array.size);
    for (uint32_t i = 0; i < o->via.array.size; ++i) {
      // An empty list is fine, but an empty name in it is not.
      if (!ReadString(o->via.array.ptr[i], ns[i], Str::Name)) return;
      if (ns[i].empty()) return Fail("empty method name");
    }
  }
  bool ReadActor(const msgpack::object& o, ActorInfo& a) {
    if (o.type != msgpack::type::ARRAY || o.via.array.size != 4) {
      Fail("bad actor");
      return false;
    }
    const msgpack::object* f = o.via.array.ptr;
    // Read in the order Writer::Actor writes. The short circuit stops at the first bad part, whose
    // reader has already set the error.
    if (!ReadInt(f[0], a.actorNumber, "actor number") ||
        !ReadString(f[1], a.nickname, Str::Nick) || !ReadProps(f[2], a.properties))
      return false;
    if (f[3].type != msgpack::type::BOOLEAN) {
      Fail("bad actor flag");
      return false;
    }
    a.inactive = f[3].via.boolean;
    return true;
  }
  void Actor(ActorInfo& a) {
    if (const msgpack::object* o = Next()) ReadActor(*o, a);
  }
  void Actors(std::vector<ActorInfo>& as) {
    const msgpack::object* o = Next();
    if (!o) return;
    if (o->type != msgpack::type::ARRAY || o->via.array.size > limits::kMaxArrayElements)
      return Fail("bad actor list");
    as.resize(o->via.array.size);
    for (uint32_t i = 0; i < o->via.array.size; ++i)
      if (!ReadActor(o->via.array.ptr[i], as[i])) return;
  }
  void Target(NetTarget& t) {
    uint64_t x;
    if (!ReadUnsigned(kNetTargetCount - 1, x)) return;
    t = static_cast<NetTarget>(x);
  }
  void Code(ErrorCode& c) {
    uint64_t x;
    // Any 16-bit number is accepted, known or not, so a peer may send a code this build has no
    // name for. Users of the value need a default case. Type below does the same with 8 bits.
    if (ReadUnsigned(UINT16_MAX, x)) c = static_cast<ErrorCode>(x);
  }
  void Type(MessageType& t) {
    uint64_t x;
    if (ReadUnsigned(UINT8_MAX, x)) t = static_cast<MessageType>(x);
  }
  void Action(RedirectAction& a) {
    uint64_t x;
    // Here the range is closed: 0 to 2 pass and anything else is an error. A fourth enumerator
    // needs this bound raised, and the same goes for Cause.
    if (ReadUnsigned(2, x)) a = static_cast<RedirectAction>(x);
  }
  void Cause(DestroyCause& c) {
    uint64_t x;
    if (ReadUnsigned(2, x)) c = static_cast<DestroyCause>(x);
  }
};

// Rejects, before any allocation, input whose arrays and maps claim more elements than there
// are bytes left to hold them (each element needs at least one byte), or that nests too deep.
struct BudgetVisitor : msgpack::null_visitor {
  // Starts at the full input size and is shared by all containers, so their claims add up. The
  // five bytes DD FF FF FF FF announce 4294967295 elements against a budget of 5 and are refused
  // at once. Headers and scalars are not deducted, so it is a generous upper bound, not an exact
  // count.
  size_t budget;
  size_t depth = 0;
  bool ok = true;
  explicit BudgetVisitor(size_t bytes) : budget(bytes) {}
  bool Take(uint64_t n) {
    if (n > budget) return ok = false;
    budget -= n;
    return true;
  }
  // Six levels leave room for the deepest message. In Joined the message, the actor list, an
  // actor, its property map and an array value make five.
  bool start_array(uint32_t n) { return ++depth <= 6 && Take(n); }
  bool end_array() { --depth; return true; }
  // Each map entry is a key and a value, hence twice the count. The 64-bit factor keeps the
  // product from wrapping when n is near the 32-bit maximum.
  bool start_map(uint32_t n) { return ++depth <= 6 && Take(2ull * n); }
  bool end_map() { --depth; return true; }
};

// Answering true makes msgpack refer to string and ext bodies in the input instead of copying them
// into the zone. The parsed object is therefore valid only while the input bytes are.
bool NoCopy(msgpack::type::object_type, std::size_t, void*) { return true; }

// Parses exactly one MessagePack object spanning all of `bytes` into `zone`.
bool ParseOne(std::span<const uint8_t> bytes, msgpack::zone& zone, msgpack::object& out,
              std::string& error) {
  if (bytes.empty()) {
    error = "empty message";
    return false;
  }
  if (bytes.size() > limits::kMaxMessageBytes) {
    error = "message too large";
    return false;
  }
  const char* data = reinterpret_cast<const char*>(bytes.data());
  BudgetVisitor budget(bytes.size());
  size_t off = 0;
  // A dry run that builds nothing: the visitor sees the structure and can stop the parse. Only
  // input that passes reaches the real unpack below, which allocates according to the counts it
  // finds.
  if (!msgpack::parse(data, bytes.size(), off, budget) || !budget.ok) {
    error = "not one well-formed MessagePack object";
    return false;
  }
  // One buffer carries one message, so bytes after the first object are an error and not the start
  // of a second one.
  if (off != bytes.size()) {
    error = "trailing bytes";
    return false;
  }
  try {
    // The dry run has moved the offset to the end, so it must go back to 0 for the second pass.
    off = 0;
    bool referenced = false;
    // The limits are, in order, array, map, string, binary, ext and depth. Binary is 0 because no
    // field uses it; 32 is enough for the largest ext body, a quaternion of 16 bytes; the depth
    // matches BudgetVisitor. Exceeding one throws, and the catch below turns that into an error
    // text.
    msgpack::unpack_limit lim(limits::kMaxArrayElements, limits::kMaxProperties,
                              limits::kMaxStringBytes, 0, 32, 6);
    out = msgpack::unpack(zone, data, bytes.size(), off, referenced, NoCopy, nullptr, lim);
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
  if (off != bytes.size()) {
    error = "trailing bytes";
    return false;
  }
  return true;
}

template <class T, class Variant>
DecodeStatus ReadMessage(const msgpack::object& o, Variant& out) {
  Reader r;
  r.items = o.via.array.ptr;
  r.count = o.via.array.size;
  // Decoded into a fresh object and moved to out at the end, so a failed decode leaves the
  // caller's message untouched.
  T m;
  Fields(r, m);
  // Next catches arrays that are too short, this one those too long. A Ping sent as [type, 5, 9]
  // has count 3 while the index stops at 2.
  if (r.ok() && r.index != r.count) r.error = "extra fields";
  if (!r.ok()) return {false, std::string(MessageTypeName(kType<T>)) + ": " + r.error};
  out = std::move(m);
  return {true, {}};
}

template <class Variant, class Dispatch>
DecodeStatus DecodeWith(std::span<const uint8_t> bytes, Variant& out, Dispatch dispatch) {
  // One zone per thread, emptied after each message (what it held is copied out by then): a
  // decode allocates no fresh 4 KiB chunk, whose large-size request also made the allocator
  // sweep its small free lists every message.
  thread_local msgpack::zone zone(4096);
  // The destructor empties the zone on each way out, including the error returns. The parsed
  // object points into the zone, so nothing of it may be kept past this function, and dispatch
  // must not start the same kind of decode on this thread while reading.
  struct Emptied {
    msgpack::zone& z;
    ~Emptied() { z.clear(); }
  } emptied{zone};
  msgpack::object o;
  std::string error;
  if (!ParseOne(bytes, zone, o, error)) return {false, error};
  // The tests run left to right: array first, then not empty, then the kind of its first element,
  // so items are not touched before they are known to exist. Types are written as a uint8, so a
  // number over 255 cannot be one.
  if (o.type != msgpack::type::ARRAY || o.via.array.size == 0 ||
      o.via.array.ptr[0].type != msgpack::type::POSITIVE_INTEGER ||
      o.via.array.ptr[0].via.u64 > 255)
    return {false, "not a message array"};
  return dispatch(static_cast<MessageType>(o.via.array.ptr[0].via.u64), o, out);
}

}  // namespace

// ---------------------------------------------------------------- 4. entry points

void EncodeTo(const ClientMessage& m, Bytes& out) {
  // The visit selects EncodeMessage for the struct held by the variant, and with it the type
  // number and the walker.
  std::visit([&](const auto& x) { EncodeMessage(x, out); }, m);
}
void EncodeTo(const ServerMessage& m, Bytes& out) {
  std::visit([&](const auto& x) { EncodeMessage(x, out); }, m);
}
// Makes a new buffer per call. Code that sends often can keep one and use EncodeTo.
Bytes Encode(const ClientMessage& m) {
  Bytes b;
  EncodeTo(m, b);
  return b;
}
Bytes Encode(const ServerMessage& m) {
  Bytes b;
  EncodeTo(m, b);
  return b;
}

MessageType TypeOf(const ClientMessage& m) {
  // Taken from the held struct at compile time per alternative, without encoding anything.
  return std::visit([](const auto& x) { return kType<std::decay_t<decltype(x)>>; }, m);
}
MessageType TypeOf(const ServerMessage& m) {
  return std::visit([](const auto& x) { return kType<std::decay_t<decltype(x)>>; }, m);
}

DecodeStatus DecodeClientMessage(std::span<const uint8_t> bytes, ClientMessage& out) {
  return DecodeWith(bytes, out, [](MessageType t, const msgpack::object& o, ClientMessage& out) {
    // Lists only what a client may send, so a server message ends in the default branch even if it
    // is well formed. A new client message needs a case here besides its walker and its type
    // entry, or it can be encoded but not decoded.
    switch (t) {
      case MessageType::Hello: return ReadMessage<Hello>(o, out);
      case MessageType::Ping: return ReadMessage<Ping>(o, out);
      case MessageType::CreateRoom: return ReadMessage<CreateRoom>(o, out);
      case MessageType::JoinRandomRoom: return ReadMessage<JoinRandomRoom>(o, out);
      case MessageType::JoinRoom: return ReadMessage<JoinRoom>(o, out);
      case MessageType::RejoinRoom: return ReadMessage<RejoinRoom>(o, out);
      case MessageType::LeaveRoom: return ReadMessage<LeaveRoom>(o, out);
      case MessageType::SetPlayerProperties: return ReadMessage<SetPlayerProperties>(o, out);
      case MessageType::SetRoomProperties: return ReadMessage<SetRoomProperties>(o, out);
      case MessageType::SetNickname: return ReadMessage<SetNickname>(o, out);
      case MessageType::SetRoomState: return ReadMessage<SetRoomState>(o, out);
      case MessageType::Rpc: return ReadMessage<Rpc>(o, out);
      case MessageType::Instantiate: return ReadMessage<Instantiate>(o, out);
      case MessageType::Destroy: return ReadMessage<Destroy>(o, out);
      case MessageType::Stream: return ReadMessage<Stream>(o, out);
      case MessageType::LoadLevel: return ReadMessage<LoadLevel>(o, out);
      case MessageType::RpcBatch: return ReadMessage<RpcBatch>(o, out);
      default: return DecodeStatus{false, "unknown client message type " + std::to_string(int(t))};
    }
  });
}

DecodeStatus DecodeServerMessage(std::span<const uint8_t> bytes, ServerMessage& out) {
  return DecodeWith(bytes, out, [](MessageType t, const msgpack::object& o, ServerMessage& out) {
    // The counterpart for messages from the server; client types are unknown here. On failure out
    // keeps its old value and the status says why.
    switch (t) {
      case MessageType::Welcome: return ReadMessage<Welcome>(o, out);
      case MessageType::Refused: return ReadMessage<Refused>(o, out);
      case MessageType::Pong: return ReadMessage<Pong>(o, out);
      case MessageType::Closing: return ReadMessage<Closing>(o, out);
      case MessageType::Redirect: return ReadMessage<Redirect>(o, out);
      case MessageType::Joined: return ReadMessage<Joined>(o, out);
      case MessageType::JoinFailed: return ReadMessage<JoinFailed>(o, out);
      case MessageType::Left: return ReadMessage<Left>(o, out);
      case MessageType::PlayerEntered: return ReadMessage<PlayerEntered>(o, out);
      case MessageType::PlayerLeft: return ReadMessage<PlayerLeft>(o, out);
      case MessageType::MasterSwitched: return ReadMessage<MasterSwitched>(o, out);
      case MessageType::PlayerPropertiesChanged: return ReadMessage<PlayerPropertiesChanged>(o, out);
      case MessageType::RoomPropertiesChanged: return ReadMessage<RoomPropertiesChanged>(o, out);
      case MessageType::NicknameChanged: return ReadMessage<NicknameChanged>(o, out);
      case MessageType::RoomStateChanged: return ReadMessage<RoomStateChanged>(o, out);
      case MessageType::RpcEvent: return ReadMessage<RpcEvent>(o, out);
      case MessageType::Instantiated: return ReadMessage<Instantiated>(o, out);
      case MessageType::Destroyed: return ReadMessage<Destroyed>(o, out);
      case MessageType::StreamEvent: return ReadMessage<StreamEvent>(o, out);
      case MessageType::LevelChanged: return ReadMessage<LevelChanged>(o, out);
      case MessageType::Error: return ReadMessage<Error>(o, out);
      case MessageType::RpcBatchEvent: return ReadMessage<RpcBatchEvent>(o, out);
      case MessageType::MethodsNumbered: return ReadMessage<MethodsNumbered>(o, out);
      default: return DecodeStatus{false, "unknown server message type " + std::to_string(int(t))};
    }
  });
}

std::optional<MessageType> PeekType(std::span<const uint8_t> b) {
  // Looks at the first few bytes only and validates nothing else, so a result does not mean that
  // the message will decode. The shortest message is two bytes, an array header and a type.
  if (b.size() < 2) return std::nullopt;
  size_t i;
  uint8_t h = b[0];
  // In a fixarray the low four bits are the count, so 92 05 is a two-element message of type 5.
  // The longer headers put 2 or 4 count bytes between marker and type, hence the offsets 3 and 5.
  if ((h & 0xF0) == 0x90 && (h & 0x0F) > 0) i = 1;  // fixarray
  else if (h == 0xDC && b.size() >= 4) i = 3;       // array16
  else if (h == 0xDD && b.size() >= 6) i = 5;       // array32
  else return std::nullopt;
  if (i >= b.size()) return std::nullopt;
  uint8_t t = b[i];
  // Up to 127 the number is its own byte, and from 128 to 255 it follows the marker 0xCC. These
  // are the forms the writer produces; a type spelled in a wider integer gives no result here,
  // though the full decoder would read it.
  if (t <= 0x7F) return static_cast<MessageType>(t);
  if (t == 0xCC && i + 1 < b.size()) return static_cast<MessageType>(b[i + 1]);
  return std::nullopt;
}

// Measured by really encoding into a temporary buffer, so it cannot drift from the writer, at the
// cost of an allocation. The value is written as an argument: a quaternion counts 18 bytes here
// even though a stream may send it in 10.
size_t EncodedSize(const Value& v) {
  Bytes b;
  ByteSink sink{&b};
  msgpack::packer<ByteSink> pk(sink);
  Writer w{pk, sink};
  w.Value(v);
  return b.size();
}

size_t EncodedSize(const Properties& p) {
  Bytes b;
  ByteSink sink{&b};
  msgpack::packer<ByteSink> pk(sink);
  Writer w{pk, sink};
  // The map header is included, so an empty set still counts one byte.
  w.Props(p);
  return b.size();
}

namespace {
// Applies the reader's value rules to a value in memory, so a sender can find out beforehand what
// the other side would refuse. The two sets of rules must be kept in step. The caller may pass
// null for why; it is written only on failure.
bool CheckValue(const Value& v, bool property, std::string* why) {
  auto fail = [&](const char* w) {
    if (why) *why = w;
    return false;
  };
  auto checkString = [&](const std::string& s) {
    // Strings in values follow the Text rules, so control characters are allowed while length and
    // UTF-8 are checked.
    if (const char* w = CheckString(s.data(), s.size(), Str::Text)) return fail(w);
    return true;
  };
  return std::visit(
      [&](const auto& x) -> bool {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, float>) return std::isfinite(x) ? true : fail("non-finite float");
        else if constexpr (std::is_same_v<T, std::string>) return checkString(x);
        else if constexpr (std::is_same_v<T, Vector3> || std::is_same_v<T, Quaternion>) {
          // The kind is refused before its numbers are looked at, with the same text the reader
          // uses for a property.
          if (property) return fail("Vector3 and Quaternion are not property kinds");
          return x.isFinite() ? true : fail("non-finite float");
        } else if constexpr (std::is_same_v<T, std::vector<bool>> || std::is_same_v<T, std::vector<int>> ||
                             std::is_same_v<T, std::vector<float>> ||
                             std::is_same_v<T, std::vector<std::string>>) {
          // An empty array passes, since its C++ type already names the element kind and the
          // writer sends that along.
          if (x.size() > limits::kMaxArrayElements) return fail("array too long");
          if constexpr (std::is_same_v<T, std::vector<float>>) {
            for (float f : x)
              if (!std::isfinite(f)) return fail("non-finite float");
          }
          if constexpr (std::is_same_v<T, std::vector<std::string>>) {
            for (const std::string& s : x)
              if (!checkString(s)) return false;
          }
          return true;
        } else {
          // Nil, bool and int have no bad values, so nothing is left to check.
          return true;
        }
      },
      v.storage());
}
}  // namespace

bool IsValidProperty(const Value& v, std::string* why) { return CheckValue(v, true, why); }
bool IsValidArgument(const Value& v, std::string* why) { return CheckValue(v, false, why); }

}  // namespace zeph::net::wire
