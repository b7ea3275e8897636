/*
 * Builds the settings widgets, keeps them in step with PlayerOptions and rebinds keys. Two paths
 * meet here: Refresh copies the settings into the widgets and texts, and a moved widget calls
 * Changed, which copies the widgets back, stores them and refreshes again. A key button starts a
 * capture; the next key arrives through CaptureKey and is bound at once, or waits in the pending
 * fields until ResolveConflict. Build leaves the value texts and key texts blank and the root
 * hidden, so Show refreshes before it activates the root.
 */
#include "platform/render/frontend/options_panel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "platform/engine/world.h"
#include "platform/render/components/display.h"
#include "platform/render/frontend/frontend_settings.h"
#include "platform/render/frontend/ui_build.h"
#include "platform/ui/canvas.h"
#include "platform/ui/event_system.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/selectable.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"
#include "platform/ui/toggle.h"

// Sections: widget helpers · building · showing · settings · keys

namespace zeph::render {

// ---------------------------------------------------------------- widget helpers
namespace {
const Color kPanel(0.07f, 0.09f, 0.14f, 0.96f), kTrack(0.25f, 0.28f, 0.36f, 1), kAccent(0.35f, 0.7f, 1, 1);
const Color kLabel(0.9f, 0.92f, 0.96f, 1), kDim(0.62f, 0.66f, 0.74f, 1);

// Two decimals for the slider values: 0.25f gives "0.25" and 2 gives "2.00". snprintf cuts a
// longer number off at the buffer's end instead of writing past it.
std::string Fixed(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}
}  // namespace

namespace {
using ui::AddButton;
using ui::AddImage;
using ui::AddLabel;

Toggle* AddToggle(World& w, GameObject* parent, const char* name, float x, float y) {
  return ui::AddToggle(w, parent, name, x, y, kTrack, kAccent);
}
// The track is 20 high and starts 12 below y, so it sits in the middle of the 44 high labels of
// its row (12 + 20 + 12).
Slider* AddSlider(World& w, GameObject* parent, const char* name, float x, float y, float lo, float hi, bool whole,
                  float width = 420) {
  GameObject* track = ui::Node(w, name, parent, x, y + 12, width, 20);
  // The track itself takes presses (a click anywhere on it sets the value), not only the knob.
  AddImage(track, kTrack);
  return ui::AddSlider(track, lo, hi, whole, kAccent, Color::white());
}
}  // namespace

// ---------------------------------------------------------------- building
OptionsPanel::OptionsPanel(World& world, PlayerOptions& options) : world_(world), options_(options) { Build(); }
// Delegates to the constructor above, so Build runs once the World's own options are bound to
// options_.
OptionsPanel::OptionsPanel(World& world) : OptionsPanel(world, world.ctx<PlayerOptions>()) {}

namespace {
// Owns the World's panel; torn down with the World's context.
struct OptionsScreen {
  std::unique_ptr<OptionsPanel> panel;
};
}  // namespace

// Asking through ctx gives the World a holder even when the panel was never opened, and the null
// check makes later calls return the same panel.
OptionsPanel& OptionsPanel::Of(World& world) {
  OptionsScreen& screen = world.ctx<OptionsScreen>();
  if (!screen.panel) screen.panel = std::make_unique<OptionsPanel>(world);
  return *screen.panel;
}

// Uses findCtx and never builds, so InputRouter can ask on each frame without creating a panel
// nobody opened.
OptionsPanel* OptionsPanel::Find(World& world) {
  OptionsScreen* screen = world.findCtx<OptionsScreen>();
  return screen ? screen->panel.get() : nullptr;
}

// The holder dies with the World's context, when the World is already destroying its objects; the
// root is destroyed here only if the panel goes earlier.
OptionsPanel::~OptionsPanel() {
  if (root_ && !world_.tearingDown()) world_.Destroy(root_.get());
}

// The order here is the order of the key buttons, and each name must match the action name in the
// bindings, or KeysOf finds no keys for it. Both arrangements have room for 24 names before the
// grid runs into the bottom buttons; there are 21 now.
const std::vector<std::string>& OptionsPanel::actions() {
  static const std::vector<std::string> a = {
      "MoveUp",   "MoveDown", "MoveLeft",    "MoveRight", "AimUp",    "AimDown",
      "AimLeft",  "AimRight", "Fire",        "Afterburner", "RollLeft",  "RollRight", "Skill1",
      "Skill2",   "Skill3",   "Repair",      "Recharge",  "Back",     "Options",
      "Help",     "Fps"};
  return a;
}

// A square screen counts as wide, and so does a World without an EventSystem, for which 1920 by
// 1080 is assumed.
bool OptionsPanel::TallScreen() const {
  const EventSystem* es = world_.findCtx<EventSystem>();
  const Vector2 screen = es ? es->screenSize() : Vector2{1920, 1080};
  return screen.y > screen.x;
}

// Runs from the constructor and again from Show after a turn of the screen. It fills the widget
// refs and appends to keyTexts_, so a second run needs that list emptied first.
void OptionsPanel::Build() {
  World& w = world_;
  // Two arrangements of the same widgets: wide (two columns of settings, four of keys) and,
  // for portrait screens, tall (one column, two of keys), so the text stays legible.
  tall_ = TallScreen();
  const bool tall = tall_;
  GameObject* root = CreateUiObject(w, "OptionsPanel");
  root_ = root;
  Canvas* canvas = root->AddComponent<Canvas>();
  canvas->sortOrder = 32000;  // over the game's canvases
  canvas->scaleMode = CanvasScaleMode::Expand;
  const Vector2 panelSize = tall ? Vector2{1000, 1500} : Vector2{1640, 1040};
  // 40 units more than the panel each way, 1680 by 1080 for the wide one, so the panel does not
  // touch the screen's edges.
  canvas->referenceResolution = panelSize + Vector2{40, 40};
  // A dimmer over the whole screen takes every press meant for the game behind.
  GameObject* dim = CreateUiObject(w, "Dimmer", &root->transform());
  RectTransformOf(*dim)->Stretch();
  AddImage(dim, Color(0, 0, 0, 0.55f));

  GameObject* panel = CreateUiObject(w, "Panel", &root->transform());
  RectTransformOf(*panel)->sizeDelta = panelSize;
  AddImage(panel, kPanel);
  AddLabel(w, panel, "Title", 40, 24, 600, 60, "Options", 44, kLabel);

  // The running top of the current row. The lambdas below capture it by reference and so place
  // widgets at its value when called; sliderRow moves it on by itself, while the rows written out
  // by hand must add row themselves.
  float y = 110;
  const float row = 66, labelX = 40, controlX = tall ? 400.0f : 460.0f, valueX = tall ? 750.0f : 900.0f,
              secondX = 1020, sliderWidth = tall ? 330.0f : 420.0f, textWidth = tall ? 540.0f : 500.0f;
  auto label = [&](const char* name, const std::string& text) {
    AddLabel(w, panel, name, labelX, y, 400, 44, text, 26, kLabel);
  };
  // The generic parameter lets one listener serve toggles and sliders alike. The value passed is
  // ignored because Changed reads the widgets.
  auto changed = [this](auto) { Changed(); };
  // A labelled slider with its value shown to the right.
  auto sliderRow = [&](const char* labelName, const std::string& text, const char* name, const char* valueName,
                       float lo, float hi, bool whole, Ref<Text>& value) {
    label(labelName, text);
    Slider* s = AddSlider(w, panel, name, controlX, y, lo, hi, whole, sliderWidth);
    value = AddLabel(w, panel, valueName, valueX, y, tall ? 230.0f : 320.0f, 44, "", 24, kDim);
    s->onValueChanged.AddListener(changed);
    y += row;
    return s;
  };

  label("FrameCapLabel", "Frame rate");
  powerSaving_ = AddToggle(w, panel, "PowerSaving", controlX, y);
  AddLabel(w, panel, "PowerSavingText", controlX + 60, y, textWidth, 44, "30 frames a second (saves power)", 24, kDim);
  powerSaving_->onValueChanged.AddListener(changed);
  if (tall) {
    y += row;
    label("ShowFpsLabel", "Frames per second");
  }
  // The wide panel puts this toggle beside the frame rate one at x 1020; the tall one has just
  // moved y down to give it its own row.
  const float fpsX = tall ? controlX : secondX;
  showFps_ = AddToggle(w, panel, "ShowFps", fpsX, y);
  AddLabel(w, panel, "ShowFpsText", fpsX + 60, y, tall ? textWidth : 420.0f, 44, "Show frames per second (F3)", 24, kDim);
  showFps_->onValueChanged.AddListener(changed);
  y += row;

  // Four stops: -1 leaves the level to the game, 0 to 2 index the quality names shown by Refresh.
  quality_ = sliderRow("QualityLabel", "Quality", "Quality", "QualityValue", -1, 2, true, qualityText_);

  label("FullscreenLabel", "Full screen");
  fullscreen_ = AddToggle(w, panel, "Fullscreen", controlX, y);
  fullscreen_->onValueChanged.AddListener(changed);
  if (tall) {
    y += row;
    label("TouchControlsLabel", "On-screen sticks");
    touchControls_ = AddSlider(w, panel, "TouchControls", controlX, y, 0, 2, true, sliderWidth);
    touchText_ = AddLabel(w, panel, "TouchControlsValue", valueX, y, 230, 44, "", 24, kDim);
  } else {
    AddLabel(w, panel, "TouchControlsLabel", secondX, y, 240, 44, "On-screen sticks", 26, kLabel);
    // Narrower than the other sliders to fit the second column: it ends at 1020 + 250 + 130 =
    // 1400, 20 units before its value text.
    touchControls_ = AddSlider(w, panel, "TouchControls", secondX + 250, y, 0, 2, true, 130);
    touchText_ = AddLabel(w, panel, "TouchControlsValue", secondX + 400, y, 200, 44, "", 24, kDim);
  }
  touchControls_->onValueChanged.AddListener(changed);
  y += row;

  deadZone_ = sliderRow("DeadZoneLabel", "Stick dead zone", "DeadZone", "DeadZoneValue", 0, 0.5f, false, deadZoneText_);
  moveSensitivity_ = sliderRow("MoveLabel", "Steering sensitivity", "MoveSensitivity", "MoveValue", 0.25f, 2, false,
                               moveText_);
  aimSensitivity_ = sliderRow("AimLabel", "Aiming sensitivity", "AimSensitivity", "AimValue", 0.25f, 2, false,
                              aimText_);

  label("ColorBlindLabel", "Team colours");
  colorBlind_ = AddToggle(w, panel, "ColorBlind", controlX, y);
  AddLabel(w, panel, "ColorBlindText", controlX + 60, y, textWidth, 44, "Colour-blind-safe (blue and orange)", 24, kDim);
  colorBlind_->onValueChanged.AddListener(changed);
  y += row + 10;

  AddLabel(w, panel, "KeysLabel", labelX, y, 920, 40, "Keys (click one, then press the new key)", 26, kLabel);
  y += 50;
  const std::vector<std::string>& acts = actions();
  const size_t columns = tall ? 2 : 4;
  const float pitch = tall ? 465.0f : 395.0f;
  // Fills row by row. With four columns, i = 5 lands in column 1 of row 1: x is 40 + 395 = 435 and
  // y is 54 below the first row. In the wide panel the grid starts at 632 and its sixth row ends
  // at 948, 12 above the bottom buttons at 960, so a seventh row would cover them.
  for (size_t i = 0; i < acts.size(); ++i) {
    float bx = labelX + static_cast<float>(i % columns) * pitch, by = y + static_cast<float>(i / columns) * 54;
    Text* t = nullptr;
    std::string name = "Key" + acts[i];
    Button* b = AddButton(w, panel, name, bx, by, pitch - 15, 46, "", kTrack, kLabel, &t);
    t->fontSize = 22;
    std::string action = acts[i];
    // The action name is captured by value because the click comes long after this loop's
    // variables are gone.
    b->onClick.AddListener([this, action] { BeginCapture(action); });
    keyTexts_.emplace_back(acts[i], t);
  }

  const float bottom = panelSize.y - 80;
  Button* reset = AddButton(w, panel, "ResetKeys", 40, bottom, 300, 56, "Default keys", kTrack, kLabel);
  reset->onClick.AddListener([this] {
    FrontendSettings s = options_.settings();
    // keyBindings holds only differences from the default table, so an empty string means the
    // default keys. The other settings stay as they are in the copy.
    s.keyBindings.clear();
    options_.Set(s);
    Refresh();
  });
  Button* close = AddButton(w, panel, "Close", panelSize.x - 340, bottom, 300, 56, "Close", kTrack, kLabel);
  close->onClick.AddListener([this] { Show(false); });

  // A key another action uses: swap the two actions' keys, or keep both as they were.
  GameObject* conflict = ui::Node(w, "Conflict", panel, (panelSize.x - 1000) / 2, 400, 1000, 220);
  AddImage(conflict, Color(0.12f, 0.14f, 0.22f, 1));
  conflictText_ = AddLabel(w, conflict, "Text", 30, 20, 940, 100, "", 28, kLabel, TextAnchor::MiddleCenter);
  Button* swap = AddButton(w, conflict, "Swap", 160, 140, 300, 56, "Swap", kAccent, Color(0.05f, 0.07f, 0.12f, 1));
  swap->onClick.AddListener([this] { ResolveConflict(true); });
  Button* cancel = AddButton(w, conflict, "Cancel", 540, 140, 300, 56, "Cancel", kTrack, kLabel);
  cancel->onClick.AddListener([this] { ResolveConflict(false); });
  conflict_ = conflict;
  conflict->SetActive(false);

  w.DontDestroyOnLoad(root);
  root->SetActive(false);
}

// ---------------------------------------------------------------- showing
void OptionsPanel::Show(bool show) {
  // Built again when the screen turned between landscape and portrait.
  if (root_ && show && TallScreen() != tall_) {
    // Clearing root_ makes the test below call Build, and clearing the key list stops the new
    // buttons' texts from being added behind those of the destroyed ones. A turn while the panel
    // is open takes effect at the next Show(true).
    world_.Destroy(root_.get());
    root_ = nullptr;
    keyTexts_.clear();
  }
  if (!root_) Build();
  // Opening and closing both drop a capture or question in progress. A hidden panel that still
  // captured would keep InputRouter from passing keys and pointers to the game.
  capturing_.clear();
  pendingSource_.clear();
  if (conflict_) conflict_->SetActive(false);
  if (show) Refresh();
  root_->SetActive(show);
}

bool OptionsPanel::visible() const { return root_ && root_->activeSelf(); }

// ---------------------------------------------------------------- settings
void OptionsPanel::Refresh() {
  // Each ref is tested first, so a widget that is not there is skipped and the rest are still
  // updated.
  const FrontendSettings& s = options_.settings();
  // While this is set Changed returns at once. Otherwise an event from a half-updated set of
  // widgets could store the old values of those not yet reached.
  refreshing_ = true;
  // The toggle knows two states: a cap of 30 shows as on, any other as off, and Changed stores off
  // as 60.
  if (powerSaving_) powerSaving_->SetIsOnWithoutNotify(s.frameCap == 30);
  if (fullscreen_) fullscreen_->SetIsOnWithoutNotify(s.fullscreen);
  if (showFps_) showFps_->SetIsOnWithoutNotify(s.showFps);
  if (touchControls_) touchControls_->SetValueWithoutNotify(static_cast<float>(s.touchControls));
  if (colorBlind_) colorBlind_->SetIsOnWithoutNotify(s.colorBlindTeams);
  if (quality_) quality_->SetValueWithoutNotify(static_cast<float>(s.quality));
  if (deadZone_) deadZone_->SetValueWithoutNotify(s.deadZone);
  if (moveSensitivity_) moveSensitivity_->SetValueWithoutNotify(s.moveSensitivity);
  if (aimSensitivity_) aimSensitivity_->SetValueWithoutNotify(s.aimSensitivity);
  refreshing_ = false;

  const auto& names = QualitySettings::names();
  if (qualityText_) {
    int applied = options_.QualityLevel();
    // A negative quality shows the level in force, so -1 with level 1 applied gives "Game's
    // choice" and names[1] in brackets. The max keeps a negative applied level from indexing
    // before the first name.
    qualityText_->text = s.quality < 0 ? "Game's choice (" + names[std::max(0, applied)] + ")" : names[s.quality];
  }
  static const char* const kTouchModes[] = {"After a touch", "Always", "Never"};
  // The clamp keeps the index inside the three texts: a stored 5 reads "Never".
  if (touchText_) touchText_->text = kTouchModes[std::clamp(s.touchControls, 0, 2)];
  if (deadZoneText_) deadZoneText_->text = Fixed(s.deadZone);
  if (moveText_) moveText_->text = Fixed(s.moveSensitivity);
  if (aimText_) aimText_->text = Fixed(s.aimSensitivity);
  for (auto& [action, text] : keyTexts_) {
    if (!text) continue;
    text->text = action == capturing_ ? "<color=#59B3FF>" + action + ": press a key…</color>"
                                      : action + ": " + KeysOf(action);
  }
}

// Reads every widget, whichever one moved, into a copy of the current settings, so that fields
// without a widget, such as keyBindings, survive. The closing Refresh brings the value texts up to
// date.
void OptionsPanel::Changed() {
  if (refreshing_) return;
  FrontendSettings s = options_.settings();
  if (powerSaving_) s.frameCap = powerSaving_->isOn ? 30 : 60;
  if (fullscreen_) s.fullscreen = fullscreen_->isOn;
  if (showFps_) s.showFps = showFps_->isOn;
  // Rounded, not cut: a slider value of 1.9999 becomes 2, where a plain cast would give 1.
  if (touchControls_) s.touchControls = static_cast<int>(std::lround(touchControls_->value));
  if (colorBlind_) s.colorBlindTeams = colorBlind_->isOn;
  if (quality_) s.quality = static_cast<int>(std::lround(quality_->value));
  if (deadZone_) s.deadZone = deadZone_->value;
  if (moveSensitivity_) s.moveSensitivity = moveSensitivity_->value;
  if (aimSensitivity_) s.aimSensitivity = aimSensitivity_->value;
  options_.Set(s);
  Refresh();
}

// ---------------------------------------------------------------- keys
std::string OptionsPanel::KeysOf(const std::string& action) const {
  // Lists the keyboard sources without their prefix: "key:A" and "key:Left" read "A, Left".
  // Sources of other devices are left out, so an action bound only to those shows "-".
  std::string out;
  for (const std::string& src : options_.bindings().SourcesFor(action)) {
    if (src.rfind("key:", 0) != 0) continue;
    out += (out.empty() ? "" : ", ") + src.substr(4);
  }
  return out.empty() ? "-" : out;
}

// From here on capturing() is true, and InputRouter gives the next key to CaptureKey while
// pointers and controls get nothing. The Refresh puts the prompt on the action's button.
void OptionsPanel::BeginCapture(const std::string& action) {
  capturing_ = action;
  Refresh();
}

void OptionsPanel::CaptureKey(const std::string& source) {
  if (capturing_.empty()) return;
  // Copied before the clear because the name is still needed below. The capture must end before
  // any question is shown, since pointers cannot reach Swap and Cancel while it lasts.
  std::string action = capturing_;
  capturing_.clear();
  if (source != "key:Escape") {
    // Empty when the key is free. The action's own key passes through to Rebind too, which then
    // leaves it as that action's only key.
    const std::string other = options_.bindings().ActionFor(source);
    if (!other.empty() && other != action) {
      // Never take a key away silently: ask first.
      pendingAction_ = action;
      pendingSource_ = source;
      // Shows "key:B" as "B". Without a colon, npos + 1 wraps to 0 and the whole source is shown.
      if (conflictText_)
        conflictText_->text = source.substr(source.find(':') + 1) + " is the key of " + other + ".\nSwap the keys of " +
                              action + " and " + other + "?";
      if (conflict_) conflict_->SetActive(true);
      Refresh();
      return;
    }
    Rebind(action, source, false);
  }
  Refresh();
}

// Rebind takes the pending strings by reference, so they are cleared only after it returns. With
// no question pending, a swap changes no binding.
void OptionsPanel::ResolveConflict(bool swap) {
  if (conflict_) conflict_->SetActive(false);
  if (swap && !pendingSource_.empty()) Rebind(pendingAction_, pendingSource_, true);
  pendingSource_.clear();
  pendingAction_.clear();
  Refresh();
}

// Makes source the action's only key, working on a copy of the table that is stored at the end.
// With Fire on Space and Repair on R, giving R to Fire with swap unbinds Space, binds R to Fire
// and then Space to Repair. Without swap, the former owner of source gets nothing in return, so
// CaptureKey asks before taking a used key.
void OptionsPanel::Rebind(const std::string& action, const std::string& source, bool swap) {
  InputBindings b = options_.bindings();
  // Must be read before Bind, after which source belongs to action.
  const std::string other = b.ActionFor(source);
  std::vector<std::string> oldKeys;
  for (const std::string& src : b.SourcesFor(action))
    if (src.rfind("key:", 0) == 0) {
      // Only keyboard sources are replaced; bindings of other devices stay. This comes before Bind
      // so that a source already among the old keys is bound again and not lost.
      oldKeys.push_back(src);
      b.Unbind(src);
    }
  b.Bind(source, action);
  // The other action takes this one's old keys.
  if (swap && !other.empty())
    for (const std::string& src : oldKeys) b.Bind(src, other);
  FrontendSettings s = options_.settings();
  s.keyBindings = DiffFromDefaults(b);
  options_.Set(s);
}

// The first pass covers sources in the default table, and an unbound one gives a line with nothing
// after the equals sign. The second covers sources the defaults lack, so no source is written
// twice. If the defaults bind key:R to Repair and table binds it to Fire, the line is "key:R =
// Fire"; equal tables give an empty string.
std::string OptionsPanel::DiffFromDefaults(const InputBindings& table) {
  const InputBindings defaults = InputBindings::Defaults();
  std::string out;
  for (const auto& [src, action] : defaults.table())
    if (table.ActionFor(src) != action) out += src + " = " + table.ActionFor(src) + "\n";
  for (const auto& [src, action] : table.table())
    if (defaults.ActionFor(src).empty()) out += src + " = " + action + "\n";
  return out;
}

}  // namespace zeph::render
