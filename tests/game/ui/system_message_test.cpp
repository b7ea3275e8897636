/*
 * Checks how SystemMessage piles lines into one notice box, grows the box as they arrive and hides
 * it about five seconds after the last one. The fixture wires a text and a hidden panel into the
 * component and runs one frame so that it knows its normal size. The tests then send messages, let
 * time pass and read back the text, the panel and the counter. Two more tests do without the
 * fixture: one with a box sized by its parent, one with no text or panel.
 */
#include "game/ui/system_message.h"

#include <gtest/gtest.h>

#include "platform/ui/canvas.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"
#include "support/test_world.h"

namespace zeph {
namespace {

// The height factors in the tests turn the normal 60 into 150 (2.5 times) or 180 (3 times).
constexpr float kWidth = 400, kHeight = 60;

class SystemMessageTest : public test::WorldTest {
 protected:
  void SetUp() override {
    GameObject* panel = CreateUiObject(world, "NoticePanel");
    panelRect = RectTransformOf(*panel);
    panelRect->sizeDelta = {kWidth, kHeight};
    GameObject* label = CreateUiObject(world, "NoticeText", &panel->transform());
    text = label->AddComponent<Text>();
    GameObject* host = world.CreateGameObject("SystemMessage");
    notice = host->AddComponent<SystemMessage>();
    notice->systemText = text;
    notice->bgPanel = panel;
    // Hidden before the first frame, so the component has to take its size from an inactive panel.
    panel->SetActive(false);
    Frames(1);  // Start takes the box's normal size
  }
  void Seconds(float s) { world.RunSeconds(s, 0.05f); }
  bool shown() const { return notice->bgPanel->activeSelf(); }
  float height() const { return panelRect->sizeDelta.y; }

  RectTransform* panelRect = nullptr;
  Text* text = nullptr;
  SystemMessage* notice = nullptr;
};

TEST_F(SystemMessageTest, TakesTheNormalSizeFromThePanel) {
  EXPECT_FLOAT_EQ(notice->boxWidth, kWidth);
  EXPECT_FLOAT_EQ(notice->boxHeight, kHeight);
  EXPECT_FALSE(shown());
  EXPECT_EQ(SystemMessage::Instance(), notice);
}

TEST_F(SystemMessageTest, LinesPileUpAndTheBoxGrowsToThreeTimesItsHeight) {
  struct Step {
    const char* message;
    const char* text;
    float heightFactor;
  };
  // The factor follows the number of lines: two still fit the normal 60, the third makes it 150,
  // the fourth 180. The fifth row shows that the text goes on while the box stops growing.
  const Step steps[] = {
      {"Insufficient gold", "Insufficient gold", 1},
      {"Added 50 gold", "Insufficient gold\nAdded 50 gold", 1},
      {"Return to Base", "Insufficient gold\nAdded 50 gold\nReturn to Base", 2.5f},
      {"Our cargo ship has been destroyed!",
       "Insufficient gold\nAdded 50 gold\nReturn to Base\nOur cargo ship has been destroyed!", 3},
      {"fifth", "Insufficient gold\nAdded 50 gold\nReturn to Base\nOur cargo ship has been destroyed!\nfifth", 3},
  };
  int n = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.message);
    notice->UpdateText(s.message);
    ++n;
    EXPECT_EQ(text->text, s.text);
    EXPECT_FLOAT_EQ(height(), kHeight * s.heightFactor);
    EXPECT_FLOAT_EQ(panelRect->sizeDelta.x, kWidth) << "the width stays";
    EXPECT_TRUE(shown());
    // The counter starts at 1, so it reads 2 after the first message and 6 after the fifth.
    EXPECT_EQ(notice->count, n + 1);
    Seconds(0.5f);
  }
  // With the last half second of the loop this is 5.6 s after the fifth message.
  Seconds(5.1f);
  EXPECT_EQ(text->text, "");
  EXPECT_FALSE(shown());
  EXPECT_FLOAT_EQ(height(), kHeight);
  EXPECT_FLOAT_EQ(panelRect->sizeDelta.x, kWidth);
  EXPECT_EQ(notice->count, 1);
}

TEST_F(SystemMessageTest, EachMessageRestartsTheFiveSeconds) {
  notice->UpdateText("one");
  Seconds(4);
  notice->UpdateText("two");
  // Now 8.5 s after "one" but 4.5 s after "two"; a timer running from the first message would have
  // cleared the box.
  Seconds(4.5f);
  EXPECT_TRUE(shown()) << "4.5 s after the last message";
  EXPECT_EQ(text->text, "one\ntwo");
  Seconds(0.6f);
  EXPECT_FALSE(shown());
  EXPECT_EQ(text->text, "");
}

TEST_F(SystemMessageTest, TheNextMessageAfterClearingStartsAFreshBox) {
  // No frame runs between these calls and the height check, so UpdateText itself must resize the
  // box.
  for (const char* m : {"a", "b", "c"}) notice->UpdateText(m);
  EXPECT_FLOAT_EQ(height(), kHeight * 2.5f);
  Seconds(5.5f);
  notice->UpdateText("d");
  EXPECT_EQ(text->text, "d");
  EXPECT_FLOAT_EQ(height(), kHeight);
  // Clearing puts the counter back to 1, and the one new message makes it 2.
  EXPECT_EQ(notice->count, 2);
}

TEST_F(SystemMessageTest, ClearsByRealTimeWhileThePauseStopsGameTime) {
  world.time().timeScale = 0;
  for (const char* m : {"Paused", "still paused", "third"}) notice->UpdateText(m);
  const float gameTime = world.time().time;
  Seconds(4.5f);
  EXPECT_TRUE(shown());
  Seconds(1.0f);
  EXPECT_FALSE(shown()) << "gone about 5 s after the last message although game time stood still";
  EXPECT_FLOAT_EQ(world.time().time, gameTime);
  EXPECT_FLOAT_EQ(height(), kHeight);
}

TEST_F(SystemMessageTest, ThePausedClearingRoutineWorksWithoutTheFrameUpdate) {
  world.time().timeScale = 0;
  notice->UpdateText("Paused");
  // With the component disabled only the routine started by the message is left to clear it.
  notice->SetEnabled(false);
  // The frame update would have cleared the box at 5 s. The routine looks at 6 s, so the box is
  // still up at 5.8 s and gone at 6.2 s.
  Seconds(5.8f);
  EXPECT_TRUE(shown());
  Seconds(0.4f);
  EXPECT_FALSE(shown());
  EXPECT_EQ(text->text, "");
  EXPECT_EQ(notice->count, 1);
}

TEST_F(SystemMessageTest, TheRoutineLeavesABoxThatGotANewerMessage) {
  world.time().timeScale = 0;
  notice->UpdateText("first");
  notice->SetEnabled(false);
  Seconds(3);
  notice->UpdateText("second");  // its own routine checks 6 s from now
  // At 6.2 s the first routine has looked and left the box alone. The second is due at 9 s, and
  // the last check comes at 9.2 s.
  Seconds(3.2f);
  EXPECT_TRUE(shown()) << "the first routine saw only 3.2 s since the last message";
  EXPECT_EQ(text->text, "first\nsecond");
  Seconds(3);
  EXPECT_FALSE(shown());
}

// As the main scene has it: a hidden box stretched over a fixed-size holder in a canvas, so its
// size exists only once the layout has run.
TEST(SystemMessageInCanvas, AStretchedBoxGrowsFromItsLaidOutSize) {
  World world(test::TestOptions());
  World::Scope scope(world);
  GameObject* canvas = CreateUiObject(world, "Canvas");
  canvas->AddComponent<Canvas>();
  GameObject* holder = CreateUiObject(world, "Notice", &canvas->transform());
  RectTransformOf(*holder)->sizeDelta = {1000, 90};
  GameObject* box = CreateUiObject(world, "Box", &holder->transform());
  RectTransform* boxRect = RectTransformOf(*box);
  // A stretched box gets its size from the 1000 by 90 holder, so the checks below read rect() and
  // not sizeDelta.
  boxRect->Stretch();
  Text* label = CreateUiObject(world, "Text", &box->transform())->AddComponent<Text>();
  box->SetActive(false);
  auto* notice = holder->AddComponent<SystemMessage>();
  notice->systemText = label;
  notice->bgPanel = box;
  world.Run(2);
  EXPECT_FLOAT_EQ(notice->boxWidth, 1000);
  EXPECT_FLOAT_EQ(notice->boxHeight, 90);
  for (const char* m : {"one", "two", "three"}) notice->UpdateText(m);
  world.Run(1);
  EXPECT_FLOAT_EQ(boxRect->rect().height, 225) << "2.5 times";
  EXPECT_FLOAT_EQ(boxRect->rect().width, 1000);
  notice->UpdateText("four");
  world.Run(1);
  EXPECT_FLOAT_EQ(boxRect->rect().height, 270) << "3 times";
  world.RunSeconds(5.2f);
  EXPECT_FALSE(box->activeSelf());
  notice->UpdateText("a fresh box");
  world.Run(1);
  EXPECT_FLOAT_EQ(boxRect->rect().height, 90) << "back to its normal size";
  EXPECT_FLOAT_EQ(boxRect->rect().width, 1000);
}

TEST(SystemMessageAlone, WorksWithoutTextOrPanel) {
  World world(test::TestOptions());
  World::Scope scope(world);
  auto* notice = world.CreateGameObject("SystemMessage")->AddComponent<SystemMessage>();
  world.Run(1);
  notice->UpdateText("nobody sees this");
  notice->UpdateText("nor this");
  // The counter still goes from 1 to 3 with nothing to write to.
  EXPECT_EQ(notice->count, 3);
  world.RunSeconds(6);
  EXPECT_EQ(SystemMessage::Instance(), notice);
  world.Destroy(&notice->gameObject());
  // The destruction gets a frame to take effect; after it Instance() must not point at the dead
  // component.
  world.Run(1);
  EXPECT_EQ(SystemMessage::Instance(), nullptr);
}

}  // namespace
}  // namespace zeph
