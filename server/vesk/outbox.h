// What the room logic wants sent: packets to one or many peers, and disconnects. The logic
// appends; the transport sends everything and clears it, keeping the capacity.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/net/wire/codec.h"

namespace zeph::vesk {

using PeerId = uint32_t;

class Outbox {
 public:
  struct Item {
    enum Kind : uint8_t { Packet, Disconnect } kind = Packet;
    uint8_t channel = net::wire::kReliableChannel;
    bool reliable = true;
    uint32_t offset = 0, size = 0;         // into the arena, unless `shared` is set
    uint32_t peersBegin = 0, peersCount = 0;
    uint32_t disconnectData = 0;
    int64_t receivedUs = 0;                // when the message that caused it arrived (0: none)
    std::shared_ptr<const net::wire::Bytes> shared;
  };

  void Send(PeerId to, const net::wire::Bytes& bytes, int64_t receivedUs = 0,
            uint8_t channel = net::wire::kReliableChannel, bool reliable = true);
  void Multicast(std::span<const PeerId> to, const net::wire::Bytes& bytes, int64_t receivedUs = 0,
                 uint8_t channel = net::wire::kReliableChannel, bool reliable = true);
  void SendShared(PeerId to, std::shared_ptr<const net::wire::Bytes> bytes);
  // Disconnect after what was queued for the peer has gone out.
  void Disconnect(PeerId peer, uint32_t data);

  const std::vector<Item>& items() const { return items_; }
  std::span<const PeerId> PeersOf(const Item& i) const {
    return {peers_.data() + i.peersBegin, i.peersCount};
  }
  std::span<const uint8_t> DataOf(const Item& i) const {
    if (i.shared) return {i.shared->data(), i.shared->size()};
    return {arena_.data() + i.offset, i.size};
  }
  bool empty() const { return items_.empty(); }
  void Clear();

 private:
  std::vector<Item> items_;
  std::vector<PeerId> peers_;
  std::vector<uint8_t> arena_;
};

}  // namespace zeph::vesk
