// The advertising service the game asks for full-screen adverts: interstitials shown between
// games, and rewarded videos that report a reward when watched to the end.
//
// A provider may call the handlers from any thread and in any order (a reward before or after
// the close, a close repeated, a failure instead of a show); the game's handlers only record what
// happened, and the game acts on it on its main thread. Showing an advert sends the application
// to the background (World::SendApplicationPause(true)) and closing it brings it back.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace zeph {

struct AdReward {
  std::string type;
  double amount = 0;
};

// One interstitial advert of one ad unit.
class InterstitialAd {
 public:
  virtual ~InterstitialAd() = default;
  virtual void LoadAd() = 0;
  virtual bool IsLoaded() const = 0;
  virtual void Show() = 0;
  // Clears every handler; the provider calls none of them afterwards.
  void ClearHandlers() {
    OnAdLoaded = OnAdFailedToLoad = OnAdOpening = OnAdClosed = OnAdFailedToShow = nullptr;
  }

  std::function<void()> OnAdLoaded, OnAdFailedToLoad, OnAdOpening, OnAdClosed, OnAdFailedToShow;
};

// The provider's one rewarded-video object, loaded for an ad unit at a time.
class RewardedVideoAd {
 public:
  virtual ~RewardedVideoAd() = default;
  virtual void LoadAd(const std::string& adUnitId) = 0;
  virtual bool IsLoaded() const = 0;
  virtual void Show() = 0;
  void ClearHandlers() {
    OnAdLoaded = OnAdFailedToLoad = OnAdOpening = OnAdStarted = OnAdClosed = OnAdFailedToShow = nullptr;
    OnAdRewarded = nullptr;
  }

  std::function<void()> OnAdLoaded, OnAdFailedToLoad, OnAdOpening, OnAdStarted, OnAdClosed, OnAdFailedToShow;
  std::function<void(const AdReward&)> OnAdRewarded;
};

class AdvertProvider {
 public:
  virtual ~AdvertProvider() = default;
  // Starts the service; onComplete runs once it is ready (at once or later).
  virtual void Initialize(std::function<void()> onComplete) = 0;
  virtual std::unique_ptr<InterstitialAd> CreateInterstitial(const std::string& adUnitId) = 0;
  virtual RewardedVideoAd& RewardedVideo() = 0;
};

// The provider of one World, kept in its context (world.ctx<AdvertService>()); empty until the
// game installs one.
struct AdvertService {
  std::shared_ptr<AdvertProvider> provider;
};

}  // namespace zeph
