/*
 * Runs the hero choice: builds the buttons, counts down on each client and publishes the chosen
 * hero. A HeroSlot click goes through onSelect to UpdateSelected, which changes only currentsc and
 * the display; SelectCurrentSC makes that choice final, whether the player, a late sync or a
 * joining client's catch-up calls it. The committed model comes back as a property change, which
 * repaints the team columns and, a second later, checks whether everyone has chosen. populated_,
 * committed_ and stopped_ go from false to true and are never set back, so one manager serves one
 * selection.
 */
#include "game/net/hero_select.h"

#include <cmath>

#include "game/common/item.h"
#include "game/common/item_manager.h"
#include "game/common/spacecraft.h"
#include "game/net/lobby.h"
#include "game/net/room_player.h"
#include "platform/core/log.h"
#include "platform/engine/event_codec.h"
#include "platform/engine/game_object.h"
#include "platform/engine/world.h"
#include "platform/net/client/net_service.h"
#include "platform/net/client/net_view.h"
#include "platform/net/client/player.h"
#include "platform/net/client/rpc.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/selectable.h"
#include "platform/ui/text.h"

namespace zeph {

using namespace lobby_keys;

ZEPH_REFLECT(HeroSlot, Component, spacecraftindex)
ZEPH_REFLECT(HeroSelectManager, Component, timeLeft, cdText, startCountdown, SelectButton, HeroesPanel, HeroSlot,
             BlueTeam, RedTeam, HeroNameText, Skill1Name, Skill2Name, Skill3Name, Skill1Text, Skill2Text,
             Skill3Text, Skill1Image, Skill2Image, Skill3Image, pickHero, TimeUp, buttonSpacing)
ZEPH_UI_METHOD(HeroSelectManager, SelectCurrentSC)

namespace {
// Registers the call while the program's statics are set up; the string has to match the one
// Update passes to RPC.
const bool kRegistered = [] {
  NetRpc<HeroSelectManager>::Register("VeskRpcSyncCountdown", &HeroSelectManager::VeskRpcSyncCountdown,
                                      RpcSender::Master);
  return true;
}();

NetService& Net(World& w) { return w.ctx<NetService>(); }

const std::vector<std::shared_ptr<const Spacecraft>>* Heroes(World& w) {
  ItemManager* im = ItemManager::Instance(w);
  return im ? &im->spacecrafts() : nullptr;
}

// The index may come from another player's properties, so a value outside the list gives null
// instead of a read past its end.
const Spacecraft* Hero(World& w, int i) {
  const auto* heroes = Heroes(w);
  if (!heroes || i < 0 || i >= static_cast<int>(heroes->size())) return nullptr;
  return (*heroes)[static_cast<size_t>(i)].get();
}

Image* ChildImage(GameObject* go) {
  if (!go) return nullptr;
  Transform* t = go->transform().FindDeep("Image");
  return t ? t->gameObject().GetComponent<Image>() : nullptr;
}

void SetText(const Ref<Text>& t, const std::string& s) {
  if (t) t->text = s;
}

const int* IntProperty(const Player& p, const char* key) {
  const NetValue* v = p.CustomProperties().Find(key);
  return v ? v->get<int>() : nullptr;
}
}  // namespace

// ---------------------------------------------------------------- HeroSlot

void HeroSlot::Start() {
  if (auto* button = GetComponent<Button>()) button->onClick.AddListener([this] { Select(); });
}

void HeroSlot::Select() {
  if (onSelect) onSelect(spacecraftindex);
}

// ---------------------------------------------------------------- HeroSelectManager

HeroSelectManager* HeroSelectManager::Instance(World& world) { return world.instance<HeroSelectManager>().get(); }

void HeroSelectManager::Awake() {
  if (!world().instance<HeroSelectManager>()) world().instance<HeroSelectManager>() = this;
}

std::string HeroSelectManager::CountdownText(float seconds) {
  // 2.5 shows as 2 and 3.5 as 4.
  return std::to_string(static_cast<long>(std::nearbyint(seconds)));
}

void HeroSelectManager::populateHeroSelectPanel() {
  const auto* heroes = Heroes(world());
  // populated_ is set only once the heroes, the prototype and the panel are all there, so a call
  // that came too early can be made again, while a repeat adds no second row.
  if (populated_ || !heroes || !HeroSlot || !HeroesPanel) return;
  populated_ = true;
  const int n = static_cast<int>(heroes->size());
  for (int i = 0; i < n; ++i) {
    const Spacecraft& hero = *(*heroes)[static_cast<size_t>(i)];
    GameObject* button = world().Instantiate(*HeroSlot, &HeroesPanel->transform(), false);
    if (!button) continue;
    button->SetName("HeroSlot (" + std::to_string(i + 1) + ")");
    // Centres the row on the panel: four heroes at spacing 150 land at -225, -75, 75 and 225.
    if (auto* rt = dynamic_cast<RectTransform*>(&button->transform()))
      rt->anchoredPosition = Vector2((static_cast<float>(i) - (n - 1) * 0.5f) * buttonSpacing, 0);
    // The qualified name is needed because the member HeroSlot hides the class.
    if (auto* slot = button->GetComponent<zeph::HeroSlot>()) {
      slot->spacecraftindex = i;
      slot->onSelect = [this](int sc) { UpdateSelected(sc); };
    }
    if (Transform* label = button->transform().FindDeep("Label"))
      if (auto* t = label->gameObject().GetComponent<Text>()) t->text = hero.name;
    if (Image* img = ChildImage(button)) img->sprite = hero.piloticon;
    button->SetActive(true);
  }
  if (n > 0) {
    if (pickHero) pickHero->sprite = (*heroes)[0]->piloticon;
    UpdateSelected(0);
  }
}

void HeroSelectManager::UpdateSelected(int sc) {
  Log::Info("UpdateSelected {0}", sc);
  const Spacecraft* hero = Hero(world(), sc);
  if (!hero) return;
  currentsc = sc;
  SetText(HeroNameText, hero->name);
  const Ref<Text>* names[] = {&Skill1Name, &Skill2Name, &Skill3Name};
  const Ref<Text>* texts[] = {&Skill1Text, &Skill2Text, &Skill3Text};
  const Ref<Image>* images[] = {&Skill1Image, &Skill2Image, &Skill3Image};
  for (size_t k = 0; k < 3; ++k) {
    // A hero with fewer than three items, or an empty entry, blanks the rest, so nothing of the
    // hero shown before remains.
    const Equipment* item = k < hero->equipments.size() ? hero->equipments[k].item.get() : nullptr;
    SetText(*names[k], item ? item->name : "");
    SetText(*texts[k], item ? item->description : "");
    if (*images[k]) (*images[k])->sprite = item ? item->iconImage : AssetRef{};
  }
  if (pickHero) pickHero->sprite = hero->piloticon;
}

void HeroSelectManager::SelectCurrentSC() {
  if (committed_) return;  // a committed player cannot change hero
  Log::Info("currentsc {0}", currentsc);
  const Spacecraft* hero = Hero(world(), currentsc);
  // Checked before committed_ is set, so a call made without a hero list leaves the choice open
  // for a later one.
  if (!hero) return;
  committed_ = true;
  if (ZephNetworkRoomPlayer* record = ZephNetworkRoomPlayer::LocalPlayerInstance(world())) record->SetScraft(currentsc);
  Net(world()).LocalPlayer().SetCustomProperties({{kPlayerModel, currentsc}, {kPlayerModelType, hero->ModelType}});
  if (SelectButton) SelectButton->SetActive(false);
  if (HeroesPanel) HeroesPanel->SetActive(false);
}

void HeroSelectManager::Update() {
  if (!startCountdown || stopped_) return;
  const float dt = world().time().unscaledDeltaTime;
  timeLeft -= dt;
  // The last second is cut off: 0.9 becomes 0, so the label ends on 0 and the test below ends the
  // countdown in this same frame.
  if (timeLeft < 1) timeLeft = 0;
  SetText(cdText, CountdownText(timeLeft));
  NetService& net = Net(world());
  // Looks one frame ahead and sends only when the rounded value is about to drop. At 9.55 with dt
  // 0.1 the roundings are 10 and 9, so 9.45 goes out; at 9.75 both are 10 and nothing does.
  if (net.IsMasterClient() && timeLeft < kSyncWindow &&
      std::nearbyint(timeLeft) - std::nearbyint(timeLeft - dt) >= 1)
    if (NetView* view = GetComponent<NetView>())
      view->RPC("VeskRpcSyncCountdown", NetTarget::AllViaServer, timeLeft - dt);
  if (timeLeft < 1) {
    // Set before the listeners run, so TimeUp fires once and a sync that arrives late cannot
    // restart the clock.
    stopped_ = true;  // the countdown stops for good
    TimeUp.Invoke();
  }
}

void HeroSelectManager::VeskRpcSyncCountdown(float seconds, const NetMessageInfo& info) {
  // NaN needs the isfinite test, since both comparisons are false for it and it would otherwise
  // become timeLeft.
  if (!std::isfinite(seconds) || seconds < 0 || seconds > kMaxSeconds) {
    Log::Warning("VeskRpcSyncCountdown from actor {0} ignored: {1} s", info.senderActor, seconds);
    return;
  }
  if (stopped_) return;
  timeLeft = seconds;
  SetText(cdText, CountdownText(seconds));
  // The local countdown commits nobody by itself; a sync does. With frames of 0.1 s the sync of
  // 2.45 is not below kAutoCommit, so the next one, 1.45, commits the player; for one who has
  // already chosen the call does nothing.
  if (timeLeft < kAutoCommit) SelectCurrentSC();
}

void HeroSelectManager::UpdateTimer() { (void)StartCoroutine(AllCommittedCheck()); }

Routine HeroSelectManager::AllCommittedCheck() {
  co_await WaitForSeconds(1);
  NetService& net = Net(world());
  // Read after the wait, since the client may have left the room during that second.
  Room* room = net.CurrentRoom();
  if (!room) co_return;
  int committed = 0;
  for (Player* p : net.PlayerList())
    if (const int* m = IntProperty(*p, kPlayerModel); m && *m >= 0) ++committed;
  // Only ever shortens: 40 s left becomes 5, 3 s left stays 3.
  if (committed >= room->PlayerCount() && timeLeft > kCutTo) timeLeft = kCutTo;
}

void HeroSelectManager::UpdateTeams() {
  for (Player* p : Net(world()).PlayerList()) {
    const int* team = IntProperty(*p, kPlayerTeam);
    const int* model = IntProperty(*p, kPlayerModel);
    const int* index = IntProperty(*p, kPlayerIndex);
    if (!team) {
      Log::Warning("UpdateTeams team not assigned");
      continue;
    }
    if (!model) Log::Info("UpdateTeams spacecraftindex not assigned");
    if (!index) Log::Info("UpdateTeams index not assigned");
    if (!model || !index || *model < 0) continue;
    const Spacecraft* hero = Hero(world(), *model);
    if (!hero) {
      Log::Warning("UpdateTeams: player {0} names no hero {1}", p->ActorNumber(), *model);
      continue;
    }
    GameObject* cell = nullptr;
    if (*team == 1 && *index >= 0 && *index < static_cast<int>(BlueTeam.size()))
      cell = BlueTeam[static_cast<size_t>(*index)].get();
    // PlayerIndex counts through both columns, so red starts after the blue cells: with three of
    // them, index 4 on team 2 is RedTeam[1].
    const int red = *index - static_cast<int>(BlueTeam.size());
    if (*team == 2 && red >= 0 && red < static_cast<int>(RedTeam.size())) cell = RedTeam[static_cast<size_t>(red)].get();
    if (!cell) {
      Log::Warning("UpdateTeams: player {0} has team {1} slot {2}, which no column holds", p->ActorNumber(), *team,
                   *index);
      continue;
    }
    if (Image* img = ChildImage(cell)) img->sprite = hero->piloticon;
  }
  UpdateTimer();
}

void HeroSelectManager::OnJoinedRoom() {
  NetService& net = Net(world());
  // A first-time joiner is taken along by the lobby's CatchUp; this path serves a client that
  // returns during the match.
  if (!net.LocalPlayer().HasRejoined() || MatchPhaseOf(net.CurrentRoom()) != kPhaseMatch) return;
  (void)StartCoroutine(StartMissedMatch());
}

Routine HeroSelectManager::StartMissedMatch() {
  // The match started while the connection was away: the record comes back with the room's
  // buffer, then this client starts its ship as the master's start would have.
  for (int frame = 0; frame < kRecordWaitFrames && !ZephNetworkRoomPlayer::LocalPlayerInstance(world()); ++frame)
    co_await NextFrame();
  // Reached too when kRecordWaitFrames ran out without a record; a choice still open is then
  // published through the player properties alone.
  Log::Info("The match started while the connection was away: starting it here");
  SelectCurrentSC();
  // Calls the handler directly, so the start runs on this client alone.
  if (LobbyUIManager* lobby = LobbyUIManager::Instance(world())) lobby->VeskRpcStartGame(NetMessageInfo{});
}

void HeroSelectManager::OnPlayerEnteredRoom(Player& p) { Log::Info("HSM OnPlayerEnteredRoom {0}", p.NickName()); }
void HeroSelectManager::OnPlayerLeftRoom(Player& p) { Log::Info("HSM OnPlayerLeftRoom {0}", p.NickName()); }
void HeroSelectManager::OnMasterClientSwitched(Player& p) { Log::Info("HSM OnMasterClientSwitched {0}", p.NickName()); }

void HeroSelectManager::OnPlayerPropertiesUpdate(Player& p, const PropertyTable& changed) {
  std::string keys;
  for (const auto& [k, v] : changed) keys += (keys.empty() ? "" : ", ") + k + "=" + v.ToString();
  Log::Info("HSM OnPlayerPropertiesUpdate {0} {1}", p.NickName(), keys);
  if (changed.Contains(kPlayerModel)) UpdateTeams();
}

void HeroSelectManager::OnRoomPropertiesUpdate(const PropertyTable& changed) {
  Log::Info("HSM OnRoomPropertiesUpdate {0}", static_cast<int>(changed.size()));
}

}  // namespace zeph
