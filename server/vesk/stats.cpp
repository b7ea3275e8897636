/*
 * Sorts delays into a fixed set of buckets, so percentiles need no stored samples, and sums
 * counters across workers. Bucket and BucketValue are two halves of one mapping and must change
 * together. Nothing here locks; callers use their own copy or their own thread.
 */
#include "server/vesk/stats.h"

#include <algorithm>
#include <bit>

namespace zeph::vesk {

int LatencyHistogram::Bucket(int64_t v) {
  if (v < 0) v = 0;
  if (v < kLinear) return static_cast<int>(v);
  // Example: 100 has its top bit at 6, the next four bits give 9, so the bucket is 64 + 0 + 9 =
  // 73. BucketValue(73) gives 100 + 2 = 102.
  const int msb = 63 - std::countl_zero(static_cast<uint64_t>(v));  // >= 6
  const int sub = static_cast<int>((v >> (msb - 4)) & (kSub - 1));
  const int b = kLinear + (msb - 6) * kSub + sub;
  // Larger values all share the last bucket.
  return std::min(b, kBuckets - 1);
}

int64_t LatencyHistogram::BucketValue(int b) {
  if (b < kLinear) return b;
  const int msb = (b - kLinear) / kSub + 6;
  const int sub = (b - kLinear) % kSub;
  // Middle of the bucket.
  const int64_t lo = (int64_t{1} << msb) + (static_cast<int64_t>(sub) << (msb - 4));
  return lo + ((int64_t{1} << (msb - 4)) / 2);
}

void LatencyHistogram::Add(int64_t micros) {
  ++buckets_[Bucket(micros)];
  ++count_;
  max_ = std::max(max_, micros);
}

void LatencyHistogram::Merge(const LatencyHistogram& o) {
  for (int i = 0; i < kBuckets; ++i) buckets_[i] += o.buckets_[i];
  count_ += o.count_;
  max_ = std::max(max_, o.max_);
}

LatencyHistogram LatencyHistogram::Since(const LatencyHistogram& earlier) const {
  LatencyHistogram d;
  for (int i = 0; i < kBuckets; ++i) {
    d.buckets_[i] = buckets_[i] >= earlier.buckets_[i] ? buckets_[i] - earlier.buckets_[i] : 0;
    d.count_ += d.buckets_[i];
    // The exact maximum of the period is unknown, so the highest bucket with new samples stands
    // in, capped below by the overall maximum.
    if (d.buckets_[i]) d.max_ = std::max(d.max_, BucketValue(i));
  }
  d.max_ = std::min(d.max_, max_);
  return d;
}

int64_t LatencyHistogram::Percentile(double p) const {
  if (count_ == 0) return 0;
  // The rank starts at 1: with 200 samples, p99 is the 198th smallest.
  const uint64_t rank = std::max<uint64_t>(1, static_cast<uint64_t>(p / 100.0 * count_ + 0.5));
  uint64_t seen = 0;
  for (int i = 0; i < kBuckets; ++i) {
    seen += buckets_[i];
    if (seen >= rank) return std::min(BucketValue(i), max_);
  }
  return max_;
}

void NodeCounters::Add(const NodeCounters& o) {
  messagesIn += o.messagesIn;
  bytesIn += o.bytesIn;
  messagesOut += o.messagesOut;
  bytesOut += o.bytesOut;
  droppedMalformed += o.droppedMalformed;
  droppedForbidden += o.droppedForbidden;
  droppedRate += o.droppedRate;
  droppedOversized += o.droppedOversized;
  droppedOther += o.droppedOther;
  bufferRefused += o.bufferRefused;
  kicked += o.kicked;
  refusedHandshakes += o.refusedHandshakes;
  roomsCreated += o.roomsCreated;
  roomsClosed += o.roomsClosed;
  joins += o.joins;
  redirects += o.redirects;
  streamsCoalesced += o.streamsCoalesced;
  streamRelaysSplit += o.streamRelaysSplit;
  callsIn += o.callsIn;
  methodsNumbered += o.methodsNumbered;
  datagramsOut += o.datagramsOut;
  sendCalls += o.sendCalls;
  datagramsMerged += o.datagramsMerged;
  datagramsIn += o.datagramsIn;
  receiveCalls += o.receiveCalls;
  busyUs += o.busyUs;
  halfOpenDropped += o.halfOpenDropped;
}

}  // namespace zeph::vesk
