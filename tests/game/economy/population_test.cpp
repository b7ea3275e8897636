// The planet's population: its display format, growth, the blink below one thousand million, and
// the game lost at zero in the real game.
#include <gtest/gtest.h>

#include <string>

#include "../flow/game_world.h"
#include "game/economy/population.h"
#include "game/ui/player_gui_ref.h"
#include "platform/ui/text.h"
#include "support/test_world.h"

namespace zeph {
namespace {

// 999 and 1,000 sit on either side of the first separator. A negative count is shown as 0, without
// a minus sign.
TEST(PopulationFormat, GroupsDigitsInThousands) {
  struct Case {
    int64_t people;
    const char* shown;
  };
  const Case cases[] = {{7'714'576'923, "Population: 7,714,576,923"}, {1'000, "Population: 1,000"},
                        {999, "Population: 999"},                      {1, "Population: 1"},
                        {0, "Population: 0"},                          {-5, "Population: 0"}};
  for (const Case& c : cases) EXPECT_EQ(Population::Format(c.people), c.shown) << c.people;
}

class PopulationTest : public test::WorldTest {
 protected:
  // The display is assigned before the first frame runs, so the component already has it when it
  // starts up.
  PopulationTest() {
    GameObject* planet = world.CreateGameObject("Planet");
    planet->SetTag("World");
    pop = planet->AddComponent<Population>();
    display = world.CreateGameObject("PopDisplay")->AddComponent<Text>();
    pop->popDisplay = display;
    Frames(1);
  }
  bool Red() const { return display->color == Color::red(); }
  Population* pop = nullptr;
  Text* display = nullptr;
};

TEST_F(PopulationTest, TenMinutesWithoutStrikesAdd1380People) {
  // The extra 0.05 s is one more frame, which keeps rounding in the summed frame times from
  // leaving out the gain due at 600 s. The total of 60 x 23 = 1380 averages 23 people per ten
  // seconds.
  world.RunSeconds(600.05f, 0.05f);
  EXPECT_EQ(pop->earthPop, Population::kDefault + 60 * 23);
  EXPECT_EQ(display->text, Population::Format(Population::kDefault + 1380));
}

TEST_F(PopulationTest, StrikesAboveAThousandMillionKeepTheDisplaySteadyBelowItBlinks) {
  pop->BombHit(int64_t{28'900'000});
  pop->BombHit(int64_t{8'900'000});
  EXPECT_EQ(pop->earthPop, Population::kDefault - 37'800'000);
  EXPECT_FALSE(pop->danger);
  world.RunSeconds(2, 0.05f);
  EXPECT_FALSE(Red());
  // Leaves exactly 999,999,999 people, one below the limit, so `danger` must already be set when
  // BombHit() returns.
  pop->BombHit(pop->earthPop - 999'999'999);
  EXPECT_TRUE(pop->danger);
  int redFrames = 0, whiteFrames = 0;
  // 40 frames of 0.05 s cover two full blink cycles, 20 frames in each colour. The tolerance of 2
  // allows for where in a cycle the count begins.
  for (int i = 0; i < 40; ++i) {  // 2 s: white and red half a second each
    world.Run(1, 0.05f);
    (Red() ? redFrames : whiteFrames)++;
  }
  EXPECT_NEAR(redFrames, 20, 2);
  EXPECT_NEAR(whiteFrames, 20, 2);
  // The reset must end the blinking as well as restore the count. The 2 s that follow are too
  // short for any growth, so the count can be compared exactly.
  pop->ResetPopulation();
  world.RunSeconds(2, 0.05f);
  EXPECT_FALSE(pop->danger);
  EXPECT_FALSE(Red());
  EXPECT_EQ(pop->earthPop, Population::kDefault);
}

// A negative strike is ignored and one larger than the population stops at 0. No frame runs before
// the text is read, so BombHit() itself has to refresh the display.
TEST_F(PopulationTest, AStrikeNeverAddsPeopleAndTheCountNeverWraps) {
  pop->BombHit(int64_t{-1'000'000});
  EXPECT_EQ(pop->earthPop, Population::kDefault);
  pop->BombHit(INT64_MAX);
  EXPECT_EQ(pop->earthPop, 0);
  EXPECT_EQ(display->text, "Population: 0");
}

// In the real game: bombs that take the planet's population to zero end the mission as lost.
TEST(PopulationGame, BombsThatKillEveryoneLoseTheGame) {
  test::GameWorld g;
  ASSERT_TRUE(g.Boot());
  g.StartMission(0);
  GameManager& gm = *g.gm();
  GameObject* planet = g.world.FindWithTag("World");
  ASSERT_NE(planet, nullptr);
  auto* pop = planet->GetComponent<Population>();
  ASSERT_NE(pop, nullptr) << "the planet carries its population";
  PlayerGUIRef* gui = PlayerGUIRef::Instance(g.world);
  ASSERT_NE(gui, nullptr);
  Text* hud = gui->popDisplay.get();
  ASSERT_NE(hud, nullptr);
  EXPECT_EQ(hud->text, Population::Format(pop->earthPop));
  EXPECT_FALSE(gm.gameOver);
  // The cap of 300 strikes, 8,670,000,000 people in all, keeps the loop finite if the game does
  // not end. No frames run inside it, so the loss has to be declared during a BombHit() call.
  for (int i = 0; i < 300 && !gm.gameOver; ++i) pop->BombHit(int64_t{28'900'000});
  EXPECT_TRUE(gm.gameOver);
  EXPECT_EQ(pop->earthPop, 0);
  EXPECT_EQ(hud->text, "Population: 0");
  EXPECT_TRUE(gm.gameOverPanel && gm.gameOverPanel->activeInHierarchy());
}

}  // namespace
}  // namespace zeph
