/*
 * Items hold data and leave their effects to hooks found through the current World. Consumables go
 * to the bag's use hook, equipment goes to the holder component of the local player, and removal
 * goes to the saved or the online bag. Without a World, a hook or a holder, the action does
 * nothing.
 */
#include "game/common/item.h"

#include "game/common/game_statics.h"
#include "game/common/ship_hooks.h"
#include "platform/engine/game_object.h"
#include "platform/engine/world.h"

namespace zeph {

ZEPH_REFLECT_RECORD(Item, ::zeph::Reflected, itemID, name, icon, description, showInInventory,
                    showInShop, showInMPShop, ModifierItem, iconImage, price, sellValue)
ZEPH_REFLECT_RECORD(Equipment, Item, equipSlot, shieldModifier, healthModifier, energyModifier,
                    damageModifier, flatArmorModifier, flatSpeedModifier, prefab, shotPrefab,
                    fireRate, cooldown, duration, bulletRate, bulletCount, damageMin, damageMax,
                    energyCost)
ZEPH_REFLECT_RECORD(ConsumableHealth, Item, healthGain, FXPrefab, cooldown)
ZEPH_REFLECT_RECORD(ConsumableEnergy, Item, energyGain, cooldown)
ZEPH_REFLECT_RECORD(ConsumableGold, Item, goldGain)

namespace {
// The local ship's equipment, else the local room-player record's.
EquipmentHolderHooks* LocalHolder() {
  World* w = World::Current();
  if (!w) return nullptr;
  const LocalEquipment& local = w->ctx<LocalEquipment>();
  // The spawned ship wins over the room-player record, so equipment changes reach the ship as soon
  // as there is one.
  GameObject* holder = local.ship ? local.ship.get() : local.roomPlayer.get();
  return holder ? holder->GetComponent<EquipmentHolderHooks>() : nullptr;
}
}  // namespace

bool Item::RemoveFromInventory() const {
  World* w = World::Current();
  if (!w) return false;
  const BagHooks& bag = w->ctx<BagHooks>();
  // The choice is made on each call, so the same item leaves the online bag during a multiplayer
  // match and the saved bag otherwise.
  const auto& remove = w->ctx<GameManagerStatics>().multiplayer ? bag.removeOnline : bag.remove;
  // False also covers a hook that was not set, so a caller cannot tell that from a refused
  // removal.
  return remove ? remove(*this) : false;
}

namespace {
// Shared by the three consumables. The hook receives a plain Item reference and has to find out
// the kind of item itself.
void UseThroughBag(const Item& item) {
  World* w = World::Current();
  if (!w) return;
  const BagHooks& bag = w->ctx<BagHooks>();
  if (bag.use) bag.use(item);
}
}  // namespace

void ConsumableHealth::Use() const { UseThroughBag(*this); }
void ConsumableEnergy::Use() const { UseThroughBag(*this); }
void ConsumableGold::Use() const { UseThroughBag(*this); }

void Equipment::Use() const {
  if (EquipmentHolderHooks* holder = LocalHolder()) holder->EquipFromBag(*this);
}

// The item's own fields play no part here; only the slot number is passed on.
void Equipment::Unequip(int slot) const {
  if (EquipmentHolderHooks* holder = LocalHolder()) holder->UnequipIntoBag(slot);
}

}  // namespace zeph
