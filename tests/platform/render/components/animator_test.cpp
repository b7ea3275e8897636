/*
 * Drives an Animator through its parameters and checks the state it enters and the pose it
 * produces. Bools hold a state, while triggers are used up by the transition they start.
 * Parameters are set first and take effect in a later frame, so each test advances frames before
 * it looks. One test builds its state table from JSON instead of using the ship preset.
 */
#include <gtest/gtest.h>

#include "platform/core/log.h"
#include "platform/engine/document.h"
#include "platform/engine/world.h"
#include "platform/render/components/animator.h"
#include "support/test_world.h"

namespace zeph {
namespace {

class AnimatorTest : public test::WorldTest {
 protected:
  Animator* Ship() {
    GameObject* go = world.CreateGameObject("Model");
    Animator* a = go->AddComponent<Animator>();
    a->preset = AnimatorPreset::Ship;
    // Rebind follows the assignment of the preset, so the animator is set up from the ship's
    // table.
    a->Rebind();
    return a;
  }
  // Roll of the pose in degrees, -180..180.
  static float Roll(const Animator& a) {
    float z = a.poseRotation().eulerAngles().z;
    // Euler angles come back as 0 to 360, so a bank of -30 arrives as 330 and is brought back to
    // -30.
    return z > 180 ? z - 360 : z;
  }
};

TEST_F(AnimatorTest, BankBoolsTiltTheModelAndReturnToIdle) {
  Animator* a = Ship();
  EXPECT_EQ(a->currentState(), "Idle");
  a->SetBool("BankRight", true);
  // One frame is enough to change the state, but the pose is still blending, so the angle is
  // checked later.
  Frames(1);
  EXPECT_EQ(a->currentState(), "BankRight");
  EXPECT_TRUE(a->GetBool("BankRight"));
  Frames(30);  // past the blend
  EXPECT_NEAR(Roll(*a), -30, 0.01f);
  a->SetBool("BankRight", false);
  a->SetBool("BankLeft", true);
  Frames(1);
  EXPECT_EQ(a->currentState(), "BankLeft");
  Frames(30);
  EXPECT_NEAR(Roll(*a), 30, 0.01f);
  a->SetBool("BankLeft", false);
  Frames(30);
  EXPECT_EQ(a->currentState(), "Idle");
  EXPECT_NEAR(Roll(*a), 0, 0.01f);
}

TEST_F(AnimatorTest, ARollTriggerIsConsumedSpinsForItsDurationAndCannotBeCutShort) {
  Animator* a = Ship();
  a->SetTrigger("RollLeft");
  EXPECT_TRUE(a->IsTriggerSet("RollLeft"));
  Frames(1);
  EXPECT_EQ(a->currentState(), "RollLeft");
  EXPECT_FALSE(a->IsTriggerSet("RollLeft"));
  Frames(23);  // 0.4 s: half way round
  // At half a turn the sign may be either, as 180 and -180 are the same pose, so the absolute
  // value is compared.
  EXPECT_NEAR(std::abs(Roll(*a)), 180, 8);
  a->SetBool("BankRight", true);  // not interruptible
  Frames(1);
  EXPECT_EQ(a->currentState(), "RollLeft");
  // The frames add up to 1 + 23 + 1 + 26 = 51, about 0.85 s at 60 a second.
  Frames(26);  // past 0.8 s: the roll ends, then the held bank takes over
  EXPECT_EQ(a->currentState(), "BankRight");
}

TEST_F(AnimatorTest, AResetTriggerNeverFires) {
  Animator* a = Ship();
  a->SetTrigger("RollRight");
  a->ResetTrigger("RollRight");
  Frames(5);
  EXPECT_EQ(a->currentState(), "Idle");
}

TEST_F(AnimatorTest, UnknownParametersWarnOncePerName) {
  Animator* a = Ship();
  LogCapture log;
  a->SetBool("Fly", true);
  a->SetBool("Fly", false);
  a->SetTrigger("Fly");
  a->SetTrigger("Jump");
  // Three calls with "Fly" give one warning and "Jump" gives the other. Bools and triggers share
  // the count per name.
  EXPECT_EQ(log.Warnings(), 2);
  EXPECT_TRUE(log.Contains("'Fly'"));
  EXPECT_FALSE(a->GetBool("Fly"));
}

TEST_F(AnimatorTest, ATableFromDataDrivesStatesAndPausedTimeHoldsThem) {
  // The last transition has no "from" and is taken from Opened below, so it isn't tied to one
  // state. A blend time of 0 puts the full pose in place at once.
  nlohmann::json doc = {
      {"name", "CameraAnchor"},
      {"components",
       {{{"type", "Animator"},
         {"blendTime", 0},
         {"parameters", {{{"name", "Open"}, {"type", "Bool"}}, {{"name", "Shake"}, {"type", "Trigger"}}}},
         {"states",
          {{{"name", "Closed"}},
           {{"name", "Opened"}, {"rotation", {0, 90, 0}}},
           {{"name", "Shake"}, {"shake", 0.5}, {"duration", 0.5}, {"next", "Closed"}}}},
         {"transitions",
          {{{"from", "Closed"}, {"to", "Opened"}, {"parameter", "Open"}},
           {{"from", "Opened"}, {"to", "Closed"}, {"parameter", "Open"}, {"condition", "IfNot"}},
           {{"to", "Shake"}, {"parameter", "Shake"}}}}}}}};
  BuiltDocument built = BuildDocument(world, doc, "anchor.json", true);
  ASSERT_TRUE(built.ok()) << built.error;
  GameObject* go = world.Instantiate(*built.roots[0]);
  Animator* a = go->GetComponent<Animator>();
  EXPECT_EQ(a->currentState(), "Closed");
  a->SetBool("Open", true);
  Frames(1);
  EXPECT_EQ(a->currentState(), "Opened");
  EXPECT_NEAR(a->poseRotation().eulerAngles().y, 90, 0.01f);

  a->SetTrigger("Shake");
  Frames(1);
  EXPECT_EQ(a->currentState(), "Shake");
  Frames(3);
  EXPECT_GT(a->posePosition().magnitude(), 0.01f);
  world.time().timeScale = 0;
  // These frames would last 2 s, well over the shake's 0.5 s, if game time were running.
  Frames(120);
  EXPECT_EQ(a->currentState(), "Shake");  // game time stands still
  world.time().timeScale = 1;
  // The shake ends and moves on to Closed. Open is still true, so it has to be cleared before
  // Closed can last.
  Frames(40);
  a->SetBool("Open", false);
  Frames(1);
  EXPECT_EQ(a->currentState(), "Closed");
  EXPECT_EQ(a->posePosition(), Vector3::zero());
}

}  // namespace
}  // namespace zeph
