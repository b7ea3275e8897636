// GameManager: the advertising flow. Interstitials between games, rewarded videos that pay gold
// or unlock the mission picked on the level map. The provider's handlers record into `ads`;
// ApplyAdvertResults acts on the records on the main thread.
#include <algorithm>
#include <string>

#include "game/flow/advert_state.h"
#include "game/flow/game_manager.h"
#include "game/flow/level_manager.h"
#include "game/flow/level_select.h"
#include "game/ui/system_message.h"
#include "platform/core/log.h"
#include "platform/device/advert_provider.h"
#include "platform/engine/event.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/engine/world.h"

namespace zeph {

ZEPH_UI_METHOD(GameManager, UserOptToWatchAd)
ZEPH_UI_METHOD(GameManager, UserOptToWatchAdToUnlockLevel)

namespace {

AdvertProvider* Provider(World& world) { return world.ctx<AdvertService>().provider.get(); }

void Ignore() {}

}  // namespace

void GameManager::ActivateAds() {
  if (!ads) ads = std::make_shared<AdvertState>();
  AdvertProvider* provider = Provider(world());
  if (!provider) return;
  // The completion may come later and from another thread: it is only recorded, and the loads
  // start on the main thread.
  std::weak_ptr<AdvertState> state = ads;
  provider->Initialize([state] {
    if (auto s = state.lock()) s->Initialized();
  });
  ApplyAdvertResults();
}

void GameManager::RequestInterstitial() {
  AdvertProvider* provider = Provider(world());
  if (!provider || !ads) return;
  if (interstitial) interstitial->ClearHandlers();
  interstitial = provider->CreateInterstitial(interstitialAdUnit);
  if (!interstitial) return;
  std::weak_ptr<AdvertState> state = ads;
  interstitial->OnAdLoaded = Ignore;
  interstitial->OnAdFailedToLoad = Ignore;
  interstitial->OnAdOpening = Ignore;
  interstitial->OnAdClosed = [state] {
    if (auto s = state.lock()) s->InterstitialClosed();
  };
  // An advert that cannot be shown ends like a closed one, so the restart waiting for it goes on.
  interstitial->OnAdFailedToShow = interstitial->OnAdClosed;
  RequestInterstitialAd();
}

void GameManager::RequestInterstitialAd() {
  if (interstitial) interstitial->LoadAd();
}

void GameManager::RequestRewardedVideoAd() {
  AdvertProvider* provider = Provider(world());
  if (!provider || !ads) return;
  rewardBasedVideo = &provider->RewardedVideo();
  std::weak_ptr<AdvertState> state = ads;
  rewardBasedVideo->OnAdLoaded = Ignore;
  rewardBasedVideo->OnAdFailedToLoad = Ignore;
  rewardBasedVideo->OnAdOpening = Ignore;
  rewardBasedVideo->OnAdStarted = Ignore;
  rewardBasedVideo->OnAdFailedToShow = Ignore;
  rewardBasedVideo->OnAdClosed = [state] {
    if (auto s = state.lock()) s->VideoClosed();
  };
  rewardBasedVideo->OnAdRewarded = nullptr;
  RequestRewardBasedVideo();
}

void GameManager::RequestRewardBasedVideo() {
  if (rewardBasedVideo) rewardBasedVideo->LoadAd(rewardedAdUnit);
}

void GameManager::UserOptToWatchAd() { WatchVideo(false); }
void GameManager::UserOptToWatchAdToUnlockLevel() { WatchVideo(true); }

void GameManager::WatchVideo(bool unlock) {
  Log::Info("Showing Ads");
  if (!rewardBasedVideo || !rewardBasedVideo->IsLoaded()) {
    RequestRewardBasedVideo();
    return;
  }
  Log::Info("Ads Loaded");
  // The reward handler of this view alone: it pays this view once, whatever else repeats.
  const int level = LevelSelect::statics(world()).levelToUnlock;
  const int view = ads->BeginView(unlock ? AdvertState::Pay::Unlock : AdvertState::Pay::Gold, level);
  std::weak_ptr<AdvertState> state = ads;
  rewardBasedVideo->OnAdRewarded = [state, view](const AdReward& reward) {
    if (auto s = state.lock()) s->VideoRewarded(view, reward.amount);
  };
  rewardBasedVideo->Show();
  Log::Info("Ads Show");
}

void GameManager::ShowInterstitialOrReload(bool openingScene) {
  reloadOpeningScene_ = openingScene;
  if (interstitial && interstitial->IsLoaded() && ads) {
    ads->InterstitialShown();
    interstitial->Show();
    return;
  }
  RequestInterstitialAd();
  if (openingScene) world().scenes().LoadScene("OpeningScene");
  else Reload();
}

Routine GameManager::ReloadAfterInterstitial() {
  co_await WaitForSeconds(2);
  if (reloadOpeningScene_) world().scenes().LoadScene("OpeningScene");
  else Reload();
  RequestInterstitial();
}

void GameManager::ApplyAdvertResults() {
  if (!ads) return;
  AdvertState::Results r = ads->Take();
  if (r.initialized) {
    RequestInterstitial();
    RequestRewardedVideoAd();
  }
  if (r.videoClosed) RequestRewardBasedVideo();
  if (r.adclosed) {
    SetTimeScale(1);
    (void)StartCoroutine(ReloadAfterInterstitial());
  }
  LevelManager* lm = LevelManager::Instance(world());
  if (r.unlockReward && lm) {
    for (int level : r.levelsToUnlock) {
      std::vector<int>& unlocked = lm->state.unlockedLevels;
      if (level >= 0 && level < lm->missionCount() &&
          std::find(unlocked.begin(), unlocked.end(), level) == unlocked.end())
        unlocked.push_back(level);
    }
    lm->Save();
    if (levelSelectPanel)
      if (auto* map = levelSelectPanel->GetComponentInChildren<LevelSelect>(true)) map->InitLevels();
  }
  if (r.coinReward) {
    const int n = static_cast<int>(r.gold);
    if (SystemMessage* line = SystemMessage::Instance())
      line->UpdateText("You are rewarded with " + std::to_string(n) + " gold!");
    if (lm) lm->AddGold(n);
  }
}

void GameManager::OnDestroy() {
  // The provider outlives the scene: it must not call into this manager's handlers afterwards.
  // (The shared video's handlers hold this manager's records weakly, and the next manager
  // replaces them.)
  if (interstitial) interstitial->ClearHandlers();
}

}  // namespace zeph
