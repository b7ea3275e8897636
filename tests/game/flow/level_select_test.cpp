/*
 * Runs the real start-up through GameWorld and checks what the level map and the mission briefing
 * show for a given progress record. Open() stores the record, boots, enters story mode and finds
 * the LevelSelect component; the tests then read the marks on the mission buttons or press them.
 * Button positions, mission indices and the entries of the stored level lists all count from 0,
 * while the button labels count from 1.
 */
#include <gtest/gtest.h>

#include "game/flow/game_manager.h"
#include "game/flow/game_world.h"
#include "game/flow/level_button.h"
#include "game/flow/level_manager.h"
#include "game/flow/level_select.h"
#include "game/flow/mission_briefing.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/scroll_rect.h"
#include "platform/ui/selectable.h"
#include "platform/ui/text.h"

namespace zeph {
namespace {

class LevelSelectTest : public ::testing::Test {
 protected:
  // Boots with a stored record (none: a fresh install) and opens the level map.
  void Open(const SaveState* stored = nullptr) {
    // Has to happen before Boot(), because the level manager reads the record when it is created.
    if (stored) g.world.settings().SetString("VuvidedSave", stored->ToXml());
    ASSERT_TRUE(g.Boot());
    // Agreeing in memory lets a fresh install reach the level map without the policyAgreed() step
    // that GameWorld::ToLevelMap() takes.
    g.lm()->state.policyAgreed = true;
    g.gm()->StartSPGame();
    g.world.Run(2);
    ASSERT_EQ(g.gm()->gameState, GameState::INLEVELSELECT);
    select = g.gm()->levelSelectPanel->GetComponent<LevelSelect>();
    ASSERT_NE(select, nullptr);
  }
  // Follows the child order of the panel and skips children without a Button, so position i is the
  // button of mission index i.
  std::vector<Button*> Buttons() {
    std::vector<Button*> out;
    for (Transform* t : select->levelPanel->children())
      if (auto* b = t->gameObject().GetComponent<Button>()) out.push_back(b);
    return out;
  }
  // A reference to nothing counts as off.
  static bool On(const Ref<GameObject>& go) { return go && go->activeSelf(); }
  static LevelButton& Marks(Button* b) { return *b->GetComponent<LevelButton>(); }

  test::GameWorld g;
  LevelSelect* select = nullptr;
};

TEST_F(LevelSelectTest, AFreshInstallOffersMissionOneOnly) {
  Open();
  auto buttons = Buttons();
  ASSERT_EQ(buttons.size(), 12u);
  for (size_t i = 0; i < buttons.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(buttons[i]->GetComponentInChildren<Text>()->text, std::to_string(i + 1));
    EXPECT_EQ(On(Marks(buttons[i]).lockImage), i != 0);
    EXPECT_EQ(On(Marks(buttons[i]).sightImage), i == 0);
    EXPECT_FALSE(On(Marks(buttons[i]).jetImage));
  }
  EXPECT_EQ(select->currentButton.get(), buttons[0]);
  EXPECT_FALSE(select->levelLocked);
}

// The lists decide the marks, not completedLevel alone: index 1 lies below completedLevel 3 but is
// missing from unlockedLevels, so it stays locked. levelsUpdated is true to stop the load from
// filling in 0, 1 and 2.
TEST_F(LevelSelectTest, AfterWinningMissionThreeItShowsTheCompletedMark) {
  SaveState s;
  s.policyAgreed = s.levelsUpdated = true;
  s.completedLevel = 3;
  s.completedLevels = {2};
  s.unlockedLevels = {2, 3};
  Open(&s);
  auto buttons = Buttons();
  EXPECT_TRUE(On(Marks(buttons[2]).jetImage));
  EXPECT_FALSE(On(Marks(buttons[2]).lockImage));
  EXPECT_TRUE(On(Marks(buttons[3]).sightImage)) << "the next mission is highlighted";
  EXPECT_FALSE(On(Marks(buttons[3]).lockImage));
  EXPECT_TRUE(On(Marks(buttons[1]).lockImage));
  EXPECT_EQ(select->currentButton.get(), buttons[3]);
  EXPECT_EQ(g.gm()->missionLevel, 3);
}

// levelsUpdated stays false, so the load fills the lists with 0 to 11 and each button gets its
// completed mark. completedLevel 12 is one past the last index, so the highlight stops at 11.
TEST_F(LevelSelectTest, WithEverythingDoneTheLastMissionIsHighlighted) {
  SaveState s;
  s.policyAgreed = true;
  s.completedLevel = 12;
  Open(&s);
  auto buttons = Buttons();
  EXPECT_EQ(select->currentButton.get(), buttons[11]);
  EXPECT_TRUE(On(Marks(buttons[11]).sightImage));
  for (Button* b : buttons) EXPECT_TRUE(On(Marks(b).jetImage));
}

TEST_F(LevelSelectTest, ALockedMissionIsOfferedNotStarted) {
  Open();
  auto buttons = Buttons();
  buttons[5]->Press();
  EXPECT_TRUE(select->levelLocked);
  EXPECT_EQ(LevelSelect::statics(g.world).levelToUnlock, 5);
  EXPECT_TRUE(On(Marks(buttons[5]).unlocker));
  EXPECT_TRUE(On(Marks(buttons[5]).sightImage));
  EXPECT_FALSE(On(Marks(buttons[0]).sightImage));
  Transform* start = select->transform().Find("StartButton");
  ASSERT_NE(start, nullptr);
  EXPECT_FALSE(start->gameObject().activeSelf()) << "no Start button that does nothing";
  select->StartGame();
  // Waits longer than the 2.1 s that are enough for an unlocked mission below, so a delayed start
  // would be noticed.
  g.Seconds(3);
  EXPECT_FALSE(g.gm()->gameStarted);

  buttons[0]->Press();
  EXPECT_TRUE(start->gameObject().activeSelf());
  EXPECT_FALSE(select->levelLocked);
  EXPECT_FALSE(On(Marks(buttons[5]).unlocker));
  EXPECT_EQ(g.gm()->missionLevel, 0);
  EXPECT_EQ(g.lm()->missionLevel, 0);
  select->StartGame();
  EXPECT_TRUE(On(select->halo));
  // The halo is moved under the chosen button, and as first child it is drawn before its siblings.
  EXPECT_EQ(select->halo->transform().parent(), &buttons[0]->transform());
  EXPECT_EQ(select->halo->transform().GetSiblingIndex(), 0) << "drawn behind the button";
  g.Seconds(2.1f);
  EXPECT_TRUE(g.gm()->gameStarted);
}

TEST_F(LevelSelectTest, TheNextMissionIsScrolledIntoView) {
  SaveState s;
  s.policyAgreed = true;
  s.completedLevel = 4;
  Open(&s);
  g.world.Run(1);
  Transform& button = Buttons()[4]->transform();
  // Content, viewport and button offsets should add up to zero. With a viewport at -20 and a
  // button at -300, the content would have to sit at 320.
  const float viewportY = select->scrollRect->viewport->localPosition().y;
  // The content was moved so the button sits at the viewport's centre line.
  EXPECT_NEAR(select->scrollRect->content->localPosition().y,
              -(viewportY + button.localPosition().y), 1.0f);
  EXPECT_GT(select->scrollRect->content->localPosition().y, 0.0f);
}

TEST_F(LevelSelectTest, TheBriefingTypesTheMissionText) {
  Open();
  g.gm()->showMissionDetails();
  auto* briefing = g.gm()->missionPanel->GetComponent<MissionBriefing>();
  ASSERT_NE(briefing, nullptr);
  const Mission& m = *g.lm()->missions()[0];
  EXPECT_EQ(briefing->missionImage->sprite, m.enemyPhoto);
  // The text may have gained its first character already, so ten more frames leave 9 to 11.
  // Running as many frames as the text has characters then covers the rest.
  EXPECT_TRUE(briefing->missionText->text.size() <= 1);
  g.world.Run(10);
  EXPECT_EQ(briefing->missionText->text, m.missionDetails.substr(0, briefing->missionText->text.size()));
  EXPECT_GE(briefing->missionText->text.size(), 9u);
  EXPECT_LE(briefing->missionText->text.size(), 11u) << "one character per frame";
  g.world.Run(static_cast<int>(m.missionDetails.size()));
  EXPECT_EQ(briefing->missionText->text, m.missionDetails);
  EXPECT_FALSE(g.gm()->levelSelectPanel->activeSelf());
}

}  // namespace
}  // namespace zeph
