/*
 * Ties one World to a window, a renderer and the input mapper. Create builds the parts and then
 * hands two World systems a pointer to the Frontend; from then on World::Tick calls back into
 * PollInput at frame start and Draw in the render phase, and Frame presents the result. Changed
 * settings arrive through PlayerOptions::onChanged, while quality, frame cap and text metrics are
 * checked again at each poll. The World keeps raw pointers to this object and its renderer, so the
 * destructor has to take them back before the parts go.
 */
#include "platform/engine/frame_order.h"
#include "platform/render/frontend/frontend.h"

#include <algorithm>
#include <chrono>

#include "platform/core/log.h"
#include "platform/engine/world.h"
#include "platform/render/canvas.h"
#include "platform/render/components/display.h"
#include "platform/render/components/immediate_gui.h"
#include "platform/render/controls/control_bindings.h"
#include "platform/render/frontend/fps_readout.h"
#include "platform/render/frontend/options_panel.h"
#include "platform/ui/canvas.h"
#include "platform/ui/event_system.h"

// Sections: frame systems · set-up · settings · input · drawing · the loop

namespace zeph::render {

// ---------------------------------------------------------------- frame systems
namespace {
// The system stays in the World's context after the Frontend is gone, so owner may be null and the
// callback then does nothing.
class FrontendInputSystem : public WorldSystem {
 public:
  Frontend* owner = nullptr;
  int order() const override { return frame_order::kFrontendInput; }
  void OnFrameStart(World&) override {
    if (owner) owner->PollInput();
  }
};

class FrontendRenderSystem : public WorldSystem {
 public:
  Frontend* owner = nullptr;
  int order() const override { return frame_order::kFrontendRender; }
  void OnRender(World&) override {
    if (owner) owner->Draw();
  }
};
}  // namespace

// ---------------------------------------------------------------- set-up
Frontend::Frontend(World& world, FrontendOptions options)
    : world_(world), frontOptions_(std::move(options)), options_(world.ctx<PlayerOptions>()), router_(world) {}

std::unique_ptr<Frontend> Frontend::Create(World& world, FrontendOptions options, std::string* error) {
  std::unique_ptr<Frontend> f(new Frontend(world, std::move(options)));
  // Read the options through fo from here on: the parameter itself has been moved from.
  const FrontendOptions& fo = f->frontOptions_;
  // Must come before the full-screen choice is read below, or the stored one would still decide
  // how the window opens. Passing false leaves the store untouched.
  if (!fo.loadSettings) f->options_.Set(FrontendSettings{}, false);
  WindowSettings ws = fo.window;
  if (fo.offscreen) {
    ws.hidden = true;
    ws.frameCap = 0;
  } else {
    ws.fullscreen = ws.fullscreen || f->options_.settings().fullscreen;
  }
  f->window_ = Window::Open(ws, error);
  // An early return runs the destructor on a half-built object, so the destructor must cope with
  // members that are still null.
  if (!f->window_) return nullptr;
  std::string root = fo.assetRoot.empty() ? world.assetRoot() : fo.assetRoot;
  // The renderer depends on the window's GL context, so the window is opened first.
  f->renderer_ = Renderer::Create(root, error);
  if (!f->renderer_) return nullptr;
  if (fo.offscreen) {
    f->target_ = RenderTarget::Create(ws.width, ws.height, error);
    if (!f->target_) return nullptr;
  }
  f->scene_ = std::make_unique<SceneAdapter>(f->renderer_->meshes(), f->renderer_->textures());
  f->ui_ = std::make_unique<UiAdapter>(f->renderer_->textures());
  // Remembers the mode the window opened in, so ApplySettings switches it only on a difference.
  f->appliedFullscreen_ = ws.fullscreen;

  // The raw pointer stays valid when the unique_ptr is moved to the caller, since the object
  // itself stays where it is on the heap.
  Frontend* self = f.get();
  if (fo.hooks.qualityLevel) f->options_.gameQuality = fo.hooks.qualityLevel;
  f->options_.onChanged = [self](const FrontendSettings&) { self->ApplySettings(); };
  f->router_.onOptions = [self] { self->ToggleOptions(); };
  f->router_.onBack = [self] {
    if (self->frontOptions_.hooks.backPressed) self->frontOptions_.hooks.backPressed(self->world_);
  };
  // Writes to the window, renderer and scene adapter and asks the quality hook, so all of them
  // must be in place by now.
  f->ApplySettings();
  world.ctx<ControlBindings>();  // so the game can bind at any time
  f->fps_ = std::make_unique<FpsReadout>(world);
  // Owners are set last, once everything that PollInput and Draw dereference exists.
  world.ctx<FrontendInputSystem>().owner = self;
  world.ctx<FrontendRenderSystem>().owner = self;
  return f;
}

// Uses findCtx rather than ctx, so that closing the front-end does not create context objects
// nobody had used.
Frontend::~Frontend() {
  if (auto* s = world_.findCtx<FrontendInputSystem>()) s->owner = nullptr;
  if (auto* s = world_.findCtx<FrontendRenderSystem>()) s->owner = nullptr;
  options_.onChanged = nullptr;
  if (frontOptions_.hooks.qualityLevel) options_.gameQuality = nullptr;
  // The UI and the immediate GUI keep working headless with their own measures.
  if (auto* es = world_.findCtx<EventSystem>(); es && metricsFor_ == es) es->SetTextMetrics(TextMetrics::Default());
  // This callback holds a raw Renderer pointer, as do the text metrics, so both are replaced
  // before renderer_ is reset.
  if (auto* gui = world_.findCtx<ImmediateGui>()) gui->measure = nullptr;
  fps_.reset();
  // The adapters were built on the renderer's meshes and textures, so they go before it.
  ui_.reset();
  scene_.reset();
  target_.reset();
  renderer_.reset();  // before the window takes the GL context away
  window_.reset();
}

int Frontend::width() const { return target_ ? target_->width() : window_->drawableWidth(); }
int Frontend::height() const { return target_ ? target_->height() : window_->drawableHeight(); }

// ---------------------------------------------------------------- settings
void Frontend::SetSettings(const FrontendSettings& s, bool save) { options_.Set(s, save); }

void Frontend::ApplySettings() {
  const FrontendSettings& s = options_.settings();
  input_.SetBindings(options_.bindings());
  input_.SetSettings(s.input());
  if (!frontOptions_.offscreen && s.fullscreen != appliedFullscreen_) {
    window_->SetFullscreen(s.fullscreen);
    appliedFullscreen_ = s.fullscreen;
  }
  // Levels run from 0 to 2 and a cap is 0 or more, so -1 equals neither and forces both to be
  // applied.
  appliedQuality_ = appliedCap_ = -1;  // re-applied now and checked at every frame start
  ApplyQualityAndCap();
}

// The game can change its level or rate without onChanged firing, so this runs at every poll; the
// remembered values keep unchanged ones from being set again.
void Frontend::ApplyQualityAndCap() {
  int level = options_.QualityLevel();
  if (level != appliedQuality_) {
    QualitySettings::Level d = QualitySettings::Describe(level);
    // Starts from the current settings, so fields that quality does not govern keep their values.
    RenderSettings rs = renderer_->settings();
    rs.renderScale = d.renderScale;
    rs.particleFraction = d.particleFraction;
    rs.starCount = d.starCount;
    renderer_->SetSettings(rs);
    scene_->drawTrails = d.trails;
    appliedQuality_ = level;
  }
  if (frontOptions_.offscreen) return;
  QualitySettings& q = world_.ctx<QualitySettings>();
  const FrontendHooks& hooks = frontOptions_.hooks;
  int target = hooks.targetFrameRate ? hooks.targetFrameRate(world_) : q.targetFrameRate;
  // The player's cap saves power; the game's rate is an upper bound too.
  int cap = options_.settings().frameCap;
  // The lower positive rate wins: a cap of 60 with a target of 30 gives 30, no cap with 30 gives
  // 30, and 60 with no target stays 60.
  if (target > 0) cap = cap > 0 ? std::min(cap, target) : target;
  if (cap != appliedCap_) {
    window_->SetFrameCap(cap);
    appliedCap_ = cap;
  }
}

void Frontend::InstallMetrics() {
  EventSystem* es = world_.findCtx<EventSystem>();
  // Text is measured at the main canvas's pixel size, so the UI's line breaks match the drawing.
  // At the pixel size of the bottom canvas (the game's own), as the last layout scaled it.
  metricScale_ = ComputeCanvas({static_cast<float>(width()), static_cast<float>(height())}, {1920, 1080}, 0.5f).scale;
  // The first active canvas with a positive scale replaces the 1920 by 1080 estimate.
  if (es)
    for (const Ref<Canvas>& c : es->drawCanvases())
      if (c && c->isActiveAndEnabled() && c->scale() > 0) {
        metricScale_ = c->scale();
        break;
      }
  if (es && metricsFor_ != es) {
    TextMetrics m;
    Renderer* r = renderer_.get();
    // Captured by address, so a new scale reaches the installed metrics without installing them
    // again.
    float* scale = &metricScale_;
    // Measures at pixel size and converts back to canvas units: at scale 1.5, size 20 is measured
    // at 30, and 90 pixels are returned as 60 units.
    m.width = [r, scale](std::string_view text, float size, bool bold) {
      return r->MeasureText(text, size * *scale, bold) / *scale;
    };
    m.lineHeight = r->LineHeight(64) / 64;
    es->SetTextMetrics(std::move(m));
    metricsFor_ = es;
  }
  ImmediateGui& gui = world_.ctx<ImmediateGui>();
  // Fills only an empty slot, so a measure set by someone else is kept.
  if (!gui.measure) {
    Renderer* r = renderer_.get();
    gui.measure = [r](std::string_view text, float px) { return r->MeasureText(text, px); };
  }
}

void Frontend::ToggleOptions() {
  OptionsPanel& panel = OptionsPanel::Of(world_);
  panel.Show(!panel.visible());
}

// ---------------------------------------------------------------- input
void Frontend::PollInput() {
  const int w = width(), h = height();
  Screen& screen = Screen::Of(world_);
  screen.width = w;
  screen.height = h;
  screen.fullScreen = appliedFullscreen_;
  // The size is given to the mapper before it polls, and the frame is read only after polling.
  input_.SetWindowSize(w, h);
  input_.BeginFrame();
  input_.PollAll();
  const InputFrame& f = input_.frame();
  if (f.quit) quit_ = true;
  ApplyQualityAndCap();
  // Comes before routing, so UI code run by a press measures text with this frame's scale.
  InstallMetrics();
  router_.Route(f, {static_cast<float>(w), static_cast<float>(h)});
  const auto now = std::chrono::steady_clock::now();
  // A zero time stamp marks the first poll, which has no earlier one to measure from; it is not
  // counted in the readout.
  if (lastPoll_.time_since_epoch().count() != 0)
    fps_->Frame(std::chrono::duration<float>(now - lastPoll_).count(), options_.settings().showFps);
  lastPoll_ = now;
}

// ---------------------------------------------------------------- drawing
void Frontend::Draw() {
  const int w = width(), h = height();
  list_.Clear();
  list_.time = world_.time().realtimeSinceStartup;
  scene_->Build(world_, list_);
  ui_->Build(world_, {static_cast<float>(w), static_cast<float>(h)}, list_);
  // Framebuffer 0 is the window's own.
  stats_ = renderer_->Render(list_, w, h, target_ ? target_->framebuffer() : 0);
}

bool Frontend::SaveScreenshot(const std::string& path, std::string* error) {
  // The render:: prefix picks the free function; without it the name would find this member.
  return render::SaveScreenshot(*renderer_, path, width(), height(), target_ ? target_->framebuffer() : 0, error);
}

// ---------------------------------------------------------------- the loop
bool Frontend::Frame(float dt) {
  world_.Tick(dt);
  if (!target_) window_->Present();
  return !quit_ && !world_.quitRequested();
}

void Frontend::Run(int frames, float fixedDt) {
  using Clock = std::chrono::steady_clock;
  Clock::time_point last = Clock::now();
  // The first frame has no measured length, so 1/60 s stands in. Later ones get the length of the
  // frame before: after one of 20 ms the next tick receives 0.02.
  float dt = fixedDt > 0 ? fixedDt : 1.0f / 60.0f;
  for (int i = 0; frames < 0 || i < frames; ++i) {
    if (!Frame(dt)) break;
    Clock::time_point now = Clock::now();
    if (fixedDt <= 0) dt = std::chrono::duration<float>(now - last).count();
    last = now;
  }
}

}  // namespace zeph::render
