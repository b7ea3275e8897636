/*
 * Brings the manager up with its scene, then steers it frame by frame. Awake publishes it for
 * Instance, Start prepares the world's settings, the ship template and the adverts, and
 * InitializeGame resets the state before leaving the player at the root menu or going straight to
 * online play or the level map. From then on Update passes on notices, advert results and the back
 * key, with gameState deciding what the key does. OnApplicationPause sets away_, which makes
 * Update hold back adverts and the key until the return.
 */
#include "game/flow/game_manager.h"

#include "game/flow/game_manager_parts.h"

#include "game/common/game_events.h"

#include "game/flow/advert_state.h"
#include "game/flow/app_context.h"
#include "game/common/part_interfaces.h"
#include "game/common/ship_hooks.h"
#include "game/flow/level_manager.h"
#include "game/flow/mission.h"
#include "game/flow/pause_menu.h"
#include "game/flow/quit_confirm.h"
#include "game/flight/third_person_input.h"
#include "platform/render/components/camera.h"
#include "game/ui/system_message.h"
#include "platform/audio/audio_source.h"
#include "platform/core/log.h"
#include "platform/device/open_url.h"
#include "platform/device/toast_queue.h"
#include "platform/engine/reflect.h"
#include "platform/engine/scene.h"
#include "platform/engine/storage/settings_store.h"
#include "platform/engine/templates.h"
#include "platform/engine/world.h"
#include "platform/net/client/net_service.h"
#include "platform/engine/event.h"
#include "platform/ui/input_field.h"
#include "platform/ui/joystick.h"
#include "platform/ui/layout.h"
#include "platform/ui/text.h"

namespace zeph {

using game_manager_parts::Net;
using game_manager_parts::Show;

ZEPH_REFLECT(GameManager, Component, playerName, VESKplayerName, roomName, playerInput, EarthPrefab,
             PlanetSP, PlayerPrefabMP, Planets, firstCrate, startCanvas, MessageCanvas, startScene,
             MPPanel, VESKMPPanel, MPLobbyPanel, ConnectingPanel, HeroSelectPanel,
             CreateGameDialog, MPRoomList, MPRoomButton, gameOverPanel, victoryPanel, pausePanel, levelSelectPanel,
             missionPanel, ingamemissionPanel, policyPanel, scorePanel, playerPanel, inventoryPanel,
             itemShopPanel, pilotsPanel, capturePanel, leftJoystick, rightJoystick, abilityButtons,
             PlayerCamera, SkyCamera, ArrowCamera, GUICamera, Daylight, stunretries)

GameManagerStatics& GameManager::statics(World& world) { return world.ctx<GameManagerStatics>(); }

ZEPH_UI_METHOD(GameManager, StartSPGame)
ZEPH_UI_METHOD(GameManager, StartOnlineGame)
ZEPH_UI_METHOD(GameManager, StartMPGame)
ZEPH_UI_METHOD(GameManager, policyAgreed)
ZEPH_UI_METHOD(GameManager, showPolicyOnBrowser)
ZEPH_UI_METHOD(GameManager, showMissionDetails)
ZEPH_UI_METHOD(GameManager, showInGameMissionPanel)
ZEPH_UI_METHOD(GameManager, hideInGameMissionPanel)
ZEPH_UI_METHOD(GameManager, PauseGame)
ZEPH_UI_METHOD(GameManager, ContinueGame)
ZEPH_UI_METHOD(GameManager, ResumeGame)
ZEPH_UI_METHOD(GameManager, ShowInvetory)
ZEPH_UI_METHOD(GameManager, showItemShop)
ZEPH_UI_METHOD(GameManager, hideItemShop)
ZEPH_UI_METHOD(GameManager, ShowShopBag)
ZEPH_UI_METHOD(GameManager, RestartGame)
ZEPH_UI_METHOD(GameManager, Quit)
ZEPH_UI_METHOD(GameManager, ShowStartMenu)
ZEPH_UI_METHOD(GameManager, showLevelSelect)


GameManager* GameManager::Instance(World& world) {
  return world.instance<GameManager>().get();
}

GameManager* GameManager::Instance() {
  World* w = World::Current();
  return w ? Instance(*w) : nullptr;
}

// ---------------------------------------------------------------- start-up

void GameManager::Awake() {
  world().instance<GameManager>() = this;
  // Clients follow the master client's scene loads.
  Net(world()).SetAutomaticallySyncScene(true);
}

void GameManager::Start() {
  GameManagerStatics& s = statics(world());
  // The event lives in the world's context, not in the manager, so a later manager finds the
  // existing one and its listeners stay attached.
  if (!s.gameStartEvent) s.gameStartEvent = std::make_shared<Event<>>();
  world().ctx<ApplicationSettings>().targetFrameRate = 60;
  NetService& net = Net(world());
  if (!PlayerPrefabMP.empty() && !net.HasTemplate(PlayerPrefabMP.name)) {
    if (Template* t = world().templates().Find(PlayerPrefabMP.name))
      net.RegisterTemplate(PlayerPrefabMP.name, t->root());
  }
  // A provider that reports ready inside this call gets its first loads at once; a later report
  // waits in ads until Update takes it.
  ActivateAds();
  ApplyQualityRule();
  InitializeGame();
}

void GameManager::ApplyQualityRule() {
  const DeviceInfo& device = world().ctx<DeviceProfile>().info;
  ApplicationSettings& app = world().ctx<ApplicationSettings>();
  // The present level goes in as the fallback, so a device with exactly 700 MB or an unknown
  // processor count keeps its setting.
  app.SetQualityLevel(
      QualityLevelFor(device.processorCount(), device.systemMemorySize(), app.qualityLevel));
}

void GameManager::InitializeGame() {
  GameManagerStatics& s = statics(world());
  LevelManagerStatics& ls = LevelManager::statics(world());
  LevelManager* lm = LevelManager::Instance(world());
  if (lm) {
    lm->ShowHeldReward();  // a victory cut short still shows what it stored
    missionLevel = lm->state.completedLevel;
    // Keeps the index inside the catalog: with 10 missions a completedLevel of 10 becomes 9; with
    // none it becomes -1, which the next line lifts to 0.
    if (missionLevel >= lm->missionCount()) missionLevel = lm->missionCount() - 1;
    if (missionLevel < 0) missionLevel = 0;  // an empty catalog
    lm->missionLevel = missionLevel;
    const Mission* m = lm->GetMission(missionLevel);
    currentLevel = m ? m->level : TemplateRef{};
  }
  enemyCount = 0;
  gameOver = false;
  gameState = GameState::INITIALIZED;
  // While this is false CountOnRemoval asks for no recount, so objects removed between games
  // cannot start one through it.
  gameStarted = false;
  // Single-player time stands still behind the root menu; both branches below that move on set it
  // back to 1 first.
  if (!s.useVESK && !s.selfHosted) SetTimeScale(0);
  for (auto* panel : {&inventoryPanel, &itemShopPanel, &levelSelectPanel, &missionPanel,
                      &victoryPanel, &gameOverPanel})
    Show(*panel, false);
  // Online play wins over continuing when both are set, and the return keeps the level map from
  // opening as well.
  if (ls.startmultiplayer) {
    SetTimeScale(1);
    StartMPGame();
    return;
  }
  if (!ls.continuing) return;
  SetTimeScale(1);
  showLevelSelect();
  if (playerInput)
    if (auto* input = playerInput->GetComponent<ThirdPersonInput>()) input->ResetAbilities();
  SetListener(true);
}

namespace {
// Breaks text at spaces into lines of at most width characters (a longer word keeps its own line).
std::string WrapLines(const std::string& text, size_t width) {
  std::string out, line;
  size_t start = 0;
  // With width 5, "aa bb cc" keeps "aa bb" together, since 2 + 1 + 2 is not above 5, and breaks
  // before "cc". After the last word start lands one past the size, which ends the loop; empty
  // text passes once and stays empty.
  while (start <= text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(start, end - start);
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      out += line + "\n";
      line = word;
    } else {
      line += (line.empty() ? "" : " ") + word;
    }
    start = end + 1;
  }
  return out + line;
}
}  // namespace

void GameManager::TellNotices() {
  PlayerNotices& notices = world().ctx<PlayerNotices>();
  if (notices.pending.empty()) return;
  // A toast draws over every panel; these take longer to read than the usual two seconds.
  for (std::string& text : notices.pending) {
    Log::Info("Told the player: {0}", text);
    world().ctx<ToastQueue>().Show(WrapLines(text, 64), world().time().realtimeAsDouble,
                                   PlayerNotices::kSeconds);
    // Moved only after the log and the toast have read it; the emptied string left behind goes
    // with the clear below.
    notices.told.push_back(std::move(text));
  }
  notices.pending.clear();
}

void GameManager::Update() {
  TellNotices();
  // A report that came after the return to the foreground is acted on here.
  if (!away_ && ads && ads->AnyPending()) ApplyAdvertResults();
  // While an advert has the screen the back key is its own (the local card takes it).
  if (away_ || !world().ctx<BackKey>().GetKeyDown()) return;
  // The panel on top takes the key first.
  if (PauseMenu* menu = PauseMenu::Of(world()); menu && menu->HandleBack()) return;
  // Reached only when the pause menu did not take the key. Play pauses, a pause continues, and a
  // connection attempt falls back to the online menu; GAMEEND ignores the key, so the victory or
  // defeat sequence runs on.
  switch (gameState) {
    case GameState::INITIALIZED:
      // The root menu asks before the game quits.
      if (QuitConfirm* confirm = QuitConfirm::Of(world())) confirm->Ask();
      else Quit();
      break;
    case GameState::PLAYING: PauseGame(); break;
    case GameState::PAUSED: ContinueGame(); break;
    case GameState::INLEVELSELECT:
    case GameState::INMPMENU: ShowStartMenu(); break;
    case GameState::CONNECTING: ShowMPMenu(); break;
    case GameState::GAMEEND: break;
    case GameState::INROOM: Net(world()).LeaveRoom(true); break;
  }
}

void GameManager::OnApplicationPause(bool paused) {
  // Sent away in flight: the pause menu shows and stays until the player continues. Elsewhere
  // time stands still while away and comes back as it was.
  away_ = paused;
  if (paused) {
    // Read before PauseGame or the zero below can change it; otherwise the return would bring back
    // a stopped clock.
    timeBeforeAway_ = world().time().timeScale;
    if (gameState == GameState::PLAYING) PauseGame();
    else if (!statics(world()).useVESK && !statics(world()).selfHosted) SetTimeScale(0);
    return;
  }
  // With the pause menu showing, the saved scale is not put back, since a flight saved at 1 would
  // run on behind the menu.
  if (gameState != GameState::PAUSED || !pausePanel || !pausePanel->activeSelf())
    SetTimeScale(timeBeforeAway_);
  // Runs after the scale is restored: a closed interstitial sets it to 1 for the reload, and the
  // saved value would overwrite that.
  ApplyAdvertResults();
}

// ---------------------------------------------------------------- helpers

void GameManager::SetListener(bool on) {
  if (PlayerCamera)
    if (auto* listener = PlayerCamera->GetComponent<AudioListener>()) listener->SetEnabled(on);
}

void GameManager::SetGameCameras(bool on) {
  for (auto* cam : {&PlayerCamera, &SkyCamera, &ArrowCamera})
    if (*cam) (*cam)->SetEnabled(on);
}

void GameManager::SetGuiCamera(bool on) {
  if (!GUICamera) return;
  // Both the component and its object are switched, so whatever else sits on that object goes with
  // the view; the game cameras switch only their component.
  GUICamera->SetEnabled(on);
  GUICamera->gameObject().SetActive(on);
}

ThirdPersonInput* GameManager::StoryInput() {
  return storyPlayer ? storyPlayer->GetComponent<ThirdPersonInput>() : nullptr;
}

void GameManager::SetTimeScale(float scale) { world().time().timeScale = scale; }

void GameManager::ResetJoysticks() {
  if (leftJoystick) leftJoystick->Reset();
  if (rightJoystick) rightJoystick->Reset();
}

}  // namespace zeph
