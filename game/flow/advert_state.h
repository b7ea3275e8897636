// AdvertState: what the advert provider's handlers report, recorded for the game manager to act
// on from its main thread. Handlers may run on any thread, repeat, or come in any order; every
// entry point locks, and each shown video pays at most once, only after its reward report.
#pragma once

#include <cstdint>
#include <mutex>
#include <set>
#include <vector>

namespace zeph {

struct AdvertState {
  enum class Pay { Gold, Unlock };

  // Handlers.
  void Initialized();
  void InterstitialClosed();
  void VideoClosed();
  void VideoRewarded(int view, double amount);

  // The game manager, on its main thread.
  void InterstitialShown();
  // A new video view paying `pay` (the level to unlock with it); returns its number.
  int BeginView(Pay pay, int level);

  // What is waiting, taken (and cleared) at once.
  struct Results {
    bool initialized = false;  // the provider reported that it is ready
    bool adclosed = false;
    bool videoClosed = false;
    bool unlockReward = false;
    std::vector<int> levelsToUnlock;
    bool coinReward = false;
    int64_t gold = 0;
  };
  Results Take();
  bool AnyPending();

  // The recorded flags, as their names say (read under the lock through Take()).
  bool adclosed = false;
  bool unlockReward = false;
  bool coinReward = false;
  double rewardAmount = 0;  // whole gold, each view's amount rounded half to even

  // A reported amount as whole gold: rounded half to even; not a finite number, or negative: 0;
  // capped at kMaxRewardGold.
  static constexpr int64_t kMaxRewardGold = 1000000;
  static int64_t GoldFor(double amount);

 private:
  struct View {
    Pay pay = Pay::Gold;
    int level = 0;
  };
  std::mutex m_;
  bool initialized_ = false;
  bool interstitialShowing_ = false;
  bool videoClosed_ = false;
  std::vector<View> views_;  // index + 1 is the view number
  std::set<int> paid_;
  std::vector<int> levels_;
};

}  // namespace zeph
