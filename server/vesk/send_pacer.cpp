/*
 * Adapts the hold interval to the busy share: AddTurn sums work until a window has passed, then
 * lengthens, keeps or shortens the interval.
 */
#include "server/vesk/send_pacer.h"

#include <algorithm>

namespace zeph::vesk {

void SendPacer::AddTurn(int64_t now, int64_t busyUs) {
  if (windowStart_ < 0) windowStart_ = now;
  windowBusy_ += busyUs;
  const int64_t span = now - windowStart_;
  if (span < kWindowUs) return;
  const double busy = static_cast<double>(windowBusy_) / static_cast<double>(span);
  windowStart_ = now;
  windowBusy_ = 0;
  if (busy > kHigh) {
    // At 1000 us, a share of 0.9 gives 1150 and 0.96 gives 1500.
    const int64_t longer = busy > kSaturated ? interval_ * 3 / 2 : interval_ * 23 / 20;
    interval_ = std::min(max_, std::max(kStartUs, longer));
  } else if (busy < kLow && interval_ > 0) {
    interval_ = busy < kLow / 2 ? interval_ / 2 : interval_ * 17 / 20;
    // Shrinking by fractions would linger near zero; 100 becomes 85 and so 0.
    if (interval_ < kStartUs) interval_ = 0;
  }
  // Applied last, so the minimum wins even over `max_`.
  interval_ = std::max(interval_, min_);
}

int64_t SendPacer::WaitUs(int64_t now) const {
  if (interval_ == 0) return 0;
  return std::max<int64_t>(0, interval_ - (now - lastSent_));
}

}  // namespace zeph::vesk
