// OptionsPanel: the player's settings as UI widgets — frame cap, quality, window or full screen,
// stick dead zone and sensitivities, the colour-blind-safe team colours, and the keys of each
// action (click a key, then press the new one; Escape cancels). Built from the UI's own widgets
// on a canvas over everything, kept across scene loads; each change applies and is stored at
// once. Opened and closed with the "Options" action (F10) or Back. Needs no window: it edits the
// World's PlayerOptions, which the front-end follows.
#pragma once

#include <string>
#include <vector>

#include "platform/engine/object.h"
#include "platform/render/input.h"

namespace zeph {
class Button;
class GameObject;
class Slider;
class Text;
class Toggle;
class World;
}  // namespace zeph

namespace zeph::render {

class PlayerOptions;

class OptionsPanel {
 public:
  OptionsPanel(World& world, PlayerOptions& options);
  explicit OptionsPanel(World& world);  // the World's own PlayerOptions
  ~OptionsPanel();

  void Show(bool visible);
  bool visible() const;
  GameObject* root() const { return root_.get(); }

  // Waiting for the key of an action (after its button was clicked).
  bool capturing() const { return !capturing_.empty(); }
  const std::string& capturingAction() const { return capturing_; }
  void BeginCapture(const std::string& action);
  // Binds the key source ("key:B") to the action being captured; "key:Escape" cancels. A key
  // another action uses is not taken: the panel asks to swap the two actions' keys or cancel.
  void CaptureKey(const std::string& source);
  bool asking() const { return !pendingSource_.empty(); }
  void ResolveConflict(bool swap);

  // The actions whose keys the panel lists.
  static const std::vector<std::string>& actions();
  // Lines that turn the default table into table ("source = action", "source =").
  static std::string DiffFromDefaults(const InputBindings& table);
  // The World's one panel, built on first use: the front-end's key and the game's buttons
  // open the same one.
  static OptionsPanel& Of(World& world);
  static OptionsPanel* Find(World& world);  // null until first built

  // Shows the current settings in the widgets.
  void Refresh();

 private:
  void Build();
  void Changed();
  std::string KeysOf(const std::string& action) const;
  void Rebind(const std::string& action, const std::string& source, bool swap);
  bool TallScreen() const;

  World& world_;
  PlayerOptions& options_;
  Ref<GameObject> root_;
  Ref<Toggle> powerSaving_, fullscreen_, colorBlind_, showFps_;
  Ref<Slider> quality_, deadZone_, moveSensitivity_, aimSensitivity_, touchControls_;
  Ref<Text> qualityText_, deadZoneText_, moveText_, aimText_, touchText_, conflictText_;
  Ref<GameObject> conflict_;
  std::string pendingAction_, pendingSource_;  // the rebinding waiting for swap or cancel
  bool tall_ = false;                          // built for a portrait screen
  std::vector<std::pair<std::string, Ref<Text>>> keyTexts_;
  std::string capturing_;
  bool refreshing_ = false;
};

}  // namespace zeph::render
