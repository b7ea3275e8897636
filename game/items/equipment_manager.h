// EquipmentManager: the five equipment slots of a ship or of a room-player record, in
// EquipmentSlot order (Module1, Module2, Module3, WeaponL, WeaponR).
//
// Equipping a module fills the ship's skill slot of the same index (AbilitySlotHooks), a weapon
// the mount WeaponL 0 / WeaponR 1 (WeaponMountHooks). In single-player the owner's slots are
// the save record's equippedItems, saved at every change, and items move between the slots and
// the bag (SaveBag). Online the owner announces its slots once with the buffered
// "VeskRpcLoadEquipments", and every client, a late joiner included, fills the same slots.
//
// Each announced or saved entry goes into its own slot, so every client holds the ship's items
// in the same slots as its owner.
//
// Sections: fields · lifecycle · equipping · look-ups · remote call.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "game/common/ship_hooks.h"
#include "game/common/game_types.h"
#include "game/common/item.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/reflect.h"
#include "platform/engine/event.h"

namespace zeph {

class NetView;
struct NetMessageInfo;
class World;

// Refused equipment announcements of one World: counted, and warned once per sender.
struct EquipmentRefusals {
  int count = 0;
  std::vector<int> warnedSenders;  // actor numbers already named in a warning
};

class EquipmentManager : public Component, public EquipmentHolderHooks {
 public:
  static constexpr int kSlots = kEquipmentSlotCount;

  // ---------------------------------------------------------------- fields
  // What is equipped, one entry per slot; null = empty.
  std::array<std::shared_ptr<const Equipment>, kSlots> currentEquipment{};
  // The starting equipment (item names in slot order, "" for none), written into the save
  // record at the first single-player load.
  std::vector<std::string> defaultWear;
  // The visual attached per slot (none of the shipped items has one).
  std::array<Ref<GameObject>, kSlots> currentMeshes{};
  Ref<GameObject> targetMesh;  // where attached visuals go; unset: this object
  // (new item, old item), either may be null; raised on equip and unequip.
  Event<const Equipment*, const Equipment*> onEquipmentChanged;

  // ---------------------------------------------------------------- lifecycle
  void Awake() override;
  // On the owning client: online, announces the slots; in single-player, writes the default
  // wear on the first load of the run, then loads the slots from the save record.
  void Start() override;
  void OnDestroy() override;
  // Online, the owner's changed slots are announced again (see the remote call).
  void LateUpdate() override;

  // ---------------------------------------------------------------- equipping
  // Into the first empty slot the item allows, else in place of the item in its first allowed
  // slot (which goes back to the bag). False, and nothing changes, when the item allows no
  // slot or the bag has no room for the item it would replace.
  bool Equip(std::shared_ptr<const Equipment> item);
  // Into slot slotIndex as it is (the caller has dealt with what was there); attaches the visual.
  void Equip(std::shared_ptr<const Equipment> item, int slotIndex);
  // Empties the slot into the bag (the saved one in single-player, the online one in a match).
  // Nothing for an empty slot; a full bag keeps the item equipped and tells the player.
  void Unequip(int slotIndex);
  // Empties the slot without touching the bag.
  void UnequipSlot(int slotIndex);
  // Writes defaultWear into the save record and saves.
  void EquipAllDefault();
  void CopyEquipmentFrom(const GameObject& other) override;
  bool EquipFromBag(const Equipment& item) override;
  const Equipment* EquipmentAt(int slot) const override {
    return slot >= 0 && slot < kSlots ? currentEquipment[static_cast<size_t>(slot)].get() : nullptr;
  }
  void UnequipIntoBag(int slot) override { Unequip(slot); }

  // ---------------------------------------------------------------- look-ups
  const Equipment* GetEquipment(EquipmentSlot slot) const;
  // Item indices per slot, -1 for empty: what the announcement carries.
  std::vector<int> EquipmentIndices() const;
  // The owner's slots are the save record's (single-player, this client owns the object).
  bool KeepsTheSave() const;
  // The owner's items come from and go back to a bag: the saved one in single-player, the online
  // one in a match. Other clients' copies and the master's bots have none.
  bool HasBag() const;
  // The manager of the local ship, else of the local room-player record; null when neither.
  static EquipmentManager* Local(World& world);
  // Whether `item` may go into `slot`: an Equipment whose equipSlot list names it.
  static bool Allows(const Item* item, EquipmentSlot slot);
  // The slot widget's rule: one of the first three entries of equipSlot names the slot.
  static bool ShowsIn(const Item* item, EquipmentSlot slot);

  // ---------------------------------------------------------------- remote call
  // Item index per slot (-1 empty), AllBuffered, sent by the owner at its start and again after
  // the player changed the slots in the hangar; only the owner may send it (the room service
  // refuses others' copies). A call of another length, or naming an index that is no equipment
  // for its slot, is refused whole: counted, warned once per sender, the slots stay as they were.
  void VeskRpcLoadEquipments(const std::vector<int>& indices, const NetMessageInfo& info);

 private:
  void LoadFromSave();
  void UpdateShip(const Equipment* item, int slot, bool removal);
  void UnequipSlotQuietly(int slot);
  void ClearShipSlot(int slot);
  void AttachVisual(const Equipment& item, int slot);
  void DestroyVisual(int slot);
  void Refuse(const NetMessageInfo& info, const std::string& why);
  bool Online() const;
  // Into the owner's bag; false with "The bag is full" told to the player.
  bool PutInBag(const Equipment& item);
  Ref<NetView> view_;
  std::vector<int> announced_;  // the slots last announced online
  bool announcePending_ = false;
};

}  // namespace zeph
