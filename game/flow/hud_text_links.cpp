/*
 * Puts the labels assigned in the scene into the World's shared HudTexts each time the component
 * is enabled; a label left unset keeps the entry already there.
 */
#include "game/flow/hud_text_links.h"

#include "game/common/game_statics.h"
#include "platform/engine/reflect.h"
#include "platform/engine/world.h"
#include "platform/ui/text.h"

namespace zeph {

ZEPH_REFLECT(HudTextLinks, Component, goldText, inGameGoldText, objectiveText, rewardText)

void HudTextLinks::OnEnable() {
  HudTexts& hud = world().ctx<HudTexts>();
  if (goldText) hud.goldText = goldText;
  if (inGameGoldText) hud.inGameGoldText = inGameGoldText;
  if (objectiveText) hud.objectiveText = objectiveText;
  if (rewardText) hud.rewardText = rewardText;
}

}  // namespace zeph
