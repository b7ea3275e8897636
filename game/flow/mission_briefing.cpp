#include "game/flow/mission_briefing.h"

#include <algorithm>
#include <string>

#include "game/flow/level_manager.h"
#include "platform/engine/reflect.h"
#include "platform/ui/graphic.h"
#include "platform/ui/text.h"

namespace zeph {

ZEPH_REFLECT(MissionBriefing, Component, missionText, missionImage)

namespace {
// Byte length of the UTF-8 character starting at s[i] (1 for a stray byte).
size_t CharLength(const std::string& s, size_t i) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
  return std::min(n, s.size() - i);
}
}  // namespace

void MissionBriefing::OnEnable() {
  LevelManager* lm = LevelManager::Instance(world());
  if (!lm) return;
  const int last = lm->missionCount() - 1;
  if (lm->missionLevel > last) lm->missionLevel = last;
  const Mission* mission = lm->GetMission(lm->missionLevel);
  if (!mission) return;
  if (missionImage) missionImage->sprite = mission->enemyPhoto;
  if (missionText) {
    missionText->text.clear();
    (void)StartCoroutine(TypeText(mission->missionDetails));
  }
}

Routine MissionBriefing::TypeText(std::string text) {
  for (size_t i = 0; i < text.size();) {
    const size_t n = CharLength(text, i);
    if (!missionText) co_return;
    missionText->text.append(text, i, n);
    i += n;
    co_await NextFrame();
  }
}

}  // namespace zeph
