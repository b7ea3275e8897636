/*
 * Carries out the pause menu's actions and decides what the back key does. Options, help and
 * quitting are passed on to their own panels, while leaving a mission and stepping back work on
 * the panels and state held by the game manager. AbandonMission has two paths, one for a room
 * match and one for a story mission. HandleBack closes a single layer per call.
 */
#include "game/flow/pause_menu.h"

#include "game/flight/third_person_input.h"
#include "game/flow/game_manager.h"
#include "game/flow/quit_confirm.h"
#include "platform/engine/reflect.h"
#include "platform/engine/world.h"
#include "platform/net/client/net_service.h"
#include "platform/render/frontend/help_panel.h"
#include "platform/render/frontend/options_panel.h"
#include "platform/engine/event.h"
#include "platform/ui/joystick.h"
#include "platform/ui/selectable.h"
#include "platform/ui/text.h"

namespace zeph {

ZEPH_REFLECT(PauseMenu, Component)
ZEPH_UI_METHOD(PauseMenu, ShowOptions)
ZEPH_UI_METHOD(PauseMenu, ShowHelp)
ZEPH_UI_METHOD(PauseMenu, AskQuit)
ZEPH_UI_METHOD(PauseMenu, AbandonMission)

namespace {
bool Shown(const Ref<GameObject>& go) { return go && go->activeInHierarchy(); }
}  // namespace

// Found by object name; null when there is no such object or it has no PauseMenu.
PauseMenu* PauseMenu::Of(World& world) {
  GameObject* go = world.Find("GameManager");
  return go ? go->GetComponent<PauseMenu>() : nullptr;
}

GameManager* PauseMenu::Manager() { return GameManager::Instance(world()); }

void PauseMenu::ShowOptions() { render::OptionsPanel::Of(world()).Show(true); }

void PauseMenu::ShowHelp() { render::HelpPanel::Of(world()).Show(true); }

void PauseMenu::AskQuit() {
  // Without a confirmation panel the quit is requested directly, so the button still works.
  if (QuitConfirm* q = QuitConfirm::Of(world())) q->Ask();
  else world().RequestQuit();
}

// Sets the wording to match the path AbandonMission will take. Text is looked for in inactive
// children too, so the panel can be labelled while hidden.
void PauseMenu::LabelLeave(bool roomMatch) {
  GameManager* gm = Manager();
  GameObject* panel = gm ? gm->pausePanel.get() : nullptr;
  if (!panel) return;
  if (Transform* button = panel->transform().Find("AbandonButton"))
    if (auto* label = button->gameObject().GetComponentInChildren<Text>(true))
      label->text = roomMatch ? "Leave match" : "Abandon mission";
  if (Transform* hint = panel->transform().Find("AbandonHint"))
    if (auto* text = hint->gameObject().GetComponent<Text>())
      text->text = roomMatch ? "Leave the room and go back to the online menu."
                             : "Back to the level map; nothing of this mission is kept.";
}

void PauseMenu::AbandonMission() {
  GameManager* gm = Manager();
  if (!gm) return;
  // A room match is left through RestartMPGame alone; none of the story clean-up below applies to
  // it.
  if (GameManager::statics(world()).roomMatch()) {
    if (gm->pausePanel) gm->pausePanel->SetActive(false);
    gm->RestartMPGame();
    return;
  }
  // With no mission running there is nothing to abandon.
  if (!gm->gameStarted) return;
  if (gm->level) {
    // Switched off first, then destroyed through the net service rather than directly by the
    // World.
    gm->level->SetActive(false);
    world().ctx<NetService>().Destroy(gm->level.get());
  }
  if (gm->storyPlayer) {
    if (auto* input = gm->storyPlayer->GetComponent<ThirdPersonInput>()) {
      // Input and engine are cleared before the ship is put back at its spawn point, so it does
      // not carry the abandoned mission's controls along.
      input->ResetAxes();
      input->TurnOffEngine();
    }
    if (GameObject* spawn = world().Find("StorySpawnpoint"))
      gm->storyPlayer->transform().SetPositionAndRotation(spawn->transform().position(),
                                                          spawn->transform().rotation());
  }
  if (gm->leftJoystick) gm->leftJoystick->Reset();
  if (gm->rightJoystick) gm->rightJoystick->Reset();
  if (gm->pausePanel) gm->pausePanel->SetActive(false);
  if (gm->scorePanel) gm->scorePanel->SetActive(false);
  // Last, once the level, ship, sticks and panels have been cleared.
  gm->RestartGame();
}

// Checks the layers in a fixed order and returns true as soon as one has used the key; false
// leaves the key to the caller. With both the shop and the hangar open, the first press closes the
// shop.
bool PauseMenu::HandleBack() {
  GameManager* gm = Manager();
  // Comes before the manager check, so the quit question can be dismissed even without a game
  // manager.
  if (QuitConfirm* q = QuitConfirm::Of(world()); q && q->open()) {
    q->No();
    return true;
  }
  if (!gm) return false;
  if (Shown(gm->itemShopPanel)) {
    gm->hideItemShop();
    return true;
  }
  // An item's details, open over the hangar, close first.
  if (Shown(gm->inventoryPanel))
    if (Transform* details = gm->inventoryPanel->transform().Find("ItemDetails");
        details && details->gameObject().activeInHierarchy())
      if (Transform* close = details->Find("CloseButton"))
        if (auto* button = close->gameObject().GetComponent<Button>()) {
          // Pressing the panel's own button runs whatever that button is wired to. If no such
          // button is found, the key falls through to the hangar below.
          button->Press();
          return true;
        }
  // The hangar gives way to the game only in the paused state; otherwise the later panels are
  // tried.
  if (Shown(gm->inventoryPanel) && gm->gameState == GameState::PAUSED) {
    gm->ResumeGame();  // as Launch
    return true;
  }
  if (Shown(gm->missionPanel)) {
    gm->showLevelSelect();
    return true;
  }
  if (Shown(gm->policyPanel)) {
    gm->policyPanel->SetActive(false);
    gm->ShowStartMenu();
    return true;
  }
  return false;
}

}  // namespace zeph
