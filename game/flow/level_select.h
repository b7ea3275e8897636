// LevelSelect: the level map. Each child of levelPanel with a Button is the button of the mission
// at the same position; it shows the mission number and the locked, completed and selected
// marks, and a click selects the mission or offers to unlock it. The highlighted mission is
// always the one Start launches, and its name is shown under the map.
#pragma once

#include "game/common/game_statics.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/routine.h"

namespace zeph {

class Button;
class GameManager;
class RectTransform;
class ScrollRect;
class Text;
class World;

class LevelSelect : public Component {
 public:
  Ref<GameManager> gameManager;   // found through the object named "GameManager" when unset
  Ref<RectTransform> levelPanel;  // its children are the level buttons, in mission order
  Ref<ScrollRect> scrollRect;
  Ref<GameObject> halo;           // highlight put behind the started mission's button
  Ref<Button> currentButton;      // the selected button
  Ref<Text> missionName;          // "Mission 2: Relay Defence" for the selected button
  bool levelLocked = false;       // the selected mission is not playable yet
  int selected = -1;              // the mission index of currentButton

  static LevelSelectStatics& statics(World& world);

  void OnEnable() override;
  void Update() override;
  // Rebuilds the buttons from the save record and scrolls the selection into view. The
  // selection is the game manager's mission when it is playable (coming back from the briefing
  // keeps the pick), else the next mission to play; the game manager is told either way.
  void InitLevels();
  // Starts the selected mission, unless it is locked.
  void StartGame();

 private:
  void SelectLevel(int index, Button* button);
  void OfferUnlock(int index, Button* button);
  void HideSelectionMarks();
  void ScrollIntoView();
  void ShowName(int index, bool locked);
  GameManager* Manager();
  Routine StartAfterHalo();
  bool scrollPending_ = false;
};

}  // namespace zeph
