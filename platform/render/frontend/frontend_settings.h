// What a player sets for the desktop front-end, kept in the engine's settings store (each under
// "Options.*") and changed from the options panel:
//
//   Options.FrameCap          int    60, or 30 to save power (0: no cap)
//   Options.Quality           int    -1 follows the game's quality level; 0 best … 2 lightest
//   Options.Fullscreen        int    0 window, 1 full screen
//   Options.StickDeadZone     float  0.15 (0 … 0.9)
//   Options.MoveSensitivity   float  1 (0.1 … 3)
//   Options.AimSensitivity    float  1 (0.1 … 3)
//   Options.ColorBlindTeams   int    0 the game's team colours, 1 the colour-blind-safe palette
//   Options.KeyBindings       string remapped keys, "source = action" lines over the defaults
//   Options.ShowFps           int    0, or 1: the frames-per-second readout in a corner
//   Options.TouchControls     int    0 the on-screen sticks show once a finger touches, 1 always,
//                                    2 never
//
// Keys can also be remapped in a text file, bindings.txt beside the settings file (same line
// format; applied after the stored lines, so the file wins).
//
// Sections: FrontendSettings (the stored record) · PlayerOptions (the World's live copy)
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/render/input.h"

namespace zeph {
class SettingsStore;
class World;
}

namespace zeph::render {

struct FrontendSettings {
  int frameCap = 60;
  int quality = -1;
  bool fullscreen = false;
  float deadZone = 0.15f;
  float moveSensitivity = 1;
  float aimSensitivity = 1;
  bool colorBlindTeams = false;
  std::string keyBindings;
  bool showFps = false;
  int touchControls = 0;  // 0 after a touch, 1 always, 2 never

  // Out-of-range stored values fall back to the nearest allowed one.
  static FrontendSettings Load(const SettingsStore& store);
  // Stores the settings in one transaction; with before (what this copy last read or stored),
  // only the keys that differ from it, so another running copy's changes are not undone.
  void Save(SettingsStore& store, const FrontendSettings* before = nullptr) const;
  // The allowed values (frame cap 0, 30 or 60 … ; others clamped).
  FrontendSettings Clamped() const;

  InputSettings input() const;
  // Defaults, then keyBindings, then the file (when given and present). Bad lines are reported
  // in errors, prefixed with where they came from.
  InputBindings Bindings(const std::string& bindingsFile, std::vector<std::string>* errors) const;
  // bindings.txt beside the store's file; empty for a store in memory.
  static std::string BindingsFileFor(const SettingsStore& store);

  bool operator==(const FrontendSettings&) const = default;
};

// ---------------------------------------------------------------- PlayerOptions
// The World's live copy of the player's settings, world.ctx<PlayerOptions>(): read from the
// World's store when first used, changed by the options panel, applied by the front-end. Works
// headless: what needs no window (the key table, the team palette) applies here; the window,
// the renderer and the frame cap follow through onChanged.
class PlayerOptions {
 public:
  explicit PlayerOptions(World& world);

  const FrontendSettings& settings() const { return settings_; }
  // Clamps, applies, stores (when save) and calls onChanged.
  void Set(const FrontendSettings& settings, bool save = true);
  // Reads the store again (another process or a test wrote it).
  void Reload();

  // Defaults, the stored remapping, then bindings.txt; bad lines were warned once, on Set.
  const InputBindings& bindings() const { return bindings_; }
  const std::vector<std::string>& bindingErrors() const { return bindingErrors_; }

  // The quality level in force: the player's choice, else the game's (gameQuality, by default
  // the World's QualitySettings level), 0..2.
  int QualityLevel() const;
  int GameQualityLevel() const;
  std::function<int(World&)> gameQuality;

  // After every Set (and Reload): the front-end applies the window and renderer parts.
  std::function<void(const FrontendSettings&)> onChanged;

 private:
  void Apply();

  World& world_;
  FrontendSettings settings_;
  FrontendSettings stored_;  // as last read from or written to the store
  InputBindings bindings_;
  std::vector<std::string> bindingErrors_;
};

}  // namespace zeph::render
