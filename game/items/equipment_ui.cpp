/*
 * Fills the equipment widgets under this panel from the local EquipmentManager's currentEquipment.
 * Showing the panel looks the manager up again and redraws in two passes, clearing first and
 * filling second. Between those redraws the UpdateUI overloads place one newly equipped item,
 * either by what a widget shows or by its position. Widgets are searched for anew at each use, so
 * no stored list can go stale.
 */
#include "game/items/equipment_ui.h"

#include "game/items/equipment_manager.h"
#include "game/items/equipment_slot_ui.h"
#include "platform/core/log.h"
#include "platform/engine/game_object.h"
#include "platform/engine/world.h"

namespace zeph {

ZEPH_REFLECT(EquipmentUI, Component)

EquipmentUI* EquipmentUI::Instance(World& world) {
  return world.instance<EquipmentUI>().get();
}

void EquipmentUI::Awake() { world().instance<EquipmentUI>() = this; }

std::vector<EquipmentSlotUI*> EquipmentUI::Widgets() const {
  return gameObject().GetComponentsInChildren<EquipmentSlotUI>(true);
}

void EquipmentUI::OnEnable() {
  Log::Info("EQ UI OnEnable");
  equipmanager = EquipmentManager::Local(world());
  if (!equipmanager) return;
  for (EquipmentSlotUI* w : Widgets()) {
    // slotIndex is the widget's own number and may lie outside the manager's slots, so its range
    // is tested before it indexes currentEquipment.
    const int i = w->slotIndex;
    const bool held = i >= 0 && i < EquipmentManager::kSlots && equipmanager->currentEquipment[i];
    // A widget of an empty slot is cleared, or it would show what left the slot while hidden.
    if (!held) w->ClearSlot();
  }
  for (int i = 0; i < EquipmentManager::kSlots; ++i) {
    if (!equipmanager->currentEquipment[i]) continue;
    Log::Info("EQ UI OnEnable UpdateUI {0}", i);
    for (EquipmentSlotUI* w : Widgets())
      if (w->slotIndex == i) w->AddItem(equipmanager->currentEquipment[i]);
  }
}

void EquipmentUI::UpdateUI(std::shared_ptr<const Equipment> newEquip, std::shared_ptr<const Equipment> oldEquip) {
  if (!newEquip) return;
  for (EquipmentSlotUI* w : Widgets()) {
    // An old item is matched by the address of its record, and the search stops at the first
    // match, so a second widget showing the same record keeps it.
    if (oldEquip ? w->item.get() == oldEquip.get()
                 : !w->item && EquipmentManager::ShowsIn(newEquip.get(), w->slot)) {
      w->AddItem(newEquip);
      return;
    }
  }
}

void EquipmentUI::UpdateUI(std::shared_ptr<const Equipment> newEquip, std::shared_ptr<const Equipment>,
                           int index) {
  std::vector<EquipmentSlotUI*> widgets = Widgets();
  if (index >= 0 && index < static_cast<int>(widgets.size())) widgets[index]->AddItem(newEquip);
}

}  // namespace zeph
