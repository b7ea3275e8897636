// When a worker sends what it has queued. At light load every loop turn sends at once; when the
// worker stays busy most of the time, it holds its output for an interval that stretches with
// the load (up to a bound), so ENet packs what each peer gets into fewer datagrams and the
// worker spends less per message; when the load falls the interval shrinks back to zero. The
// interval starts short and grows gently while the worker is just over its target, fast only
// when it is saturated, so a moderate load settles on a short hold instead of the bound.
//
//   SendPacer pacer(15'000);
//   pacer.AddTurn(now, busyUs);          // after every loop turn
//   if (pacer.Due(now)) { send...; pacer.Sent(now); }
#pragma once

#include <cstdint>

namespace zeph::vesk {

class SendPacer {
 public:
  static constexpr int64_t kWindowUs = 20'000;  // busy share measured over this
  static constexpr int64_t kStartUs = 100;      // first interval when merging begins
  static constexpr double kHigh = 0.85;         // busier than this: a little longer interval
  static constexpr double kSaturated = 0.95;    // busier than this: a much longer interval
  static constexpr double kLow = 0.7;           // idler than this: shorter interval (at half: much shorter)

  // minIntervalUs > 0: a fixed tick below which the interval never goes.
  explicit SendPacer(int64_t maxIntervalUs, int64_t minIntervalUs = 0)
      : max_(maxIntervalUs < 0 ? 0 : maxIntervalUs), min_(minIntervalUs < 0 ? 0 : minIntervalUs), interval_(min_) {}

  // One loop turn ended at `now` after `busyUs` of work (the rest of the time since the last
  // turn was spent waiting).
  void AddTurn(int64_t now, int64_t busyUs);
  bool Due(int64_t now) const { return interval_ == 0 || now - lastSent_ >= interval_; }
  // Microseconds until Due (0 when due).
  int64_t WaitUs(int64_t now) const;
  void Sent(int64_t now) { lastSent_ = now; }
  int64_t intervalUs() const { return interval_; }
  bool holding() const { return interval_ > 0; }

 private:
  int64_t max_;
  int64_t min_;
  int64_t interval_;
  int64_t lastSent_ = 0;
  int64_t windowStart_ = -1;
  int64_t windowBusy_ = 0;
};

}  // namespace zeph::vesk
