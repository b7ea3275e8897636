// HelpPanel: the keys of every action as they are bound now (the defaults, the player's
// remapping and bindings.txt), on a canvas over the game. Opened with the "Help" action (F1),
// by typing "?", or from the game's "?" buttons; Back or Close shuts it. Needs no window.
#pragma once

#include <string>
#include <vector>

#include "platform/engine/object.h"

namespace zeph {
class GameObject;
class Text;
class World;
}  // namespace zeph

namespace zeph::render {

class InputBindings;

class HelpPanel {
 public:
  explicit HelpPanel(World& world);
  ~HelpPanel();

  // The World's one panel, built on first use; Find gives null until then.
  static HelpPanel& Of(World& world);
  static HelpPanel* Find(World& world);

  void Show(bool visible);
  void Toggle() { Show(!visible()); }
  bool visible() const;
  GameObject* root() const { return root_.get(); }

  // "Afterburner: Space, pad rightshoulder" for each action, in the panel's order.
  static std::vector<std::string> Lines(const InputBindings& bindings);

 private:
  void Build();
  void Refresh();
  bool TallScreen() const;

  World& world_;
  Ref<GameObject> root_;
  std::vector<Ref<Text>> columns_;
  bool tall_ = false;  // built for a portrait screen
};

}  // namespace zeph::render
