/*
 * Draws the lobby from the players' published properties and lets the master lead the room into
 * hero selection and the match. A client writes only its own player properties; the callbacks that
 * follow schedule Redraw, which clears all slots and fills them again. The master's steps go two
 * ways: the phase is stored in the room, and a call makes each client run the VeskRpc handler. A
 * late joiner reads that phase in CatchUp and runs the same handlers itself. Without a room match
 * the ready buttons act on this screen alone and StartGame goes straight to GameManager.
 */
#include "game/net/lobby.h"

#include <regex>

#include "game/common/game_events.h"
#include "game/common/game_statics.h"
#include "game/common/match_hooks.h"
#include "game/flow/game_manager.h"
#include "game/net/hero_select.h"
#include "game/net/room_player.h"
#include "platform/core/log.h"
#include "platform/engine/event.h"
#include "platform/engine/game_object.h"
#include "platform/engine/world.h"
#include "platform/net/client/net_service.h"
#include "platform/net/client/net_view.h"
#include "platform/net/client/player.h"
#include "platform/net/client/rpc.h"
#include "platform/ui/selectable.h"
#include "platform/ui/event_system.h"
#include "platform/ui/text.h"

namespace zeph {

using namespace lobby_keys;

ZEPH_REFLECT(LobbyUIManager, Component, players, ready, kick, StartButton, ReadyButton, CancelButton,
             BotsButton, botsLabel, heroSelect, chatWindow)
ZEPH_UI_METHOD(LobbyUIManager, ReadyPlayer)
ZEPH_UI_METHOD(LobbyUIManager, NotReadyPlayer)
ZEPH_UI_METHOD(LobbyUIManager, SwitchSlot)
ZEPH_UI_METHOD(LobbyUIManager, ShowHeroSelect)
ZEPH_UI_METHOD(LobbyUIManager, StartGame)
ZEPH_UI_METHOD(LobbyUIManager, HideMasterStartButton)
ZEPH_UI_METHOD(LobbyUIManager, ToggleBots)

namespace {
const bool kRegistered = [] {
  NetRpc<LobbyUIManager>::Register("VeskRpcShowHeroSelect", &LobbyUIManager::VeskRpcShowHeroSelect,
                                   RpcSender::Master);
  NetRpc<LobbyUIManager>::Register("VeskRpcStartGame", &LobbyUIManager::VeskRpcStartGame, RpcSender::Master);
  NetRpc<LobbyUIManager>::Register("VeskRpcSetBotsFillSlots", &LobbyUIManager::VeskRpcSetBotsFillSlots,
                                   RpcSender::Master);
  return true;
}();

NetService& Net(World& w) { return w.ctx<NetService>(); }
bool RoomMatch(World& w) { return w.ctx<GameManagerStatics>().roomMatch(); }

// A slot out of range is ignored, so callers can pass a player number of -1 as it is.
void SetText(std::vector<Ref<Text>>& texts, int slot, const std::string& value) {
  if (slot < 0 || slot >= static_cast<int>(texts.size())) return;
  if (Text* t = texts[static_cast<size_t>(slot)].get()) t->text = value;
}

void Show(const Ref<GameObject>& go, bool on) {
  if (go) go->SetActive(on);
}

}  // namespace

// Logs a property of another player that does not read, once per player, key and value.
void LobbyUIManager::Refuse(const Player& p, const char* key, const NetValue& v, const char* why) {
  const std::string id = std::to_string(p.ActorNumber()) + "/" + key + "/" + v.ToString();
  if (!refusedLogged_.insert(id).second) return;
  Log::Warning("Lobby: player {0} ({1}) property \"{2}\" = {3} ignored: {4}", p.ActorNumber(), p.NickName(), key,
               v.ToString(), why);
}

// A number that is missing, of another type or out of range gives -1, so a result of 0 or more can
// index the slot arrays directly.
int SlotOf(const Player& player) {
  const NetValue* v = player.CustomProperties().Find("pNr");
  const int* n = v ? v->get<int>() : nullptr;
  if (!n || *n < 0 || *n >= kRoomSlots) return -1;
  return *n;
}

LobbyUIManager* LobbyUIManager::Instance(World& world) { return world.instance<LobbyUIManager>().get(); }

void LobbyUIManager::Awake() {
  if (!world().instance<LobbyUIManager>()) world().instance<LobbyUIManager>() = this;
  world().ctx<ChatWindowLink>().chatWindow = chatWindow;
  world().events().Subscribe<LocalShipSpawned>(this, &LobbyUIManager::OnLocalShipSpawned);
}

void LobbyUIManager::OnLocalShipSpawned(const LocalShipSpawned& e) {
  // An id of zero or less becomes 0; cast as it is, -1 would turn into a huge unsigned number.
  playernetId = e.viewId > 0 ? static_cast<unsigned>(e.viewId) : 0u;
  yourteam = e.team;
}

void LobbyUIManager::OnEnable() {
  NetBehaviour::OnEnable();
  Show(chatWindow, true);
  if (RoomMatch(world())) (void)StartCoroutine(Enter());
}

Routine LobbyUIManager::Enter() {
  // The room's join handler gives the local player its number right after showing the lobby.
  co_await NextFrame();
  NetService& net = Net(world());
  Log::Info(net.IsMasterClient() ? "MasterClient" : "Not MasterClient");
  const int n = net.LocalPlayer().GetPlayerNumber();
  net.LocalPlayer().SetCustomProperties({{kPlayerLoadedLevel, true},
                                         {kIsPlayerReady, false},
                                         {kPlayerTeam, TeamOfSlot(n)},
                                         {kPlayerIndex, n}});
  Show(ReadyButton, true);
  Show(CancelButton, false);
  ShowStartButton(false);
  ShowBotsOption();
  Redraw();
  // Comes last: it can run right through to the match, which uses the slot and team settled above.
  CatchUp();
}

// No room, no property, another type or an unknown number all read as the lobby phase, in which
// CatchUp does nothing.
int MatchPhaseOf(const Room* room) {
  const NetValue* v = room ? room->CustomProperties().Find(kMatchPhase) : nullptr;
  const int* phase = v ? v->get<int>() : nullptr;
  return phase && (*phase == kPhaseHeroSelect || *phase == kPhaseMatch) ? *phase : kPhaseLobby;
}

void LobbyUIManager::CatchUp() {
  // A player who joins after the master moved on is taken to where the others are, with the
  // slot and team the lobby just gave it.
  NetService& net = Net(world());
  const int phase = MatchPhaseOf(net.CurrentRoom());
  // A client returning to a running match is left to HeroSelectManager::OnJoinedRoom, so the match
  // is not started twice on it.
  if (phase == kPhaseLobby || net.LocalPlayer().HasRejoined()) return;
  Log::Info("Joined during {0}: catching up", phase == kPhaseMatch ? "the match" : "hero selection");
  // The handlers are called directly rather than sent, so only this client moves on. In the match
  // phase, filling the panel puts the first hero on display, SelectCurrentSC commits to it, and
  // the game starts last.
  VeskRpcShowHeroSelect(NetMessageInfo{});
  if (phase != kPhaseMatch) return;
  if (HeroSelectManager* hs = HeroSelectManager::Instance(world())) hs->SelectCurrentSC();
  VeskRpcStartGame(NetMessageInfo{});
}

void LobbyUIManager::OnDisable() {
  // A wait left running could bring up the start button after the lobby has closed.
  if (fullWait_) StopCoroutine(fullWait_);
  NetBehaviour::OnDisable();
}

void LobbyUIManager::RefreshSlots() { (void)StartCoroutine(Refresh()); }

// The short wait lets the callback that asked for the redraw return first. Several requests each
// redraw, with the same result, because Redraw begins from empty slots.
Routine LobbyUIManager::Refresh() {
  co_await WaitForSeconds(0.01f);
  Redraw();
}

void LobbyUIManager::Redraw() {
  NetService& net = Net(world());
  for (int slot = 0; slot < kRoomSlots; ++slot) {
    SetText(players, slot, "");
    SetText(ready, slot, "");
  }
  for (const Ref<GameObject>& k : kick) Show(k, false);
  // 0 marks a free slot; the actor numbers filled in below decide who holds a place and which pick
  // buttons show.
  std::fill(slotActors_.begin(), slotActors_.end(), 0);
  int localSlot = 0;
  int localTeam = 1;
  for (Player* p : net.PlayerList()) {
    Log::Info("ActorNumber {0}", p->GetPlayerNumber());
    Log::Info("NickName {0}", p->NickName());
    if (p->IsLocal() && p->GetPlayerNumber() == -1 && net.CurrentRoom()) {
      // A client speaks only for itself: another player without a number gets one from its own client.
      p->SetPlayerNumber(GameManager::FreeSlotFor(net, net.CurrentRoom()->PlayerCount() - 1));
      Log::Info("ActorNumber {0}", p->GetPlayerNumber());
    }
    const NetValue* raw = p->CustomProperties().Find("pNr");
    int slot = SlotOf(*p);
    // A player who merely has no number yet is not reported; only a value that is present and
    // unusable is.
    if (raw && slot < 0) Refuse(*p, "pNr", *raw, "not a slot from 0 to 5");
    if (slot >= 0 && slotActors_[static_cast<size_t>(slot)] != 0) {
      // Two players on one slot: the first listed keeps it on this screen until one moves.
      Log::Warning("Lobby: player {0} ({1}) claims slot {2}, held by actor {3}", p->ActorNumber(), p->NickName(),
                   slot, slotActors_[static_cast<size_t>(slot)]);
      // The local player keeps its own claimed slot and team for the record below, although its
      // name is not drawn; the continue keeps it from overwriting the holder's texts.
      if (p->IsLocal()) localSlot = slot, localTeam = TeamOfSlot(slot);
      continue;
    }
    if (const NetValue* r = p->CustomProperties().Find(kIsPlayerReady)) {
      if (const bool* b = r->get<bool>()) {
        if (slot >= 0) SetText(ready, slot, *b ? "Ready" : "");
      } else {
        Refuse(*p, kIsPlayerReady, *r, "not a bool");
      }
    }
    if (const NetValue* t = p->CustomProperties().Find(kPlayerTeam)) {
      const int* team = t->get<int>();
      // The team is only checked here: what is drawn, and the local record's team, follow from the
      // slot.
      if (!team || (*team != 1 && *team != 2)) Refuse(*p, kPlayerTeam, *t, "not team 1 or 2");
    }
    if (slot >= 0) {
      SetText(players, slot, p->NickName());
      slotActors_[static_cast<size_t>(slot)] = p->ActorNumber();
    }
    if (p->IsLocal()) {
      // Without a usable slot the record falls back to slot 0 and that slot's team.
      localSlot = slot < 0 ? 0 : slot;
      localTeam = TeamOfSlot(localSlot);
    }
  }
  // "Sit" only on a free place: a taken one cannot be picked.
  for (int slot = 0; slot < kRoomSlots; ++slot) {
    // Scene names count from 1: slot 0 is Slot1/PickButton (1). SwitchSlot takes the 1 off again.
    const std::string n = std::to_string(slot + 1);
    if (Transform* pick = transform().Find("Slot" + n + "/PickButton (" + n + ")"))
      pick->gameObject().SetActive(slotActors_[static_cast<size_t>(slot)] == 0);
  }
  if (ZephNetworkRoomPlayer* record = ZephNetworkRoomPlayer::LocalPlayerInstance(world())) {
    record->index = localSlot;
    const std::string& nick = net.LocalPlayer().NickName();
    // Buffered for late joiners: sent again only when the record holds something else.
    if (nick != record->playername || localTeam != record->team) record->SetPlayerDetails(nick, localTeam);
  }
}

void LobbyUIManager::PublishLocal(bool isReady) {
  NetService& net = Net(world());
  const int n = net.LocalPlayer().GetPlayerNumber();
  net.LocalPlayer().SetCustomProperties({{kIsPlayerReady, isReady}, {kPlayerTeam, TeamOfSlot(n)}, {kPlayerIndex, n}});
}

void LobbyUIManager::ReadyPlayer() {
  if (RoomMatch(world())) {
    const int n = Net(world()).LocalPlayer().GetPlayerNumber();
    Log::Info("playerNumber = {0}", n);
    SetText(ready, n, "Ready");
    PublishLocal(true);
  }
  // Outside the room check, so the two buttons change places in a game without a room as well.
  Show(ReadyButton, false);
  Show(CancelButton, true);
}

void LobbyUIManager::NotReadyPlayer() {
  if (RoomMatch(world())) {
    NetService& net = Net(world());
    net.LocalPlayer().SetCustomProperties({{kIsPlayerReady, false}});
    SetText(ready, net.LocalPlayer().GetPlayerNumber(), "");
  }
  Show(ReadyButton, true);
  Show(CancelButton, false);
}

void LobbyUIManager::SwitchSlot() {
  if (!RoomMatch(world())) return;
  EventSystem* es = world().findCtx<EventSystem>();
  GameObject* pressed = es ? es->currentSelectedGameObject() : nullptr;
  if (!pressed) return;
  // Takes what stands between the first parentheses of the pressed button's name: PickButton (3)
  // gives 3 and so slot 2.
  static const std::regex kNumber("\\(([^)]*)\\)");
  std::smatch m;
  const std::string& name = pressed->name();
  if (!std::regex_search(name, m, kNumber)) return;
  int number = 0;
  try {
    size_t used = 0;
    number = std::stoi(m[1].str(), &used);
    // stoi stops at the first character that is no digit: 3a would pass as 3 with used at 1, but
    // the text is 2 long, so it is refused.
    if (used != m[1].str().size()) return;
  } catch (...) {
    return;  // no number in the parentheses: not a pick button
  }
  VESKSwitchSlot(number - 1);
}

void LobbyUIManager::VESKSwitchSlot(int slot) {
  if (slot < 0 || slot >= kRoomSlots) return;
  NetService& net = Net(world());
  // The local player is in the list too, so picking one's own slot changes nothing. The check sees
  // only numbers that have arrived; two players can still pick one slot at the same moment, which
  // Redraw handles.
  for (Player* p : net.PlayerList())
    if (p->GetPlayerNumber() == slot) return;  // taken
  const int team = TeamOfSlot(slot);
  if (ZephNetworkRoomPlayer* record = ZephNetworkRoomPlayer::LocalPlayerInstance(world())) {
    record->index = slot;
    if (auto* player = record->GetComponent<ZephPlayer>()) player->team = team;
  }
  // One call carries all three, so the team and index published belong to the new slot. Redraw
  // places players by pNr, while the hero columns read the other two.
  net.LocalPlayer().SetCustomProperties({{kPlayerTeam, team}, {kPlayerIndex, slot}, {"pNr", slot}});
}

void LobbyUIManager::ShowHeroSelect() {
  if (!RoomMatch(world()) || !Net(world()).IsMasterClient()) return;
  // Stored before the call goes out, so a player who joins in between finds the phase in the room
  // and catches up.
  SetMatchPhase(kPhaseHeroSelect);
  if (NetView* view = GetComponent<NetView>()) view->RPC("VeskRpcShowHeroSelect", NetTarget::AllViaServer);
}

void LobbyUIManager::SetMatchPhase(int phase) {
  if (Room* room = Net(world()).CurrentRoom()) room->SetCustomProperties({{kMatchPhase, phase}});
}

void LobbyUIManager::StartGame() {
  if (!RoomMatch(world())) {
    if (GameManager* gm = GameManager::Instance(world())) gm->StartGame();
    return;
  }
  // Every client's countdown gets here through TimeUp; all but the master stop.
  if (!Net(world()).IsMasterClient()) return;
  SetMatchPhase(kPhaseMatch);
  if (NetView* view = GetComponent<NetView>()) view->RPC("VeskRpcStartGame", NetTarget::AllViaServer);
}

void LobbyUIManager::VeskRpcShowHeroSelect(const NetMessageInfo&) {
  Show(heroSelect, true);
  if (GameManager* gm = GameManager::Instance(world())) gm->showHeroSelectPanel();
  HeroSelectManager* hs = HeroSelectManager::Instance(world());
  if (!hs) return;
  // The handler can run more than once, and a second listener would start the game twice at the
  // countdown's end.
  if (!timeUpBound_) {
    // The countdown's end starts the match; only the master's start reaches everyone.
    hs->TimeUp.AddListener([this] { StartGame(); });
    timeUpBound_ = true;
  }
  hs->populateHeroSelectPanel();
  hs->StartServerCountdown();
}

void LobbyUIManager::VeskRpcStartGame(const NetMessageInfo&) {
  NetService& net = Net(world());
  if (net.CurrentRoom()) playerCount = net.CurrentRoom()->PlayerCount();
  if (GameManager* gm = GameManager::Instance(world())) gm->StartGame();
}

void LobbyUIManager::ShowStartButton(bool show) {
  // Callers may ask for true anywhere; on a client that is not the master the request turns into
  // hiding.
  if (!Net(world()).IsMasterClient()) show = false;
  if (!StartButton) return;
  StartButton->SetActive(show);
  if (auto* button = StartButton->GetComponent<Button>()) button->interactable = show;
}

bool LobbyUIManager::CheckPlayersReady() {
  NetService& net = Net(world());
  if (!net.IsMasterClient()) {
    Log::Info("Not Master");
    return false;
  }
  Log::Info("Master");
  // One player without the property, with another type in it or with false is enough to refuse.
  // The local player counts as well, so the master has to be ready too.
  for (Player* p : net.PlayerList()) {
    const NetValue* r = p->CustomProperties().Find(kIsPlayerReady);
    const bool* b = r ? r->get<bool>() : nullptr;
    if (!r) {
      Log::Info("not ready 2");
      return false;
    }
    if (!b || !*b) {
      Log::Info("not ready {0}", p->NickName());
      return false;
    }
    Log::Info("ready {0}", p->NickName());
  }
  Log::Info("ready");
  return true;
}

Routine LobbyUIManager::ShowStartLater() {
  co_await WaitForSeconds(kFullRoomWait);
  // The room is read again after the wait because players may have left. Readiness is not asked
  // here: a room still full after kFullRoomWait can be started even if someone has not pressed
  // ready.
  Room* room = Net(world()).CurrentRoom();
  if (room && room->PlayerCount() > 5) ShowStartButton(true);
}

void LobbyUIManager::OnPlayerEnteredRoom(Player& player) {
  Log::Info("OnPlayerEnteredRoom {0}", player.NickName());
  RefreshSlots();
  // A newcomer is not ready yet: the start shown for the players before it goes until it is.
  if (Net(world()).IsMasterClient()) ShowStartButton(CheckPlayersReady());
  Room* room = Net(world()).CurrentRoom();
  if (room && room->PlayerCount() > 5) {
    if (fullWait_) StopCoroutine(fullWait_);
    fullWait_ = StartCoroutine(ShowStartLater());
  }
}

void LobbyUIManager::OnPlayerLeftRoom(Player& player) {
  Log::Info("OnPlayerLeftRoom {0}", player.NickName());
  RefreshSlots();
  Room* room = Net(world()).CurrentRoom();
  if (!room || room->PlayerCount() <= 5) {
    if (fullWait_) StopCoroutine(fullWait_);
    ShowStartButton(false);
  }
}

void LobbyUIManager::OnMasterClientSwitched(Player& master) {
  Log::Info("OnMasterClientSwitched {0}", master.NickName());
  // The new master decides on the start button from the properties it has.
  ShowStartButton(CheckPlayersReady());
  ShowBotsOption();
}

void LobbyUIManager::OnPlayerPropertiesUpdate(Player& player, const PropertyTable& changed) {
  std::string keys;
  for (const auto& [k, v] : changed) keys += (keys.empty() ? "" : ", ") + k + "=" + v.ToString();
  Log::Info("OnPlayerPropertiesUpdate {0} {1}", player.NickName(), keys);
  if (changed.Contains(kIsPlayerReady)) {
    if (SlotOf(player) >= 0) Log::Info("Player is ready {0}", player.NickName());
    // Checked on any change of the flag, so taking ready back hides the button again.
    ShowStartButton(CheckPlayersReady());
  }
  RefreshSlots();
}

void LobbyUIManager::OnRoomPropertiesUpdate(const PropertyTable& changed) {
  Log::Info("OnRoomPropertiesUpdate {0}", static_cast<int>(changed.size()));
  if (changed.Contains(kBotsFillSlotsOption)) ShowBotsOption();
}

// A missing or mistyped option reads as off.
bool LobbyUIManager::BotsFillSlots() const {
  const Room* room = Net(world()).CurrentRoom();
  const NetValue* v = room ? room->CustomProperties().Find(kBotsFillSlotsOption) : nullptr;
  const bool* on = v ? v->get<bool>() : nullptr;
  return on && *on;
}

// Flips the value stored in the room; the label does not change until the master has written the
// new one.
void LobbyUIManager::ToggleBots() { SetBotsFillSlots(!BotsFillSlots()); }

void LobbyUIManager::SetBotsFillSlots(bool on) {
  if (!RoomMatch(world())) return;
  // The call's own sender check refuses it on any client but the master.
  if (NetView* view = GetComponent<NetView>()) view->RPC("VeskRpcSetBotsFillSlots", NetTarget::MasterClient, on);
}

void LobbyUIManager::VeskRpcSetBotsFillSlots(bool on, const NetMessageInfo& info) {
  // Runs only for a call of the master, and writes only where this client is the master.
  NetService& net = Net(world());
  Room* room = net.CurrentRoom();
  if (!room || !net.IsMasterClient()) return;
  Log::Info("Bots fill empty slots: {0} (actor {1})", on ? "on" : "off", info.senderActor);
  room->SetCustomProperties({{kBotsFillSlotsOption, NetValue(on)}});
  // Updates the master's label at once; the other clients get there through
  // OnRoomPropertiesUpdate.
  ShowBotsOption();
}

void LobbyUIManager::ShowBotsOption() {
  const bool master = Net(world()).IsMasterClient();
  const bool on = BotsFillSlots();
  if (Text* label = botsLabel.get())
    label->text = std::string("Bots in empty slots: ") + (on ? "On" : "Off") + (master ? "" : " (master decides)");
  if (!BotsButton) return;
  if (auto* button = BotsButton->GetComponent<Button>()) button->interactable = master;
}

}  // namespace zeph
