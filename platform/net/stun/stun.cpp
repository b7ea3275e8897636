/*
 * Builds STUN binding messages as byte vectors and reads them back from raw datagrams, with
 * multi-byte fields in big-endian order. Both builders start from one header routine. Both parsers
 * first put the datagram through one structural check and rely on it for their bounds when they
 * read fields. A response also has to echo the caller's transaction id. Nothing is kept between
 * calls, so the caller must hold the id from request to reply.
 */
#include "platform/net/stun/stun.h"

#include <cstring>

namespace zeph::stun {
namespace {

constexpr uint16_t kBindingRequest = 0x0001;
constexpr uint16_t kBindingSuccess = 0x0101;
constexpr uint16_t kMappedAddress = 0x0001;
constexpr uint16_t kXorMappedAddress = 0x0020;
constexpr size_t kHeader = 20;

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
         p[3];
}
void Put16(std::vector<uint8_t>& v, uint16_t x) {
  v.push_back(static_cast<uint8_t>(x >> 8));
  v.push_back(static_cast<uint8_t>(x));
}
void Put32(std::vector<uint8_t>& v, uint32_t x) {
  Put16(v, static_cast<uint16_t>(x >> 16));
  Put16(v, static_cast<uint16_t>(x));
}

std::vector<uint8_t> Header(uint16_t type, uint16_t length, const TransactionId& id) {
  std::vector<uint8_t> v;
  v.reserve(kHeader + length);
  Put16(v, type);
  Put16(v, length);
  Put32(v, kMagicCookie);
  v.insert(v.end(), id.begin(), id.end());
  return v;
}

// Header checks shared by both directions: size, the two zero bits, cookie, length, and the
// attributes tiling the body exactly.
bool WellFormed(const uint8_t* data, size_t size, uint16_t type) {
  if (size < kHeader || size > 548) return false;
  if (Get16(data) != type || Get32(data + 4) != kMagicCookie) return false;
  const size_t length = Get16(data + 2);
  if (length % 4 != 0 || kHeader + length != size) return false;
  for (size_t at = kHeader; at < size;) {
    if (size - at < 4) return false;
    const size_t attrLen = Get16(data + at + 2);
    // The length field leaves out the padding that aligns the next attribute: a length of 5
    // occupies 8 bytes, or 12 with the attribute's own header.
    const size_t padded = (attrLen + 3) & ~size_t{3};
    if (padded > size - at - 4) return false;
    at += 4 + padded;
  }
  return true;
}

}  // namespace

std::vector<uint8_t> BindingRequest(const TransactionId& id) { return Header(kBindingRequest, 0, id); }

std::optional<TransactionId> ParseBindingRequest(const uint8_t* data, size_t size) {
  if (!WellFormed(data, size, kBindingRequest)) return std::nullopt;
  TransactionId id;
  std::memcpy(id.data(), data + 8, id.size());
  return id;
}

std::vector<uint8_t> BindingResponse(const TransactionId& id, const MappedAddress& mapped) {
  // 12 is the 4-byte attribute header plus 8 bytes of value. It must match what is appended below,
  // since WellFormed compares it with the datagram size.
  std::vector<uint8_t> v = Header(kBindingSuccess, 12, id);
  Put16(v, kXorMappedAddress);
  Put16(v, 8);
  v.push_back(0);
  v.push_back(0x01);  // IPv4
  // The port is XORed with the cookie's upper half: 5055 (0x13BF) ^ 0x2112 is sent as 0x32AD, and
  // the parser's same XOR restores it.
  Put16(v, static_cast<uint16_t>(mapped.port ^ (kMagicCookie >> 16)));
  Put32(v, mapped.ipv4 ^ kMagicCookie);
  return v;
}

std::optional<MappedAddress> ParseBindingResponse(const uint8_t* data, size_t size, const TransactionId& id) {
  if (!WellFormed(data, size, kBindingSuccess)) return std::nullopt;
  if (std::memcmp(data + 8, id.data(), id.size()) != 0) return std::nullopt;
  std::optional<MappedAddress> plain;
  for (size_t at = kHeader; at + 4 <= size;) {
    const uint16_t type = Get16(data + at);
    const size_t len = Get16(data + at + 2);
    const uint8_t* value = data + at + 4;
    if ((type == kXorMappedAddress || type == kMappedAddress) && len == 8 && value[1] == 0x01) {
      MappedAddress m{Get32(value + 4), Get16(value + 2)};
      if (type == kMappedAddress) {
        // Kept while the scan goes on, because an XOR-MAPPED-ADDRESS further along takes
        // precedence.
        plain = m;
      } else {
        m.ipv4 ^= kMagicCookie;
        m.port = static_cast<uint16_t>(m.port ^ (kMagicCookie >> 16));
        return m;
      }
    }
    at += 4 + ((len + 3) & ~size_t{3});
  }
  return plain;
}

}  // namespace zeph::stun
