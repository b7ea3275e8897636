// MissionBriefing: each time it is shown, the chosen mission's picture and its briefing text,
// typed out one character per frame.
#pragma once

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/routine.h"

namespace zeph {

class Image;
class Text;

class MissionBriefing : public Component {
 public:
  Ref<Text> missionText;
  Ref<Image> missionImage;

  void OnEnable() override;

 private:
  Routine TypeText(std::string text);
};

}  // namespace zeph
