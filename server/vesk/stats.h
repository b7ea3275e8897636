// Counters of one worker and a latency histogram; the server sums them for its stats line.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace zeph::vesk {

// Log-linear histogram of microseconds: exact below 64 us, then 16 buckets per power of two.
// Percentiles are accurate to about 6 %.
class LatencyHistogram {
 public:
  void Add(int64_t micros);
  void Merge(const LatencyHistogram& o);
  // What was added since `earlier` (a copy taken before from the same histogram).
  LatencyHistogram Since(const LatencyHistogram& earlier) const;
  void Clear() { *this = LatencyHistogram(); }
  uint64_t count() const { return count_; }
  int64_t Percentile(double p) const;  // 0 when empty
  int64_t max() const { return max_; }

 private:
  static constexpr int kLinear = 64;
  static constexpr int kSub = 16;
  static constexpr int kBuckets = kLinear + kSub * 26;
  static int Bucket(int64_t v);
  static int64_t BucketValue(int b);
  std::array<uint64_t, kBuckets> buckets_{};
  uint64_t count_ = 0;
  int64_t max_ = 0;
};

struct NodeCounters {
  uint64_t messagesIn = 0;
  uint64_t bytesIn = 0;
  uint64_t messagesOut = 0;  // one per recipient
  uint64_t bytesOut = 0;
  uint64_t droppedMalformed = 0;
  uint64_t droppedForbidden = 0;
  uint64_t droppedRate = 0;
  uint64_t droppedOversized = 0;
  uint64_t droppedOther = 0;      // not in a room, before the handshake
  uint64_t bufferRefused = 0;     // buffered entries refused by the room's cap
  uint64_t kicked = 0;
  uint64_t refusedHandshakes = 0;
  uint64_t roomsCreated = 0;
  uint64_t roomsClosed = 0;
  uint64_t joins = 0;
  uint64_t redirects = 0;
  uint64_t streamsCoalesced = 0;  // stream entries replaced by a newer one before sending
  uint64_t streamRelaysSplit = 0; // flushes whose relay went out in several pieces
  uint64_t callsIn = 0;           // remote calls received, each call of a batch counted
  uint64_t methodsNumbered = 0;   // method names given a room number
  uint64_t datagramsOut = 0;      // UDP datagrams sent (ENet packs several messages in one)
  uint64_t sendCalls = 0;         // system calls that sent them (one carries many when batched)
  uint64_t datagramsMerged = 0;   // datagrams of ENet's joined to another to the same peer
  uint64_t datagramsIn = 0;       // UDP datagrams received
  uint64_t receiveCalls = 0;      // system calls that took them (one takes many when batched)
  uint64_t busyUs = 0;            // time spent in loop turns (the rest is waiting)
  uint64_t halfOpenDropped = 0;   // connects never acknowledged, dropped to free their slot

  void Add(const NodeCounters& o);
  uint64_t drops() const {
    return droppedMalformed + droppedForbidden + droppedRate + droppedOversized + droppedOther;
  }
};

// Gauges and counters of a worker at one moment.
struct NodeSnapshot {
  int rooms = 0;
  int sessions = 0;  // connected peers past the handshake
  int players = 0;   // active actors in rooms
  int inactivePlayers = 0;
  uint64_t bufferedBytes = 0;
  int64_t sendDelayUs = 0;  // how long output is held now (0: sent at once)
  int peerSlotsWalked = 0;  // ENet peer slots walked per pass (in use plus the margin)
  NodeCounters counters;
  LatencyHistogram latency;  // receive-to-send of relayed messages
};

}  // namespace zeph::vesk
