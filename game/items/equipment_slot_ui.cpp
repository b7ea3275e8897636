#include "game/items/equipment_slot_ui.h"

#include "game/items/equipment_manager.h"
#include "game/items/mp_inventory.h"
#include "game/items/save_bag.h"
#include "platform/engine/world.h"

namespace zeph {

ZEPH_REFLECT(EquipmentSlotUI, InventorySlot, slot, slotIndex)
ZEPH_UI_METHOD(EquipmentSlotUI, UseCurrrentItem)
ZEPH_UI_METHOD(EquipmentSlotUI, CloseDetails)

EquipmentSlotUI::Shared& EquipmentSlotUI::shared(World& world) { return world.ctx<Shared>(); }

bool EquipmentSlotUI::AddItem(std::shared_ptr<const Item> newItem) {
  if (!newItem || !EquipmentManager::ShowsIn(newItem.get(), slot)) return false;
  return InventorySlot::AddItem(std::move(newItem));
}

void EquipmentSlotUI::UseItem() {
  Shared& s = shared(world());
  s.slotIndex = slotIndex;
  if (!item) return;
  s.item = item;
  s.widget = this;
  OpenDetails(*item, "Unequip");
}

void EquipmentSlotUI::UseCurrrentItem() {
  Shared& s = shared(world());
  if (s.item)
    if (const auto* e = dynamic_cast<const Equipment*>(s.item.get())) e->Unequip(s.slotIndex);
  // The widget shows what the slot now holds: empty, or the item still there when the bag had
  // no room for it.
  if (EquipmentSlotUI* w = s.widget.get()) {
    EquipmentManager* m = EquipmentManager::Local(world());
    const Equipment* held = m ? m->currentEquipment[w->slotIndex].get() : nullptr;
    if (!held) w->ClearSlot();
  }
  CloseDetails();
}

void EquipmentSlotUI::CloseDetails() {
  if (ItemDetailsPanel) ItemDetailsPanel->SetActive(false);
  Shared& s = shared(world());
  s.item = nullptr;
  s.widget = nullptr;
}

bool EquipmentSlotUI::DragAndDrop(InventorySlot& dragSlot, EquipmentManager* manager,
                                  std::shared_ptr<const Item> dropped) {
  auto equip = std::dynamic_pointer_cast<const Equipment>(dropped);
  // Only equipment this widget shows is taken; the drop changes nothing otherwise.
  if (!equip || !manager || !EquipmentManager::ShowsIn(equip.get(), slot)) return false;
  if (auto* from = dynamic_cast<EquipmentSlotUI*>(&dragSlot)) {
    auto old = std::dynamic_pointer_cast<const Equipment>(item);
    if (old) {
      // A swap: what this widget shows must be allowed where the dragged item came from.
      if (!EquipmentManager::ShowsIn(old.get(), from->slot)) return false;
      from->AddItem(old);
      manager->Equip(old, from->slotIndex);
    } else {
      manager->UnequipSlot(from->slotIndex);
      from->ClearSlot();
    }
    manager->Equip(equip, slotIndex);
    return AddItem(equip);
  }
  // From the online bag (the hangar in a match): the item leaves its position, and what this
  // widget shows goes back into that same position.
  if (auto* fromOnline = dynamic_cast<MPInventorySlot*>(&dragSlot)) {
    MPInventory* bag = MPInventory::Instance(world());
    const int p = fromOnline->Position();
    if (!bag || p < 0 || p >= static_cast<int>(bag->items.size()) || bag->items[static_cast<size_t>(p)] != dropped)
      return false;  // the position no longer holds what was dragged
    std::shared_ptr<const Item> old = item;
    if (!bag->RemoveAt(p)) return false;
    if (old) bag->AddAt(p, *old);
    manager->Equip(equip, slotIndex);
    return AddItem(equip);
  }
  // From the bag: what this widget shows goes back there, into the slot the item came from.
  // The dragged item leaves the bag first, so a full bag still has room for the one it replaces.
  if (!SaveBag::Remove(world(), *equip, true)) return false;
  if (item) {
    SaveBag::Add(world(), *item, true);
    dragSlot.AddItem(item);
  } else {
    dragSlot.ClearSlot();
  }
  manager->Equip(equip, slotIndex);
  return AddItem(equip);
}

}  // namespace zeph
