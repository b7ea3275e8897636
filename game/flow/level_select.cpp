/*
 * Draws the level map from the level manager's save state and keeps one mission button selected.
 * Enabling the component rebuilds the buttons, and each gets a press handler that leads to
 * SelectLevel when its mission is playable or to OfferUnlock when it is not. Both replace
 * currentButton, selected and levelLocked together, because StartGame relies on the three
 * agreeing. A scroll that cannot be done during the rebuild stays pending and is finished from
 * Update. StartGame shows the halo and leaves the launch itself to the game manager, after a short
 * coroutine.
 */
#include "game/flow/level_select.h"

#include <algorithm>
#include <string>

#include "game/flow/game_manager.h"
#include "game/flow/level_button.h"
#include "game/flow/level_manager.h"
#include "game/flow/mission.h"
#include "platform/core/log.h"
#include "platform/engine/reflect.h"
#include "platform/engine/world.h"
#include "platform/engine/event.h"
#include "platform/ui/event_system.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/scroll_rect.h"
#include "platform/ui/selectable.h"
#include "platform/ui/text.h"

namespace zeph {

ZEPH_REFLECT(LevelSelect, Component, gameManager, levelPanel, scrollRect, halo, missionName)
ZEPH_UI_METHOD(LevelSelect, StartGame)
ZEPH_UI_METHOD(LevelSelect, InitLevels)

LevelSelectStatics& LevelSelect::statics(World& world) { return world.ctx<LevelSelectStatics>(); }

namespace {
bool Contains(const std::vector<int>& v, int i) { return std::find(v.begin(), v.end(), i) != v.end(); }

// Marks are optional: an unset reference is skipped, so callers need no check of their own.
void SetShown(const Ref<GameObject>& go, bool on) {
  if (go) go->SetActive(on);
}
}  // namespace

// Looked up on first use and then kept in gameManager. The result can still be null, which callers
// check.
GameManager* LevelSelect::Manager() {
  if (!gameManager) gameManager = GameManager::Instance(world());
  return gameManager.get();
}

// StartGame leaves the halo shown under a mission button, so it is hidden and moved back beside
// this object before the buttons are rebuilt.
void LevelSelect::OnEnable() {
  if (halo) {
    halo->SetActive(false);
    halo->transform().SetParent(transform().parent(), false);
  }
  InitLevels();
}

void LevelSelect::InitLevels() {
  LevelManager* lm = LevelManager::Instance(world());
  if (!lm || !levelPanel) return;
  const SaveState& st = lm->state;
  // The next mission to play, held inside the catalog: with 10 missions, completedLevel 3 gives
  // index 3, while completedLevel 10 gives 9, the last mission.
  const int next = st.completedLevel >= lm->missionCount() ? st.completedLevel - 1
                                                           : st.completedLevel;
  // The next mission counts as playable even when neither saved list names it.
  auto playable = [&](int m) {
    return m == next || Contains(st.unlockedLevels, m) || Contains(st.completedLevels, m);
  };
  GameManager* gm = Manager();
  const int picked = gm ? gm->missionLevel : -1;
  // The manager's pick wins only if it is in range and playable. With next = 3, a pick of 1 that
  // is in completedLevels highlights 1; a pick of -1, or of a locked mission, highlights 3.
  const int highlight = picked >= 0 && picked < lm->missionCount() && playable(picked) ? picked : next;
  int i = 0;
  for (Transform* child : levelPanel->children()) {
    Button* button = child->gameObject().GetComponent<Button>();
    if (!button) continue;
    // Only children with a Button take a number, so other objects in the panel do not shift the
    // mission indices.
    const int index = i++;
    LevelButton* marks = child->gameObject().GetComponent<LevelButton>();
    // The rebuild runs on every enable. Without this, handlers would pile up and one press would
    // run several.
    button->onClick.RemoveAllListeners();
    if (marks) SetShown(marks->sightImage, false);
    if (Text* label = child->gameObject().GetComponentInChildren<Text>(true))
      label->text = std::to_string(index + 1);

    const bool completed = Contains(st.completedLevels, index);
    const bool open = playable(index);
    const bool current = index == highlight;
    if (marks) {
      SetShown(marks->lockImage, !open);
      SetShown(marks->unlocker, false);
      SetShown(marks->jetImage, completed);
      SetShown(marks->sightImage, current);
    }
    // One handler per button: a mission that is playable in any way is selected.
    Ref<Button> self(button);
    if (open) {
      // The index is copied into the handler. The button goes through a Ref, and SelectLevel and
      // OfferUnlock both return on a null button.
      button->onClick.AddListener([this, index, self] { SelectLevel(index, self.get()); });
    } else {
      button->onClick.AddListener([this, index, self] { OfferUnlock(index, self.get()); });
    }
    // The highlight is playable by construction, being either a pick that passed the test or next
    // itself, so levelLocked can be cleared without asking again.
    if (current) {
      currentButton = button;
      selected = index;
      levelLocked = false;
      // Set before the attempt: ScrollIntoView clears it once done, or leaves it set for Update to
      // try again.
      scrollPending_ = true;
      ScrollIntoView();
    }
  }
  // What Start launches is what the map highlights.
  lm->missionLevel = highlight;
  // SetLevel is skipped when the manager already holds this mission and has a level.
  if (gm && (gm->missionLevel != highlight || gm->currentLevel.empty())) gm->SetLevel(highlight);
  ShowName(highlight, false);
}

// Index 1 named "Relay Defence" reads "Mission 2: Relay Defence", with " (locked)" added if
// needed. Without a record or a name, the number stands alone.
void LevelSelect::ShowName(int index, bool locked) {
  if (!missionName) return;
  LevelManager* lm = LevelManager::Instance(world());
  const Mission* m = lm ? lm->GetMission(index) : nullptr;
  std::string text = "Mission " + std::to_string(index + 1);
  if (m && !m->name.empty()) text += ": " + m->name;
  if (locked) text += " (locked)";
  missionName->text = text;
  // A locked mission cannot start: no Start that does nothing, as in the briefing.
  if (Transform* start = transform().Find("StartButton")) start->gameObject().SetActive(!locked);
}

void LevelSelect::Update() {
  if (scrollPending_) ScrollIntoView();
}

void LevelSelect::ScrollIntoView() {
  // With nothing to scroll the request is dropped, otherwise Update would repeat it every frame.
  if (!currentButton || !scrollRect || !scrollRect->content) return void(scrollPending_ = false);
  // A panel that was just shown is laid out once its children are active: until then the
  // button's position is not known and the scroll waits for the next update.
  if (!currentButton->gameObject().activeInHierarchy()) return;
  // Layout is brought up to date first, since the positions read below depend on it.
  world().ctx<EventSystem>().UpdateLayout();
  const Transform* viewport = scrollRect->viewport ? static_cast<Transform*>(scrollRect->viewport.get())
                                                   : &scrollRect->transform();
  const float y = viewport->localPosition().y + currentButton->transform().localPosition().y;
  // Through the anchored position, which the scroll view clamps and keeps.
  RectTransform& content = *scrollRect->content;
  const Vector3 now = content.localPosition();
  // Moves the content from its present local position to (0, -y). With the viewport at 20 and the
  // button at -300, y is -280; content standing at 100 is then shifted by 280 - 100 = 180.
  content.SetAnchoredPosition(content.anchoredPosition + Vector2{0 - now.x, -y - now.y});
  scrollPending_ = false;
}

// Works on currentButton, so it has to run before a new button is stored there.
void LevelSelect::HideSelectionMarks() {
  if (!currentButton) return;
  if (auto* marks = currentButton->GetComponent<LevelButton>()) {
    SetShown(marks->sightImage, false);
    SetShown(marks->unlocker, false);
  }
}

// Pressing the button that is already selected changes nothing.
void LevelSelect::SelectLevel(int index, Button* button) {
  if (!button || currentButton.get() == button) return;
  HideSelectionMarks();
  currentButton = button;
  // Both managers get the index, so they agree on the mission to be played.
  if (LevelManager* lm = LevelManager::Instance(world())) lm->missionLevel = index;
  if (GameManager* gm = Manager()) gm->SetLevel(index);
  if (auto* marks = button->GetComponent<LevelButton>()) SetShown(marks->sightImage, true);
  levelLocked = false;
  selected = index;
  ShowName(index, false);
}

// Unlike SelectLevel, this leaves the mission held by both managers as it was. levelLocked is what
// keeps StartGame from launching that earlier mission while a locked one is highlighted.
void LevelSelect::OfferUnlock(int index, Button* button) {
  if (!button || currentButton.get() == button) return;
  HideSelectionMarks();
  statics(world()).levelToUnlock = index;
  currentButton = button;
  if (auto* marks = button->GetComponent<LevelButton>()) {
    SetShown(marks->sightImage, true);
    SetShown(marks->unlocker, true);
  }
  levelLocked = true;
  selected = index;
  ShowName(index, true);
}

void LevelSelect::StartGame() {
  if (levelLocked) return;
  if (halo && currentButton) {
    halo->transform().SetParent(&currentButton->transform(), false);
    halo->transform().SetLocalPosition(Vector3::zero());
    if (RectTransform* rt = RectTransformOf(*halo)) rt->SetAnchoredPosition({0, 0});
    halo->SetActive(true);
    // First among the siblings, so the button's other children are drawn over the halo.
    halo->transform().SetAsFirstSibling();
  }
  // Time runs at normal speed while the halo is shown; StartAfterHalo stops it again before the
  // game manager takes over.
  world().time().timeScale = 1;
  (void)StartCoroutine(StartAfterHalo());
}

Routine LevelSelect::StartAfterHalo() {
  co_await WaitForSeconds(2);
  world().time().timeScale = 0;
  if (GameManager* gm = Manager()) gm->StartGame();
}

}  // namespace zeph
