// The local player's heads-up display: its start state, bars, blink, end screens, planet icons,
// capture bars, kill lines, the single Instance, and the pointer filter of hidden panels.
#include "game/ui/player_gui_ref.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/common/game_events.h"
#include "game/common/part_interfaces.h"
#include "game/flow/level_manager.h"
#include "game/ui/ignore_ui_raycast_when_inactive.h"
#include "platform/core/log.h"
#include "platform/engine/game_object.h"
#include "platform/render/components/immediate_gui.h"
#include "platform/ui/canvas.h"
#include "platform/ui/event_system.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"
#include "support/test_world.h"

namespace zeph {
namespace {

// Expected colours are spelled out here instead of being read from the display, so that a changed
// default makes a test fail.
const Color kGreen{0, 1, 0, 1};
const Color kBlue{0, 0, 1, 1};
const Color kYellow{1, 0.92f, 0.016f, 1};

// Compares the four channels separately, alpha included, with room for the rounding that blending
// leaves.
bool Near(Color a, Color b) {
  return std::abs(a.r - b.r) < 1e-3f && std::abs(a.g - b.g) < 1e-3f && std::abs(a.b - b.b) < 1e-3f &&
         std::abs(a.a - b.a) < 1e-3f;
}

// A kill feed that counts the display's drawing passes.
class CountingFeed : public Component, public KillFeedView {
 public:
  void Display(ImmediateGui&) override { ++draws; }
  int draws = 0;
};

class PlayerGUIRefTest : public test::WorldTest {
 protected:
  void SetUp() override {
    // The level manager and its lithium come before the display, whose gold texts are expected to
    // show 1234 from the start.
    levels = world.CreateGameObject("LevelManager")->AddComponent<LevelManager>();
    levels->state.lithium = 1234;
    hud = Build("HUD");
    // Written after the display has woken but before its first frame, so the start step in
    // Frames(1) has to be what empties both tables.
    hud->playerNames[5] = "stale";  // a table left from an earlier match
    hud->playerTeams[5] = 1;
    Frames(1);
  }

  GameObject* Node(const std::string& name, GameObject* parent) {
    return CreateUiObject(world, name, parent ? &parent->transform() : nullptr);
  }
  Slider* Bar(const std::string& name, GameObject* parent) {
    Slider* s = Node(name, parent)->AddComponent<Slider>();
    // With a range up to 100, the tests can read bar values as percentages.
    s->maxValue = 100;
    return s;
  }
  Image* Img(const std::string& name, GameObject* parent) { return Node(name, parent)->AddComponent<Image>(); }
  Text* Label(const std::string& name, GameObject* parent, const std::string& text) {
    Text* t = Node(name, parent)->AddComponent<Text>();
    t->text = text;
    return t;
  }

  // A display with every widget of its data model, authored visible (as a scene editor leaves it).
  PlayerGUIRef* Build(const std::string& name) {
    GameObject* root = Node(name, nullptr);
    // Inactive while the widgets are attached, so the display wakes at SetActive(true) below with
    // its references already filled in.
    root->SetActive(false);
    root->AddComponent<Canvas>();
    PlayerGUIRef* g = root->AddComponent<PlayerGUIRef>();
    // These four are left active here, so the start state test proves that the display itself
    // hides them.
    g->Victory = Node("Victory", root);
    g->Defeat = Node("Defeat", root);
    g->TeleportMap = Node("TeleportMap", root);
    g->ShopButton = Node("ShopButton", root);
    g->thrustSlider = Bar("Thrust", root);
    g->thrustImage = Img("ThrustFill", root);
    g->healthSlider = Bar("Health", root);
    g->healthImage = Img("HealthFill", root);
    g->energySlider = Bar("Energy", root);
    g->energyImage = Img("EnergyFill", root);
    g->goldText = Label("Gold", root, "");
    g->UIgoldText = Label("UIGold", root, "");
    g->RewardgoldText = Label("Reward", root, "");
    g->mineralText = Label("Mineral", root, "0");
    g->metalText = Label("Metal", root, "0");
    g->popDisplay = Label("Population", root, "0");
    g->objectiveText = Label("Objective", root, "");
    g->blueText = Label("BlueLives", root, "");
    g->redText = Label("RedLives", root, "");
    g->blueCaptureSlider = Bar("BlueCapture", root);
    g->redCaptureSlider = Bar("RedCapture", root);
    // Three icons make 0 to 2 the valid planet indices.
    for (int i = 0; i < 3; ++i) g->planetsImage.push_back(Img("Planet" + std::to_string(i), root));
    // Indexed by team number: 0 is white for no team, then 1 and 2. Any higher number has no
    // entry.
    g->teamColor = {Color::white(), {0.2f, 0.4f, 1, 1}, {1, 0.3f, 0.3f, 1}};
    g->towers = {Node("Tower0", root)};
    root->SetActive(true);
    return g;
  }

  LevelManager* levels = nullptr;
  PlayerGUIRef* hud = nullptr;
};

TEST_F(PlayerGUIRefTest, StartsWithEndScreensMapAndShopHiddenAndTablesEmpty) {
  EXPECT_FALSE(hud->Victory->activeSelf());
  EXPECT_FALSE(hud->Defeat->activeSelf());
  EXPECT_FALSE(hud->TeleportMap->activeSelf());
  EXPECT_FALSE(hud->ShopButton->activeSelf());
  EXPECT_TRUE(hud->playerNames.empty());
  EXPECT_TRUE(hud->playerTeams.empty());
  EXPECT_EQ(hud->goldText->text, "1234 G");
  EXPECT_EQ(hud->UIgoldText->text, "1234");
  EXPECT_TRUE(Near(hud->healthImage->color, kGreen));
  EXPECT_TRUE(Near(hud->energyImage->color, kBlue));
  // The danger flag is kept per world, not in the display, so it is read through statics(world).
  EXPECT_FALSE(PlayerGUIRef::statics(world).danger);
  // Readouts that mining and the match fill later keep what the scene gave them.
  EXPECT_EQ(hud->mineralText->text, "0");
  EXPECT_EQ(hud->popDisplay->text, "0");
}

TEST_F(PlayerGUIRefTest, DefaultColours) {
  // Created outside any object and never woken, so it shows the bare member defaults.
  PlayerGUIRef fresh;
  EXPECT_TRUE(Near(fresh.zeroThrustColor, kYellow));
  EXPECT_TRUE(Near(fresh.fullThrustColor, kBlue));
  EXPECT_TRUE(Near(fresh.zeroHealthColor, {1, 0, 0, 1}));
  EXPECT_TRUE(Near(fresh.fullHealthColor, kGreen));
  EXPECT_TRUE(Near(fresh.fullEnergyColor, kBlue));
}

TEST_F(PlayerGUIRefTest, OneDisplayPerWorld) {
  EXPECT_EQ(PlayerGUIRef::Instance(), hud);
  // Wakes while the first display is already Instance; the frame after it lets the surplus object
  // be removed.
  PlayerGUIRef* second = Build("HUD2");
  Frames(1);
  EXPECT_EQ(PlayerGUIRef::Instance(), hud);
  EXPECT_EQ(world.Find("HUD2"), nullptr) << "the second display removes its own object";
  (void)second;

  // Instance is the display that woke: one on an inactive object is not searched for, and
  // becomes Instance when its object wakes.
  World other(test::TestOptions());
  // Instance takes no world and answers for the one in scope. It is null below although the
  // fixture's world has a display.
  World::Scope s(other);
  GameObject* hidden = other.CreateGameObject("Hidden");
  hidden->SetActive(false);
  PlayerGUIRef* h = hidden->AddComponent<PlayerGUIRef>();
  EXPECT_EQ(PlayerGUIRef::Instance(), nullptr);
  hidden->SetActive(true);
  EXPECT_EQ(PlayerGUIRef::Instance(), h);
}

TEST_F(PlayerGUIRefTest, ThrustBarAndColour) {
  struct Case {
    float speed, max, bar, blend;
  };
  // The bar is speed over maximum in percent, and the blend is the same share from 0 to 1. 15 of
  // 10 stops at 100, and a maximum of 0 gives an empty bar instead of a division by zero.
  const Case cases[] = {{5, 10, 50, 0.5f}, {0, 10, 0, 0}, {10, 10, 100, 1}, {15, 10, 100, 1}, {7, 0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.speed << " of " << c.max);
    hud->UpdateThrustUI(c.speed, c.max);
    EXPECT_NEAR(hud->thrustSlider->value, c.bar, 1e-3f);
    EXPECT_TRUE(Near(hud->thrustImage->color, Color::Lerp(kYellow, kBlue, c.blend)));
  }
  // Halfway between yellow and blue, spelled out.
  hud->UpdateThrustUI(5, 10);
  // Red is 1 / 2, green 0.92 / 2 = 0.46 and blue (0.016 + 1) / 2 = 0.508.
  EXPECT_TRUE(Near(hud->thrustImage->color, {0.5f, 0.46f, 0.508f, 1}));
}

TEST_F(PlayerGUIRefTest, HealthBlinksBelowAnExactThirdAndStopsAbove) {
  LogCapture log;
  hud->UpdateHealthUI(40, 100);
  EXPECT_TRUE(log.Contains("PGR UpdateHealthUI"));
  EXPECT_NEAR(hud->healthSlider->value, 40, 1e-3f);
  EXPECT_FALSE(PlayerGUIRef::statics(world).danger);

  // 30 lies below a third of 100, so the blink starts; 40 above did not start it.
  hud->UpdateHealthUI(30, 100);
  EXPECT_TRUE(PlayerGUIRef::statics(world).danger);
  // The blink: green, 0.1 s later red, 0.1 s later green again.
  std::vector<bool> red;
  // Six samples 0.1 s apart only have to catch both colours, so the test does not depend on where
  // in the blink it begins.
  for (int i = 0; i < 6; ++i) {
    red.push_back(Near(hud->healthImage->color, Color::red()));
    world.RunSeconds(0.1f, 0.02f);
  }
  EXPECT_NE(std::count(red.begin(), red.end(), true), 0);
  EXPECT_NE(std::count(red.begin(), red.end(), false), 0);

  // 34 is just over the limit. The colour is checked before another frame runs, so the call itself
  // must restore green, even if the blink was on red.
  hud->UpdateHealthUI(34, 100);
  EXPECT_FALSE(PlayerGUIRef::statics(world).danger);
  EXPECT_TRUE(Near(hud->healthImage->color, kGreen));
  // Half a second is long enough for several colour changes if the blink were still running.
  world.RunSeconds(0.5f, 0.02f);
  EXPECT_TRUE(Near(hud->healthImage->color, kGreen)) << "the blink has stopped";

  // 100 / 3 exactly: 33.3 is below, 33.34 is not.
  hud->UpdateHealthUI(33.34f, 100);
  EXPECT_FALSE(PlayerGUIRef::statics(world).danger);
  hud->UpdateHealthUI(33.3f, 100);
  EXPECT_TRUE(PlayerGUIRef::statics(world).danger);
  // A second fall while blinking starts no second blink: one rise stops it for good.
  hud->UpdateHealthUI(10, 100);
  hud->UpdateHealthUI(90, 100);
  world.RunSeconds(0.5f, 0.02f);
  EXPECT_TRUE(Near(hud->healthImage->color, kGreen));
}

TEST_F(PlayerGUIRefTest, BarsHideAtZero) {
  hud->UpdateHealthUI(0, 100);
  EXPECT_FALSE(hud->healthImage->enabled());
  EXPECT_NEAR(hud->healthSlider->value, 0, 1e-3f);
  // 50 of 200 fills a quarter: the bar shows the share of the maximum, not the health points. The
  // image that zero had hidden must come back as well.
  hud->UpdateHealthUI(50, 200);
  EXPECT_TRUE(hud->healthImage->enabled());
  EXPECT_NEAR(hud->healthSlider->value, 25, 1e-3f);

  hud->UpdateEnergyUI(0, 130);
  EXPECT_FALSE(hud->energyImage->enabled());
  // The same rule for energy: 65 of 130 is 50 percent.
  hud->UpdateEnergyUI(65, 130);
  EXPECT_TRUE(hud->energyImage->enabled());
  EXPECT_NEAR(hud->energySlider->value, 50, 1e-3f);
}

TEST_F(PlayerGUIRefTest, EndScreensAndMap) {
  LogCapture log;
  hud->ShowVictoryScreen();
  EXPECT_TRUE(hud->Victory->activeSelf());
  EXPECT_FALSE(hud->Defeat->activeSelf());
  EXPECT_TRUE(log.Contains("Victory"));
  // Called while the victory screen is still up, to show that each end screen replaces the other.
  hud->ShowDefeatScreen();
  EXPECT_FALSE(hud->Victory->activeSelf());
  EXPECT_TRUE(hud->Defeat->activeSelf());
  EXPECT_TRUE(log.Contains("Defeat"));
  hud->OpenMap();
  EXPECT_TRUE(hud->TeleportMap->activeSelf());
  hud->CloseMap();
  EXPECT_FALSE(hud->TeleportMap->activeSelf());
}

TEST_F(PlayerGUIRefTest, PlanetIconsAndCaptureBars) {
  // The planet index comes first, then the team, so this paints the third icon in team 1's colour.
  hud->UpdatePlanetsGUI(2, 1);
  EXPECT_TRUE(Near(hud->planetsImage[2]->color, hud->teamColor[1]));
  EXPECT_TRUE(Near(hud->planetsImage[0]->color, Color::white()));
  hud->UpdatePlanetsGUI(3, 1);   // no fourth icon
  hud->UpdatePlanetsGUI(0, 7);   // no colour for team 7
  // Team 2 is valid here, so only the negative index can be the reason to ignore the call.
  hud->UpdatePlanetsGUI(-1, 2);
  // Still white, so neither team 7 nor index -1 reached the first icon.
  EXPECT_TRUE(Near(hud->planetsImage[0]->color, Color::white()));
  // Capture progress arrives as a percentage and goes to the bar unchanged.
  hud->UpdateBlueSlider(40);
  hud->UpdateRedSlider(75);
  EXPECT_NEAR(hud->blueCaptureSlider->value, 40, 1e-3f);
  EXPECT_NEAR(hud->redCaptureSlider->value, 75, 1e-3f);
}

TEST_F(PlayerGUIRefTest, KillLinesFromTheNameAndTeamTables) {
  std::vector<std::string> queued;
  // Listens to the world's events, since showKillMessage publishes its line instead of handing it
  // to a feed.
  world.events().Subscribe<KillFeedLine>([&](const KillFeedLine& news) { queued.push_back(news.line); });
  // Added after the display's first frame, so the display can only find it by searching again
  // later.
  auto* feed = world.CreateGameObject("KillFeed")->AddComponent<CountingFeed>();
  feed->transform().SetParent(&hud->transform());
  // The third name contains both separators of a kill line: "|" between segments and ";" between a
  // colour and its text.
  hud->playerNames = {{1001, "Ann"}, {2001, "Bob"}, {3001, "Cy|0,1,0;x"}};
  hud->playerTeams = {{1001, 1}, {2001, 2}, {3001, 3}};

  hud->showKillMessage(1001, 2001);
  hud->showKillMessage(2001, 1001);
  hud->showKillMessage(3001, 1001);  // team 3: dropped
  hud->showKillMessage(1001, 9999);  // unknown ship: dropped
  EXPECT_TRUE(queued.empty()) << "news waits for the frame's event phase";
  // One frame delivers the queued events, in the order of the calls; the two dropped kills leave
  // no gap.
  Frames(1);
  ASSERT_EQ(queued.size(), 2u);
  EXPECT_EQ(queued[0], "0.3,0.4,1;Ann|1,1,1; splashed |1,0.4,0.5;Bob");
  EXPECT_EQ(queued[1], "1,0.4,0.5;Bob|1,1,1; splashed |0.3,0.4,1;Ann");
  // A name cannot add segments or colours of its own.
  EXPECT_EQ(hud->KillLine(2001, 3001), "1,0.4,0.5;Bob|1,1,1; splashed |0.3,0.4,1;Cy 0,1,0 x");

  // The HUD is not walked for a feed each frame: one added later is found within a second,
  // then drawn each pass.
  Frames(61);
  // The frame in which the feed is found is not fixed, so the count so far is noted and only the
  // increase over the next two frames is checked exactly.
  const int seen = feed->draws;
  EXPECT_GE(seen, 1) << "found within a second";
  Frames(2);
  EXPECT_EQ(feed->draws, seen + 2) << "the display draws the kill feed each pass";
}

TEST(IgnoreUiRaycastWhenInactive, HiddenPanelsTakeNoTouches) {
  World world(test::TestOptions());
  World::Scope scope(world);
  GameObject* root = CreateUiObject(world, "Canvas");
  // The root fills the screen, so the 400 by 400 panel has an area to sit in and covers the
  // screen's centre.
  RectTransformOf(*root)->Stretch();
  root->AddComponent<Canvas>();
  GameObject* panel = CreateUiObject(world, "Panel", &root->transform());
  RectTransformOf(*panel)->sizeDelta = {400, 400};
  panel->AddComponent<Image>();
  auto* filter = panel->AddComponent<IgnoreUiRaycastWhenInactive>();
  EventSystem& es = world.ctx<EventSystem>();
  // The screen size is set before the frame below, so the layout and the point tested use the same
  // 1920 by 1080.
  es.SetScreenSize({1920, 1080});
  world.Run(1);
  const Vector2 centre{960, 540};
  EXPECT_TRUE(filter->IsRaycastLocationValid(centre));
  // Checked while visible, so the refusal after hiding cannot come from a point that misses the
  // panel.
  EXPECT_FALSE(es.RaycastAll(centre).empty());
  // Hides the parent while the panel's own active flag stays on, so the filter has to go by
  // whether the panel is active in the hierarchy.
  root->SetActive(false);
  EXPECT_FALSE(filter->IsRaycastLocationValid(centre));
}

}  // namespace
}  // namespace zeph
