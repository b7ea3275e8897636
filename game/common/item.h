// Item catalog records, authored as one JSON file each under assets/ItemsDB (the "type" key names
// the kind: Item, Equipment, ConsumableHealth, ConsumableEnergy, ConsumableGold). Everything else
// refers to an item by its item index: its position in ItemManager::items(), sorted by itemID.
//
// A record is shared by every ship and inventory that holds the item, so it is read-only once the
// loader has published the catalog: state that belongs to one ship (who equipped it, cooldowns)
// lives in that ship's components, never here.
#pragma once

#include <string>
#include <vector>

#include "game/common/game_types.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/reflect.h"

namespace zeph {

class Item : public Reflected {
 public:
  int itemID = 0;  // sort key of the catalog
  std::string name = "New Item";
  AssetRef icon;  // inventory and shop icon
  std::string description = "Item Description";
  bool showInInventory = true;  // takes an inventory slot when added
  bool showInShop = true;       // offered in the single-player shop
  bool showInMPShop = true;     // offered in the multiplayer shop
  bool ModifierItem = false;    // its stat modifiers apply while it is held
  AssetRef iconImage;           // skill button and consumable counter picture
  int price = 0;                // gold
  int sellValue = 0;            // gold returned when discarded

  // A plain item does nothing when used.
  virtual void Use() const {}
  // Takes the item out of the current bag (the World's BagHooks); false when it was not held.
  bool RemoveFromInventory() const;
};

// A weapon or skill module that occupies equipment slots.
class Equipment : public Item {
 public:
  std::vector<EquipmentSlot> equipSlot;  // allowed slots, in order of preference
  int shieldModifier = 0;                // module: shield handed to the skill slot
  int healthModifier = 0;
  int energyModifier = 0;
  float damageModifier = 1;
  float flatArmorModifier = 0;
  int flatSpeedModifier = 0;
  AssetRef prefab;       // visual attached to the ship's mesh when equipped
  TemplateRef shotPrefab;  // projectile or skill object spawned when fired
  float fireRate = 0;    // weapon: seconds between shots
  float cooldown = 0;    // module: seconds
  float duration = 0;    // module: effect seconds
  float bulletRate = 0;  // seconds between the projectiles of one burst
  int bulletCount = 0;   // projectiles per burst
  int damageMin = 0;
  int damageMax = 0;
  int energyCost = 0;  // module: energy per use

  // Equips the item on the local ship (or, without one, the local room-player record) and
  // takes it out of the bag.
  void Use() const override;
  // Empties slot `slot` of the local ship's (or room-player record's) equipment into the bag.
  void Unequip(int slot) const;
};

class ConsumableHealth : public Item {
 public:
  int healthGain = 0;  // hit points restored
  TemplateRef FXPrefab;  // healing effect
  float cooldown = 6;    // seconds
  void Use() const override;  // on the local ship; the item leaves the bag
};

class ConsumableEnergy : public Item {
 public:
  int energyGain = 0;
  float cooldown = 6;  // seconds
  void Use() const override;  // on the local ship; the item leaves the bag
};

class ConsumableGold : public Item {
 public:
  int goldGain = 0;  // added to the save record's gold when used
  void Use() const override;  // on the local ship; the item leaves the bag
};

}  // namespace zeph
