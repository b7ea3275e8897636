/*
 * Runs a loot crate from a ship's death to the crate's removal. DropLoots::OnDeath may create it,
 * ItemPickup::Start settles which item it stands for, and a contact in ItemLooter gives it to a
 * ship, after which it flies there and vanishes. The drop, the contact and the removal ask
 * LootRoom() which path applies: offline the local World does everything, online the master client
 * decides and the other clients follow its room object and RPC. On both paths pickedUp makes the
 * pick-up count once.
 */
#include "game/items/loot.h"

#include <string>

#include "game/combat/combat_rules.h"
#include "game/common/game_statics.h"
#include "game/common/item_manager.h"
#include "game/flow/level_manager.h"
#include "game/items/consumable_manager.h"
#include "game/ui/system_message.h"
#include "platform/engine/game_object.h"
#include "platform/engine/world.h"
#include "platform/net/client/net_service.h"
#include "platform/net/client/net_view.h"
#include "platform/net/client/rpc.h"
#include "platform/physics/collider.h"

namespace zeph {

ZEPH_REFLECT(ItemPickup, Component, pickedUp, relocate)
ZEPH_REFLECT(ItemLooter, Component)
ZEPH_REFLECT(DropLoots, Component, loot)

namespace {
// The constant exists for its initializer, which registers the RPC during static initialization
// and names the master as its sender.
const bool kRpcsRegistered = [] {
  // A crate is the room's: the master decides who took it, once.
  NetRpc<ItemPickup>::Register("VeskRpcPickedUp", &ItemPickup::VeskRpcPickedUp, RpcSender::Master);
  return true;
}();

// An online room, where the master decides the loot.
NetService* LootRoom(World& world) {
  NetService* net = world.findCtx<NetService>();
  // Null means the single-player path, so callers branch on the pointer. Offline mode takes that
  // path too, even inside a room.
  return world.ctx<GameManagerStatics>().multiplayer && net && net->InRoom() && !net->OfflineMode() ? net : nullptr;
}
}  // namespace

void ItemPickup::Start() {
  if (relocate) {
    // A crate at (0, 0, 30) goes to (0, 0, -75). One exactly at the origin has no direction to
    // reverse and stays there.
    const Vector3 p = transform().position();
    if (p.magnitude() > 0) transform().SetPosition(p.normalized() * -75.0f);
  }
  ItemManager* im = ItemManager::Instance(world());
  // Online the master's draw travels with the crate.
  if (NetView* view = NetView::Get(*this); !item && view && im && !view->InstantiationData().empty())
    if (const int* index = view->InstantiationData()[0].get<int>())
      if (*index >= 0 && *index < static_cast<int>(im->items().size())) item = im->items()[static_cast<size_t>(*index)];
  // The fallback for a crate that got no item from its creator or from the instantiation data.
  if (!item && im) item = im->getRandomitem();
}

void ItemPickup::Pay(int gold) {
  paid_ = gold;
  if (SystemMessage* line = SystemMessage::Instance())
    line->UpdateText("Picked up " + std::to_string(paid_) + " gold");
  if (LevelManager* lm = LevelManager::Instance(world())) lm->AddGold(paid_);
}

bool ItemPickup::PickUp() {
  if (pickedUp) return false;
  // Set before paying, so a further contact during the half second before removal gets false and
  // no second payment.
  pickedUp = true;
  Pay(world().random().Range(3, 15));  // 3 to 14
  world().Destroy(&gameObject(), kVanishSeconds);
  return true;
}

// Only draws the gold and sends the outcome. The flag, the payment and the removal all follow in
// VeskRpcPickedUp, so they happen on receipt and not here.
bool ItemPickup::PickUpFor(GameObject& ship) {
  NetView* crate = NetView::Get(*this);
  NetView* looterView = NetView::Get(ship);
  if (pickedUp || !crate || !looterView) return false;
  const int gold = world().random().Range(3, 15);  // 3 to 14
  return crate->RPC("VeskRpcPickedUp", NetTarget::All, looterView->ViewID(), gold);
}

void ItemPickup::VeskRpcPickedUp(int looterViewId, int gold, const NetMessageInfo& info) {
  // A second message for the same crate ends here, so two contacts sent close together still pay
  // once.
  if (pickedUp) return;
  NetView* ship = NetView::Find(looterViewId);
  // The limits repeat Range(3, 15) in PickUpFor. Whoever changes one must change the other, or
  // valid pick-ups are refused.
  if (!ship || gold < 3 || gold > 14) {
    RefuseInput(world(), "VeskRpcPickedUp on " + gameObject().name(),
                "looter " + std::to_string(looterViewId) + ", gold " + std::to_string(gold), info.senderActor);
    return;
  }
  pickedUp = true;
  looter = &ship->transform();
  // Every client sets the looter, so the crate flies on all of them, but only the ship's owner
  // books the gold.
  if (ship->IsMine()) {
    Pay(gold);
    if (auto* consumables = ship->gameObject().GetComponent<ConsumableManager>()) consumables->UpdateCount();
  }
  // The room's object goes on every client with the master's removal.
  if (NetService* net = LootRoom(world()); net && net->IsMasterClient())
    (void)StartCoroutine(RemoveLater());
}

Routine ItemPickup::RemoveLater() {
  co_await WaitForSeconds(kVanishSeconds);
  // The room is looked up again after the wait, since it may have been left meanwhile; the crate
  // is then removed from the local World alone.
  if (NetService* net = LootRoom(world())) net->Destroy(&gameObject());
  else world().Destroy(&gameObject());
}

void ItemPickup::FixedUpdate() {
  Transform* to = looter.get();
  if (!pickedUp || !to) return;
  const Vector3 from = transform().position();
  const Vector3 d = to->position() - from;
  const float step = kFlySpeed * world().time().fixedDeltaTime;
  const float len = d.magnitude();
  // The final step lands on the ship instead of passing it, and also covers a distance of zero,
  // where step / len would divide by zero. With a fixed step of 0.02 s the crate moves 0.4 units,
  // so from 2 units away it covers a fifth of the way.
  transform().SetPosition(len <= step ? to->position() : from + d * (step / len));
}

void ItemLooter::OnTriggerEnter(Collider& other) {
  if (!other.gameObject().CompareTag("Loot") || !gameObject().CompareTag("Team1")) return;
  ItemPickup* crate = other.gameObject().GetComponentInParent<ItemPickup>();
  if (!crate || crate->pickedUp) return;
  if (NetService* net = LootRoom(world())) {
    // Only the master's contact counts; every client hears who took the crate.
    if (net->IsMasterClient()) crate->PickUpFor(gameObject());
    return;
  }
  if (!crate->PickUp()) return;
  // PickUp() does not know the ship, so the looter is set here; without it FixedUpdate() would
  // leave the crate where it is.
  crate->looter = &transform();
  if (auto* consumables = GetComponent<ConsumableManager>()) consumables->UpdateCount();
}

// Range(1, 4) yields 1, 2 or 3 and only 2 drops a crate. The number is drawn before the template
// is tested, so a ship without loot also uses up one draw of the seeded random.
void DropLoots::OnDeath() {
  NetService* net = LootRoom(world());
  // Online every client runs the death; the master alone draws, once for the room.
  if (net && !net->IsMasterClient()) return;
  // One death in three, from the World's seeded random.
  if (world().random().Range(1, 4) != 2 || loot.empty()) return;
  if (net) {
    ItemManager* im = ItemManager::Instance(world());
    const std::shared_ptr<const Item> item = im ? im->getRandomitem() : nullptr;
    // The item travels as its catalog index, so the clients can look up the same record. No item
    // is sent as -1, which ItemPickup::Start rejects.
    const int index = item ? im->IndexOf(item.get()) : -1;
    net->InstantiateRoomObject(loot.name, transform().position(), Quaternion::identity(), {NetValue(index)});
    return;
  }
  GameObject* crate = world().Instantiate(loot.name, transform().position(), Quaternion::identity());
  if (!crate) return;
  // Start() draws an item only for a crate that has none, so the one given here stays.
  if (auto* pickup = crate->GetComponent<ItemPickup>())
    if (ItemManager* im = ItemManager::Instance(world())) pickup->item = im->getRandomitem();
}

}  // namespace zeph
