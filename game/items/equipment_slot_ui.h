// EquipmentSlotUI: the widget of one equipment slot in the hangar's equipment panel, an
// InventorySlot that shows only equipment allowed in its slot. A tap opens the item's details
// with "Unequip"; dragging moves items between this slot, the other equipment slots and the bag.
#pragma once

#include <memory>

#include "game/common/game_types.h"
#include "game/items/inventory_slot.h"

namespace zeph {

class EquipmentSlotUI : public InventorySlot {
 public:
  EquipmentSlot slot = EquipmentSlot::Module1;  // the slot this widget shows
  int slotIndex = 0;                            // its index in the manager's currentEquipment

  // Shared by every equipment widget of the World: the item whose details are open, its slot
  // index and the widget that opened them.
  struct Shared {
    std::shared_ptr<const Item> item;
    int slotIndex = -1;
    Ref<EquipmentSlotUI> widget;
  };
  static Shared& shared(World& world);

  bool DragAndDrop(InventorySlot& dragSlot, EquipmentManager* manager,
                   std::shared_ptr<const Item> dropped) override;
  // False for none, for an item that is no equipment, and for one whose first three equipSlot
  // entries do not name this widget's slot.
  bool AddItem(std::shared_ptr<const Item> newItem) override;
  void UseItem() override;
  void UseCurrrentItem() override;
  void CloseDetails() override;
};

}  // namespace zeph
