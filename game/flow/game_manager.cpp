#include "game/flow/game_manager.h"

#include "game/common/game_events.h"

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

ZEPH_REFLECT(GameManager, Component, playerName, VESKplayerName, roomName, playerInput, EarthPrefab,
             PlanetSP, PlayerPrefabMP, Planets, firstCrate, startCanvas, MessageCanvas, startScene,
             MPPanel, VESKMPPanel, MPLobbyPanel, ConnectingPanel, HeroSelectPanel,
             CreateGameDialog, gameOverPanel, victoryPanel, pausePanel, levelSelectPanel,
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

namespace {

void Show(const Ref<GameObject>& panel, bool on) {
  if (panel) panel->SetActive(on);
}

NetService& Net(World& w) { return w.ctx<NetService>(); }

}  // namespace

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
  if (!s.gameStartEvent) s.gameStartEvent = std::make_shared<Event<>>();
  world().ctx<ApplicationSettings>().targetFrameRate = 60;
  NetService& net = Net(world());
  if (!PlayerPrefabMP.empty() && !net.HasTemplate(PlayerPrefabMP.name)) {
    if (Template* t = world().templates().Find(PlayerPrefabMP.name))
      net.RegisterTemplate(PlayerPrefabMP.name, t->root());
  }
  ApplyQualityRule();
  InitializeGame();
}

void GameManager::ApplyQualityRule() {
  const DeviceInfo& device = world().ctx<DeviceProfile>().info;
  ApplicationSettings& app = world().ctx<ApplicationSettings>();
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
    if (missionLevel >= lm->missionCount()) missionLevel = lm->missionCount() - 1;
    if (missionLevel < 0) missionLevel = 0;  // an empty catalog
    lm->missionLevel = missionLevel;
    const Mission* m = lm->GetMission(missionLevel);
    currentLevel = m ? m->level : TemplateRef{};
  }
  enemyCount = 0;
  gameOver = false;
  gameState = GameState::INITIALIZED;
  gameStarted = false;
  if (!s.useVESK) SetTimeScale(0);
  for (auto* panel : {&inventoryPanel, &itemShopPanel, &levelSelectPanel, &missionPanel,
                      &victoryPanel, &gameOverPanel})
    Show(*panel, false);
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
    notices.told.push_back(std::move(text));
  }
  notices.pending.clear();
}

void GameManager::Update() {
  TellNotices();
  if (!world().ctx<BackKey>().GetKeyDown()) return;
  // The panel on top takes the key first.
  if (PauseMenu* menu = PauseMenu::Of(world()); menu && menu->HandleBack()) return;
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
  if (paused) {
    timeBeforeAway_ = world().time().timeScale;
    if (gameState == GameState::PLAYING) PauseGame();
    else if (!statics(world()).useVESK) SetTimeScale(0);
    return;
  }
  if (gameState != GameState::PAUSED || !pausePanel || !pausePanel->activeSelf())
    SetTimeScale(timeBeforeAway_);
}

// ---------------------------------------------------------------- menus

void GameManager::StartSPGame() {
  Show(MessageCanvas, false);
  GameManagerStatics& s = statics(world());
  s.multiplayer = false;
  s.useVESK = false;
  (void)StartCoroutine(EnterSinglePlayer());
}

Routine GameManager::EnterSinglePlayer() {
  NetService& net = Net(world());
  net.Disconnect();
  // Offline the service reports itself connected; only a real connection has to wind down.
  while (net.IsConnected() && !net.OfflineMode()) co_await NextFrame();
  net.SetOfflineMode(true);
  showPolicy();
}

void GameManager::StartOnlineGame() {
  statics(world()).useVESK = true;
  SetTimeScale(1);
  StartMPGame();
}

void GameManager::StartMPGame() {
  Show(MessageCanvas, true);
  statics(world()).multiplayer = true;
  Net(world()).SetOfflineMode(false);
  showPolicy();
}

void GameManager::showPolicy() {
  LevelManager* lm = LevelManager::Instance(world());
  if (lm && !lm->state.policyAgreed) {
    Show(policyPanel, true);
    Show(startCanvas, false);
    return;
  }
  if (statics(world()).multiplayer) {
    ShowMPMenu();
    return;
  }
  SpawnRoomPlayer();
  showLevelSelect();
}

void GameManager::policyAgreed() {
  GameManagerStatics& s = statics(world());
  if (s.multiplayer) {
    ShowMPMenu();
  } else {
    s.firstload = true;
    SpawnRoomPlayer();
    showLevelSelect();
    Show(firstCrate, true);
  }
  if (LevelManager* lm = LevelManager::Instance(world())) {
    lm->state.policyAgreed = true;
    lm->state.inventoryItems.push_back(0);  // the starting items
    lm->state.inventoryItems.push_back(2);
    lm->Save();
    lm->Load();
  }
}

void GameManager::SpawnRoomPlayer() {
  roomPlayer = Net(world()).Instantiate("ZephVeskRoomPlayer", Vector3::zero(), Quaternion::identity());
}

void GameManager::showPolicyOnBrowser() {
  const std::string url =
      world().settings().GetString(kPrivacyPolicyUrlSetting, kDefaultPrivacyPolicyUrl);
  OpenUrl(url, world().ctx<ApplicationSettings>().urlLauncher);
}

void GameManager::ShowStartMenu() {
  gameState = GameState::INITIALIZED;
  GameManagerStatics& s = statics(world());
  s.multiplayer = false;
  s.useVESK = false;
  Show(CreateGameDialog, false);
  Show(startCanvas, true);
  Show(levelSelectPanel, false);
  Show(MPPanel, false);
  Show(VESKMPPanel, false);
}

void GameManager::showLevelSelect() {
  gameState = GameState::INLEVELSELECT;
  Show(levelSelectPanel, true);
  for (auto* panel : {&MPLobbyPanel, &policyPanel, &startCanvas, &missionPanel, &inventoryPanel,
                      &HeroSelectPanel})
    Show(*panel, false);
}

void GameManager::showMissionDetails() {
  Show(missionPanel, true);
  Show(policyPanel, false);
  Show(levelSelectPanel, false);
  Show(startCanvas, false);
}

void GameManager::showInGameMissionPanel() { Show(ingamemissionPanel, true); }
void GameManager::hideInGameMissionPanel() { Show(ingamemissionPanel, false); }

void GameManager::ShowMPMenu() {
  if (statics(world()).useVESK) {
    ShowVESKMPMenu();
    return;
  }
  gameState = GameState::INMPMENU;
  for (auto* panel : {&ConnectingPanel, &CreateGameDialog, &policyPanel, &startCanvas})
    Show(*panel, false);
  Show(MPPanel, true);
}

void GameManager::ShowVESKMPMenu() {
  gameState = GameState::INMPMENU;
  for (auto* panel :
       {&ConnectingPanel, &CreateGameDialog, &policyPanel, &startCanvas, &MPLobbyPanel})
    Show(*panel, false);
  Show(VESKMPPanel, true);
  // The name typed last time is offered again.
  if (VESKplayerName && VESKplayerName->text.empty())
    VESKplayerName->SetText(world().settings().GetString(kPlayerNameSetting));
}

void GameManager::showControls(bool show) {
  Show(playerPanel, show);
  if (leftJoystick) leftJoystick->gameObject().SetActive(show);
  if (rightJoystick) rightJoystick->gameObject().SetActive(show);
  Show(abilityButtons, show);
}

void GameManager::ShowInvetory() {
  for (auto* panel :
       {&policyPanel, &levelSelectPanel, &startCanvas, &scorePanel, &missionPanel, &playerPanel})
    Show(*panel, false);
  if (leftJoystick) leftJoystick->gameObject().SetActive(false);
  if (rightJoystick) rightJoystick->gameObject().SetActive(false);
  Show(abilityButtons, false);
  gameState = GameState::PAUSED;
  SetGuiCamera(true);
  SetGameCameras(false);
  Show(inventoryPanel, true);
  Show(startScene, true);
}

void GameManager::ResumeGame() {
  gameState = GameState::PLAYING;
  Show(scorePanel, true);
  Show(playerPanel, true);
  if (leftJoystick) leftJoystick->gameObject().SetActive(true);
  if (rightJoystick) rightJoystick->gameObject().SetActive(true);
  Show(abilityButtons, true);
  SetGuiCamera(false);
  SetGameCameras(true);
  Show(startCanvas, false);
  Show(inventoryPanel, false);
  Show(startScene, false);
  SetTimeScale(1);
}

void GameManager::showItemShop() {
  Show(itemShopPanel, true);
  HudTexts& hud = world().ctx<HudTexts>();
  if (GameObject* money = world().Find("MoneyText"))
    if (Text* t = money->GetComponent<Text>()) hud.goldText = t;
  if (hud.goldText)
    if (LevelManager* lm = LevelManager::Instance(world()))
      hud.goldText->text = std::to_string(lm->state.lithium) + " G";
}

void GameManager::hideItemShop() { Show(itemShopPanel, false); }

void GameManager::ShowShopBag() {
  ShowInvetory();
  showItemShop();
}

void GameManager::ShowAndroidToastMessage(const std::string& message) {
  world().ctx<ToastQueue>().Show(message, world().time().realtimeSinceStartup);
}

// ---------------------------------------------------------------- playing

void GameManager::SetLevel(int index) {
  missionLevel = index;
  LevelManager* lm = LevelManager::Instance(world());
  const Mission* m = lm ? lm->GetMission(index) : nullptr;
  currentLevel = m ? m->level : TemplateRef{};
}

void GameManager::StartGame() {
  if (gameStarted) return;
  if (Daylight) Daylight->intensity = 1;
  gameStarted = true;
  Log::Info("StartGame");
  GameManagerStatics& s = statics(world());
  NetService& net = Net(world());

  if (s.multiplayer) {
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
        if (auto* input = local->GetComponent<ThirdPersonInput>()) input->ResetAbilities();
        if (auto* health = local->GetComponent<ShipHealthHooks>()) health->ResetHealth();
      }
    } else {
      const Vector3 planetAt = PlanetSP ? PlanetSP->transform().position() : Vector3::zero();
      if (!EarthPrefab.empty())
        PlanetSPInstance = world().Instantiate(EarthPrefab.name, planetAt, Quaternion::identity());
      if (GameObject* spawn = world().Find("StorySpawnpoint")) {
        storyPlayer = net.Instantiate(PlayerPrefabMP.name, spawn->transform().position(),
                                      spawn->transform().rotation());
        if (ThirdPersonInput* input = StoryInput()) {
          input->playername = "";
          input->team = 1;
          input->index = 0;
          input->spacecraftindex = 0;
        }
      } else {
        Log::Warning("StorySpawnpoint is null ");
      }
      // The room-player record's equipment goes into the ship, slot by slot; the ship fills its
      // mounts and skill slots from it when it starts.
      if (storyPlayer && roomPlayer)
        if (auto* slots = storyPlayer->GetComponent<EquipmentHolderHooks>())
          slots->CopyEquipmentFrom(*roomPlayer);
      if (roomPlayer) net.Destroy(roomPlayer.get());
    }
  }

  if (s.useVESK && s.gameStartEvent) s.gameStartEvent->Invoke();
  if (s.multiplayer && s.useVESK) StartOnlineShip();

  (void)StartCoroutine(CameraSwitch());
  if (!s.multiplayer) (void)StartCoroutine(ActivateLevel());
  gameState = GameState::PLAYING;
  Show(startCanvas, false);
  Show(missionPanel, false);
  Show(levelSelectPanel, false);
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
  SetGameCameras(true);
  Show(startScene, false);
  SetGuiCamera(false);
  // The score readouts come with Launch: the hangar shows the gold once, on its own.
  if (!statics(world()).multiplayer && !(inventoryPanel && inventoryPanel->activeSelf()))
    Show(scorePanel, true);
}

Routine GameManager::ActivateLevel() {
  co_await WaitForSeconds(1.5f);
  if (currentLevel.empty()) co_return;
  NetService& net = Net(world());
  if (!net.HasTemplate(currentLevel.name))
    if (Template* t = world().templates().Find(currentLevel.name))
      net.RegisterTemplate(currentLevel.name, t->root());
  level = net.InstantiateRoomObject(currentLevel.name, Vector3::zero(), Quaternion::identity());
  if (level) level->SetActive(true);
}

Routine GameManager::FirstCount() {
  co_await WaitForSeconds(10);
  CountEnemies();
}

void GameManager::PauseGame() {
  gameState = GameState::PAUSED;
  Show(scorePanel, false);
  Show(playerPanel, false);
  if (leftJoystick) leftJoystick->gameObject().SetActive(false);
  if (rightJoystick) rightJoystick->gameObject().SetActive(false);
  Show(abilityButtons, false);
  Show(pausePanel, true);
  SetListener(false);
  if (!statics(world()).useVESK) SetTimeScale(0);
}

void GameManager::ContinueGame() {
  gameState = GameState::PLAYING;
  Show(scorePanel, true);
  Show(playerPanel, true);
  if (leftJoystick) leftJoystick->gameObject().SetActive(true);
  if (rightJoystick) rightJoystick->gameObject().SetActive(true);
  Show(abilityButtons, true);
  Show(pausePanel, false);
  SetListener(true);
  SetTimeScale(1);
}

int GameManager::CountEnemies() {
  const int before = enemyCount;
  fighterCount = 0;
  bomberCount = 0;
  const auto enemies = world().FindGameObjectsWithTag("Team2");
  for (GameObject* enemy : enemies) {
    const auto* role = enemy->GetComponent<EnemyRoleHooks>();
    if (!role) continue;
    if (role->isBomber()) ++bomberCount;
    if (role->isInterceptor()) ++fighterCount;
  }
  enemyCount = static_cast<int>(enemies.size());
  const size_t vips = world().FindGameObjectsWithTag("VIP").size();
  if (Text* objective = world().ctx<HudTexts>().objectiveText.get())
    objective->text = "Enemies Left: " + std::to_string(enemyCount);
  if (before > 0 && enemyCount == 0) world().events().Post(TeamEmptied{"Team2"});
  if (enemyCount <= 0 && vips == 0 && !gameOver && !statics(world()).multiplayer &&
      gameState != GameState::GAMEEND) {
    gameState = GameState::GAMEEND;
    (void)StartCoroutine(Victory());
  }
  return enemyCount;
}

// ---------------------------------------------------------------- end of a game

void GameManager::GameVictory() {
  if (!gameOver) (void)StartCoroutine(Victory());
}

Routine GameManager::Victory() {
  co_await WaitForSeconds(1);
  if (level) {
    level->SetActive(false);
    Net(world()).Destroy(level.get());
  }
  // The reward is stored with the progress, so a restart between here and the victory screen
  // neither loses it nor pays it again; the gold readouts only show it with that screen.
  const int64_t reward = (100 * static_cast<int64_t>(missionLevel) + 100) / 2;
  const bool paid = static_cast<bool>(victoryPanel);
  if (LevelManager* lm = LevelManager::Instance(world())) lm->RecordVictory(missionLevel, paid ? reward : 0);
  showControls(false);
  ResetJoysticks();
  if (ThirdPersonInput* input = StoryInput()) input->ResetAxes();
  if (SystemMessage* messages = SystemMessage::Instance()) messages->UpdateText("Return to Base");
  co_await WaitForSeconds(4);
  co_await WaitForSeconds(2);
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
  gameOver = true;
  Show(gameOverPanel, true);
  if (level) {
    level->SetActive(false);
    Net(world()).Destroy(level.get());
  }
  SetListener(false);
  if (!statics(world()).useVESK) SetTimeScale(0);
}

void GameManager::ShowTransitionScreen() {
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
  LevelManager::statics(world()).continuing = true;
  ShowTransitionScreen();
  Reload();
}

void GameManager::Reload() {
  if (statics(world()).multiplayer) {
    world().scenes().LoadScene("OpeningScene");
    return;
  }
  InitializeGame();
}

void GameManager::Quit() { world().RequestQuit(); }

GameObject* GameManager::FindTeamSpawnPoint(World& world, int team, int slot) {
  const std::string name = "T" + std::to_string(team) + "Spawnpoint" + std::to_string(slot);
  Log::Info("{0}", name);
  GameObject* spawn = world.Find(name);
  if (!spawn) Log::Info("{0} is null ", name);
  return spawn;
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
