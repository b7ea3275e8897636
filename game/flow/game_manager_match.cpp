// GameManager: the end of a game (victory, defeat, transition, restart, reload, quit) and spawn points.
#include "game/flow/game_manager.h"

#include "game/flow/game_manager_parts.h"
#include "game/common/game_events.h"
#include "game/common/part_interfaces.h"
#include "game/common/ship_hooks.h"
#include "game/flight/third_person_input.h"
#include "game/flow/app_context.h"
#include "game/flow/level_manager.h"
#include "game/flow/mission.h"
#include "game/flow/pause_menu.h"
#include "game/flow/quit_confirm.h"
#include "game/ui/system_message.h"
#include "platform/audio/audio_source.h"
#include "platform/core/log.h"
#include "platform/device/open_url.h"
#include "platform/device/toast_queue.h"
#include "platform/engine/event.h"
#include "platform/engine/reflect.h"
#include "platform/engine/scene.h"
#include "platform/engine/storage/settings_store.h"
#include "platform/engine/templates.h"
#include "platform/engine/world.h"
#include "platform/net/client/net_service.h"
#include "platform/render/components/camera.h"
#include "platform/ui/input_field.h"
#include "platform/ui/joystick.h"
#include "platform/ui/layout.h"
#include "platform/ui/text.h"

namespace zeph {

using game_manager_parts::Net;
using game_manager_parts::Show;

// ---------------------------------------------------------------- end of a game

void GameManager::GameVictory() {
  // Only a defeat closes this gate, since GameOver() is what raises gameOver. CountEnemies does
  // not pass through here: it starts Victory itself and uses GAMEEND as its own mark.
  if (!gameOver) (void)StartCoroutine(Victory());
}

// Works in steps at 1, 5, 7 and 9 seconds: level removed and reward recorded, ship sent to base,
// victory panel shown, sticks and engine reset once more. RestartGame can stop it at any of the
// waits, so no step may count on a later one having run.
Routine GameManager::Victory() {
  co_await WaitForSeconds(1);
  if (level) {
    level->SetActive(false);
    Net(world()).Destroy(level.get());
  }
  // The reward is stored with the progress, so a restart between here and the victory screen
  // neither loses it nor pays it again; the gold readouts only show it with that screen.
  const int64_t reward = (100 * static_cast<int64_t>(missionLevel) + 100) / 2;
  // Read once, so the amount recorded now and the readout released six seconds later agree. For
  // mission level 3 the reward is (300 + 100) / 2 = 200; with no victory panel, 0 is recorded
  // instead.
  const bool paid = static_cast<bool>(victoryPanel);
  if (LevelManager* lm = LevelManager::Instance(world())) lm->RecordVictory(missionLevel, paid ? reward : 0);
  showControls(false);
  ResetJoysticks();
  if (ThirdPersonInput* input = StoryInput()) input->ResetAxes();
  if (SystemMessage* messages = SystemMessage::Instance()) messages->UpdateText("Return to Base");
  co_await WaitForSeconds(4);
  StoryReturnToBase();
  co_await WaitForSeconds(2);
  // The input is fetched again after each wait, because a pointer kept across a suspension could
  // outlive the ship.
  if (ThirdPersonInput* input = StoryInput()) {
    input->Disable(1);
    input->TurnOffEngine();
  }
  ResetJoysticks();
  if (LevelManager* lm = LevelManager::Instance(world()); lm && paid) lm->ShowHeldReward();
  if (victoryPanel) {
    Show(scorePanel, false);
    Show(victoryPanel, true);
    if (Text* t = world().ctx<HudTexts>().rewardText.get())
      t->text = "Reward: " + std::to_string(reward) + " Gold";
  }
  co_await WaitForSeconds(2);
  ResetJoysticks();
  if (ThirdPersonInput* input = StoryInput()) input->TurnOffEngine();
}

void GameManager::GameOver() {
  // Raised before the level goes, so that a count falling to zero afterwards cannot start a
  // victory.
  gameOver = true;
  Show(gameOverPanel, true);
  if (level) {
    level->SetActive(false);
    Net(world()).Destroy(level.get());
  }
  SetListener(false);
  StoryReturnToBase();
  // Time stops only when no other players share the game. StartGame sets the scale back to 1.
  if (!statics(world()).useVESK && !statics(world()).selfHosted) SetTimeScale(0);
}

void GameManager::StoryReturnToBase() {
  if (storyPlayer)
    if (auto* teleporter = storyPlayer->GetComponent<ShipTeleportHooks>()) teleporter->ReturnToBase();
}

void GameManager::ShowTransitionScreen() {
  // The music source sits on the inventory panel's parent. CameraSwitch turns it off for the
  // mission, and this turns it on again.
  if (inventoryPanel && inventoryPanel->transform().parent())
    if (auto* music = inventoryPanel->transform().parent()->GetComponent<AudioSource>())
      music->SetEnabled(true);
  for (auto* panel : {&inventoryPanel, &itemShopPanel, &levelSelectPanel, &missionPanel,
                      &victoryPanel, &gameOverPanel})
    Show(*panel, false);
  SetGameCameras(false);
  Show(startScene, true);
  SetGuiCamera(true);
  showControls(false);
}

void GameManager::RestartGame() {
  // A first count or victory still waiting belongs to the game that ended: a mission lost or
  // left in its first seconds must not be won on the map.
  StopAllCoroutines();
  gameState = GameState::INITIALIZED;
  // StartGame reads this flag and reuses the ship already in the scene instead of spawning planet
  // and ship again.
  LevelManager::statics(world()).continuing = true;
  ShowTransitionScreen();
  ShowInterstitialOrReload(false);
}

void GameManager::Reload() {
  // Online play starts over from a fresh scene. Single player keeps the scene, which a continued
  // mission needs because its ship is still in it.
  if (statics(world()).multiplayer) {
    world().scenes().LoadScene("OpeningScene");
    return;
  }
  InitializeGame();
}

void GameManager::Quit() { world().RequestQuit(); }

GameObject* GameManager::FindTeamSpawnPoint(World& world, int team, int slot) {
  // Team 2, slot 0 gives "T2Spawnpoint0". A null result is allowed: StartOnlineShip then places
  // the ship at the origin.
  const std::string name = "T" + std::to_string(team) + "Spawnpoint" + std::to_string(slot);
  Log::Info("{0}", name);
  GameObject* spawn = world.Find(name);
  if (!spawn) Log::Info("{0} is null ", name);
  return spawn;
}

}  // namespace zeph
