// GameManager: the self-hosted menu — the server list, the create-game dialog, hosting and
// joining. The network work is done by the self-hosted play part on this object (SelfHostedHooks).
#include <string>
#include <vector>

#include "game/common/self_hosted_hooks.h"
#include "game/flow/game_manager.h"
#include "game/flow/game_manager_parts.h"
#include "game/flow/level_manager.h"
#include "platform/core/log.h"
#include "platform/engine/routine.h"
#include "platform/engine/storage/settings_store.h"
#include "platform/engine/transform.h"
#include "platform/engine/world.h"
#include "platform/net/client/net_service.h"
#include "platform/ui/input_field.h"

namespace zeph {

ZEPH_UI_METHOD(GameManager, ShowMPMenu)
ZEPH_UI_METHOD(GameManager, RefreshServerList)
ZEPH_UI_METHOD(GameManager, showCreateGameDialog)
ZEPH_UI_METHOD(GameManager, hideCreateGameDialog)
ZEPH_UI_METHOD(GameManager, StartHost)
ZEPH_UI_METHOD(GameManager, StartClient)

using game_manager_parts::Show;

namespace {
// The wait that lets a running discovery of games on the local network wind down.
Routine StopDiscovery() { co_await WaitForSeconds(1.0f); }

void StoreName(GameManager& gm, const std::string& name) {
  if (!name.empty()) {
    if (LevelManager* lm = LevelManager::Instance(gm.world())) lm->playerName = name;
    gm.world().settings().SetString(kPlayerNameSetting, name);
  }
  // The room shows each player by its nickname: the name typed now, else the one stored before.
  const std::string nick = name.empty() ? gm.world().settings().GetString(kPlayerNameSetting) : name;
  if (!nick.empty()) gm.world().ctx<NetService>().SetNickName(nick);
}
}  // namespace

void GameManager::ClearServerList() {
  if (!MPRoomList) return;
  const std::vector<Transform*> children = MPRoomList->transform().children();
  for (Transform* child : children) {
    child->gameObject().SetActive(false);  // gone from sight now, removed at the frame's end
    world().Destroy(&child->gameObject());
  }
}

void GameManager::RefreshServerList() {
  ClearServerList();
  if (auto* hooks = GetComponent<SelfHostedHooks>()) hooks->FillServerList();
}

void GameManager::showCreateGameDialog() { Show(CreateGameDialog, true); }
void GameManager::hideCreateGameDialog() { Show(CreateGameDialog, false); }

std::string GameManager::GetPlayerName() const { return playerName ? playerName->text : std::string(); }

void GameManager::StartHost() {
  if (!roomName || roomName->text.empty()) return;
  Show(MPPanel, false);
  Show(ConnectingPanel, true);
  (void)StartCoroutine(StopDiscovery());
  const std::string name = roomName->text;
  if (LevelManager* lm = LevelManager::Instance(world())) lm->roomName = name;
  Show(CreateGameDialog, false);
  Show(MPPanel, false);
  StoreName(*this, GetPlayerName());
  gameState = GameState::CONNECTING;
  statics(world()).selfHosted = true;
  SetTimeScale(1);
  if (auto* hooks = GetComponent<SelfHostedHooks>()) hooks->Host(name);
}

void GameManager::StartClient() {
  if (serverip.empty()) return;
  Show(MPPanel, false);
  Show(ConnectingPanel, true);
  gameState = GameState::CONNECTING;
  StoreName(*this, GetPlayerName());
  statics(world()).selfHosted = true;
  SetTimeScale(1);
  if (auto* hooks = GetComponent<SelfHostedHooks>()) hooks->Join(serverip);
}

void GameManager::StartDedicatedServer() {
  gameState = GameState::CONNECTING;
  ShowMPMenu();
  Show(MPPanel, false);
  (void)StartCoroutine(StopDiscovery());
}

}  // namespace zeph
