// The player's front-end settings: their stored form in a real SQLite file, the allowed values,
// the key remapping (stored lines and bindings.txt), and what applies without a window.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>

#include "platform/core/log.h"
#include "platform/engine/storage/settings_store.h"
#include "platform/render/components/display.h"
#include "platform/render/components/team_palette.h"
#include "platform/render/frontend/frontend_settings.h"
#include "tests/support/test_world.h"

namespace zeph::render {
namespace {

// Exercises PlayerOptions inside a World: loading a FrontendSettings value from the store,
// clamping it, applying it and writing it back. FileOptions points a World at settings.db in a
// temporary directory, so a second World built on the same directory reads what the first one
// stored. Tests write either through Set or straight into the SettingsStore, then read back
// through settings(), bindings() and the "Options." keys. The tests with a bindings.txt put it in
// that same directory before they create the World.
World::Options FileOptions(const test::TempDir& dir) {
  World::Options o = test::TestOptions();
  o.settingsPath = (dir.path() / "settings.db").string();
  return o;
}

// The values differ from defaults such as a cap of 60 and quality -1, so a field that failed to
// reach the file shows up when the whole struct is compared. They also lie within the allowed
// ranges, so loading hands them back unclamped.
FrontendSettings Custom() {
  FrontendSettings s;
  s.frameCap = 30;
  s.quality = 2;
  s.fullscreen = true;
  s.deadZone = 0.3f;
  s.moveSensitivity = 1.5f;
  s.aimSensitivity = 0.5f;
  s.colorBlindTeams = true;
  // The first line gives B to Skill1. The second has nothing after the equals sign, which frees
  // key 1 from its default action.
  s.keyBindings = "key:B = Skill1\nkey:1 =\n";
  s.showFps = true;
  s.touchControls = 2;
  return s;
}

TEST(FrontendSettings, RoundTripThroughTheSettingsFile) {
  test::TempDir dir;
  {
    // The inner scope destroys this World before the next one opens the file, so what the second
    // World reports has come from disk and not from memory.
    World w(FileOptions(dir));
    EXPECT_EQ(w.ctx<PlayerOptions>().settings(), FrontendSettings{});  // nothing stored yet
    w.ctx<PlayerOptions>().Set(Custom());
  }
  World again(FileOptions(dir));
  EXPECT_EQ(again.ctx<PlayerOptions>().settings(), Custom());
  // Reading the raw store pins the key names and value types that existing files depend on.
  // Booleans are kept as the integers 0 and 1.
  SettingsStore& store = again.settings();
  EXPECT_EQ(store.GetInt("Options.FrameCap"), 30);
  EXPECT_EQ(store.GetInt("Options.Quality"), 2);
  EXPECT_EQ(store.GetInt("Options.Fullscreen"), 1);
  EXPECT_FLOAT_EQ(store.GetFloat("Options.StickDeadZone"), 0.3f);
  EXPECT_FLOAT_EQ(store.GetFloat("Options.MoveSensitivity"), 1.5f);
  EXPECT_FLOAT_EQ(store.GetFloat("Options.AimSensitivity"), 0.5f);
  EXPECT_EQ(store.GetInt("Options.ColorBlindTeams"), 1);
  EXPECT_EQ(store.GetString("Options.KeyBindings"), "key:B = Skill1\nkey:1 =\n");
  EXPECT_EQ(store.GetInt("Options.ShowFps"), 1);
  EXPECT_EQ(store.GetInt("Options.TouchControls"), 2);
  // The remapped table is the one in force.
  const InputBindings& b = again.ctx<PlayerOptions>().bindings();
  EXPECT_EQ(b.ActionFor("key:B"), "Skill1");
  EXPECT_EQ(b.ActionFor("key:1"), "");
  // The stored text has no line for W, so its default must survive: the text is laid over the
  // defaults and does not replace them.
  EXPECT_EQ(b.ActionFor("key:W"), "MoveUp");
}

// Two running copies on one file: each stores only what it changed, so neither undoes the other.
TEST(FrontendSettings, TwoCopiesKeepEachOthersChanges) {
  test::TempDir dir;
  World first(FileOptions(dir));
  World second(FileOptions(dir));
  // Both copies are taken before either World changes anything, so each holds the defaults for
  // what the other is about to store.
  FrontendSettings a = first.ctx<PlayerOptions>().settings();
  FrontendSettings b = second.ctx<PlayerOptions>().settings();
  a.quality = 2;
  first.ctx<PlayerOptions>().Set(a);
  b.frameCap = 30;  // b still holds the old quality
  // Only frameCap may be written here. Storing the whole struct would put quality back to -1 and
  // undo the first World's 2.
  second.ctx<PlayerOptions>().Set(b);
  World third(FileOptions(dir));
  EXPECT_EQ(third.ctx<PlayerOptions>().settings().quality, 2);
  EXPECT_EQ(third.ctx<PlayerOptions>().settings().frameCap, 30);
}

TEST(FrontendSettings, SetWithoutSaveLeavesTheStoreAlone) {
  World w(test::TestOptions());
  w.ctx<PlayerOptions>().Set(Custom(), false);
  // HasKey is asked because a getter returns some value for a missing key too, which would not
  // show whether anything was written.
  EXPECT_FALSE(w.settings().HasKey("Options.FrameCap"));
  EXPECT_EQ(w.ctx<PlayerOptions>().settings().frameCap, 30);
}

TEST(FrontendSettings, StoredValuesOutOfRangeFallBackToAllowedOnes) {
  struct Case {
    const char* key;
    // Kept as float so that one table serves both the integer and the float keys; the integer ones
    // are cast when stored.
    float stored;
    float expected;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Numbers outside a range go to its nearer end: a cap of 1000 becomes 120, quality -5 becomes
  // -1. A cap of 25 rises to 30, while 0 stays 0. NaN has no nearer end, since it compares false
  // with both, so the dead zone returns to 0.15.
  const Case cases[] = {
      {"Options.FrameCap", 25, 30},        {"Options.FrameCap", 59, 60},      {"Options.FrameCap", 0, 0},
      {"Options.FrameCap", 1000, 120},     {"Options.Quality", 7, 2},         {"Options.Quality", -5, -1},
      {"Options.StickDeadZone", 5, 0.9f},  {"Options.StickDeadZone", -1, 0},  {"Options.StickDeadZone", nan, 0.15f},
      {"Options.MoveSensitivity", 0, 0.1f}, {"Options.AimSensitivity", 99, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " = " + std::to_string(c.stored));
    // A fresh World for each case keeps one bad value from affecting the next, and the value is in
    // the store before the options are first asked for.
    World w(test::TestOptions());
    if (std::string(c.key) == "Options.FrameCap" || std::string(c.key) == "Options.Quality")
      w.settings().SetInt(c.key, static_cast<int>(c.stored));
    else
      w.settings().SetFloat(c.key, c.stored);
    FrontendSettings s = w.ctx<PlayerOptions>().settings();
    // The last branch stands for AimSensitivity, so a case with a new key needs its own branch or
    // it would be compared with the wrong field.
    float got = std::string(c.key) == "Options.FrameCap"          ? static_cast<float>(s.frameCap)
                : std::string(c.key) == "Options.Quality"         ? static_cast<float>(s.quality)
                : std::string(c.key) == "Options.StickDeadZone"   ? s.deadZone
                : std::string(c.key) == "Options.MoveSensitivity" ? s.moveSensitivity
                                                                  : s.aimSensitivity;
    EXPECT_FLOAT_EQ(got, c.expected);
  }
}

TEST(FrontendSettings, BindingsFileBesideTheStoreWinsAndBadLinesWarnOnce) {
  test::TempDir dir;
  {
    // The scope closes the stream, which flushes the text to disk before the World is created.
    std::ofstream f(dir.path() / "bindings.txt");
    // Of the four lines, the first is a comment and the second and fourth are valid; only key:Wat
    // names no known key, hence exactly one error below.
    f << "# my keys\nkey:B = Skill2\nkey:Wat = Skill1\npad:a = Afterburner\n";
  }
  // Capturing starts before the World exists, so warnings given while it loads are counted too.
  LogCapture log;
  World w(FileOptions(dir));
  PlayerOptions& o = w.ctx<PlayerOptions>();
  FrontendSettings s;
  s.keyBindings = "key:B = Skill1\n";
  o.Set(s);
  EXPECT_EQ(o.bindings().ActionFor("key:B"), "Skill2");  // the file is applied last
  EXPECT_EQ(o.bindings().ActionFor("pad:a"), "Afterburner");
  ASSERT_EQ(o.bindingErrors().size(), 1u);
  EXPECT_NE(o.bindingErrors()[0].find("bindings.txt"), std::string::npos);
  EXPECT_NE(o.bindingErrors()[0].find("key:Wat"), std::string::npos);
  // Changing something else does not repeat the warning.
  s.deadZone = 0.2f;
  o.Set(s);
  EXPECT_EQ(log.Warnings(), 1);
  EXPECT_TRUE(log.Contains("key:Wat"));
}

// A line naming an action the game does not have is a warning, and the key keeps the binding
// it had (from the defaults or an earlier line).
TEST(FrontendSettings, ABindingsLineWithAnUnknownActionWarnsAndKeepsTheKey) {
  test::TempDir dir;
  {
    std::ofstream f(dir.path() / "bindings.txt");
    // The first action is misspelt and would replace a default. The third line would replace the
    // binding made by the second, so both sources of an earlier binding are covered.
    f << "key:Space = Afterburnr\nkey:B = Skill2\nkey:B = Teleport\n";
  }
  LogCapture log;
  World w(FileOptions(dir));
  PlayerOptions& o = w.ctx<PlayerOptions>();
  EXPECT_EQ(o.bindings().ActionFor("key:Space"), "Afterburner") << "the default stays";
  EXPECT_EQ(o.bindings().ActionFor("key:B"), "Skill2") << "the earlier line stays";
  ASSERT_EQ(o.bindingErrors().size(), 2u);
  EXPECT_NE(o.bindingErrors()[0].find("unknown action \"Afterburnr\""), std::string::npos) << o.bindingErrors()[0];
  // Errors come in file order and count lines from 1, so the second error points at the third
  // line.
  EXPECT_NE(o.bindingErrors()[1].find("line 3"), std::string::npos) << o.bindingErrors()[1];
  EXPECT_EQ(log.Warnings(), 2);
}

TEST(FrontendSettings, ColourBlindPaletteAndQualityApplyWithoutAWindow) {
  World w(test::TestOptions());
  PlayerOptions& o = w.ctx<PlayerOptions>();
  EXPECT_FALSE(w.ctx<TeamPalette>().colorBlindSafe);
  FrontendSettings s = o.settings();
  s.colorBlindTeams = true;
  o.Set(s);
  EXPECT_TRUE(w.ctx<TeamPalette>().colorBlindSafe);
  // Quality -1 follows the game; a choice of the player overrides it.
  w.ctx<QualitySettings>().SetQualityLevel(1);
  EXPECT_EQ(o.QualityLevel(), 1);
  s.quality = 2;
  o.Set(s);
  EXPECT_EQ(o.QualityLevel(), 2);
  // The player's 2 hides the game's 1 without overwriting it, so the game's level is still there
  // to return to.
  EXPECT_EQ(o.GameQualityLevel(), 1);
  int seen = 0;
  // The hook is installed after the earlier Set calls, so seen can only be filled by the frameCap
  // change below.
  o.onChanged = [&](const FrontendSettings& now) { seen = now.frameCap; };
  s.frameCap = 30;
  o.Set(s);
  EXPECT_EQ(seen, 30);
}

TEST(FrontendSettings, InputSettingsCarryDeadZoneAndSensitivities) {
  FrontendSettings s;
  s.deadZone = 0.25f;
  s.moveSensitivity = 2;
  s.aimSensitivity = 0.75f;
  // input() works on the plain struct, so neither a World nor a store is involved.
  InputSettings in = s.input();
  EXPECT_FLOAT_EQ(in.deadZone, 0.25f);
  EXPECT_FLOAT_EQ(in.moveSensitivity, 2);
  EXPECT_FLOAT_EQ(in.aimSensitivity, 0.75f);
}

}  // namespace
}  // namespace zeph::render
