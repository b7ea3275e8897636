#include "platform/render/frontend/input_router.h"

#include <algorithm>
#include <string>
#include <utility>

#include "platform/engine/world.h"
#include "platform/render/components/screen_overlay.h"
#include "platform/render/controls/control_bindings.h"
#include "platform/render/frontend/frontend_settings.h"
#include "platform/render/frontend/help_panel.h"
#include "platform/render/frontend/options_panel.h"
#include "platform/ui/event_system.h"

// Sections: helpers · routing

namespace zeph::render {

// ---------------------------------------------------------------- helpers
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

// ---------------------------------------------------------------- routing
void InputRouter::Route(const InputFrame& f, Vector2 screen) {
  if (f.quit) world_.RequestQuit();
  if ((f.focusLost || f.focusGained) && f.focused == paused_) {
    paused_ = !f.focused;
    world_.SendApplicationFocus(f.focused);
    world_.SendApplicationPause(paused_);
  }

  EventSystem* es = world_.findCtx<EventSystem>();
  if (es) es->SetScreenSize(screen);
  ControlBindings& controls = world_.ctx<ControlBindings>();

  // The World's options panel, once built, captures keys and closes on Back.
  OptionsPanel* panel = OptionsPanel::Find(world_);
  // The options panel waits for a key to bind: the next key goes to it and nowhere else.
  if (panel && panel->capturing()) {
    if (!f.keysPressed.empty()) panel->CaptureKey(f.keysPressed.front());
    controls.SetInput({});
    return;
  }

  RoutePointers(f, screen);

  // Typing into a selected text field takes the keyboard from the controls; the options key
  // still works, and Escape leaves the field first (the next one is the back key again).
  if (es && SelectedTakesText(*es)) {
    if (!f.text.empty()) es->TypeText(f.text);
    for (const std::string& k : f.keysPressed) {
      UiKey key;
      if (EditKey(k, key)) es->Key(key);
    }
    controls.SetInput({});
    if (f.Pressed("Options") && onOptions) onOptions();
    if (f.Pressed("Back")) es->SetSelectedGameObject(nullptr);
    return;
  }
  ControlInput ci;
  for (const auto& [name, state] : f.actions) ci.held[name] = state.held;
  ci.move = f.move;
  ci.aim = f.aim;
  ci.pad = f.padUsed;
  MouseAim(f, screen, ci);
  controls.SetInput(ci);

  if (f.Pressed("Options") && onOptions) onOptions();
  if (f.Pressed("Help") || f.text.find('?') != std::string::npos) HelpPanel::Of(world_).Toggle();
  if (f.Pressed("Fps")) {
    PlayerOptions& options = world_.ctx<PlayerOptions>();
    FrontendSettings s = options.settings();
    s.showFps = !s.showFps;
    options.Set(s);
  }
  // Back closes the panel on top; with none open it is the game's back key.
  if (f.Pressed("Back")) {
    HelpPanel* help = HelpPanel::Find(world_);
    if (panel && panel->visible()) panel->Show(false);
    else if (help && help->visible()) help->Show(false);
    else if (onBack) onBack();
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

void InputRouter::MouseAim(const InputFrame& f, Vector2 screen, ControlInput& ci) {
  // The mapper lists the mouse once it moved or clicked in the window.
  const InputPointer* mouse = f.Pointer(kMousePointerId);
  const bool fire = f.Held("Fire");
  // The aiming keys or a pad's stick win; a finger on the stick holds it itself.
  if (ci.aim.sqrMagnitude() > 0 || !world_.ctx<ControlBindings>().IsLive("Aim")) return;
  EventSystem* es = world_.findCtx<EventSystem>();
  const bool overUi = mouse && es && !es->RaycastAll(mouse->position).empty();
  Vector2 dir{0, 1};  // straight ahead
  bool aimed = false;
  if (mouse && !overUi && !mouse->touch) {
    const Vector2 d = (mouse->position - screen * 0.5f) / (0.5f * std::max(1.0f, std::min(screen.x, screen.y)));
    if (d.magnitude() > kMouseCentre) dir = d.normalized();
    aimed = true;
  }
  const bool shoot = fire || (aimed && mouse->down);
  if (aimed || shoot) ci.aim = dir * (shoot ? 1.0f : kAimWithoutFiring);
}

void InputRouter::RoutePointers(const InputFrame& f, Vector2 screen) {
  EventSystem* es = world_.findCtx<EventSystem>();
  // House adverts and other blocking overlays take the presses meant for the game behind.
  ScreenOverlay* overlay = world_.findCtx<ScreenOverlay>();
  const bool overlayBlocks = overlay && overlay->blocksInput();
  for (const InputPointer& p : f.pointers) {
    if (overlayBlocks) {
      if (es && es->pointer(p.id) && es->pointer(p.id)->pressed) es->PointerCancel(p.id);
      if (p.pressed) overlay->Press({p.position.x / screen.x, p.position.y / screen.y});
      continue;
    }
    if (!es) continue;
    if (p.pressed) es->PointerDown(p.id, p.position);
    else if (p.delta.sqrMagnitude() > 0) es->PointerMove(p.id, p.position);
    if (p.released) es->PointerUp(p.id, p.position);
  }
  // A press held while the window went away never sees its release.
  if (es && f.focusLost)
    for (const InputPointer& p : f.pointers) es->PointerCancel(p.id);
  if (es && f.scroll != 0 && !overlayBlocks) {
    const InputPointer* mouse = f.Pointer(kMousePointerId);
    es->Scroll(mouse ? mouse->position : Vector2(screen.x / 2, screen.y / 2), {0, f.scroll});
  }
}

}  // namespace zeph::render
