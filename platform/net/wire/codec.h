// MessagePack encoding and strict decoding of the Vesk messages.
// Decoding never throws and never trusts a length: anything that is not exactly one valid
// message (wrong type or count of fields, out-of-range numbers, invalid UTF-8, control
// characters in names, non-finite floats, nested arrays in values, trailing bytes, sizes above
// the limits of protocol.h) is rejected with a short reason.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/net/wire/messages.h"

namespace zeph::net::wire {

using Bytes = std::vector<uint8_t>;

struct DecodeStatus {
  bool ok = false;
  std::string error;  // empty when ok
  explicit operator bool() const { return ok; }
};

// Encoding clears `out` first and reuses its capacity.
void EncodeTo(const ClientMessage& m, Bytes& out);
void EncodeTo(const ServerMessage& m, Bytes& out);
Bytes Encode(const ClientMessage& m);
Bytes Encode(const ServerMessage& m);

DecodeStatus DecodeClientMessage(std::span<const uint8_t> bytes, ClientMessage& out);
DecodeStatus DecodeServerMessage(std::span<const uint8_t> bytes, ServerMessage& out);

// The message type of an encoded message without decoding the rest (nullopt if the start is
// not "array with a known type"). Cheap: reads at most a few bytes.
std::optional<MessageType> PeekType(std::span<const uint8_t> bytes);

// Encoded size of a value or a property map (what the caps of a room count).
size_t EncodedSize(const Value& v);
size_t EncodedSize(const Properties& p);

// Checks the rules a decoded value obeys (kinds allowed, no nested arrays, finite floats,
// string limits), for values built in code before they are sent.
bool IsValidProperty(const Value& v, std::string* why = nullptr);
bool IsValidArgument(const Value& v, std::string* why = nullptr);

}  // namespace zeph::net::wire
