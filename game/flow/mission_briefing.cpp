/*
 * Shows the mission picked on the level map and passes its start back to that map. OnEnable takes
 * the index and the locked state from the LevelSelect on the game manager's panel, or from the
 * level manager when the map has no usable selection. The text is typed by a coroutine, one UTF-8
 * character per frame.
 */
#include "game/flow/mission_briefing.h"

#include <algorithm>
#include <string>

#include "game/flow/game_manager.h"
#include "game/flow/level_manager.h"
#include "game/flow/level_select.h"
#include "game/flow/mission.h"
#include "platform/engine/reflect.h"
#include "platform/engine/event.h"
#include "platform/ui/graphic.h"
#include "platform/ui/text.h"

namespace zeph {

ZEPH_REFLECT(MissionBriefing, Component, missionText, missionImage, missionName, startButton)
ZEPH_UI_METHOD(MissionBriefing, StartMission)

namespace {
// Byte length of the UTF-8 character starting at s[i] (1 for a stray byte).
size_t CharLength(const std::string& s, size_t i) {
  // Unsigned, so that the shifts below do not carry a sign bit down.
  const unsigned char c = static_cast<unsigned char>(s[i]);
  // The leading bits give the length: 0xC3 >> 5 is 0x6, so 2 bytes; 0xE2 >> 4 is 0xE, so 3.
  size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
  // A character cut off at the end of the text is limited to the bytes that are left.
  return std::min(n, s.size() - i);
}
}  // namespace

LevelSelect* MissionBriefing::Map() {
  GameManager* gm = GameManager::Instance(world());
  return gm && gm->levelSelectPanel ? gm->levelSelectPanel->GetComponent<LevelSelect>() : nullptr;
}

void MissionBriefing::OnEnable() {
  LevelManager* lm = LevelManager::Instance(world());
  if (!lm) return;
  const int last = lm->missionCount() - 1;
  if (lm->missionLevel > last) lm->missionLevel = last;
  // The mission the map highlights, locked or not; only a playable one can be started.
  LevelSelect* map = Map();
  int index = lm->missionLevel;
  bool locked = false;
  // The map's own selection is preferred because a locked mission is recorded only there; the
  // level manager keeps the previous one.
  if (map && map->selected >= 0 && map->selected <= last) {
    index = map->selected;
    locked = map->levelLocked;
  }
  if (startButton) startButton->SetActive(!locked);
  const Mission* mission = lm->GetMission(index);
  if (!mission) return;
  if (missionName)
    missionName->text = "Mission " + std::to_string(index + 1) + ": " + mission->name + (locked ? " (locked)" : "");
  if (missionImage) missionImage->sprite = mission->enemyPhoto;
  if (missionText) {
    missionText->text.clear();
    (void)StartCoroutine(TypeText(mission->missionDetails));
  }
}

void MissionBriefing::StartMission() {
  GameManager* gm = GameManager::Instance(world());
  if (!gm) return;
  // The map is shown before its StartGame runs, since the halo appears on one of its buttons.
  gm->showLevelSelect();
  if (LevelSelect* map = Map()) map->StartGame();
}

// The text is taken by value because the coroutine goes on after OnEnable has returned.
Routine MissionBriefing::TypeText(std::string text) {
  for (size_t i = 0; i < text.size();) {
    const size_t n = CharLength(text, i);
    // Tested again for each character, as the label may disappear between frames.
    if (!missionText) co_return;
    missionText->text.append(text, i, n);
    i += n;
    co_await NextFrame();
  }
}

}  // namespace zeph
