/*
 * Provides interstitial and rewarded adverts as panels built in the game's own interface. An
 * advert's Show asks the provider for a card, reports the opening and pauses the application; the
 * card then counts down in its Update. Closing runs the card's onClose, which removes the panel,
 * tells the advert and resumes the application. The provider's panel_ is shared by both kinds of
 * advert and is what keeps a second card from opening over the first.
 */
#include "game/flow/local_adverts.h"

#include <cmath>

#include "game/flow/app_context.h"
#include "platform/engine/game_object.h"
#include "platform/engine/reflect.h"
#include "platform/engine/world.h"
#include "platform/render/frontend/ui_build.h"
#include "platform/ui/canvas.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/selectable.h"
#include "platform/ui/text.h"

namespace zeph {

ZEPH_REFLECT(AdvertCard, Component, seconds, rewarded)

namespace {

namespace ui = render::ui;

const Color kCard(0.06f, 0.09f, 0.17f, 1), kAccent(0.35f, 0.85f, 1, 1), kLabel(0.92f, 0.94f, 0.98f, 1);
const Color kDim(0.62f, 0.68f, 0.78f, 1), kButton(0.16f, 0.42f, 0.62f, 1);

const char* const kTaglines[] = {
    "Fly over a small planet, three against three",
    "Capture the beacons before the other team",
    "Escort the cargo ship home",
};

// Builds the whole panel and wires its close button. The root object is returned for later
// removal, and the card component goes out through the last parameter.
GameObject* BuildCard(World& w, bool rewarded, float seconds, AdvertCard** out) {
  GameObject* root = CreateUiObject(w, "AdvertCanvas");
  Canvas* canvas = root->AddComponent<Canvas>();
  canvas->sortOrder = 31000;  // over the game's canvases, under the options panel
  canvas->scaleMode = CanvasScaleMode::Expand;
  canvas->referenceResolution = {1000, 640};
  // Created before the card, so it lies beneath it.
  GameObject* dim = CreateUiObject(w, "Dimmer", &root->transform());
  RectTransformOf(*dim)->Stretch();
  ui::AddImage(dim, Color(0.01f, 0.02f, 0.05f, 0.92f));  // takes every press meant for the game

  GameObject* card = CreateUiObject(w, "Card", &root->transform());
  RectTransformOf(*card)->sizeDelta = {900, 560};
  ui::AddImage(card, kCard);
  ui::AddLabel(w, card, "Kind", 24, 16, 300, 30, rewarded ? "Rewarded video" : "Advert", 20, kDim);
  ui::AddLabel(w, card, "Title", 0, 70, 900, 90, "ZEPH", 80, kAccent, TextAnchor::MiddleCenter);
  Text* tagline = ui::AddLabel(w, card, "Tagline", 0, 170, 900, 50, kTaglines[0], 30, kLabel, TextAnchor::MiddleCenter);

  // A planet with a ship circling it: the card's animation.
  GameObject* planet = ui::Node(w, "Planet", card, 390, 240, 120, 120);
  Image* disc = ui::AddImage(planet, Color(0.22f, 0.5f, 0.85f, 1));
  disc->sprite = AssetRef{"sprites/ui/disc.png"};
  // The picture only decorates and takes no presses; the same goes for the ship.
  disc->raycastTarget = false;
  GameObject* orbit = CreateUiObject(w, "Orbit", &planet->transform());
  GameObject* ship = ui::Node(w, "Ship", orbit, 0, 0, 56, 56);
  Image* jet = ui::AddImage(ship, kLabel);
  jet->sprite = AssetRef{"sprites/ui/jet.png"};
  jet->raycastTarget = false;

  Text* countdown = ui::AddLabel(w, card, "Countdown", 0, 400, 900, 40, "", 26, kDim, TextAnchor::MiddleCenter);
  Text* label = nullptr;
  Button* close = ui::AddButton(w, card, "CloseButton", 330, 460, 240, 70, "Close", kButton, kLabel, &label);

  AdvertCard* c = root->AddComponent<AdvertCard>();
  // Filled in here because Start copies seconds into remaining.
  c->seconds = seconds;
  c->rewarded = rewarded;
  c->countdown = countdown;
  c->buttonLabel = label;
  c->closeButton = close;
  c->emblem = RectTransformOf(*ship);
  c->tagline = tagline;
  // Holds a Ref and tests it, so a press after the card is gone does nothing.
  close->onClick.AddListener([card = Ref<AdvertCard>(c)] {
    if (card) card->Close();
  });
  *out = c;
  return root;
}

}  // namespace

// ---------------------------------------------------------------- the card

void AdvertCard::Start() {
  remaining = seconds;
  Refresh();
}

void AdvertCard::Update() {
  if (closed_) return;  // a skipped card earns nothing in its last frame
  const float dt = world().time().unscaledDeltaTime;
  clock_ += dt;
  if (emblem) {
    // One turn round the planet every 3 s.
    const float a = clock_ * 2.0f * 3.14159265f / 3.0f;
    // The anchors are fractions of the parent, so the ship circles its centre at 0.85 of the
    // parent's size. At 0.75 s the angle is a quarter turn and the anchor is (0.5, 1.35).
    emblem->anchorMin = emblem->anchorMax = {0.5f + 0.85f * std::cos(a), 0.5f + 0.85f * std::sin(a)};
    emblem->pivot = {0.5f, 0.5f};
    emblem->anchoredPosition = {0, 0};
  }
  if (tagline) {
    const int n = static_cast<int>(sizeof(kTaglines) / sizeof(kTaglines[0]));
    // A new line every 2 s, starting over after the last: at 5 s the index is 2, at 6 s it is 3 %
    // 3 = 0.
    tagline->text = kTaglines[static_cast<int>(clock_ / 2.0f) % n];
  }
  // The back key skips or closes, as the button does.
  if (BackKey* back = world().findCtx<BackKey>(); back && back->GetKeyDown()) Close();
  // The back key may just have closed the card. Stopping here keeps that frame from finishing the
  // countdown and earning the reward.
  if (closed_) return;
  if (!finished) {
    remaining -= dt;
    if (remaining <= 0) {
      // Held at zero, so the displayed time cannot go negative.
      remaining = 0;
      // Set before the callback, and with the test above it makes onFinished run once per card.
      finished = true;
      if (onFinished) onFinished();
    }
  }
  Refresh();
}

void AdvertCard::Refresh() {
  // Rounded up: 3.2 s left reads 4, and 0 is not reached while any time remains.
  const int left = static_cast<int>(std::ceil(remaining));
  if (countdown) {
    if (rewarded) countdown->text = finished ? "Reward earned" : "Reward in " + std::to_string(left) + " s";
    else countdown->text = finished ? "" : "Close in " + std::to_string(left) + " s";
  }
  if (buttonLabel) buttonLabel->text = rewarded && !finished ? "Skip" : "Close";
  // A video's button works from the start, as Skip; an interstitial's only after the countdown.
  if (closeButton) closeButton->interactable = rewarded || finished;
}

// Shared by the button and the back key, so the rule for closing early is checked here as well as
// through the button's interactable flag. closed_ lets the handler run only once.
void AdvertCard::Close() {
  if (closed_ || (!rewarded && !finished)) return;
  closed_ = true;
  if (onClose) {
    // Moved to a local first: the handler removes the panel that holds this card, so it must not
    // be running from the card's own member.
    auto close = std::move(onClose);
    onClose = nullptr;
    close();
  }
}

// ---------------------------------------------------------------- the adverts

class LocalInterstitial : public InterstitialAd {
 public:
  explicit LocalInterstitial(LocalAdvertProvider& p) : provider_(p) {}
  void LoadAd() override {
    loaded_ = true;
    if (OnAdLoaded) OnAdLoaded();
  }
  bool IsLoaded() const override { return loaded_; }
  void Show() override {
    // One load pays for one showing. Show also fails while any card is on screen, and in that case
    // the loaded advert is kept for a later try.
    if (!loaded_ || provider_.panel()) {
      if (OnAdFailedToShow) OnAdFailedToShow();
      return;
    }
    loaded_ = false;
    provider_.OpenCard(false, provider_.settings().interstitialSeconds, [this] {
      if (OnAdClosed) OnAdClosed();
    });
    if (OnAdOpening) OnAdOpening();
    // Sent after OnAdOpening, so the listener hears of the opening before the application is
    // paused.
    provider_.world().SendApplicationPause(true);
  }
  // Swaps the card's close handler for one that holds only the provider. The panel is still
  // removed and the application still resumes, but OnAdClosed is no longer called. A rewarded
  // video's card is left as it is.
  ~LocalInterstitial() override {
    // A card of this advert still on screen must not call into it.
    if (GameObject* p = provider_.panel())
      if (auto* card = p->GetComponent<AdvertCard>(); card && !card->rewarded) card->onClose = [&p = provider_] {
        World& w = p.world();
        p.Dismiss();
        w.SendApplicationPause(false);
      };
  }

 private:
  LocalAdvertProvider& provider_;
  bool loaded_ = false;
};

// Follows the interstitial's load and show rules, and adds the start and reward callbacks.
class LocalRewardedVideo : public RewardedVideoAd {
 public:
  explicit LocalRewardedVideo(LocalAdvertProvider& p) : provider_(p) {}
  void LoadAd(const std::string&) override {
    loaded_ = true;
    if (OnAdLoaded) OnAdLoaded();
  }
  bool IsLoaded() const override { return loaded_; }
  void Show() override {
    if (!loaded_ || provider_.panel()) {
      if (OnAdFailedToShow) OnAdFailedToShow();
      return;
    }
    loaded_ = false;
    AdvertCard* card = provider_.OpenCard(true, provider_.settings().videoSeconds, [this] {
      if (OnAdClosed) OnAdClosed();
    });
    // The reward is reported when the countdown ends, not when the card is closed, so OnAdRewarded
    // comes before OnAdClosed. A skipped video never gets here.
    card->onFinished = [this] {
      if (OnAdRewarded) OnAdRewarded(AdReward{"gold", provider_.settings().rewardAmount});
    };
    if (OnAdOpening) OnAdOpening();
    if (OnAdStarted) OnAdStarted();
    provider_.world().SendApplicationPause(true);
  }

 private:
  LocalAdvertProvider& provider_;
  bool loaded_ = false;
};

// ---------------------------------------------------------------- the provider

LocalAdvertProvider::LocalAdvertProvider(World& world, Settings settings)
    : world_(world), settings_(settings), video_(std::make_unique<LocalRewardedVideo>(*this)) {}

// There is nothing to wait for: the callback runs before this returns.
void LocalAdvertProvider::Initialize(std::function<void()> onComplete) {
  if (onComplete) onComplete();
}

std::unique_ptr<InterstitialAd> LocalAdvertProvider::CreateInterstitial(const std::string&) {
  return std::make_unique<LocalInterstitial>(*this);
}

RewardedVideoAd& LocalAdvertProvider::RewardedVideo() { return *video_; }

GameObject* LocalAdvertProvider::panel() const { return panel_.get(); }

// While the World is being torn down the panel is not destroyed from here, but the reference is
// cleared either way, so panel() reads null afterwards.
void LocalAdvertProvider::Dismiss() {
  if (panel_ && !world_.tearingDown()) world_.Destroy(panel_.get());
  panel_ = nullptr;
}

AdvertCard* LocalAdvertProvider::OpenCard(bool rewarded, float seconds, std::function<void()> closed) {
  AdvertCard* card = nullptr;
  panel_ = BuildCard(world_, rewarded, seconds, &card);
  // The order matters: the panel goes first, so panel() is already null when the advert's callback
  // runs, and the application resumes last.
  card->onClose = [this, closed = std::move(closed)] {
    Dismiss();
    if (closed) closed();
    world_.SendApplicationPause(false);
  };
  return card;
}

void LocalAdvertProvider::InstallIn(World& world) {
  AdvertService& service = world.ctx<AdvertService>();
  // A provider that is already set is kept, so calling this again changes nothing.
  if (!service.provider) service.provider = std::make_shared<LocalAdvertProvider>(world);
}

}  // namespace zeph
