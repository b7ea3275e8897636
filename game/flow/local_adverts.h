// LocalAdvertProvider: the advert provider the game ships. Its adverts are the game's own
// full-screen panels, made without any network: a short animated card about the game with a
// countdown and a close button. Loads complete at once.
//   interstitial   - the close button works once the countdown has run out
//   rewarded video - closing before the countdown has run out skips it (no reward); at the end
//                    it reports the reward, and the button closes it
// The back key does what the button does. Showing one sends the application to the background (World::SendApplicationPause(true)) until
// it is closed; the countdown runs on real time, since game time stands still meanwhile.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/device/advert_provider.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"

namespace zeph {

class AdvertCard;

class Button;
class RectTransform;
class Text;
class World;

class LocalAdvertProvider : public AdvertProvider {
 public:
  struct Settings {
    float interstitialSeconds = 4;  // before the close button works
    float videoSeconds = 6;         // watched to the end to earn the reward
    double rewardAmount = 50;       // gold per watched video
  };
  explicit LocalAdvertProvider(World& world, Settings settings);
  explicit LocalAdvertProvider(World& world) : LocalAdvertProvider(world, Settings{}) {}

  void Initialize(std::function<void()> onComplete) override;
  std::unique_ptr<InterstitialAd> CreateInterstitial(const std::string& adUnitId) override;
  RewardedVideoAd& RewardedVideo() override;

  const Settings& settings() const { return settings_; }
  World& world() const { return world_; }
  // The panel on screen (null when none): "AdvertCanvas".
  GameObject* panel() const;

  // Installs a local provider as the World's advert service unless one is there.
  static void InstallIn(World& world);

 private:
  friend class LocalInterstitial;
  friend class LocalRewardedVideo;
  void Dismiss();
  // Puts a card on screen; closing it removes it, calls closed, and resumes the game.
  AdvertCard* OpenCard(bool rewarded, float seconds, std::function<void()> closed);
  World& world_;
  Settings settings_;
  std::unique_ptr<RewardedVideoAd> video_;
  Ref<GameObject> panel_;
};

// The card on screen; one at a time.
class AdvertCard : public Component {
 public:
  float seconds = 5;       // countdown length
  bool rewarded = false;   // a video (the countdown earns the reward) or an interstitial
  float remaining = 0;
  bool finished = false;   // the countdown has run out
  Ref<Text> countdown;
  Ref<Text> buttonLabel;
  Ref<Button> closeButton;
  Ref<RectTransform> emblem;
  Ref<Text> tagline;
  std::function<void()> onFinished;  // the countdown ran out
  std::function<void()> onClose;     // the button was pressed (when it may be)

  void Start() override;
  void Update() override;
  void Close();

 private:
  void Refresh();
  float clock_ = 0;
  bool closed_ = false;
};

}  // namespace zeph
