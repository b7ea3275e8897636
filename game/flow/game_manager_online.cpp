// GameManager: connecting to the room service, finding or creating a room, entering and leaving
// it, and the start of the local ship of an online match.
#include <algorithm>
#include <string>

#include "game/common/game_statics.h"
#include "game/common/match_hooks.h"
#include "game/common/self_hosted_hooks.h"
#include "game/common/ship_hooks.h"
#include "game/flight/third_person_input.h"
#include "game/flow/game_manager.h"
#include "game/flow/level_manager.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/engine/scene.h"
#include "platform/engine/storage/settings_store.h"
#include "platform/engine/world.h"
#include "platform/net/client/net_service.h"
#include "platform/net/client/player.h"
#include "platform/ui/input_field.h"

namespace zeph {

ZEPH_UI_METHOD(GameManager, StartVESKClient)
ZEPH_UI_METHOD(GameManager, RestartMPGame)

namespace {
void Show(const Ref<GameObject>& panel, bool on) {
  if (panel) panel->SetActive(on);
}
constexpr const char* kGameVersion = "1014";
constexpr int kRoomSize = 6;
}  // namespace

void GameManager::StartVESKClient() {
  if (!VESKplayerName || VESKplayerName->text.empty()) return;
  const std::string name = VESKplayerName->text;
  if (LevelManager* lm = LevelManager::Instance(world())) lm->playerName = name;
  world().settings().SetString(kPlayerNameSetting, name);
  NetService& net = world().ctx<NetService>();
  net.SetNickName(name);
  Show(VESKMPPanel, false);
  Show(ConnectingPanel, true);
  gameState = GameState::CONNECTING;
  Log::Info("{0}", name);
  if (net.IsConnected() && !net.OfflineMode()) {
    Log::Info("Join random room");
    net.JoinRandomRoom();
  } else {
    Log::Info("Connect using settings");
    net.SetGameVersion(kGameVersion);
    net.ConnectUsingSettings();
  }
}

void GameManager::OnConnectedToMaster() {
  Log::Info("OnConnectedToMaster() was called by VESK");
  Log::Info("game state = {0}", static_cast<int>(gameState));
  if (gameState != GameState::INMPMENU) world().ctx<NetService>().JoinRandomRoom();
}

void GameManager::OnJoinRandomFailed(int, const std::string& message) {
  Log::Info("OnJoinRandomFailed {0}", message);
  const std::string room = "Room " + std::to_string(world().random().Range(1000, 10000));
  Log::Info("Creating Room {0}", room);
  world().ctx<NetService>().CreateRoom(room, kRoomSize);
}

void GameManager::OnJoinedRoom() {
  Log::Info("OnJoinedRoom");
  GameManagerStatics& s = statics(world());
  if (!s.roomMatch()) return;
  NetService& net = world().ctx<NetService>();
  if (rejoining_ || net.LocalPlayer().HasRejoined()) {
    // The old actor is back: its record or ship returns with the room's buffer, and the
    // screen it was on carries on.
    rejoining_ = false;
    Log::Info("Rejoined room {0} as actor {1}", net.CurrentRoom() ? net.CurrentRoom()->Name() : std::string(),
              net.LocalPlayer().ActorNumber());
    Show(ConnectingPanel, false);
    return;
  }
  gameState = GameState::INROOM;
  if (s.botsFillSlots && net.IsMasterClient() && net.CurrentRoom())
    net.CurrentRoom()->SetCustomProperties({{kBotsFillSlotsOption, NetValue(true)}});
  roomPlayer = net.Instantiate("ZephVeskRoomPlayer", Vector3::zero(), Quaternion::identity());
  Show(HeroSelectPanel, false);
  Show(MPLobbyPanel, true);
  Show(ConnectingPanel, false);
  Player& me = net.LocalPlayer();
  if (me.GetPlayerNumber() == -1 && net.CurrentRoom()) {
    const int count = net.CurrentRoom()->PlayerCount();
    Log::Info("PlayerCount {0}", count);
    me.SetPlayerNumber(FreeSlotFor(net, count - 1));
    Log::Info("ActorNumber {0}", me.GetPlayerNumber());
  }
}

int GameManager::FreeSlotFor(NetService& net, int wanted) {
  // The server refuses a slot another player holds: take the lowest free one instead.
  auto taken = [&](int slot) {
    for (Player* p : net.PlayerList())
      if (!p->IsLocal() && p->GetPlayerNumber() == slot) return true;
    return false;
  };
  if (wanted >= 0 && wanted < kRoomSlotCount && !taken(wanted)) return wanted;
  for (int slot = 0; slot < kRoomSlotCount; ++slot)
    if (!taken(slot)) return slot;
  return wanted;
}

void GameManager::OnLeftRoom() {
  Log::Info("OnLeftRoom");
  // A self-hosted game ends with the room: back to its own menu.
  if (statics(world()).selfHosted) ShowMPMenu();
  else ShowVESKMPMenu();
}

void GameManager::OnJoinRoomFailed(int returnCode, const std::string& message) {
  if (!rejoining_) return;
  rejoining_ = false;
  Log::Warning("Rejoining the room failed ({0}): {1}", returnCode, message);
  OnlineGameLost("the game did not take this player back (" + message + ")");
}

void GameManager::OnDisconnected(DisconnectCause cause) {
  if (statics(world()).multiplayer && gameState != GameState::INMPMENU && !TryRejoin(cause)) {
    const bool lost = cause == DisconnectCause::ClientTimeout || cause == DisconnectCause::ServerTimeout;
    OnlineGameLost(rejoining_ ? "the game could not be reached again"
                   : lost     ? "the game could not be reached"
                              : "the game closed the connection");
  }
  Log::Warning("OnDisconnected() was called by VESK with reason {0}", static_cast<int>(cause));
}

void GameManager::OnlineGameLost(const std::string& why) {
  // A self-hosted game ends on its own menu, which says why; the next lost game is told again.
  if (statics(world()).selfHosted) {
    const std::string text = "Connection to the game lost: " + why + ".";
    PlayerNotices& notices = world().ctx<PlayerNotices>();
    notices.told.erase(std::remove(notices.told.begin(), notices.told.end(), text), notices.told.end());
    notices.Add(text);
    Log::Warning("{0}", text);
  }
  RestartMPGame();
}

bool GameManager::TryRejoin(DisconnectCause cause) {
  // Only a connection that went by accident is taken back, once; a kick, a refused version or a
  // second loss while coming back starts online play again.
  const bool lost = cause == DisconnectCause::ClientTimeout || cause == DisconnectCause::ServerTimeout;
  const bool inRoom =
      gameState == GameState::INROOM || gameState == GameState::PLAYING || gameState == GameState::PAUSED;
  const GameManagerStatics& s = statics(world());
  if (rejoining_ || !lost || !inRoom || !(s.useVESK || s.selfHosted)) return false;
  NetService& net = world().ctx<NetService>();
  const std::string room = net.RejoinableRoom();
  if (room.empty()) return false;
  if (s.selfHosted) {
    // Back to the game's own room server, not to the hosted service's address.
    auto* hooks = GetComponent<SelfHostedHooks>();
    if (!hooks || !hooks->Rejoin()) return false;
  } else if (!net.ReconnectAndRejoin()) {
    return false;
  }
  rejoining_ = true;
  Log::Info("Connection lost: rejoining room {0}", room);
  return true;
}

void GameManager::RestartMPGame() {
  rejoining_ = false;
  gameState = GameState::INITIALIZED;
  LevelManager::statics(world()).startmultiplayer = true;
  ShowTransitionScreen();
  NetService& net = world().ctx<NetService>();
  if (net.InRoom()) net.LeaveRoom(true);
  // The whole start-up runs again from the opening scene, after the interstitial when one is loaded.
  ShowInterstitialOrReload(true);
}

void GameManager::showHeroSelectPanel() {
  Show(MessageCanvas, false);
  Show(MPLobbyPanel, false);
  Show(HeroSelectPanel, true);
}

void GameManager::StartOnlineShip() {
  NetService& net = world().ctx<NetService>();
  if (!roomPlayer) roomPlayer = world().ctx<RoomPlayerLink>().local;  // back with a rejoin
  const RoomPlayerRecord* record = roomPlayer ? roomPlayer->GetComponent<RoomPlayerRecord>() : nullptr;
  if (!record) {
    Log::Warning("StartGame: no room-player record, no ship is spawned");
    return;
  }
  const int team = record->Team();
  const int slot = record->Slot();
  GameObject* spawn = FindTeamSpawnPoint(world(), team, slot);
  const Vector3 at = spawn ? spawn->transform().position() : Vector3::zero();
  const Quaternion rot = spawn ? spawn->transform().rotation() : Quaternion::identity();
  GameObject* ship = net.Instantiate(PlayerPrefabMP.name, at, rot);
  if (ship) {
    if (auto* input = ship->GetComponent<ThirdPersonInput>()) {
      input->playername = record->PlayerName();
      input->team = team;
      input->index = slot;
      input->spacecraftindex = record->HeroIndex() < 0 ? 0 : record->HeroIndex();
      input->spacecrafttype = record->HeroType();
    }
    if (auto* player = ship->GetComponent<PlayerIdentityHooks>()) player->SetIdentity(record->PlayerName(), team);
    if (auto* slots = ship->GetComponent<EquipmentHolderHooks>()) slots->CopyEquipmentFrom(*roomPlayer);
  }
  if (net.CurrentRoom()) Log::Info("Player Count = {0}", net.CurrentRoom()->PlayerCount());
  net.Destroy(roomPlayer.get());
}

}  // namespace zeph
