/*
 * Collects advert events as flags and sums under one mutex, so reports and reads may come from
 * different threads. BeginView registers what a video will pay, VideoRewarded books that payment,
 * and Take hands over everything gathered and clears it.
 */
#include "game/flow/advert_state.h"

#include <cmath>

namespace zeph {

// 2.5 gives 2, 3.5 gives 4 and 0.4 gives 0. The limit is tested before the cast, as converting a
// double beyond int64_t is undefined.
int64_t AdvertState::GoldFor(double amount) {
  if (!std::isfinite(amount) || amount <= 0) return 0;
  if (amount >= static_cast<double>(kMaxRewardGold)) return kMaxRewardGold;
  // The default rounding mode rounds halves to the even neighbour.
  return static_cast<int64_t>(std::nearbyint(amount));
}

void AdvertState::Initialized() {
  std::lock_guard lock(m_);
  initialized_ = true;
}

void AdvertState::InterstitialShown() {
  std::lock_guard lock(m_);
  interstitialShowing_ = true;
}

void AdvertState::InterstitialClosed() {
  std::lock_guard lock(m_);
  // Only the close of the interstitial being shown counts; a repeated close is nothing.
  if (!interstitialShowing_) return;
  interstitialShowing_ = false;
  adclosed = true;
}

void AdvertState::VideoClosed() {
  std::lock_guard lock(m_);
  videoClosed_ = true;
}

int AdvertState::BeginView(Pay pay, int level) {
  std::lock_guard lock(m_);
  views_.push_back({pay, level});
  // The id is the new count, so ids start at 1 and stay valid because views are not removed.
  return static_cast<int>(views_.size());
}

void AdvertState::VideoRewarded(int view, double amount) {
  std::lock_guard lock(m_);
  // The insert comes last, so only ids in range are recorded, and a repeated reward for one view
  // pays nothing.
  if (view < 1 || view > static_cast<int>(views_.size()) || !paid_.insert(view).second) return;
  const View& v = views_[static_cast<size_t>(view - 1)];
  if (v.pay == Pay::Gold) {
    coinReward = true;
    rewardAmount += static_cast<double>(GoldFor(amount));
  } else {
    unlockReward = true;
    levels_.push_back(v.level);
  }
}

bool AdvertState::AnyPending() {
  std::lock_guard lock(m_);
  return initialized_ || adclosed || unlockReward || coinReward || videoClosed_;
}

AdvertState::Results AdvertState::Take() {
  std::lock_guard lock(m_);
  Results r;
  r.initialized = initialized_;
  r.adclosed = adclosed;
  r.videoClosed = videoClosed_;
  r.unlockReward = unlockReward;
  // Swapping with the fresh list also empties levels_.
  r.levelsToUnlock.swap(levels_);
  r.coinReward = coinReward;
  r.gold = static_cast<int64_t>(rewardAmount);
  initialized_ = adclosed = unlockReward = coinReward = videoClosed_ = false;
  rewardAmount = 0;
  return r;
}

}  // namespace zeph
