/*
 * Queues packets and disconnects in flat vectors, so that a turn's output can be read back in the
 * order it was added. Items hold indexes into the shared peer list and byte arena, not pointers,
 * because both vectors may move as they grow.
 */
#include "server/vesk/outbox.h"

namespace zeph::vesk {

void Outbox::Send(PeerId to, const net::wire::Bytes& bytes, int64_t receivedUs, uint8_t channel,
                  bool reliable) {
  Multicast(std::span<const PeerId>(&to, 1), bytes, receivedUs, channel, reliable);
}

void Outbox::Multicast(std::span<const PeerId> to, const net::wire::Bytes& bytes,
                       int64_t receivedUs, uint8_t channel, bool reliable) {
  if (to.empty()) return;
  Item i;
  i.channel = channel;
  i.reliable = reliable;
  // Both start positions are taken before the inserts below: with 100 bytes stored, a 20-byte
  // packet gets offset 100 and size 20.
  i.offset = static_cast<uint32_t>(arena_.size());
  i.size = static_cast<uint32_t>(bytes.size());
  i.peersBegin = static_cast<uint32_t>(peers_.size());
  i.peersCount = static_cast<uint32_t>(to.size());
  i.receivedUs = receivedUs;
  arena_.insert(arena_.end(), bytes.begin(), bytes.end());
  peers_.insert(peers_.end(), to.begin(), to.end());
  items_.push_back(std::move(i));
}

void Outbox::SendShared(PeerId to, std::shared_ptr<const net::wire::Bytes> bytes) {
  Item i;
  i.peersBegin = static_cast<uint32_t>(peers_.size());
  i.peersCount = 1;
  // Offset and size stay 0, as DataOf looks at `shared` first.
  i.shared = std::move(bytes);
  peers_.push_back(to);
  items_.push_back(std::move(i));
}

void Outbox::Disconnect(PeerId peer, uint32_t data) {
  Item i;
  i.kind = Item::Disconnect;
  i.peersBegin = static_cast<uint32_t>(peers_.size());
  i.peersCount = 1;
  i.disconnectData = data;
  peers_.push_back(peer);
  items_.push_back(std::move(i));
}

void Outbox::Clear() {
  items_.clear();
  peers_.clear();
  arena_.clear();
}

}  // namespace zeph::vesk
