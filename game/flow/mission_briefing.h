// MissionBriefing: each time it is shown, the mission highlighted on the level map (its name,
// picture and briefing text, typed out one character per frame) and a Start button, hidden
// while that mission is locked.
#pragma once

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/routine.h"

namespace zeph {

class Image;
class LevelSelect;
class Text;

class MissionBriefing : public Component {
 public:
  Ref<Text> missionText;
  Ref<Image> missionImage;
  Ref<Text> missionName;  // "Mission 1: First Contact"
  Ref<GameObject> startButton;

  void OnEnable() override;
  // Back to the map, which starts the mission it highlights (as its own Start does).
  void StartMission();

 private:
  Routine TypeText(std::string text);
  LevelSelect* Map();
};

}  // namespace zeph
