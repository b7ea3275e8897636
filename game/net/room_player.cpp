/*
 * Shares a room player's name, team and hero choice between clients: setters send RPCs registered
 * for the owner only, and the handlers write the received values into the fields. Details are
 * written locally before they are sent, while a hero choice changes nothing until its handler has
 * checked the index. Both are sent buffered, so that clients who join later get them too; chat
 * lines are not. Chat reaches the rest of the game through the listener list kept per World. Awake
 * must run before the setters, because it finds the view they send through.
 */
#include "game/net/room_player.h"

#include <algorithm>

#include "game/common/item_manager.h"
#include "game/common/spacecraft.h"
#include "game/items/equipment_manager.h"
#include "game/net/hero_select.h"
#include "game/net/lobby.h"
#include "game/flight/third_person_input.h"
#include "platform/core/log.h"
#include "platform/engine/world.h"
#include "platform/net/client/net_service.h"
#include "platform/net/client/net_view.h"
#include "platform/net/client/rpc.h"

namespace zeph {

ZEPH_REFLECT(ZephNetworkRoomPlayer, Component, index, playername, team, spacecraftindex,
             spacecrafttype, currentEquipment)
ZEPH_REFLECT(ZephPlayer, Component, playername, team)

namespace {
struct RoomPlayerSlot {
  Ref<ZephNetworkRoomPlayer> local;
};

// Runs during static initialisation. The registered strings must match those passed to RPC in the
// setters and in CmdSend, or the calls find no handler.
const bool kRegistered = [] {
  NetRpc<ZephNetworkRoomPlayer>::Register("VeskRpcSetPlayerDetails",
                                          &ZephNetworkRoomPlayer::VeskRpcSetPlayerDetails, RpcSender::Owner);
  NetRpc<ZephNetworkRoomPlayer>::Register("VeskRpcSetCraft", &ZephNetworkRoomPlayer::VeskRpcSetCraft,
                                          RpcSender::Owner);
  NetRpc<ZephPlayer>::Register("VeskRpcReceive", &ZephPlayer::VeskRpcReceive, RpcSender::Owner);
  return true;
}();

std::string Trim(const std::string& s) {
  const char* ws = " \t\r\n\v\f";
  const size_t a = s.find_first_not_of(ws);
  if (a == std::string::npos) return {};
  const size_t b = s.find_last_not_of(ws);
  // For "  hi " a is 2 and b is 3, so two characters are kept. b is always found here, since a
  // non-blank character exists.
  return s.substr(a, b - a + 1);
}

// Cuts text to at most n bytes without splitting a UTF-8 sequence.
std::string CutUtf8(std::string s, size_t n) {
  if (s.size() <= n) return s;
  // s[end] is the first byte to be dropped. If it is a continuation byte (10xxxxxx), the cut falls
  // inside a character, so end moves back to that character's lead byte. With n = 480 and a
  // three-byte character at 479 to 481, end becomes 479 and the whole character goes.
  size_t end = n;
  while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
  s.resize(end);
  return s;
}
}  // namespace

// ---------------------------------------------------------------- ZephNetworkRoomPlayer

ZephNetworkRoomPlayer* ZephNetworkRoomPlayer::LocalPlayerInstance(World& world) {
  return world.ctx<RoomPlayerSlot>().local.get();
}

void ZephNetworkRoomPlayer::Awake() {
  spacecraftindex = -1;
  index = -1;
  view_ = GetComponent<NetView>();
  // An object without a view counts as this client's own, so the local record also exists without
  // networking.
  if (!view_ || view_->IsMine()) {
    world().ctx<RoomPlayerSlot>().local = this;
    world().ctx<RoomPlayerLink>().local = &gameObject();
  }
}

// Pass only team 1 or 2: the handler drops the whole call, name included, for any other value.
void ZephNetworkRoomPlayer::SetPlayerDetails(const std::string& name, int t) {
  playername = name;
  team = t;
  if (auto* player = GetComponent<ZephPlayer>()) player->SetIdentity(name, t);
  if (view_) view_->RPC("VeskRpcSetPlayerDetails", NetTarget::AllBuffered, name, t);
}

void ZephNetworkRoomPlayer::SetScraft(int i) {
  if (view_) view_->RPC("VeskRpcSetCraft", NetTarget::AllBuffered, i);
}

void ZephNetworkRoomPlayer::VeskRpcSetPlayerDetails(const std::string& name, int t,
                                                    const NetMessageInfo& info) {
  if (t != 1 && t != 2) {
    Log::Warning("VeskRpcSetPlayerDetails from actor {0} ignored: team {1} is not 1 or 2",
                 info.senderActor, t);
    return;
  }
  playername = name;
  team = t;
  if (auto* player = GetComponent<ZephPlayer>()) player->SetIdentity(name, t);
  // The owner's record replayed by a rejoin holds what reached the room before the connection
  // went: the lobby sends the current details again when they differ.
  if (view_ && view_->IsMine())
    if (LobbyUIManager* lobby = LobbyUIManager::Instance(world()); lobby && lobby->isActiveAndEnabled())
      lobby->RefreshSlots();
}

void ZephNetworkRoomPlayer::VeskRpcSetCraft(int i, const NetMessageInfo& info) {
  Log::Info("VeskRpcSetCraft {0}", i);
  ItemManager* im = ItemManager::Instance(world());
  const auto* heroes = im ? &im->spacecrafts() : nullptr;
  // The index comes over the network and is used on this client's own hero list, so it is checked
  // first. A rejected index leaves the previous choice in place.
  if (!heroes || i < 0 || i >= static_cast<int>(heroes->size())) {
    Log::Warning("VeskRpcSetCraft from actor {0} ignored: no hero {1}", info.senderActor, i);
    return;
  }
  spacecraftindex = i;
  const Spacecraft& hero = *(*heroes)[static_cast<size_t>(i)];
  // Rebuilt from scratch at each choice. An empty equipment slot is stored as -1, so positions
  // still match those in hero.equipments.
  currentEquipment.clear();
  for (const EquipmentRef& e : hero.equipments)
    currentEquipment.push_back(e.item ? im->IndexOf(e.item.get()) : -1);
  if (auto* equipment = GetComponent<EquipmentManager>()) {
    // The two lists may differ in length: with 4 hero items and 3 slots only 3 are copied, and
    // slots beyond the hero's items keep what they had.
    const size_t n = std::min(hero.equipments.size(), equipment->currentEquipment.size());
    for (size_t k = 0; k < n; ++k) equipment->currentEquipment[k] = hero.equipments[k].item;
  }
  spacecrafttype = hero.ModelType;
  if (HeroSelectManager* hs = HeroSelectManager::Instance(world())) hs->UpdateTimer();
}

// ---------------------------------------------------------------- ZephPlayer

void ZephPlayer::OnMessage::Remove(Object* owner) {
  std::erase_if(listeners, [owner](const auto& l) { return l.first == owner; });
}

void ZephPlayer::CmdSend(const std::string& message) {
  // Trimming comes first, so that blanks at the front don't use up the byte limit.
  const std::string text = CutUtf8(Trim(message), kMaxMessageBytes);
  if (text.empty()) return;
  if (NetView* view = GetComponent<NetView>()) view->RPC("VeskRpcReceive", NetTarget::All, text);
}

void ZephPlayer::VeskRpcReceive(const std::string& message, const NetMessageInfo&) {
  // On a ship the flight controller holds the identity its owner spread (VeskRpcSyncVars).
  if (auto* flight = GetComponent<ThirdPersonInput>(); flight && !flight->playername.empty())
    SetIdentity(flight->playername, flight->team);
  // Listeners may add or remove listeners: run over a copy.
  const auto listeners = world().ctx<OnMessage>().listeners;
  // Because of the copy, a listener removed by an earlier one during this loop still receives the
  // current line.
  for (const auto& [owner, fn] : listeners) fn(*this, message);
}

}  // namespace zeph
