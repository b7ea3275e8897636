// Frontend: the desktop front-end of one World — the window, the renderer, the input mapping,
// and two frame systems in the World's context that poll input at frame start (order 0) and
// draw in the render phase (order 100). The World still owns the frame (World::Tick); Frame()
// ticks it and then presents.
//
// Input path, each frame start: SDL events → InputMapper → InputRouter (input_router.h): quit,
// focus loss and regain as application pause and resume, pointers to the UI's EventSystem (or a
// blocking ScreenOverlay), text to a selected field, keys and pads to ControlBindings, which
// drive the on-screen joysticks and buttons; then the options and back keys.
//
// Settings: the World's PlayerOptions (frontend_settings.h); the front-end follows each change
// (key table and dead zone into the mapper, quality into the renderer, frame cap and full
// screen into the window).
//
// Sections: hooks and options · Frontend
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/render/draw_list.h"
#include "platform/render/frontend/frontend_settings.h"
#include "platform/render/frontend/input_router.h"
#include "platform/render/frontend/options_panel.h"
#include "platform/render/frontend/scene_adapter.h"
#include "platform/render/frontend/ui_adapter.h"
#include "platform/render/input.h"
#include "platform/render/renderer.h"
#include "platform/render/window.h"

namespace zeph {
class World;
}

namespace zeph::render {

class FpsReadout;
class OptionsPanel;
class RenderTarget;

// ---------------------------------------------------------------- hooks and options
// Where the game's own answers come from; each has a default that reads the platform's state.
struct FrontendHooks {
  // The game's quality level 0..2 (default: QualitySettings of the World).
  std::function<int(World&)> qualityLevel;
  // The frame rate the game asks for, ≤ 0 for none (default: QualitySettings::targetFrameRate).
  std::function<int(World&)> targetFrameRate;
  // The back key went down (Escape, the pad's back button).
  std::function<void(World&)> backPressed;
};

struct FrontendOptions {
  WindowSettings window;      // title, size, hidden …
  // Draw into an offscreen target of the window's size and never swap (screenshots).
  bool offscreen = false;
  std::string assetRoot;      // empty: the World's
  bool loadSettings = true;   // false: start from the default settings (the store is kept)
  FrontendHooks hooks;
};

// ---------------------------------------------------------------- Frontend
class Frontend {
 public:
  // Opens the window and the renderer; null with the reason when either fails.
  static std::unique_ptr<Frontend> Create(World& world, FrontendOptions options, std::string* error);
  ~Frontend();
  Frontend(const Frontend&) = delete;
  Frontend& operator=(const Frontend&) = delete;

  // One frame: World::Tick(dt), then the swap (which waits out the frame cap). False once the
  // window was closed or the World asked to quit.
  bool Frame(float dt);
  // Frames until closed (frames < 0) or frames are done; real time, or fixedDt each when > 0.
  void Run(int frames = -1, float fixedDt = 0);
  // The last drawn frame as a PNG.
  bool SaveScreenshot(const std::string& path, std::string* error);

  World& world() const { return world_; }
  Window& window() { return *window_; }
  Renderer& renderer() { return *renderer_; }
  InputMapper& input() { return input_; }
  const FrameStats& stats() const { return stats_; }
  const SceneStats& sceneStats() const { return scene_->stats(); }
  const UiStats& uiStats() const { return ui_->stats(); }
  const DrawList& drawList() const { return list_; }
  int width() const;   // drawing size in pixels
  int height() const;
  bool quit() const { return quit_; }

  const FrontendSettings& settings() const { return options_.settings(); }
  // Applies at once; save writes them to the World's settings store (PlayerOptions::Set).
  void SetSettings(const FrontendSettings& settings, bool save = true);
  PlayerOptions& playerOptions() { return options_; }
  // The quality level in force (the player's choice, else the game's).
  int qualityLevel() const { return appliedQuality_; }

  // Shows or hides the options panel (built on first use; also the "Options" action, F10).
  void ToggleOptions();
  OptionsPanel* optionsPanel() { return OptionsPanel::Find(world_); }
  FpsReadout& fpsReadout() { return *fps_; }

  // Called by the frame systems.
  void PollInput();
  void Draw();

 private:
  Frontend(World& world, FrontendOptions options);
  void ApplySettings();
  void ApplyQualityAndCap();
  void InstallMetrics();

  World& world_;
  FrontendOptions frontOptions_;
  PlayerOptions& options_;
  InputRouter router_;
  std::unique_ptr<Window> window_;
  std::unique_ptr<Renderer> renderer_;
  std::unique_ptr<RenderTarget> target_;
  InputMapper input_;
  DrawList list_;
  std::unique_ptr<SceneAdapter> scene_;
  std::unique_ptr<UiAdapter> ui_;
  FrameStats stats_;
  std::unique_ptr<FpsReadout> fps_;
  std::chrono::steady_clock::time_point lastPoll_{};
  int appliedQuality_ = -1;
  int appliedCap_ = -1;
  bool appliedFullscreen_ = false;
  const void* metricsFor_ = nullptr;  // the EventSystem our text metrics went to
  float metricScale_ = 1;
  bool quit_ = false;
};

}  // namespace zeph::render
