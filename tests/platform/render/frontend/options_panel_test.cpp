// The options panel, driven headless through the event system: each widget changes the World's
// PlayerOptions at once, the change is in the settings store, and the panel shows it.
#include <gtest/gtest.h>

#include "platform/engine/storage/settings_store.h"
#include "platform/render/components/team_palette.h"
#include "platform/render/frontend/frontend_settings.h"
#include "platform/render/frontend/options_panel.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/slider.h"
#include "tests/support/test_world.h"
#include "tests/support/ui_driver.h"

namespace zeph::render {
namespace {

namespace drive = zeph::test::ui;

// Drives an OptionsPanel through its UI objects, found by path, and checks the outcome in the live
// settings, the settings store and the panel's own labels. SetUp fixes the screen size, shows the
// panel and runs a frame before anything is pressed. Buttons and toggles are clicked, while
// sliders are pressed at a point worked out from their laid-out rectangle. For remapping, clicking
// an action's button starts a capture and CaptureKey ends it; a key already in use raises a
// question that Swap or Cancel answers.
class OptionsPanelTest : public test::WorldTest {
 protected:
  void SetUp() override {
    drive::SetScreen(world, 1920, 1080);
    panel.Show(true);
    Frames(1);
  }
  // Presses a slider's track at a fraction of its width.
  void PressSliderAt(const char* path, float fraction) {
    GameObject* go = drive::Find(world, path);
    // A failed assertion returns from this helper only; the calling test carries on with its next
    // line.
    ASSERT_NE(go, nullptr) << path;
    // The layout is brought up to date first, because the press position below is computed from
    // the rectangle it produces.
    drive::System(world).UpdateLayout();
    Rect r = RectTransformOf(*go)->worldRect();
    // The point lies at mid-height, at the given fraction across: a track starting at x 400 and
    // 200 wide, pressed at 0.5, is hit at x 500.
    drive::System(world).PointerDown(0, {r.x + r.width * fraction, r.y + r.height / 2});
    // A frame runs while the pointer is still down, so the press is handled before the release.
    Frames(1);
    drive::Release(world);
  }
  // Returns a reference to the settings in force, so each call after a click sees the new values.
  const FrontendSettings& settings() { return world.ctx<PlayerOptions>().settings(); }

  // world belongs to the base class, so it is constructed before the panel and outlives it.
  OptionsPanel panel{world};
};

TEST_F(OptionsPanelTest, TogglesChangeAndStoreTheSettings) {
  struct Case {
    const char* path;
    const char* key;
  };
  const Case cases[] = {{"OptionsPanel/Panel/PowerSaving", "Options.FrameCap"},
                        {"OptionsPanel/Panel/Fullscreen", "Options.Fullscreen"},
                        {"OptionsPanel/Panel/ColorBlind", "Options.ColorBlindTeams"}};
  for (const Case& c : cases) ASSERT_TRUE(drive::Click(world, c.path));
  // Power saving is no setting of its own: switched on it means a frame cap of 30, switched off a
  // cap of 60.
  EXPECT_EQ(settings().frameCap, 30);
  EXPECT_TRUE(settings().fullscreen);
  EXPECT_TRUE(settings().colorBlindTeams);
  EXPECT_EQ(world.settings().GetInt("Options.FrameCap"), 30);
  EXPECT_EQ(world.settings().GetInt("Options.Fullscreen"), 1);
  EXPECT_EQ(world.settings().GetInt("Options.ColorBlindTeams"), 1);
  EXPECT_TRUE(world.ctx<TeamPalette>().colorBlindSafe);
  // And back.
  for (const Case& c : cases) ASSERT_TRUE(drive::Click(world, c.path));
  // Comparing the whole struct also catches a toggle that changed some other field along the way.
  EXPECT_EQ(settings(), FrontendSettings{});
  EXPECT_EQ(world.settings().GetInt("Options.FrameCap"), 60);
}

TEST_F(OptionsPanelTest, SlidersSetQualityDeadZoneAndSensitivities) {
  // The right end is level 2, shown as "Light", so a higher number means a lighter picture. The
  // left end is -1, which leaves the level to the game.
  PressSliderAt("OptionsPanel/Panel/Quality", 1.0f);
  EXPECT_EQ(settings().quality, 2);
  EXPECT_EQ(world.ctx<PlayerOptions>().QualityLevel(), 2);
  EXPECT_EQ(drive::LabelText(world, "OptionsPanel/Panel/QualityValue"), "Light");
  PressSliderAt("OptionsPanel/Panel/Quality", 0.0f);
  EXPECT_EQ(settings().quality, -1);  // the game's choice
  // The fallback of 99 keeps a missing key from passing for a stored -1.
  EXPECT_EQ(world.settings().GetInt("Options.Quality", 99), -1);

  PressSliderAt("OptionsPanel/Panel/DeadZone", 0.5f);
  EXPECT_NEAR(settings().deadZone, 0.25f, 0.02f);
  // The press lands only roughly on 0.25, so the store is compared with the setting in force, and
  // much more tightly.
  EXPECT_NEAR(world.settings().GetFloat("Options.StickDeadZone"), settings().deadZone, 1e-6f);
  PressSliderAt("OptionsPanel/Panel/MoveSensitivity", 1.0f);
  EXPECT_NEAR(settings().moveSensitivity, 2, 0.01f);
  PressSliderAt("OptionsPanel/Panel/AimSensitivity", 0.0f);
  EXPECT_NEAR(settings().aimSensitivity, 0.25f, 0.01f);
  EXPECT_EQ(drive::LabelText(world, "OptionsPanel/Panel/AimValue"), "0.25");
}

TEST_F(OptionsPanelTest, ClickingAKeyThenPressingOneRemapsIt) {
  ASSERT_TRUE(drive::Click(world, "OptionsPanel/Panel/KeySkill1"));
  EXPECT_TRUE(panel.capturing());
  EXPECT_EQ(panel.capturingAction(), "Skill1");
  // The key name is handed to the panel directly, without a keyboard event, so this covers the
  // capture and not the input path that leads to it.
  panel.CaptureKey("key:B");
  EXPECT_FALSE(panel.capturing());
  const InputBindings& b = world.ctx<PlayerOptions>().bindings();
  EXPECT_EQ(b.ActionFor("key:B"), "Skill1");
  EXPECT_EQ(b.ActionFor("key:1"), "");       // the old key is free
  EXPECT_EQ(b.ActionFor("pad:a"), "Skill1");  // pads keep theirs
  EXPECT_EQ(drive::LabelText(world, "OptionsPanel/Panel/KeySkill1/Text"), "Skill1: B");
  const std::string stored = world.settings().GetString("Options.KeyBindings");
  // Both lines are needed. The text is applied over the defaults, so without the empty line for
  // key 1 that key would still trigger Skill1 after a reload.
  EXPECT_NE(stored.find("key:B = Skill1"), std::string::npos) << stored;
  EXPECT_NE(stored.find("key:1 ="), std::string::npos) << stored;

  // Escape cancels a capture without changing anything.
  ASSERT_TRUE(drive::Click(world, "OptionsPanel/Panel/KeySkill2"));
  panel.CaptureKey("key:Escape");
  EXPECT_EQ(world.ctx<PlayerOptions>().bindings().ActionFor("key:2"), "Skill2");

  ASSERT_TRUE(drive::Click(world, "OptionsPanel/Panel/ResetKeys"));
  EXPECT_EQ(world.ctx<PlayerOptions>().bindings().ActionFor("key:1"), "Skill1");
  // Resetting stores an empty text. The fallback "x" would come back if the key were missing, so
  // the two cases stay apart.
  EXPECT_EQ(world.settings().GetString("Options.KeyBindings", "x"), "");
}

// A key another action has is never taken silently: the panel asks, Swap trades the two
// actions' keys, Cancel leaves both as they were.
TEST_F(OptionsPanelTest, AKeyInUseAsksToSwapOrCancel) {
  // The reference is kept through the whole test and shows the current table after every click, so
  // it need not be fetched again.
  const InputBindings& b = world.ctx<PlayerOptions>().bindings();
  ASSERT_TRUE(drive::Click(world, "OptionsPanel/Panel/KeySkill1"));
  panel.CaptureKey("key:F");  // Recharge's key
  EXPECT_TRUE(panel.asking());
  EXPECT_EQ(b.ActionFor("key:F"), "Recharge") << "nothing changes before the answer";
  EXPECT_EQ(b.ActionFor("key:1"), "Skill1");
  EXPECT_NE(drive::LabelText(world, "OptionsPanel/Panel/Conflict/Text").find("F is the key of Recharge"),
            std::string::npos);
  ASSERT_TRUE(drive::Click(world, "OptionsPanel/Panel/Conflict/Cancel"));
  EXPECT_FALSE(panel.asking());
  EXPECT_EQ(b.ActionFor("key:F"), "Recharge");
  EXPECT_EQ(b.ActionFor("key:1"), "Skill1");
  // Once the question is answered its buttons must not react, or a late Swap could act on a
  // capture that is over.
  EXPECT_FALSE(drive::IsPressable(world, "OptionsPanel/Panel/Conflict/Swap"));

  ASSERT_TRUE(drive::Click(world, "OptionsPanel/Panel/KeySkill1"));
  panel.CaptureKey("key:F");
  ASSERT_TRUE(drive::Click(world, "OptionsPanel/Panel/Conflict/Swap"));
  // Skill1 had 1 and Recharge had F; after the swap each has the other's key, so neither action is
  // left without one.
  EXPECT_EQ(b.ActionFor("key:F"), "Skill1");
  EXPECT_EQ(b.ActionFor("key:1"), "Recharge") << "the other action takes the old key";
  EXPECT_EQ(drive::LabelText(world, "OptionsPanel/Panel/KeyRecharge/Text"), "Recharge: 1");
  // The swap is stored: a fresh copy of the settings reads the same table.
  world.ctx<PlayerOptions>().Reload();
  EXPECT_EQ(world.ctx<PlayerOptions>().bindings().ActionFor("key:1"), "Recharge");

  // The key the action already has is no conflict.
  ASSERT_TRUE(drive::Click(world, "OptionsPanel/Panel/KeySkill1"));
  // This relies on the swap above, which left F with Skill1. Capturing it again must not ask
  // whether Skill1 may take a key from itself.
  panel.CaptureKey("key:F");
  EXPECT_FALSE(panel.asking());
}

TEST_F(OptionsPanelTest, FpsAndTouchControlOptionsAreStored) {
  ASSERT_TRUE(drive::Click(world, "OptionsPanel/Panel/ShowFps"));
  EXPECT_TRUE(settings().showFps);
  EXPECT_EQ(world.settings().GetInt("Options.ShowFps"), 1);
  PressSliderAt("OptionsPanel/Panel/TouchControls", 0.5f);
  EXPECT_EQ(settings().touchControls, 1);
  EXPECT_EQ(drive::LabelText(world, "OptionsPanel/Panel/TouchControlsValue"), "Always");
  // Slightly short of the right end still gives 2, so the slider settles on the nearest step and
  // does not cut the value down to 1.
  PressSliderAt("OptionsPanel/Panel/TouchControls", 0.99f);
  EXPECT_EQ(settings().touchControls, 2);
  EXPECT_EQ(world.settings().GetInt("Options.TouchControls"), 2);
}

TEST_F(OptionsPanelTest, ShowsStoredSettingsAndCloses) {
  FrontendSettings s;
  s.frameCap = 30;
  s.aimSensitivity = 1.5f;
  world.ctx<PlayerOptions>().Set(s);
  // The settings were changed behind the panel's back, so it is told to read them again before its
  // labels are checked.
  panel.Refresh();
  EXPECT_EQ(drive::LabelText(world, "OptionsPanel/Panel/AimValue"), "1.50");
  // Quality was left at -1, so the label names the game's choice and adds the level that results
  // from it in brackets.
  EXPECT_EQ(drive::LabelText(world, "OptionsPanel/Panel/QualityValue"), "Game's choice (Best)");
  ASSERT_TRUE(drive::Click(world, "OptionsPanel/Panel/Close"));
  EXPECT_FALSE(panel.visible());
  EXPECT_FALSE(drive::Click(world, "OptionsPanel/Panel/PowerSaving"));  // hidden: nothing to press
}

TEST(OptionsPanelDiff, DiffFromDefaultsRebuildsTheTable) {
  InputBindings b = InputBindings::Defaults();
  // Q is RollLeft's default key. Moving the action to Z makes the diff record a freed key as well
  // as a new one; with the freed key left out, the rebuilt table would have RollLeft on both.
  b.Unbind("key:Q");
  b.Bind("key:Z", "RollLeft");
  b.Bind("key:E", "Skill3");
  InputBindings rebuilt = InputBindings::Defaults();
  // Applied over fresh defaults, the diff must give back the edited table exactly.
  rebuilt.Apply(OptionsPanel::DiffFromDefaults(b));
  EXPECT_EQ(rebuilt.table(), b.table());
  // An unchanged table gives an empty text, the same value the reset button leaves in the store.
  EXPECT_EQ(OptionsPanel::DiffFromDefaults(InputBindings::Defaults()), "");
}

}  // namespace
}  // namespace zeph::render
