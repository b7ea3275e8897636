// The advertising flow of the game manager with a provider the test drives: every order of the
// provider's reports, failures, and the return to the foreground. Gold and unlocks are paid once
// per completed view, never for a skipped or failed one. Then the shipped local adverts.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "game/flow/app_context.h"
#include "game/flow/game_manager.h"
#include "game/flow/game_world.h"
#include "game/flow/level_button.h"
#include "game/flow/level_manager.h"
#include "game/flow/level_select.h"
#include "game/flow/local_adverts.h"
#include "game/ui/system_message.h"
#include "platform/core/log.h"
#include "platform/device/advert_provider.h"
#include "platform/engine/game_object.h"
#include "platform/engine/storage/settings_store.h"
#include "platform/ui/selectable.h"
#include "platform/ui/text.h"

namespace zeph {
namespace {

using test::GameWorld;

// Adverts whose reports the test sends. Loads succeed unless told otherwise; a show sends the
// application away, as a full-screen advert does.
struct TestAds {
  // Read at each load, so a test that wants the start-up loads to fail has to clear it before the
  // game boots.
  bool loadsSucceed = true;
  int interstitialsCreated = 0;
  int interstitialLoads = 0;
  int interstitialShows = 0;
  int videoLoads = 0;
  int videoShows = 0;
  // The unit passed to the latest video load.
  std::string videoUnit;
};

class TestInterstitial : public InterstitialAd {
 public:
  TestInterstitial(World& w, TestAds& s) : world_(w), s_(s) {}
  void LoadAd() override {
    ++s_.interstitialLoads;
    loaded_ = s_.loadsSucceed;
    // The result is reported from inside LoadAd, before it returns, and only if a handler has been
    // set.
    const auto& report = loaded_ ? OnAdLoaded : OnAdFailedToLoad;
    if (report) report();
  }
  bool IsLoaded() const override { return loaded_; }
  void Show() override {
    ++s_.interstitialShows;
    // A loaded advert is good for one show; the next show needs a new load.
    loaded_ = false;
    // Show only sends the application away. No closing report follows and nothing brings the game
    // back until the test sends both, which lets each test choose their order.
    world_.SendApplicationPause(true);
  }

 private:
  World& world_;
  TestAds& s_;
  bool loaded_ = false;
};

class TestVideo : public RewardedVideoAd {
 public:
  TestVideo(World& w, TestAds& s) : world_(w), s_(s) {}
  // Unlike the interstitial, the video sends no report about its load; the result is only seen
  // through IsLoaded.
  void LoadAd(const std::string& unit) override {
    ++s_.videoLoads;
    s_.videoUnit = unit;
    loaded_ = s_.loadsSucceed;
  }
  bool IsLoaded() const override { return loaded_; }
  void Show() override {
    ++s_.videoShows;
    loaded_ = false;
    world_.SendApplicationPause(true);
  }
  // Changes the loaded state directly, without a load and without touching the counters.
  void SetLoaded(bool on) { loaded_ = on; }

 private:
  World& world_;
  TestAds& s_;
  bool loaded_ = false;
};

class TestAdvertProvider : public AdvertProvider {
 public:
  // The video keeps a reference to ads, so ads has to be declared, and therefore built, before
  // video_.
  explicit TestAdvertProvider(World& w) : world_(w), video_(w, ads) {}
  // Completes at once, so whatever the game does after initialization happens within the boot and
  // the counters can be checked right after it.
  void Initialize(std::function<void()> onComplete) override { onComplete(); }
  std::unique_ptr<InterstitialAd> CreateInterstitial(const std::string&) override {
    ++ads.interstitialsCreated;
    auto ad = std::make_unique<TestInterstitial>(world_, ads);
    // A plain pointer to the newest interstitial, whose ownership goes to the caller. It may be
    // used only while the caller keeps that advert alive.
    last = ad.get();
    return ad;
  }
  RewardedVideoAd& RewardedVideo() override { return video_; }
  TestVideo& video() { return video_; }

  TestAds ads;
  InterstitialAd* last = nullptr;

 private:
  World& world_;
  TestVideo video_;
};

class AdvertFlowTest : public ::testing::Test {
 protected:
  // One World at a time: the old one goes first, so the current World is the new one.
  void Fresh(const std::string& settings = ":memory:") {
    // The provider holds a reference to the World inside g, so the fixture gives up its share
    // before that World is destroyed.
    provider.reset();
    g.reset();
    g = std::make_unique<GameWorld>(settings);
  }
  void Boot(const std::string& settings = ":memory:") {
    Fresh(settings);
    provider = std::make_shared<TestAdvertProvider>(g->world);
    // Installed between creating the World and booting the game, because the first interstitial
    // and video are loaded during the boot.
    g->world.ctx<AdvertService>().provider = provider;
    ASSERT_TRUE(g->Boot());
  }
  GameManager& gm() { return *g->gm(); }
  World& world() { return g->world; }
  int64_t Gold() { return g->lm()->state.lithium; }
  void ToLevelMap() { g->ToLevelMap(); }
  // Brings the application back and runs two frames, giving work that waits for the foreground a
  // chance to run.
  void Resume() {
    world().SendApplicationPause(false);
    world().Run(2);
  }
  // Calls whichever handler is set at this moment. A test that needs the handler of an earlier
  // view has to copy it before the next show.
  void Rewarded(double amount) { provider->video().OnAdRewarded(AdReward{"gold", amount}); }
  void VideoClosed() { provider->video().OnAdClosed(); }
  // Returns an empty string when there is no message object or it has no text, so a failed search
  // in it reads as a missing notice.
  std::string Notice() {
    SystemMessage* m = SystemMessage::Instance();
    return m && m->systemText ? m->systemText->text : std::string();
  }

  std::unique_ptr<GameWorld> g;
  std::shared_ptr<TestAdvertProvider> provider;
  LogCapture log;
};

TEST_F(AdvertFlowTest, StartUpLoadsAnInterstitialAndAVideo) {
  Boot();
  EXPECT_EQ(provider->ads.interstitialsCreated, 1);
  EXPECT_EQ(provider->ads.interstitialLoads, 1);
  EXPECT_EQ(provider->ads.videoLoads, 1);
  EXPECT_EQ(provider->ads.videoUnit, gm().rewardedAdUnit);
  // The provider has a single rewarded video object that is reused for every view, while
  // interstitials are created anew.
  EXPECT_EQ(gm().rewardBasedVideo, &provider->video());
}

TEST_F(AdvertFlowTest, GoldVideoPaysTheAmountRoundedHalfToEven) {
  struct Case { double amount; int64_t paid; };
  // Ties go to the even neighbour: 2.5 pays 2 but 3.5 pays 4. 0.4 rounds down to nothing, and a
  // negative amount pays 0 rather than taking gold away.
  for (const Case c : {Case{2.5, 2}, Case{3.5, 4}, Case{50, 50}, Case{0.4, 0}, Case{-20, 0}}) {
    // Each case gets a new game, so its counters and gold do not depend on the case before.
    Boot();
    const int64_t before = Gold();
    gm().UserOptToWatchAd();
    ASSERT_EQ(provider->ads.videoShows, 1);
    EXPECT_EQ(world().time().timeScale, 0.0f) << "the advert has the screen";
    Rewarded(c.amount);
    VideoClosed();
    Resume();
    EXPECT_EQ(Gold() - before, c.paid) << c.amount;
    EXPECT_NE(Notice().find("You are rewarded with " + std::to_string(c.paid) + " gold!"), std::string::npos)
        << c.amount << ": " << Notice();
    // One load came from the start-up and one from the close.
    EXPECT_EQ(provider->ads.videoLoads, 2) << "a closed video loads the next";
    EXPECT_TRUE(log.Contains("Showing Ads") && log.Contains("Ads Loaded") && log.Contains("Ads Show"));
  }
}

// What the provider reports after a gold video was shown, in order, and the gold it must pay.
enum class Step { Rewarded, Closed, FailedToShow, Resume, Away };

TEST_F(AdvertFlowTest, EveryOrderOfReportsPaysACompletedViewOnceAndASkippedOneNever) {
  struct Case { const char* name; std::vector<Step> steps; int64_t paid; };
  using S = Step;
  // Neither a close nor the return ends a view for good: a reward that arrives after either is
  // still paid. Once it is paid, further rewards, closes and returns add nothing.
  const Case cases[] = {
      {"reward, close, back", {S::Rewarded, S::Closed, S::Resume}, 50},
      {"close, reward, back", {S::Closed, S::Rewarded, S::Resume}, 50},
      {"reward twice, close twice", {S::Rewarded, S::Rewarded, S::Closed, S::Closed, S::Resume}, 50},
      {"back first, then the late reports", {S::Resume, S::Rewarded, S::Closed}, 50},
      {"reward repeated after the return", {S::Rewarded, S::Closed, S::Resume, S::Rewarded, S::Away, S::Resume}, 50},
      {"skipped: closed without reward", {S::Closed, S::Resume}, 0},
      {"failed to show", {S::FailedToShow, S::Resume}, 0},
      {"away and back twice, skipped", {S::Resume, S::Away, S::Closed, S::Resume}, 0},
  };
  for (const Case& c : cases) {
    Boot();
    const int64_t before = Gold();
    gm().UserOptToWatchAd();
    for (Step s : c.steps) {
      switch (s) {
        case S::Rewarded: Rewarded(50); break;
        case S::Closed: VideoClosed(); break;
        case S::FailedToShow: provider->video().OnAdFailedToShow(); break;
        case S::Resume: Resume(); break;
        // Runs a frame while away, so that leaving and returning are not collapsed into one step.
        case S::Away: world().SendApplicationPause(true); world().Run(1); break;
      }
    }
    // Extra frames let a delayed payment arrive before the gold is compared, which matters most
    // for the cases that must pay nothing.
    world().Run(5);
    EXPECT_EQ(Gold() - before, c.paid) << c.name;
    // Nothing is left to pay later either.
    world().SendApplicationPause(true);
    Resume();
    EXPECT_EQ(Gold() - before, c.paid) << c.name << ", after another return";
  }
}

TEST_F(AdvertFlowTest, TwoWatchedVideosPayTwiceAndAStaleReportOfTheFirstNothingMore) {
  Boot();
  const int64_t before = Gold();
  gm().UserOptToWatchAd();
  Rewarded(30);
  // A copy, because the second view sets a handler of its own. Calling it later imitates a
  // provider that repeats an old report.
  auto firstViewReward = provider->video().OnAdRewarded;  // the first view's handler, kept
  VideoClosed();
  Resume();
  provider->video().SetLoaded(true);
  gm().UserOptToWatchAd();
  // Arrives while the second view is open, where it could be mistaken for that view's reward.
  firstViewReward(AdReward{"gold", 30});  // a late repeat of the first view
  Rewarded(20);
  VideoClosed();
  Resume();
  // 30 for the first view and 20 for the second. Paying the late repeat as well would give 80.
  EXPECT_EQ(Gold() - before, 50);
}

TEST_F(AdvertFlowTest, AVideoNotLoadedShowsNothingAndStartsALoad) {
  Fresh();
  // Written out instead of calling Boot, since loading has to be made to fail before the game
  // starts.
  provider = std::make_shared<TestAdvertProvider>(g->world);
  provider->ads.loadsSucceed = false;
  g->world.ctx<AdvertService>().provider = provider;
  ASSERT_TRUE(g->Boot());
  // Taken after the boot, so the check below counts only the load started by the request.
  const int loads = provider->ads.videoLoads;
  gm().UserOptToWatchAd();
  EXPECT_EQ(provider->ads.videoShows, 0);
  EXPECT_EQ(provider->ads.videoLoads, loads + 1);
  EXPECT_TRUE(log.Contains("Showing Ads"));
  EXPECT_FALSE(log.Contains("Ads Loaded"));
  EXPECT_EQ(world().time().timeScale, 0.0f);  // the start menu's, untouched
}

TEST_F(AdvertFlowTest, AWatchedUnlockVideoUnlocksThePickedMissionAndSavesIt) {
  // A settings file on disk rather than in memory, so that the second Boot at the end can read
  // what the first game stored.
  test::TempDir dir;
  const std::string store = dir.str() + "/settings.db";
  Boot(store);
  ToLevelMap();
  LevelSelect* map = gm().levelSelectPanel->GetComponentInChildren<LevelSelect>(true);
  ASSERT_NE(map, nullptr);
  // Levels are counted from 0 here but from 1 in the map's object names, so index 4 is the button
  // Level5.
  const int locked = 4;
  ASSERT_TRUE(std::find(g->lm()->state.unlockedLevels.begin(), g->lm()->state.unlockedLevels.end(), locked) ==
              g->lm()->state.unlockedLevels.end());
  // Stands in for the player's pick on the map; the unlock video takes the mission from here.
  LevelSelect::statics(world()).levelToUnlock = locked;

  // Skipped: nothing unlocks.
  gm().UserOptToWatchAdToUnlockLevel();
  VideoClosed();
  Resume();
  // Refers into the running game's state. It ends with that game, so the check after the second
  // Boot fetches the list again.
  auto& unlocked = g->lm()->state.unlockedLevels;
  EXPECT_EQ(std::count(unlocked.begin(), unlocked.end(), locked), 0);

  // Watched (the reward reported twice): unlocked once, stored, the map rebuilt.
  gm().UserOptToWatchAdToUnlockLevel();
  Rewarded(1);
  Rewarded(1);
  VideoClosed();
  Resume();
  // Counts entries instead of only looking for one, so a second reward that added the mission
  // again would show up as 2.
  EXPECT_EQ(std::count(unlocked.begin(), unlocked.end(), locked), 1);
  const int64_t gold = Gold();
  EXPECT_EQ(gold, g->lm()->state.lithium) << "an unlock pays no gold";
  GameObject* button = world().Find("Canvas/LevelSelectPanel/LevelScroll/Viewport/Content/Level" + std::to_string(locked + 1));
  ASSERT_NE(button, nullptr);
  auto* marks = button->GetComponent<LevelButton>();
  ASSERT_NE(marks, nullptr);
  EXPECT_FALSE(marks->lockImage && marks->lockImage->activeSelf()) << "the map shows the mission unlocked";

  Boot(store);
  const auto& again = g->lm()->state.unlockedLevels;
  EXPECT_EQ(std::count(again.begin(), again.end(), locked), 1) << "the unlock was saved";
}

TEST_F(AdvertFlowTest, ARestartShowsTheInterstitialAndReloadsTwoSecondsAfterItClosed) {
  Boot();
  ToLevelMap();
  gm().RestartGame();
  world().Run(1);
  EXPECT_EQ(provider->ads.interstitialShows, 1);
  EXPECT_EQ(gm().gameState, GameState::INITIALIZED) << "the game waits behind the advert";
  // No report has come from the advert, and no amount of waiting may replace it: the restart has
  // no timeout.
  world().Run(300);
  EXPECT_EQ(gm().gameState, GameState::INITIALIZED);

  // Kept because provider->last moves on to the new interstitial when the game reloads.
  InterstitialAd* shown = provider->last;
  shown->OnAdClosed();
  shown->OnAdClosed();  // a repeated close counts once
  Resume();
  // The two frames in Resume and these 1.5 s stay below the 2 s wait; the further second takes it
  // past the end.
  g->Seconds(1.5f);
  EXPECT_EQ(gm().gameState, GameState::INITIALIZED) << "not before 2 s";
  EXPECT_EQ(provider->ads.interstitialsCreated, 1);
  g->Seconds(1);
  EXPECT_EQ(gm().gameState, GameState::INLEVELSELECT) << "reloaded";
  EXPECT_EQ(provider->ads.interstitialsCreated, 2) << "a new interstitial";
  EXPECT_EQ(provider->ads.interstitialLoads, 2) << "and it is loading";
  // The late second close of the old advert starts nothing more.
  g->Seconds(3);
  // If the repeated close had started a second wait, another reload would have created a third
  // interstitial by now.
  EXPECT_EQ(provider->ads.interstitialsCreated, 2);
}

TEST_F(AdvertFlowTest, ARestartWithoutALoadedInterstitialReloadsAtOnceAndLoadsOne) {
  Fresh();
  provider = std::make_shared<TestAdvertProvider>(g->world);
  provider->ads.loadsSucceed = false;
  g->world.ctx<AdvertService>().provider = provider;
  ASSERT_TRUE(g->Boot());
  ToLevelMap();
  const int loads = provider->ads.interstitialLoads;
  gm().RestartGame();
  world().Run(1);
  EXPECT_EQ(provider->ads.interstitialShows, 0);
  // One frame is enough: with nothing to show, the 2 s wait is skipped as well.
  EXPECT_EQ(gm().gameState, GameState::INLEVELSELECT);
  EXPECT_EQ(provider->ads.interstitialLoads, loads + 1);
}

TEST_F(AdvertFlowTest, AnInterstitialThatFailsToShowLetsTheRestartGoOn) {
  Boot();
  ToLevelMap();
  gm().RestartGame();
  // A failed show has to count as the end of the advert, because no close will follow and the
  // restart would otherwise wait forever.
  provider->last->OnAdFailedToShow();
  Resume();
  g->Seconds(2.5f);
  EXPECT_EQ(gm().gameState, GameState::INLEVELSELECT);
}

TEST_F(AdvertFlowTest, WithoutAProviderRestartsReloadAtOnce) {
  Fresh();
  ASSERT_TRUE(g->Boot());
  ToLevelMap();
  // Must do nothing when no provider is installed, and must not get in the way of the restart that
  // follows.
  gm().UserOptToWatchAd();  // nothing to show
  gm().RestartGame();
  world().Run(1);
  EXPECT_EQ(gm().gameState, GameState::INLEVELSELECT);
}

TEST_F(AdvertFlowTest, TheBackKeyIsTheAdvertsWhileItHasTheScreen) {
  Boot();
  ToLevelMap();
  ASSERT_EQ(gm().gameState, GameState::INLEVELSELECT);
  gm().UserOptToWatchAd();
  // The key is pressed while the application is away, so the game must neither act on it now nor
  // keep it for later.
  world().ctx<BackKey>().Press();
  world().Run(2);
  EXPECT_EQ(gm().gameState, GameState::INLEVELSELECT) << "the map stays behind the advert";
  VideoClosed();
  Resume();
  world().ctx<BackKey>().Press();
  world().Run(2);
  EXPECT_EQ(gm().gameState, GameState::INITIALIZED) << "back in the foreground the key leaves the map";
}

// ---------------------------------------------------------------- the shipped local adverts

class LocalAdvertTest : public AdvertFlowTest {
 protected:
  void BootLocal() {
    Fresh();
    LocalAdvertProvider::InstallIn(g->world);
    // The cast holds because InstallIn has just put a provider of this type into the service. The
    // service keeps ownership; local only looks at it.
    local = static_cast<LocalAdvertProvider*>(g->world.ctx<AdvertService>().provider.get());
    ASSERT_TRUE(g->Boot());
  }
  // Searches the scene on each call, since every advert builds its card anew. Returns null when no
  // advert is open, so tests check it before the first use.
  Button* CloseButton() {
    GameObject* b = world().Find("AdvertCanvas/Card/CloseButton");
    return b ? b->GetComponent<Button>() : nullptr;
  }
  std::string Label(const char* path) {
    GameObject* t = world().Find(path);
    return t && t->GetComponent<Text>() ? t->GetComponent<Text>()->text : "";
  }
  LocalAdvertProvider* local = nullptr;
};

TEST_F(LocalAdvertTest, AWatchedVideoPaysAtTheCloseAndASkippedOneNothing) {
  BootLocal();
  const int64_t before = Gold();
  // Skipped after 2 s.
  gm().UserOptToWatchAd();
  world().Run(1);
  ASSERT_NE(local->panel(), nullptr);
  EXPECT_EQ(world().time().timeScale, 0.0f);
  // The countdown goes on although timeScale is 0, so it cannot depend on the game's scaled time.
  g->Seconds(2);
  EXPECT_EQ(Label("AdvertCanvas/Card/CloseButton/Text"), "Skip");
  EXPECT_NE(Label("AdvertCanvas/Card/Countdown").find("Reward in"), std::string::npos);
  ASSERT_NE(CloseButton(), nullptr);
  CloseButton()->Press();
  world().Run(3);
  EXPECT_EQ(local->panel(), nullptr);
  EXPECT_EQ(Gold(), before);

  // Watched to the end: the reward, then the close, pays the provider's amount once.
  gm().UserOptToWatchAd();
  world().Run(1);
  // Half a second beyond the video's length, so that the countdown has surely ended whatever the
  // frame steps add up to.
  g->Seconds(local->settings().videoSeconds + 0.5f);
  EXPECT_EQ(Label("AdvertCanvas/Card/Countdown"), "Reward earned");
  EXPECT_EQ(Label("AdvertCanvas/Card/CloseButton/Text"), "Close");
  EXPECT_EQ(Gold(), before) << "paid on the return, not behind the advert";
  CloseButton()->Press();
  world().Run(3);
  EXPECT_EQ(Gold(), before + 50);
  // Leaves time for a second payment to show itself, if there were one.
  g->Seconds(3);
  EXPECT_EQ(Gold(), before + 50);
}

TEST_F(LocalAdvertTest, TheInterstitialClosesOnlyAfterItsCountdown) {
  BootLocal();
  ToLevelMap();
  gm().RestartGame();
  world().Run(1);
  ASSERT_NE(local->panel(), nullptr);
  ASSERT_NE(CloseButton(), nullptr);
  EXPECT_FALSE(CloseButton()->interactable);
  // Pressing a button that is not interactable must have no effect, so the panel is expected to be
  // still there.
  CloseButton()->Press();
  world().Run(1);
  EXPECT_NE(local->panel(), nullptr);
  g->Seconds(local->settings().interstitialSeconds + 0.5f);
  EXPECT_TRUE(CloseButton()->interactable);
  CloseButton()->Press();
  world().Run(1);
  EXPECT_EQ(local->panel(), nullptr);
  // Covers the 2 s the game manager waits between the close and the reload.
  g->Seconds(2.5f);
  EXPECT_EQ(gm().gameState, GameState::INLEVELSELECT);
}

}  // namespace
}  // namespace zeph

namespace zeph {
namespace {

TEST_F(LocalAdvertTest, TheBackKeySkipsAVideoAndClosesAnInterstitialOnlyWhenItMay) {
  BootLocal();
  ToLevelMap();
  const int64_t before = Gold();
  gm().UserOptToWatchAd();
  world().Run(1);
  // Stops 0.1 s before the reward is due, the latest point at which a skip must still cost the
  // player the reward.
  g->Seconds(local->settings().videoSeconds - 0.1f);
  world().ctx<BackKey>().Press();
  world().Run(1);
  EXPECT_EQ(local->panel(), nullptr) << "skipped";
  // Runs well past the moment the countdown would have ended, to show that closing the panel also
  // stopped the reward.
  g->Seconds(2);
  EXPECT_EQ(Gold(), before) << "a skip in the last moments earns nothing";
  // The key press was used up by the advert; had it reached the map as well, the game would have
  // left the level selection.
  EXPECT_EQ(gm().gameState, GameState::INLEVELSELECT);

  gm().RestartGame();
  world().Run(1);
  ASSERT_NE(local->panel(), nullptr);
  world().ctx<BackKey>().Press();
  world().Run(1);
  EXPECT_NE(local->panel(), nullptr) << "the interstitial's countdown is still running";
  // The refused key press does not restart the countdown: waiting its full length from here is
  // enough for the next press to close the advert.
  g->Seconds(local->settings().interstitialSeconds + 0.5f);
  world().ctx<BackKey>().Press();
  world().Run(1);
  EXPECT_EQ(local->panel(), nullptr);
}

}  // namespace
}  // namespace zeph
