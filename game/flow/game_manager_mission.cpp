// GameManager: a single-player mission (level, planet, ship, camera switch, pause, the enemy count).
#include "game/flow/game_manager.h"

#include "game/flow/game_manager_parts.h"
#include "game/common/game_events.h"
#include "game/common/part_interfaces.h"
#include "game/common/ship_hooks.h"
#include "game/flight/ship_setup.h"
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

// ---------------------------------------------------------------- playing

void GameManager::SetLevel(int index) {
  // The index is kept even if no mission matches it, and Victory works out the reward from it. An
  // unknown index leaves currentLevel empty, which ActivateLevel takes to mean that there is no
  // level to load.
  missionLevel = index;
  LevelManager* lm = LevelManager::Instance(world());
  const Mission* m = lm ? lm->GetMission(index) : nullptr;
  currentLevel = m ? m->level : TemplateRef{};
}

void GameManager::StartGame() {
  // A second call while the flag is set does nothing, so the ship, the routines and the start
  // event are not doubled.
  if (gameStarted) return;
  if (Daylight) Daylight->intensity = 1;
  gameStarted = true;
  Log::Info("StartGame");
  GameManagerStatics& s = statics(world());
  NetService& net = Net(world());

  if (s.multiplayer) {
    // The planet of an earlier single-player mission must not stand among the online ones shown
    // below.
    if (PlanetSPInstance) world().Destroy(PlanetSPInstance.get());
    Show(HeroSelectPanel, false);
    Show(MPLobbyPanel, false);
    Show(MessageCanvas, true);
    if (MessageCanvas)
      if (auto* layout = MessageCanvas->GetComponentInChildren<VerticalLayoutGroup>(true))
        layout->padding = RectOffset{30, 10, 10, 170};
    Show(Planets, true);
    Show(pilotsPanel, true);
    Show(capturePanel, true);
  } else {
    Show(Planets, false);
    Show(pilotsPanel, false);
    Show(capturePanel, false);
    if (LevelManager::statics(world()).continuing) {
      // A mission replayed in this run: the ship is still there.
      if (GameObject* local = ThirdPersonInput::LocalPlayerInstance(world())) {
        // The reused ship still carries the state of the last game, so abilities and health are
        // reset. Its equipment is left as it was: nothing is copied from roomPlayer on this path.
        if (auto* input = local->GetComponent<ThirdPersonInput>()) input->ResetAbilities();
        if (auto* health = local->GetComponent<ShipHealthHooks>()) health->ResetHealth();
        // The last game's return to base left the chase camera at the base.
        if (auto* setup = local->GetComponent<ShipSetup>()) setup->ResetCamera();
      }
    } else {
      // PlanetSP only marks the place; without it the planet goes to the origin.
      const Vector3 planetAt = PlanetSP ? PlanetSP->transform().position() : Vector3::zero();
      if (!EarthPrefab.empty())
        PlanetSPInstance = world().Instantiate(EarthPrefab.name, planetAt, Quaternion::identity());
      if (GameObject* spawn = world().Find("StorySpawnpoint")) {
        storyPlayer = net.Instantiate(PlayerPrefabMP.name, spawn->transform().position(),
                                      spawn->transform().rotation());
        // A story ship gets fixed identity values here, whereas StartOnlineShip takes the same
        // fields from the room-player record.
        if (ThirdPersonInput* input = StoryInput()) {
          input->playername = "";
          input->team = 1;
          input->index = 0;
          input->spacecraftindex = 0;
        }
        StoryReturnToBase();
      } else {
        Log::Warning("StorySpawnpoint is null ");
      }
      // The room-player record's equipment goes into the ship, slot by slot; the ship fills its
      // mounts and skill slots from it when it starts.
      if (storyPlayer && roomPlayer)
        if (auto* slots = storyPlayer->GetComponent<EquipmentHolderHooks>())
          slots->CopyEquipmentFrom(*roomPlayer);
      // Must stay after the copy, which reads from this object. It is removed even when no ship
      // could be spawned.
      if (roomPlayer) net.Destroy(roomPlayer.get());
    }
  }

  // Listeners run before StartOnlineShip, so they cannot expect the local ship to exist yet.
  if (s.roomMatch() && s.gameStartEvent) s.gameStartEvent->Invoke();
  if (s.roomMatch()) StartOnlineShip();

  (void)StartCoroutine(CameraSwitch());
  if (!s.multiplayer) (void)StartCoroutine(ActivateLevel());
  // This lasts about three seconds at first: CameraSwitch then opens the hangar, which sets
  // PAUSED, and ResumeGame brings PLAYING back.
  gameState = GameState::PLAYING;
  Show(startCanvas, false);
  Show(missionPanel, false);
  Show(levelSelectPanel, false);
  // GameOver and PauseGame turn the listener off and may stop time, so a new game has to restore
  // both.
  SetListener(true);
  SetTimeScale(1);
  if (!s.multiplayer) (void)StartCoroutine(FirstCount());
}

Routine GameManager::CameraSwitch() {
  co_await WaitForSeconds(3);
  // The controls are set up behind the hangar, which alone shows until Launch.
  showControls(true);
  ShowInvetory();
  Show(inventoryPanel, true);
  if (inventoryPanel && inventoryPanel->transform().parent())
    if (auto* music = inventoryPanel->transform().parent()->GetComponent<AudioSource>())
      music->SetEnabled(false);
  // ShowInvetory has just chosen the GUI camera and shown startScene. These three lines take that
  // part back and must come after it, while the inventory panel and the PAUSED state stay.
  SetGameCameras(true);
  Show(startScene, false);
  SetGuiCamera(false);
  // The score readouts come with Launch: the hangar shows the gold once, on its own.
  if (!statics(world()).multiplayer && !(inventoryPanel && inventoryPanel->activeSelf()))
    Show(scorePanel, true);
}

Routine GameManager::ActivateLevel() {
  co_await WaitForSeconds(1.5f);
  // Ending here leaves `level` untouched; GameOver and Victory test it before removing anything.
  if (currentLevel.empty()) co_return;
  NetService& net = Net(world());
  // The net service creates objects by name from its own templates, so a level known only to the
  // world is registered first. Later missions on the same level skip this.
  if (!net.HasTemplate(currentLevel.name))
    if (Template* t = world().templates().Find(currentLevel.name))
      net.RegisterTemplate(currentLevel.name, t->root());
  // Kept in `level` so that Victory and GameOver can remove it. The result can be null, hence the
  // test before it is activated.
  level = net.InstantiateRoomObject(currentLevel.name, Vector3::zero(), Quaternion::identity());
  if (level) level->SetActive(true);
}

Routine GameManager::FirstCount() {
  // The wait must stay longer than the 1.5 seconds in ActivateLevel. A count made before the
  // level's enemies exist would find none and start a victory.
  co_await WaitForSeconds(10);
  CountEnemies();
}

void GameManager::PauseGame() {
  gameState = GameState::PAUSED;
  Show(scorePanel, false);
  showControls(false);
  Show(pausePanel, true);
  if (PauseMenu* menu = PauseMenu::Of(world())) menu->LabelLeave(statics(world()).roomMatch());
  SetListener(false);
  // Same rule as in GameOver: a game shared with others keeps running behind the pause panel.
  if (!statics(world()).useVESK && !statics(world()).selfHosted) SetTimeScale(0);
}

// Undoes PauseGame. The time scale is set without asking for the mode, since online it was not
// stopped by the pause.
void GameManager::ContinueGame() {
  gameState = GameState::PLAYING;
  Show(scorePanel, !statics(world()).multiplayer);  // the mission's readouts; none online
  showControls(true);
  Show(pausePanel, false);
  SetListener(true);
  SetTimeScale(1);
}

// Recounts from the scene each time instead of adjusting a running total, so a missed or repeated
// call cannot make the number drift. Besides returning the count, it updates the objective text,
// announces an emptied team and can end the mission.
int GameManager::CountEnemies() {
  const int before = enemyCount;
  fighterCount = 0;
  bomberCount = 0;
  // The World's tag index answers in the size of the answer, without a walk of the scene.
  const auto enemies = world().FindGameObjectsWithTag("Team2");
  for (GameObject* enemy : enemies) {
    const auto* role = enemy->GetComponent<EnemyRoleHooks>();
    // An enemy without a role part still counts in the total. With five tagged objects, one of
    // them lacking the part, enemyCount is 5 while at most four are sorted by role.
    if (!role) continue;
    if (role->IsBomber()) ++bomberCount;
    if (role->IsInterceptor()) ++fighterCount;
  }
  enemyCount = static_cast<int>(enemies.size());
  const size_t vips = world().CountWithTag("VIP");
  if (Text* objective = world().ctx<HudTexts>().objectiveText.get())
    objective->text = "Enemies Left: " + std::to_string(enemyCount);
  // Posted only on the step from some to none: 3 to 0 posts, 0 to 0 does not.
  if (before > 0 && enemyCount == 0) world().events().Post(TeamEmptied{"Team2"});
  // Does not look at `before`, so a mission with no enemies is won at its first count. With no
  // enemies but one VIP left nothing ends yet; a later count that finds no VIP wins.
  if (enemyCount <= 0 && vips == 0 && !gameOver && !statics(world()).multiplayer &&
      gameState != GameState::GAMEEND) {
    // Set before the routine starts, so counts made during its waits do not start a second victory
    // and record the reward twice.
    gameState = GameState::GAMEEND;
    (void)StartCoroutine(Victory());
  }
  return enemyCount;
}

}  // namespace zeph
