#include "platform/render/frontend/frontend.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>

#include "platform/core/log.h"
#include "platform/engine/storage/settings_store.h"
#include "platform/engine/world.h"
#include "platform/render/canvas.h"
#include "platform/render/components/display.h"
#include "platform/render/components/immediate_gui.h"
#include "platform/render/components/screen_overlay.h"
#include "platform/render/components/team_palette.h"
#include "platform/render/controls/control_bindings.h"
#include "platform/render/frontend/options_panel.h"
#include "platform/ui/event_system.h"

// Sections: frame systems · set-up · settings · input · drawing · the loop

namespace zeph::render {

// ---------------------------------------------------------------- frame systems
namespace {
class FrontendInputSystem : public WorldSystem {
 public:
  Frontend* owner = nullptr;
  // First at frame start: the UI (50) and the control bindings (60) see this frame's input.
  int order() const override { return 0; }
  void OnFrameStart(World&) override {
    if (owner) owner->PollInput();
  }
};

class FrontendRenderSystem : public WorldSystem {
 public:
  Frontend* owner = nullptr;
  // After the visual simulation (-100), the immediate GUI (-50) and the UI layout (50).
  int order() const override { return 100; }
  void OnRender(World&) override {
    if (owner) owner->Draw();
  }
};
}  // namespace

// ---------------------------------------------------------------- set-up
Frontend::Frontend(World& world, FrontendOptions options) : world_(world), options_(std::move(options)) {}

std::unique_ptr<Frontend> Frontend::Create(World& world, FrontendOptions options, std::string* error) {
  std::unique_ptr<Frontend> f(new Frontend(world, std::move(options)));
  if (f->options_.loadSettings) f->settings_ = FrontendSettings::Load(world.settings());
  WindowSettings ws = f->options_.window;
  if (f->options_.offscreen) {
    ws.hidden = true;
    ws.frameCap = 0;
  } else {
    ws.fullscreen = ws.fullscreen || f->settings_.fullscreen;
  }
  f->window_ = Window::Open(ws, error);
  if (!f->window_) return nullptr;
  std::string root = f->options_.assetRoot.empty() ? world.assetRoot() : f->options_.assetRoot;
  f->renderer_ = Renderer::Create(root, error);
  if (!f->renderer_) return nullptr;
  if (f->options_.offscreen) {
    f->target_ = RenderTarget::Create(ws.width, ws.height, error);
    if (!f->target_) return nullptr;
  }
  f->scene_ = std::make_unique<SceneAdapter>(f->renderer_->meshes(), f->renderer_->textures());
  f->ui_ = std::make_unique<UiAdapter>(f->renderer_->textures());
  f->appliedFullscreen_ = ws.fullscreen;
  f->ApplySettings();
  world.ctx<ControlBindings>();  // so the game can bind at any time
  world.ctx<FrontendInputSystem>().owner = f.get();
  world.ctx<FrontendRenderSystem>().owner = f.get();
  return f;
}

Frontend::~Frontend() {
  if (auto* s = world_.findCtx<FrontendInputSystem>()) s->owner = nullptr;
  if (auto* s = world_.findCtx<FrontendRenderSystem>()) s->owner = nullptr;
  // The UI and the immediate GUI keep working headless with their own measures.
  if (auto* es = world_.findCtx<EventSystem>(); es && metricsFor_ == es) es->SetTextMetrics(TextMetrics::Default());
  if (auto* gui = world_.findCtx<ImmediateGui>()) gui->measure = nullptr;
  panel_.reset();
  ui_.reset();
  scene_.reset();
  target_.reset();
  renderer_.reset();  // before the window takes the GL context away
  window_.reset();
}

int Frontend::width() const { return target_ ? target_->width() : window_->drawableWidth(); }
int Frontend::height() const { return target_ ? target_->height() : window_->drawableHeight(); }

// ---------------------------------------------------------------- settings
void Frontend::SetSettings(const FrontendSettings& s, bool save) {
  settings_ = s.Clamped();
  if (save) settings_.Save(world_.settings());
  ApplySettings();
}

void Frontend::ApplySettings() {
  std::vector<std::string> errors;
  input_.SetBindings(settings_.Bindings(FrontendSettings::BindingsFileFor(world_.settings()), &errors));
  for (const std::string& e : errors) Log::Warning("Key bindings: {0}", e);
  input_.SetSettings(settings_.input());
  world_.ctx<TeamPalette>().colorBlindSafe = settings_.colorBlindTeams;
  if (!options_.offscreen && settings_.fullscreen != appliedFullscreen_) {
    window_->SetFullscreen(settings_.fullscreen);
    appliedFullscreen_ = settings_.fullscreen;
  }
  appliedQuality_ = appliedCap_ = -1;  // re-applied at the next frame start
  ApplyQualityAndCap();
}

void Frontend::ApplyQualityAndCap() {
  QualitySettings& q = world_.ctx<QualitySettings>();
  int game = options_.hooks.qualityLevel ? options_.hooks.qualityLevel(world_) : q.GetQualityLevel();
  int level = std::clamp(settings_.quality >= 0 ? settings_.quality : game, 0, QualitySettings::kLevels - 1);
  if (level != appliedQuality_) {
    QualitySettings::Level d = QualitySettings::Describe(level);
    RenderSettings rs = renderer_->settings();
    rs.renderScale = d.renderScale;
    rs.particleFraction = d.particleFraction;
    rs.starCount = d.starCount;
    renderer_->SetSettings(rs);
    scene_->drawTrails = d.trails;
    appliedQuality_ = level;
  }
  if (options_.offscreen) return;
  int target = options_.hooks.targetFrameRate ? options_.hooks.targetFrameRate(world_) : q.targetFrameRate;
  // The player's cap saves power; the game's rate is an upper bound too.
  int cap = settings_.frameCap;
  if (target > 0) cap = cap > 0 ? std::min(cap, target) : target;
  if (cap != appliedCap_) {
    window_->SetFrameCap(cap);
    appliedCap_ = cap;
  }
}

void Frontend::InstallMetrics() {
  EventSystem* es = world_.findCtx<EventSystem>();
  // Text is measured at the main canvas's pixel size, so the UI's line breaks match the drawing.
  metricScale_ = ComputeCanvas({static_cast<float>(width()), static_cast<float>(height())}, {1920, 1080}, 0.5f).scale;
  if (es && metricsFor_ != es) {
    TextMetrics m;
    Renderer* r = renderer_.get();
    float* scale = &metricScale_;
    m.width = [r, scale](std::string_view text, float size, bool bold) {
      return r->MeasureText(text, size * *scale, bold) / *scale;
    };
    m.lineHeight = r->LineHeight(64) / 64;
    es->SetTextMetrics(std::move(m));
    metricsFor_ = es;
  }
  ImmediateGui& gui = world_.ctx<ImmediateGui>();
  if (!gui.measure) {
    Renderer* r = renderer_.get();
    gui.measure = [r](std::string_view text, float px) { return r->MeasureText(text, px); };
  }
}

void Frontend::ToggleOptions() {
  if (!panel_) panel_ = std::make_unique<OptionsPanel>(world_, *this);
  panel_->Show(!panel_->visible());
}

// ---------------------------------------------------------------- input
namespace {
bool EditKey(const std::string& source, UiKey& key) {
  static const std::pair<const char*, UiKey> keys[] = {
      {"key:Backspace", UiKey::Backspace}, {"key:Delete", UiKey::Delete}, {"key:Return", UiKey::Return},
      {"key:Keypad Enter", UiKey::Return}, {"key:Left", UiKey::Left},    {"key:Right", UiKey::Right},
      {"key:Home", UiKey::Home},           {"key:End", UiKey::End}};
  for (const auto& [name, k] : keys)
    if (source == name) return key = k, true;
  return false;
}

bool SelectedTakesText(EventSystem& es) {
  GameObject* go = es.currentSelectedGameObject();
  if (!go || !go->activeInHierarchy()) return false;
  for (const auto& c : go->components())
    if (dynamic_cast<ITextInputHandler*>(c.get()) && c->isActiveAndEnabled()) return true;
  return false;
}
}  // namespace

void Frontend::PollInput() {
  const int w = width(), h = height();
  Screen& screen = Screen::Of(world_);
  screen.width = w;
  screen.height = h;
  screen.fullScreen = appliedFullscreen_;
  input_.SetWindowSize(w, h);
  input_.BeginFrame();
  input_.PollAll();
  const InputFrame& f = input_.frame();
  if (f.quit) {
    quit_ = true;
    world_.RequestQuit();
  }
  if (f.focusLost) {
    world_.SendApplicationFocus(false);
    world_.SendApplicationPause(true);
  }
  if (f.focusGained) {
    world_.SendApplicationFocus(true);
    world_.SendApplicationPause(false);
  }
  ApplyQualityAndCap();
  InstallMetrics();
  RouteInput(f);
}

void Frontend::RouteInput(const InputFrame& f) {
  const float w = static_cast<float>(width()), h = static_cast<float>(height());
  EventSystem* es = world_.findCtx<EventSystem>();
  if (es) es->SetScreenSize({w, h});

  // The options panel waits for a key to bind: the next key goes to it and nowhere else.
  if (panel_ && panel_->capturing()) {
    if (!f.keysPressed.empty()) panel_->CaptureKey(f.keysPressed.front());
    world_.ctx<ControlBindings>().SetInput({});
    return;
  }

  // Pointers: to a blocking overlay (house adverts) or to the UI.
  ScreenOverlay* overlay = world_.findCtx<ScreenOverlay>();
  const bool overlayBlocks = overlay && overlay->blocksInput();
  for (const InputPointer& p : f.pointers) {
    if (overlayBlocks) {
      if (es && es->pointer(p.id) && es->pointer(p.id)->pressed) es->PointerCancel(p.id);
      if (p.pressed) overlay->Press({p.position.x / w, p.position.y / h});
      continue;
    }
    if (!es) continue;
    if (p.pressed) es->PointerDown(p.id, p.position);
    else if (p.delta.sqrMagnitude() > 0) es->PointerMove(p.id, p.position);
    if (p.released) es->PointerUp(p.id, p.position);
  }
  if (es && f.focusLost)
    for (const InputPointer& p : f.pointers) es->PointerCancel(p.id);
  if (es && f.scroll != 0 && !overlayBlocks) {
    const InputPointer* mouse = f.Pointer(kMousePointerId);
    es->Scroll(mouse ? mouse->position : Vector2(w / 2, h / 2), {0, f.scroll});
  }

  // Typing into a selected text field takes the keyboard from the controls.
  const bool typing = es && SelectedTakesText(*es);
  if (typing) {
    if (!f.text.empty()) es->TypeText(f.text);
    for (const std::string& k : f.keysPressed) {
      UiKey key;
      if (EditKey(k, key)) es->Key(key);
    }
  }

  ControlBindings& controls = world_.ctx<ControlBindings>();
  ControlInput ci;
  if (!typing) {
    for (const auto& [name, state] : f.actions) ci.held[name] = state.held;
    ci.move = f.move;
    ci.aim = f.aim;
  }
  controls.SetInput(ci);

  if (typing) return;
  if (f.Pressed("Options")) ToggleOptions();
  if (f.Pressed("Back")) {
    if (panel_ && panel_->visible()) {
      panel_->Show(false);
    } else if (options_.hooks.backPressed) {
      options_.hooks.backPressed(world_);
    }
  }
  if (!es) return;
  // Menus: arrows and Return move and press the selection while no flight stick is on screen.
  if (!controls.IsLive("Move")) {
    const std::pair<const char*, MoveDirection> nav[] = {{"MoveUp", MoveDirection::Up},
                                                         {"MoveDown", MoveDirection::Down},
                                                         {"MoveLeft", MoveDirection::Left},
                                                         {"MoveRight", MoveDirection::Right}};
    for (const auto& [action, dir] : nav)
      if (f.Pressed(action)) es->Navigate(dir);
    if (f.Pressed("Submit")) es->Submit();
  }
}

// ---------------------------------------------------------------- drawing
void Frontend::Draw() {
  const int w = width(), h = height();
  list_.Clear();
  list_.time = world_.time().realtimeSinceStartup;
  scene_->Build(world_, list_);
  ui_->Build(world_, {static_cast<float>(w), static_cast<float>(h)}, list_);
  stats_ = renderer_->Render(list_, w, h, target_ ? target_->framebuffer() : 0);
}

bool Frontend::SaveScreenshot(const std::string& path, std::string* error) {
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
  float dt = fixedDt > 0 ? fixedDt : 1.0f / 60.0f;
  for (int i = 0; frames < 0 || i < frames; ++i) {
    if (!Frame(dt)) break;
    Clock::time_point now = Clock::now();
    if (fixedDt <= 0) dt = std::chrono::duration<float>(now - last).count();
    last = now;
  }
}

}  // namespace zeph::render
