// The ship's flight controller and its set-up reach the ship's other parts (health and energy,
// skills, weapons, the afterburner trail, stealth, the pilot's identity) through these small
// interfaces. The component that owns each part implements its interface; the flight code finds
// it with GameObject::GetComponent<I>() on the ship's object (or, for the trail, in the model's
// hierarchy) and does nothing when there is none. So a ship flies
// before those parts exist, and a ship without a health component simply cannot pay for the
// afterburner.
#pragma once

#include <string>

#include "platform/core/math.h"
#include "platform/engine/reflect.h"

namespace zeph {

class Equipment;
class GameObject;

// Hit points, armour and the energy pool of a ship (ShipHealth).
class ShipHealthHooks {
 public:
  virtual ~ShipHealthHooks() = default;
  // Energy left, truncated to a whole number.
  virtual int GetEnergy() const = 0;
  // Lowers the energy by amount (kept whole), refreshes the energy display and tells the
  // ability manager the new energy.
  virtual void VeskDischarge(int amount) = 0;
  // The ship's hit collider (capcollider): off during a roll, on again after it.
  virtual void SetHitCapsuleEnabled(bool enabled) = 0;
  // Starting values handed on from the hero record when the ship is set up.
  virtual void SetStartingValues(int health, int armor, int energy) = 0;
  // The colour of the ship's own health bar (team colours).
  virtual void SetHealthBarColor(Color color) = 0;
  // Back to the living state with full hit points, armour and energy (a replayed mission).
  virtual void ResetHealth() {}
};

// The ship's skills (AbilityManager).
class AbilityManagerHooks {
 public:
  virtual ~AbilityManagerHooks() = default;
  // Clears the cooldown display of every skill button.
  virtual void ResetAbilities() = 0;
  virtual void Disable(float seconds) = 0;
  // Whether any of the three skill slots holds a skill (the HUD shows the skill buttons then).
  virtual bool HasAnySkill() const { return true; }
  // Whether skill slot `slot` (0..2) holds a skill (the HUD shows that slot's button then).
  virtual bool HasSkill(int slot) const { return slot >= 0 && slot < 3 && HasAnySkill(); }
};

// The ship's two weapon mounts (WeaponController).
class WeaponControllerHooks {
 public:
  virtual ~WeaponControllerHooks() = default;
  // The hero's attack numbers: damage range and critical rate in percent.
  virtual void SetAttack(int attackMin, int attackMax, int criticalRate) = 0;
  virtual void Disable(float seconds) = 0;
};

// What the equipment manager loads into a weapon mount from a weapon item. An empty shot
// template leaves the mount unequipped: it never fires.
struct WeaponMountLoad {
  TemplateRef shotPrefab;
  float fireRate = 0;    // seconds between two triggers
  float bulletRate = 0;  // seconds between the shots of one burst
  int bulletCount = 0;   // shots per trigger
  int damageMin = 0;
  int damageMax = 0;
};

// Filling the two weapon mounts (WeaponController), on every client.
class WeaponMountHooks {
 public:
  virtual ~WeaponMountHooks() = default;
  // mount: 0 WeaponL, 1 WeaponR. Muzzle, turret and next-fire time stay as they are.
  virtual void LoadMount(int mount, const WeaponMountLoad& load) = 0;
  // The mount is emptied: no shot template, every number 0.
  virtual void ClearMount(int mount) = 0;
};

// Filling the three skill slots (AbilityManager) from module items, on every client.
class AbilitySlotHooks {
 public:
  virtual ~AbilitySlotHooks() = default;
  // index: 0..2 (Module1..Module3).
  virtual void equipAbility(const Equipment& equip, int index) = 0;
  virtual void removeAbility(int index) = 0;
};

// The five equipment slots of a ship or room-player record (EquipmentManager).
class EquipmentHolderHooks {
 public:
  virtual ~EquipmentHolderHooks() = default;
  // Copies the other object's equipment array into this one, slot by slot, as it is: the
  // mounts and skill slots are filled when this object's equipment loads at its start.
  virtual void CopyEquipmentFrom(const GameObject& other) = 0;
  // An item of the player's bag goes into the first free slot it allows (else in place of the
  // item in its first choice, which returns to the bag) and leaves the bag; false: nothing moved.
  virtual bool EquipFromBag(const Equipment& item) = 0;
  // Slot `slot` empties into the bag (nothing when the bag is full).
  virtual void UnequipIntoBag(int slot) = 0;
  // The item in slot `slot` (EquipmentSlot order), or null when empty or out of range.
  virtual const Equipment* EquipmentAt(int slot) const {
    (void)slot;
    return nullptr;
  }
};

// The refined mineral and metal a ship carries (its Mining part): what the online shop charges and
// its trash can pays back. Stocks never go below zero.
class ResourceStockHooks {
 public:
  virtual ~ResourceStockHooks() = default;
  virtual int RefinedMineral() const = 0;
  virtual int RefinedMetal() const = 0;
  // Subtracts the price when the stock covers it, else leaves the stock.
  virtual void SpendMineral(int price) = 0;
  virtual void SpendMetal(int price) = 0;
  // Adds a positive amount; zero or less changes nothing.
  virtual void StoreMineral(int amount) = 0;
  virtual void StoreMetal(int amount) = 0;
};

// The afterburner trail of the ship's model (TrailHandler).
class AfterburnerTrail {
 public:
  virtual ~AfterburnerTrail() = default;
  virtual void Activate() = 0;    // the afterburner fires: flame on, trails grow
  virtual void Deactivate() = 0;  // the burn ends: flame off, trails run out
};

// The ship's stealth controller: the model its cloak fades.
class StealthSkinHooks {
 public:
  virtual ~StealthSkinHooks() = default;
  virtual void SetSkinModel(GameObject& model) = 0;
};

// The ship's player-identity component (ZephPlayer).
class PlayerIdentityHooks {
 public:
  virtual ~PlayerIdentityHooks() = default;
  virtual void SetIdentity(const std::string& playername, int team) = 0;
};

// The ship's teleporter (Teleporter): the jump back to its team's base that a game's start and
// end make.
class ShipTeleportHooks {
 public:
  virtual ~ShipTeleportHooks() = default;
  // Jumps to the base of the ship's team and moves the chase camera there.
  virtual void ReturnToBase() = 0;
};

}  // namespace zeph
