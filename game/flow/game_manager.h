// GameManager: the entry into the game's logic once the main scene is loaded. It owns the game
// state, switches menus and panels, starts a single-player mission (offline room service, the
// planet, the player's ship by networked instantiation, the mission's level), counts the
// enemies and runs the victory and defeat sequences. One per main scene, on the object named
// "GameManager".
//
// Sections: scene references · run-time state · start-up · menus · playing · end of a game.
// The work lives in one file per kind behind this interface: game_manager.cpp (start-up and
// helpers), game_manager_menus.cpp (menus and panels), game_manager_mission.cpp (a single-player
// mission and the enemy count), game_manager_match.cpp (the end of a game).
#pragma once

#include <memory>
#include <string>

#include "game/common/game_statics.h"
#include "game/common/game_types.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/reflect.h"
#include "platform/engine/routine.h"
#include "platform/net/client/callbacks.h"

namespace zeph {

class AdvertProvider;
class InterstitialAd;
class RewardedVideoAd;
struct AdvertState;
class Camera;
class InputField;
class Joystick;
class Light;
class ThirdPersonInput;
class NetService;
class World;

// Stored setting: the name last typed in the online menu, offered again at the next start.
inline constexpr std::string_view kPlayerNameSetting = "PlayerName";

class GameManager : public NetBehaviour {
 public:
  // ---------------------------------------------------------------- scene references
  Ref<InputField> playerName, VESKplayerName, roomName;
  Ref<GameObject> playerInput;  // the local ship's flight controller, may be empty
  TemplateRef EarthPrefab;      // the single-player planet
  Ref<GameObject> PlanetSP;     // where the single-player planet is placed
  TemplateRef PlayerPrefabMP;   // the ship of every player, single-player and online
  Ref<GameObject> Planets;      // the planet group of online matches
  Ref<GameObject> firstCrate;   // shown once, when the policy is first agreed in single-player
  Ref<GameObject> startCanvas;
  Ref<GameObject> MessageCanvas;
  Ref<GameObject> startScene;   // backdrop behind menus and transition screens
  Ref<GameObject> MPPanel, VESKMPPanel, MPLobbyPanel, ConnectingPanel, HeroSelectPanel,
      CreateGameDialog;
  Ref<GameObject> MPRoomList;    // parent of the self-hosted server list's entries
  Ref<GameObject> MPRoomButton;  // one entry, cloned per listed game (kept outside the list)
  Ref<GameObject> gameOverPanel, victoryPanel, pausePanel;
  Ref<GameObject> levelSelectPanel, missionPanel, ingamemissionPanel;
  Ref<GameObject> policyPanel;
  Ref<GameObject> scorePanel, playerPanel;
  Ref<GameObject> inventoryPanel, itemShopPanel;
  Ref<GameObject> pilotsPanel, capturePanel;
  Ref<Joystick> leftJoystick, rightJoystick;
  Ref<GameObject> abilityButtons;
  Ref<Camera> PlayerCamera, SkyCamera, ArrowCamera;  // PlayerCamera carries the audio listener
  Ref<Camera> GUICamera;                             // menu view
  Ref<Light> Daylight;

  // ---------------------------------------------------------------- run-time state
  GameState gameState = GameState::INITIALIZED;
  int missionLevel = 0;     // mission index chosen for play
  TemplateRef currentLevel;  // that mission's level template
  Ref<GameObject> level;     // the live level object of the running mission
  bool gameOver = false;
  bool gameStarted = false;
  Ref<GameObject> storyPlayer;       // the single-player ship
  Ref<GameObject> PlanetSPInstance;  // the single-player planet
  int enemyCount = 0, fighterCount = 0, bomberCount = 0;
  int stunretries = 3;
  std::string serverip;  // "ip:port" of the self-hosted game chosen to join; empty until chosen
  // The local room-player record made at consent; removed when the ship has been spawned.
  Ref<GameObject> roomPlayer;

  static GameManager* Instance(World& world);  // the one that woke; null when none did
  static GameManager* Instance();              // of World::Current()
  static GameManagerStatics& statics(World& world);

  // ---------------------------------------------------------------- adverts
  // (game_manager_adverts.cpp) The provider's handlers only record into `ads` (adclosed,
  // unlockReward, coinReward, rewardAmount); the game acts on it on the main thread.
  std::string interstitialAdUnit = "zeph-local-interstitial";
  std::string rewardedAdUnit = "zeph-local-rewarded";
  std::shared_ptr<InterstitialAd> interstitial;
  RewardedVideoAd* rewardBasedVideo = nullptr;  // the provider's own object
  std::shared_ptr<AdvertState> ads;

  // ---------------------------------------------------------------- start-up
  void Awake() override;
  void Start() override;
  void Update() override;
  void OnApplicationPause(bool paused) override;
  void OnDestroy() override;
  void InitializeGame();
  // The quality rule for the World's device profile.
  void ApplyQualityRule();

  // ---------------------------------------------------------------- menus
  void StartSPGame();
  void StartOnlineGame();
  void StartMPGame();
  void showPolicy();
  void policyAgreed();
  void showPolicyOnBrowser();
  void ShowStartMenu();
  void showLevelSelect();
  void showMissionDetails();
  void showInGameMissionPanel();
  void hideInGameMissionPanel();
  void ShowMPMenu();
  void ShowVESKMPMenu();
  // The self-hosted menu (game_manager_self_hosted.cpp).
  void RefreshServerList();
  void ClearServerList();
  void showCreateGameDialog();
  void hideCreateGameDialog();
  void StartHost();
  void StartClient();
  void StartDedicatedServer();
  std::string GetPlayerName() const;
  // Online: connect (or, connected, join a random room) under the typed name.
  void StartVESKClient();
  // Leaves the room and starts online play again from the opening scene.
  void RestartMPGame();
  // Hero selection begins: the lobby and message canvas go, the hero panel comes.
  void showHeroSelectPanel();
  void showControls(bool show);
  void ShowInvetory();
  void ResumeGame();
  void showItemShop();
  void hideItemShop();
  void ShowShopBag();
  void ShowAndroidToastMessage(const std::string& message);
  // Shows the queued PlayerNotices as toasts (PlayerNotices::kSeconds each, broken into lines),
  // each once; runs every frame.
  void TellNotices();

  // ---------------------------------------------------------------- adverts
  // Starts the World's advert provider (AdvertService) and loads an interstitial and a video.
  void ActivateAds();
  void RequestInterstitial();
  void RequestInterstitialAd();
  void RequestRewardedVideoAd();
  void RequestRewardBasedVideo();
  // A video that pays gold / unlocks the mission picked on the level map. Without a loaded
  // video: a load is started and nothing is shown.
  void UserOptToWatchAd();
  void UserOptToWatchAdToUnlockLevel();
  // Acts on what the handlers recorded: a closed interstitial reloads the game 2 s later, a
  // watched video pays. Runs on resume, and each frame in the foreground for late reports.
  void ApplyAdvertResults();

  // ---------------------------------------------------------------- playing
  void SetLevel(int level);
  void SetMissionLevel(int level) { missionLevel = level; }
  void StartGame();
  void PauseGame();
  void ContinueGame();
  // Recounts "Team2" objects (and "VIP" ones); starts the victory sequence when none is left.
  int CountEnemies();

  // ---------------------------------------------------------------- end of a game
  void GameVictory();
  void GameOver();
  void ShowTransitionScreen();
  void RestartGame();
  void Reload();
  void Quit();

  // The room service's events (game_manager_online.cpp).
  void OnConnectedToMaster() override;
  void OnJoinRandomFailed(int returnCode, const std::string& message) override;
  void OnJoinedRoom() override;
  void OnJoinRoomFailed(int returnCode, const std::string& message) override;
  void OnLeftRoom() override;
  void OnDisconnected(DisconnectCause cause) override;
  // A connection lost in a room is taken back into the same room (same actor, slot and ship)
  // while the room's rejoin window is open; true while that is under way.
  bool Rejoining() const { return rejoining_; }
  // The room could not be kept or taken back: online play starts again (RestartMPGame); a
  // self-hosted game's menu then tells the player `why`.
  void OnlineGameLost(const std::string& why);

  // wanted (a slot of the room) when no other player holds it, else the lowest free slot.
  static constexpr int kRoomSlotCount = 6;
  static int FreeSlotFor(NetService& net, int wanted);

  // "T" + team + "Spawnpoint" + slot; the object of that name, or null with "<name> is null ".
  static GameObject* FindTeamSpawnPoint(World& world, int team, int slot);

 private:
  Routine EnterSinglePlayer();
  Routine CameraSwitch();
  Routine ActivateLevel();
  Routine FirstCount();
  Routine Victory();
  Routine ReloadAfterInterstitial();
  void WatchVideo(bool unlock);
  // Shows the loaded interstitial, or reloads at once (loading one for next time).
  void ShowInterstitialOrReload(bool openingScene);
  void SpawnRoomPlayer();
  void StartOnlineShip();  // the local ship of an online match, at its team's spawn point
  void SetListener(bool on);
  void SetGameCameras(bool on);
  void SetGuiCamera(bool on);
  void SetTimeScale(float scale);
  void ResetJoysticks();
  ThirdPersonInput* StoryInput();  // the story ship's flight controller, if any
  // The story ship jumps back to its base (at a game's start, victory and defeat).
  void StoryReturnToBase();
  float timeBeforeAway_ = 0;       // the time scale when the application was sent away
  bool away_ = false;              // the application is in the background
  bool reloadOpeningScene_ = false;  // the restart behind the interstitial starts online play again
  bool TryRejoin(DisconnectCause cause);
  bool rejoining_ = false;  // ReconnectAndRejoin is under way
};

}  // namespace zeph
