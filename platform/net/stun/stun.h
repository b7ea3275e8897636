// STUN binding request and response (RFC 5389), IPv4 only: the public address and port a NAT
// gives a UDP socket. Both sides of self-hosted play use it (the game asks, zeph-master answers).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace zeph::stun {

constexpr uint32_t kMagicCookie = 0x2112A442;
using TransactionId = std::array<uint8_t, 12>;

struct MappedAddress {
  uint32_t ipv4 = 0;  // host byte order
  uint16_t port = 0;
};

// A binding request with no attributes (20 bytes).
std::vector<uint8_t> BindingRequest(const TransactionId& id);

// The transaction id of a well-formed binding request (header, cookie, length matching the
// datagram and attributes inside it); nullopt for anything else.
std::optional<TransactionId> ParseBindingRequest(const uint8_t* data, size_t size);

// A binding success response carrying XOR-MAPPED-ADDRESS.
std::vector<uint8_t> BindingResponse(const TransactionId& id, const MappedAddress& mapped);

// The mapped address of a binding success response for transaction `id` (XOR-MAPPED-ADDRESS,
// or MAPPED-ADDRESS when the server sent only that); nullopt for anything else.
std::optional<MappedAddress> ParseBindingResponse(const uint8_t* data, size_t size, const TransactionId& id);

}  // namespace zeph::stun
