/*
 * Registers the item records and their fields for reflection, and hands the use or removal of a
 * piece of equipment to callbacks in the World's EquipmentActions. The callback receives the
 * equipment and does the actual work; without a current World or a set callback the call does
 * nothing.
 */
#include "game/flow/item.h"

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

void Equipment::Use() {
  if (World* w = World::Current())
    if (auto& act = w->ctx<EquipmentActions>(); act.use) act.use(*this);
}

void Equipment::Unequip(int slot) const {
  if (World* w = World::Current())
    if (auto& act = w->ctx<EquipmentActions>(); act.unequip) act.unequip(*this, slot);
}

}  // namespace zeph
