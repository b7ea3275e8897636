/*
 * Builds a canvas that lists each known action with the keys and pad buttons bound to it. The
 * World's context owns the one panel; Build creates its objects hidden, and Show fills the text
 * from the current PlayerOptions bindings just before making them visible. The layout depends on
 * the screen's shape, so Show builds it anew when that has changed.
 */
#include "platform/render/frontend/help_panel.h"

#include <memory>
#include <utility>

#include "platform/engine/world.h"
#include "platform/render/frontend/frontend_settings.h"
#include "platform/render/frontend/ui_build.h"
#include "platform/ui/canvas.h"
#include "platform/ui/event_system.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/selectable.h"
#include "platform/ui/text.h"

namespace zeph::render {

namespace {
const Color kPanel(0.07f, 0.09f, 0.14f, 0.96f), kTrack(0.25f, 0.28f, 0.36f, 1);
const Color kLabel(0.9f, 0.92f, 0.96f, 1), kDim(0.62f, 0.66f, 0.74f, 1);

// What each action does, in the order a new player needs them.
const std::pair<const char*, const char*> kActions[] = {
    {"MoveUp", "Throttle up"},     {"MoveDown", "Throttle down"}, {"MoveLeft", "Steer left"},
    {"MoveRight", "Steer right"},  {"AimUp", "Aim up"},           {"AimDown", "Aim down"},
    {"AimLeft", "Aim left"},       {"AimRight", "Aim right"},     {"Fire", "Fire"},
    {"Afterburner", "Afterburner"}, {"RollLeft", "Roll left"},    {"RollRight", "Roll right"},
    {"Skill1", "Skill 1"},         {"Skill2", "Skill 2"},         {"Skill3", "Skill 3"},
    {"Bag1", "Bag skill 1"},       {"Bag2", "Bag skill 2"},       {"Bag3", "Bag skill 3"},
    {"Bag4", "Bag skill 4"},       {"Bag5", "Bag skill 5"},       {"Bag6", "Bag skill 6"},
    {"Repair", "Repair kit"},      {"Recharge", "Energy cell"},   {"Back", "Back / pause"},
    {"Submit", "Press the selected button"},                      {"Options", "Options"},
    {"Help", "This help"},         {"Fps", "Frames per second"},
};

// A slot whose pointer can be empty, so Find can look for the panel without building it.
struct HelpScreen {
  std::unique_ptr<HelpPanel> panel;
};
}  // namespace

HelpPanel& HelpPanel::Of(World& world) {
  HelpScreen& screen = world.ctx<HelpScreen>();
  if (!screen.panel) screen.panel = std::make_unique<HelpPanel>(world);
  return *screen.panel;
}

HelpPanel* HelpPanel::Find(World& world) {
  HelpScreen* screen = world.findCtx<HelpScreen>();
  // Null both when the slot was never made and when it holds no panel yet.
  return screen ? screen->panel.get() : nullptr;
}

HelpPanel::HelpPanel(World& world) : world_(world) { Build(); }

HelpPanel::~HelpPanel() {
  // root_ may already be null if its object was destroyed elsewhere, and during teardown the
  // objects are left to the World.
  if (root_ && !world_.tearingDown()) world_.Destroy(root_.get());
}

std::vector<std::string> HelpPanel::Lines(const InputBindings& bindings) {
  std::vector<std::string> lines;
  for (const auto& [action, what] : kActions) {
    if (!InputBindings::KnownAction(action)) continue;  // not in this build of the game
    std::string keys;
    for (const std::string& src : bindings.SourcesFor(action)) {
      // Both branches drop a four-character prefix: "key:Space" becomes "Space", and other sources
      // get "pad " in front instead.
      const bool key = src.rfind("key:", 0) == 0;
      keys += (keys.empty() ? "" : ", ") + (key ? src.substr(4) : "pad " + src.substr(4));
    }
    // An action with nothing bound still gets a line, with "-" for its keys.
    lines.push_back(std::string(what) + ": " + (keys.empty() ? "-" : keys));
  }
  return lines;
}

bool HelpPanel::TallScreen() const {
  const EventSystem* es = world_.findCtx<EventSystem>();
  // A square screen, or a World without an EventSystem, counts as wide.
  return es && es->screenSize().y > es->screenSize().x;
}

void HelpPanel::Build() {
  World& w = world_;
  // Two columns of keys on a wide screen, one on a portrait one.
  tall_ = TallScreen();
  const Vector2 size = tall_ ? Vector2{900, 1300} : Vector2{1400, 900};
  GameObject* root = CreateUiObject(w, "HelpPanel");
  root_ = root;
  Canvas* canvas = root->AddComponent<Canvas>();
  canvas->sortOrder = 31999;  // over the game, under the options panel
  canvas->scaleMode = CanvasScaleMode::Expand;
  // The reference is 40 units larger than the panel each way, which keeps a margin around it when
  // the canvas is scaled to fit.
  canvas->referenceResolution = size + Vector2{40, 40};
  GameObject* dim = CreateUiObject(w, "Dimmer", &root->transform());
  RectTransformOf(*dim)->Stretch();
  ui::AddImage(dim, Color(0, 0, 0, 0.55f));

  GameObject* panel = CreateUiObject(w, "Panel", &root->transform());
  RectTransformOf(*panel)->sizeDelta = size;
  ui::AddImage(panel, kPanel);
  ui::AddLabel(w, panel, "Title", 40, 24, 800, 60, "Keys", 44, kLabel);
  ui::AddLabel(w, panel, "Hint", 40, 84, size.x - 80, 40, "Change them in Options.", 24, kDim);
  const int columns = tall_ ? 1 : 2;
  // Wide columns start at 40 and 720 and are 640 across, which leaves 40 between them and 40 at
  // the right edge of 1400. Their text area ends at 780, above the button at 810.
  for (int c = 0; c < columns; ++c) {
    Text* t = ui::AddLabel(w, panel, "Column" + std::to_string(c + 1), 40 + 680.0f * c, 140, tall_ ? 820.0f : 640.0f,
                           size.y - 260, "", 26, kLabel, TextAnchor::UpperLeft);
    t->lineSpacing = 1.15f;
    columns_.push_back(t);
  }
  Button* close = ui::AddButton(w, panel, "Close", (size.x - 300) / 2, size.y - 90, 300, 60, "Close", kTrack, kLabel);
  close->onClick.AddListener([this] { Show(false); });
  // Keeps the panel through scene loads, since the HelpPanel object holding it lives as long as
  // the World's context.
  w.DontDestroyOnLoad(root);
  root->SetActive(false);
}

void HelpPanel::Refresh() {
  // Bindings are read at each Show, so a key remapped while the panel is open appears the next
  // time it is shown.
  const std::vector<std::string> lines = Lines(world_.ctx<PlayerOptions>().bindings());
  // Rounds up so that an odd line goes to the first column: 27 lines split into 14 and 13.
  const size_t half = columns_.size() > 1 ? (lines.size() + 1) / 2 : lines.size();
  for (size_t c = 0; c < columns_.size(); ++c) {
    if (!columns_[c]) continue;
    std::string text;
    for (size_t i = c * half; i < lines.size() && i < (c + 1) * half; ++i) text += lines[i] + "\n";
    // Drops the newline after the last line; an empty column has none to drop.
    if (!text.empty()) text.pop_back();
    columns_[c]->text = text;
  }
}

void HelpPanel::Show(bool show) {
  // Checked only when showing, since a hidden panel's shape does not matter. A turned screen needs
  // another size and column count, so the old objects go.
  if (root_ && show && TallScreen() != tall_) {
    world_.Destroy(root_.get());
    root_ = nullptr;
    // Build appends to columns_, so the old entries must go first or Refresh would split the lines
    // over too many columns.
    columns_.clear();
  }
  if (!root_) Build();
  if (show) Refresh();
  root_->SetActive(show);
}

bool HelpPanel::visible() const { return root_ && root_->activeSelf(); }

}  // namespace zeph::render
