/*
 * Converts the player's options between the settings store, a clamped record and the live state of
 * a World. PlayerOptions loads the record once, and Set or Reload replaces it, applies the parts
 * that need no window, and then calls onChanged for the rest. A second copy, stored_, remembers
 * what the store last held for this process, so that saving writes only the differences.
 */
#include "platform/render/frontend/frontend_settings.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/core/log.h"
#include "platform/engine/storage/settings_store.h"
#include "platform/engine/world.h"
#include "platform/render/components/display.h"
#include "platform/render/components/team_palette.h"

namespace zeph::render {

namespace {
// These names are the stored format: renaming one makes Load miss the saved value and use the
// default.
constexpr const char* kFrameCap = "Options.FrameCap";
constexpr const char* kQuality = "Options.Quality";
constexpr const char* kFullscreen = "Options.Fullscreen";
constexpr const char* kDeadZone = "Options.StickDeadZone";
constexpr const char* kMoveSensitivity = "Options.MoveSensitivity";
constexpr const char* kAimSensitivity = "Options.AimSensitivity";
constexpr const char* kColorBlind = "Options.ColorBlindTeams";
constexpr const char* kKeyBindings = "Options.KeyBindings";
constexpr const char* kShowFps = "Options.ShowFps";
constexpr const char* kTouchControls = "Options.TouchControls";

// NaN would pass through std::clamp unchanged, so it takes the fallback; so does infinity, rather
// than the nearer limit.
float ClampF(float v, float lo, float hi, float fallback) {
  return std::isfinite(v) ? std::clamp(v, lo, hi) : fallback;
}
}  // namespace

// Frame cap 0 stays "none"; other values snap to a step, so 40 becomes 30, 50 becomes 60 and 100
// becomes 120. A negative cap also ends at 30.
FrontendSettings FrontendSettings::Clamped() const {
  FrontendSettings s = *this;
  // A cap is "none" or one of the rates a display shows evenly.
  if (s.frameCap != 0) s.frameCap = s.frameCap <= 45 ? 30 : s.frameCap <= 90 ? 60 : 120;
  // The lower limit is -1, not 0, because -1 means "follow the game".
  s.quality = std::clamp(s.quality, -1, 2);
  s.deadZone = ClampF(s.deadZone, 0, 0.9f, 0.15f);
  s.moveSensitivity = ClampF(s.moveSensitivity, 0.1f, 3, 1);
  s.aimSensitivity = ClampF(s.aimSensitivity, 0.1f, 3, 1);
  // The modes are not a scale, so an unknown one returns to 0 instead of the nearest.
  if (s.touchControls < 0 || s.touchControls > 2) s.touchControls = 0;
  return s;
}

FrontendSettings FrontendSettings::Load(const SettingsStore& store) {
  // d keeps the member defaults, used for keys the store lacks.
  FrontendSettings d, s;
  s.frameCap = store.GetInt(kFrameCap, d.frameCap);
  s.quality = store.GetInt(kQuality, d.quality);
  s.fullscreen = store.GetInt(kFullscreen, 0) != 0;
  s.deadZone = store.GetFloat(kDeadZone, d.deadZone);
  s.moveSensitivity = store.GetFloat(kMoveSensitivity, d.moveSensitivity);
  s.aimSensitivity = store.GetFloat(kAimSensitivity, d.aimSensitivity);
  s.colorBlindTeams = store.GetInt(kColorBlind, 0) != 0;
  s.keyBindings = store.GetString(kKeyBindings, "");
  s.showFps = store.GetInt(kShowFps, 0) != 0;
  s.touchControls = store.GetInt(kTouchControls, d.touchControls);
  return s.Clamped();
}

void FrontendSettings::Save(SettingsStore& store, const FrontendSettings* before) const {
  const FrontendSettings s = Clamped();
  // Both sides are clamped before comparing, so an out-of-range value does not count as a change
  // when it clamps to the same result. Without before, everything is written and old has no
  // effect.
  const FrontendSettings old = before ? before->Clamped() : FrontendSettings{};
  const bool all = before == nullptr;
  // One transaction, and only the keys that changed: another running copy's choices stay.
  store.Transaction([&] {
    if (all || s.frameCap != old.frameCap) store.SetInt(kFrameCap, s.frameCap);
    if (all || s.quality != old.quality) store.SetInt(kQuality, s.quality);
    if (all || s.fullscreen != old.fullscreen) store.SetInt(kFullscreen, s.fullscreen ? 1 : 0);
    if (all || s.deadZone != old.deadZone) store.SetFloat(kDeadZone, s.deadZone);
    if (all || s.moveSensitivity != old.moveSensitivity) store.SetFloat(kMoveSensitivity, s.moveSensitivity);
    if (all || s.aimSensitivity != old.aimSensitivity) store.SetFloat(kAimSensitivity, s.aimSensitivity);
    if (all || s.colorBlindTeams != old.colorBlindTeams) store.SetInt(kColorBlind, s.colorBlindTeams ? 1 : 0);
    if (all || s.keyBindings != old.keyBindings) store.SetString(kKeyBindings, s.keyBindings);
    if (all || s.showFps != old.showFps) store.SetInt(kShowFps, s.showFps ? 1 : 0);
    if (all || s.touchControls != old.touchControls) store.SetInt(kTouchControls, s.touchControls);
  });
}

InputSettings FrontendSettings::input() const {
  InputSettings in;
  // The fields are public and may have been set without clamping, so it is done again here.
  FrontendSettings s = Clamped();
  in.deadZone = s.deadZone;
  in.moveSensitivity = s.moveSensitivity;
  in.aimSensitivity = s.aimSensitivity;
  return in;
}

InputBindings FrontendSettings::Bindings(const std::string& file, std::vector<std::string>* errors) const {
  InputBindings b = InputBindings::Defaults();
  std::vector<std::string> found;
  b.Apply(keyBindings, &found);
  // Must run before the file's errors are added, since those carry the file name as their own
  // prefix.
  for (std::string& e : found) e = std::string(kKeyBindings) + ": " + e;
  if (!file.empty()) {
    std::ifstream in(file);
    // A file that cannot be opened is skipped without an error; the file is optional.
    if (in) {
      std::stringstream text;
      text << in.rdbuf();
      std::vector<std::string> fileErrors;
      b.Apply(text.str(), &fileErrors);
      for (std::string& e : fileErrors) found.push_back(file + ": " + e);
    }
  }
  // Replaces the caller's list rather than adding to it.
  if (errors) *errors = std::move(found);
  return b;
}

std::string FrontendSettings::BindingsFileFor(const SettingsStore& store) {
  if (store.inMemory() || store.path().empty() || store.path() == ":memory:") return {};
  // A store at "/a/settings.db" gives "/a/bindings.txt".
  return (std::filesystem::path(store.path()).parent_path() / "bindings.txt").string();
}

// ---------------------------------------------------------------- PlayerOptions
PlayerOptions::PlayerOptions(World& world) : world_(world) {
  settings_ = FrontendSettings::Load(world_.settings());
  stored_ = settings_;
  Apply();
}

void PlayerOptions::Set(const FrontendSettings& s, bool save) {
  settings_ = s.Clamped();
  if (save) {
    // Compared with stored_, not with the previous settings_, so a choice made earlier with save
    // false is written by the next Set that saves.
    settings_.Save(world_.settings(), &stored_);
    stored_ = settings_;
  }
  // Runs before onChanged because the listener reads bindings(), which Apply rebuilds.
  Apply();
  if (onChanged) onChanged(settings_);
}

// Choices that were set but not saved are lost here.
void PlayerOptions::Reload() {
  settings_ = FrontendSettings::Load(world_.settings());
  stored_ = settings_;
  Apply();
  if (onChanged) onChanged(settings_);
}

void PlayerOptions::Apply() {
  std::vector<std::string> errors;
  bindings_ = settings_.Bindings(FrontendSettings::BindingsFileFor(world_.settings()), &errors);
  // A bad line is reported when it first appears, not on every change of another setting.
  for (const std::string& e : errors)
    if (std::find(bindingErrors_.begin(), bindingErrors_.end(), e) == bindingErrors_.end())
      Log::Warning("Key bindings: {0}", e);
  // Replaced only after the comparison above. A bad line that is corrected and later returns is
  // therefore warned about again.
  bindingErrors_ = std::move(errors);
  world_.ctx<TeamPalette>().colorBlindSafe = settings_.colorBlindTeams;
}

int PlayerOptions::GameQualityLevel() const {
  // The clamp also covers the hook, whose result could lie outside the levels.
  int level = gameQuality ? gameQuality(world_) : world_.ctx<QualitySettings>().GetQualityLevel();
  return std::clamp(level, 0, QualitySettings::kLevels - 1);
}

int PlayerOptions::QualityLevel() const {
  // Any negative choice hands the decision to the game.
  return settings_.quality >= 0 ? std::clamp(settings_.quality, 0, QualitySettings::kLevels - 1) : GameQualityLevel();
}

}  // namespace zeph::render
