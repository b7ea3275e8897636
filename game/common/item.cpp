#include "game/common/item.h"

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

}  // namespace zeph
