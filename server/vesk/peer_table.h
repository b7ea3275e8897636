// A worker's ENet peer slots, kept small and free.
//
// ENet walks every slot of a host up to `peerCount` several times per service call, in use or
// not. The table is allocated for the configured peers, but the part ENet walks is kept to the
// highest slot in use plus a margin for new connects (ENet fills the lowest free slot first),
// so an idle slot costs nothing per turn.
//
// A connect that is never acknowledged (a spoofed or flooding source) holds a slot in ENet for
// 5-30 s; here it is dropped after `halfOpenTimeoutMs`, and whenever fewer than `reserve` slots
// are free the oldest half-open ones go at once, so real clients always find a free slot.
//
//   PeerTable table(host, reserve, halfOpenTimeoutMs);
//   table.Fit();        // after every enet_host_service
//   table.Sweep(now);   // every few milliseconds (SweepDue tells when)
//   table.Release();    // before enet_host_destroy
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct _ENetHost;

namespace zeph::vesk {

class PeerTable {
 public:
  static constexpr size_t kMargin = 256;  // free slots kept in the walked part for connects

  PeerTable(_ENetHost* host, size_t reserve, uint32_t halfOpenTimeoutMs);

  // Grows or shrinks the walked part to the slots in use plus the margin.
  void Fit();
  bool SweepDue(int64_t nowUs) const;
  // Drops half-open connections past their time, and the oldest ones while the reserve is short.
  void Sweep(int64_t nowUs);
  // Gives ENet back the whole table (needed before enet_host_destroy).
  void Release();

  size_t walked() const;
  size_t allocated() const { return allocated_; }
  size_t used() const { return used_; }  // as of the last sweep
  uint64_t halfOpenExpired() const { return expired_; }
  uint64_t halfOpenEvicted() const { return evicted_; }

 private:
  struct Slot {
    uint32_t connectId = 0;
    int64_t sinceUs = 0;  // first seen half-open (0: not half-open)
  };
  _ENetHost* host_;
  size_t allocated_;
  size_t reserve_;
  int64_t timeoutUs_;
  std::vector<Slot> slots_;
  std::vector<size_t> halfOpen_;
  size_t used_ = 0;
  int64_t lastSweepUs_ = 0;
  uint64_t expired_ = 0, evicted_ = 0;
};

}  // namespace zeph::vesk
