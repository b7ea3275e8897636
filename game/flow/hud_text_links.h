// HudTextLinks: hands the scene's gold, objective and reward labels to the game flow (HudTexts)
// while it is enabled, so saving, counting and the victory screen update them.
#pragma once

#include "platform/engine/component.h"
#include "platform/engine/object.h"

namespace zeph {

class Text;

class HudTextLinks : public Component {
 public:
  Ref<Text> goldText;
  Ref<Text> inGameGoldText;
  Ref<Text> objectiveText;
  Ref<Text> rewardText;

  void OnEnable() override;
};

}  // namespace zeph
