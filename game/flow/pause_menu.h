// PauseMenu: what the pause menu and the start menu offer beside the game manager's own buttons
// (Options, the key help, Abandon mission, Quit with a question), and the back key for the panel
// on top: the panel a player sees last is the one Escape closes. Lives on the "GameManager"
// object.
#pragma once

#include "platform/engine/component.h"
#include "platform/engine/object.h"

namespace zeph {

class GameManager;
class World;

class PauseMenu : public Component {
 public:
  static PauseMenu* Of(World& world);  // the one on "GameManager", if any

  void ShowOptions();  // the options panel over everything
  void ShowHelp();     // the current key bindings
  void AskQuit();      // "Quit Zeph?"
  // Back to the level map: the level goes, the ship returns to its spawn point, nothing of the
  // mission is saved. In a room match: leave the room and start online play again.
  void AbandonMission();
  // The leave button and its hint say what AbandonMission does in the current mode.
  void LabelLeave(bool roomMatch);

  // The back key for the top panel: true when a panel took it (the question closes, the shop
  // closes, the hangar launches, the briefing and the privacy notice go back).
  bool HandleBack();

 private:
  GameManager* Manager();
};

}  // namespace zeph
