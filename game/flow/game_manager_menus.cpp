// GameManager: the menus and panels (start, level map, online menus, shop, inventory).
#include "game/flow/game_manager.h"

#include "game/common/match_hooks.h"

#include "game/flow/game_manager_parts.h"
#include "game/common/game_events.h"
#include "game/common/part_interfaces.h"
#include "game/common/self_hosted_hooks.h"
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

// ---------------------------------------------------------------- menus

void GameManager::StartSPGame() {
  Show(MessageCanvas, false);
  GameManagerStatics& s = statics(world());
  // The flags are cleared before the routine starts. showPolicy, at its end, reads multiplayer to
  // choose between the level map and the online menu, while GameOver and PauseGame read the other
  // two to decide whether time may stop.
  s.multiplayer = false;
  s.useVESK = false;
  s.selfHosted = false;
  (void)StartCoroutine(EnterSinglePlayer());
}

Routine GameManager::EnterSinglePlayer() {
  NetService& net = Net(world());
  net.Disconnect();
  // Offline the service reports itself connected; only a real connection has to wind down.
  while (net.IsConnected() && !net.OfflineMode()) co_await NextFrame();
  // Has to follow the wait, so the mode does not change under a connection still closing, and
  // precede showPolicy, which may spawn the room player through this same service.
  net.SetOfflineMode(true);
  Show(world().ctx<ChatWindowLink>().chatWindow, false);
  showPolicy();
}

void GameManager::StartOnlineGame() {
  statics(world()).useVESK = true;
  statics(world()).selfHosted = false;
  // A pause or a defeat in single player can have left the time scale at 0.
  SetTimeScale(1);
  StartMPGame();
}

// Leaves useVESK as it finds it. ShowMPMenu reads that flag later to pick the menu, so
// StartOnlineGame sets it before calling here.
void GameManager::StartMPGame() {
  Show(MessageCanvas, true);
  statics(world()).multiplayer = true;
  Net(world()).SetOfflineMode(false);
  showPolicy();
}

// A gate in front of both modes: the policy panel comes up only when a LevelManager reports that
// agreement is still missing. Otherwise the flow goes straight on to the online menu or the level
// map. policyAgreed() makes the same choice after the panel, so a change to one route belongs in
// both.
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
  // The agreement and the starting items are stored together. The items are appended with no check
  // for duplicates, so it is the stored agreement, which keeps showPolicy from offering the panel
  // again, that stops them being added twice.
  if (LevelManager* lm = LevelManager::Instance(world())) {
    lm->state.policyAgreed = true;
    lm->state.inventoryItems.push_back(0);  // the starting items
    lm->state.inventoryItems.push_back(2);
    // Saving comes first: a load before it would bring back the state without the agreement and
    // the new items.
    lm->Save();
    lm->Load();
  }
}

// This object carries the player's equipment until a ship exists. StartGame copies the equipment
// into the story ship and then destroys the object; online, OnJoinedRoom creates the same
// template.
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
  Show(world().ctx<ChatWindowLink>().chatWindow, false);
  GameManagerStatics& s = statics(world());
  // Tested before the flags are cleared below; in the other order a self-hosted game would never
  // be left.
  if (s.selfHosted)
    if (auto* hooks = GetComponent<SelfHostedHooks>()) hooks->Leave();
  s.multiplayer = false;
  s.useVESK = false;
  s.selfHosted = false;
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
  // In this state OnConnectedToMaster joins no random room, and OnDisconnected neither rejoins nor
  // reports a lost game. It is therefore set before the Leave() below, whose disconnect is
  // intended.
  gameState = GameState::INMPMENU;
  for (auto* panel : {&ConnectingPanel, &CreateGameDialog, &policyPanel, &startCanvas})
    Show(*panel, false);
  Show(MPPanel, true);
  // Old rows go before FillServerList adds new ones, and they go even when there is no self-hosted
  // part to refill the list.
  ClearServerList();
  auto* hooks = GetComponent<SelfHostedHooks>();
  if (!hooks) return;
  // Back from a game being hosted or joined: it ends here.
  if (statics(world()).selfHosted) {
    hooks->Leave();
    statics(world()).selfHosted = false;
  }
  // The menu can be opened many times in a run, so a channel that is already there is kept.
  if (!hooks->HasChannel()) hooks->ConnectWS();
  hooks->FillServerList();
  // The name typed last time is offered again.
  if (playerName && playerName->text.empty())
    playerName->SetText(world().settings().GetString(kPlayerNameSetting));
}

// OnLeftRoom also leads here, when the lobby may still be up, so the lobby panel is among those
// hidden.
void GameManager::ShowVESKMPMenu() {
  gameState = GameState::INMPMENU;
  Show(world().ctx<ChatWindowLink>().chatWindow, false);
  for (auto* panel :
       {&ConnectingPanel, &CreateGameDialog, &policyPanel, &startCanvas, &MPLobbyPanel})
    Show(*panel, false);
  Show(VESKMPPanel, true);
  // The name typed last time is offered again.
  if (VESKplayerName && VESKplayerName->text.empty())
    VESKplayerName->SetText(world().settings().GetString(kPlayerNameSetting));
}

// Switches the touch controls as one group. ShowInvetory hides the same four by hand, so a control
// added here is needed there too.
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
  // Only the state says paused. Unlike PauseGame this leaves the time scale alone, and TryRejoin
  // still counts PAUSED as being in a room.
  gameState = GameState::PAUSED;
  SetGuiCamera(true);
  SetGameCameras(false);
  Show(inventoryPanel, true);
  Show(startScene, true);
}

// The way back from ShowInvetory: the cameras, controls and panels switched there are switched
// back here. ContinueGame is the counterpart for the pause panel.
void GameManager::ResumeGame() {
  gameState = GameState::PLAYING;
  Show(scorePanel, !statics(world()).multiplayer);  // the mission's readouts; none online
  showControls(true);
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
  // The text object is looked up by name on each opening. When none is found, the goldText from
  // before stays in use.
  if (GameObject* money = world().Find("MoneyText"))
    if (Text* t = money->GetComponent<Text>()) hud.goldText = t;
  // A stored amount of 250 reads "250 G". The text is written only on opening, so a purchase does
  // not change it through this method.
  if (hud.goldText)
    if (LevelManager* lm = LevelManager::Instance(world()))
      hud.goldText->text = std::to_string(lm->state.lithium) + " G";
}

void GameManager::hideItemShop() { Show(itemShopPanel, false); }

// The shop lies over the inventory: hideItemShop switches only its own panel, so the inventory is
// still open after it.
void GameManager::ShowShopBag() {
  ShowInvetory();
  showItemShop();
}

void GameManager::ShowAndroidToastMessage(const std::string& message) {
  // Stamped with real time, which runs on while a pause holds the time scale at 0.
  world().ctx<ToastQueue>().Show(message, world().time().realtimeSinceStartup);
}

}  // namespace zeph
