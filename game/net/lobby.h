// LobbyUIManager: the room's lobby. Six slots with the players' names and ready marks, the
// Ready / Cancel pair, the slot picker, and on the master client the start button. Each player
// publishes its slot ("pNr" and "PlayerIndex"), team ("PlayerTeam", slots 0-2 team 1, 3-5
// team 2) and readiness ("IsPlayerReady") as its own player properties; every client redraws the
// slot list from them after each change. Properties of other players that do not read (wrong
// kind, slot or team out of range, a slot another player already holds) are ignored and logged.
// The room's option "BotsFillSlots" (bots take the empty slots at the match start) has a button
// every member sees; only the master's tap changes it, through "VeskRpcSetBotsFillSlots" (rule
// Master), whose run on the master writes the room property; the next master may change it too.
// It exists once (Instance) and sits on the lobby panel, with the lobby's scene NetView.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "platform/engine/object.h"
#include "platform/engine/reflect.h"
#include "platform/engine/routine.h"
#include "platform/net/client/callbacks.h"

namespace zeph {

class Player;
class Room;
class Text;
struct LocalShipSpawned;
class World;
struct NetMessageInfo;

namespace lobby_keys {
inline constexpr const char* kPlayerLoadedLevel = "PlayerLoadedLevel";
inline constexpr const char* kIsPlayerReady = "IsPlayerReady";
inline constexpr const char* kPlayerTeam = "PlayerTeam";
inline constexpr const char* kPlayerIndex = "PlayerIndex";
inline constexpr const char* kPlayerModel = "PlayerModel";
inline constexpr const char* kPlayerModelType = "PlayerModelType";
// Room property set by the master: where the room is, for players who join later.
inline constexpr const char* kMatchPhase = "MatchPhase";
inline constexpr int kPhaseLobby = 0;
inline constexpr int kPhaseHeroSelect = 1;
inline constexpr int kPhaseMatch = 2;
}  // namespace lobby_keys

// The room's "MatchPhase" (kPhaseLobby when absent or not a phase).
int MatchPhaseOf(const Room* room);

// The player's slot as the lobby trusts it: "pNr" when it is an int 0..5, else -1.
int SlotOf(const Player& player);

class LobbyUIManager : public NetBehaviour {
 public:
  static constexpr float kFullRoomWait = 10;  // s after the sixth player before the start button

  std::vector<Ref<Text>> players;  // name per slot
  std::vector<Ref<Text>> ready;    // "Ready" or empty per slot
  std::vector<Ref<GameObject>> kick;
  Ref<GameObject> StartButton, ReadyButton, CancelButton;
  Ref<GameObject> BotsButton;  // the bots option: its label says the state, the master may tap it
  Ref<Text> botsLabel;
  Ref<GameObject> heroSelect;
  Ref<GameObject> chatWindow;
  unsigned playernetId = 0;  // the local ship's view id, from its start (LocalShipSpawned)
  int yourteam = 0;          // the local ship's team, from the same news
  int playerCount = 0;

  static LobbyUIManager* Instance(World& world);

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

  void ReadyPlayer();
  void NotReadyPlayer();
  void SwitchSlot();
  void VESKSwitchSlot(int slot);
  void ShowHeroSelect();
  void StartGame();
  void ShowStartButton(bool show);
  void HideMasterStartButton() { ShowStartButton(false); }
  bool CheckPlayersReady();
  // The bots option as the room has it, and the master's tap that turns it over.
  bool BotsFillSlots() const;
  void ToggleBots();
  void SetBotsFillSlots(bool on);
  // Redraws the slot list (after a short wait, as a routine).
  void RefreshSlots();

  void VeskRpcShowHeroSelect(const NetMessageInfo& info);
  void VeskRpcStartGame(const NetMessageInfo& info);
  void VeskRpcSetBotsFillSlots(bool on, const NetMessageInfo& info);

  void OnPlayerEnteredRoom(Player& player) override;
  void OnPlayerLeftRoom(Player& player) override;
  void OnMasterClientSwitched(Player& master) override;
  void OnPlayerPropertiesUpdate(Player& player, const PropertyTable& changed) override;
  void OnRoomPropertiesUpdate(const PropertyTable& changed) override;

  // The slot shown for each player after the last redraw (actor number per slot, 0 = empty).
  const std::vector<int>& slotActors() const { return slotActors_; }

 private:
  void OnLocalShipSpawned(const LocalShipSpawned& e);
  void Refuse(const Player& p, const char* key, const NetValue& v, const char* why);
  Routine Enter();
  Routine Refresh();
  void Redraw();
  // A newcomer to a room past its lobby goes on to hero selection or into the match.
  void CatchUp();
  void SetMatchPhase(int phase);
  Routine ShowStartLater();
  void PublishLocal(bool ready);
  // Shows the option's state; the button takes taps only on the master.
  void ShowBotsOption();
  std::vector<int> slotActors_ = std::vector<int>(6, 0);
  CoroutineHandle fullWait_;
  bool timeUpBound_ = false;
  std::set<std::string> refusedLogged_;
};

}  // namespace zeph
