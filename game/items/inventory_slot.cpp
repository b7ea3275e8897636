/*
 * Drives a bag cell and the details pop-up it opens. A tap stores the cell's item in the
 * World-wide selectedItem and fills the pop-up, whose buttons call back through
 * ItemDetails::opener. The action then uses selectedItem, not the cell's own item, and closing
 * empties it. A drop is handled by the receiving cell: OnDrop finds the source cell and passes it
 * to the virtual DragAndDrop, which tells items coming from equipment apart from moves between
 * cells.
 */
#include "game/items/inventory_slot.h"

#include "game/items/equipment_manager.h"
#include "game/items/equipment_slot_ui.h"
#include "game/items/save_bag.h"
#include "platform/engine/game_object.h"
#include "platform/engine/world.h"
#include "platform/ui/graphic.h"
#include "platform/ui/text.h"

namespace zeph {

ZEPH_REFLECT(ItemDetails, Component)
ZEPH_UI_METHOD(ItemDetails, Action)
ZEPH_UI_METHOD(ItemDetails, Close)
ZEPH_REFLECT(InventorySlot, Component, icon, blank, slotNumber, ItemDetailsPanel)
ZEPH_UI_METHOD(InventorySlot, UseItem)
ZEPH_UI_METHOD(InventorySlot, UseCurrrentItem)
ZEPH_UI_METHOD(InventorySlot, CloseDetails)

namespace {
struct InventorySlotShared {
  std::shared_ptr<const Item> selectedItem;
};

// A null parent or a missing child gives null, so calls can be nested and a pop-up with fewer
// children just leaves that part unfilled.
GameObject* Child(GameObject* parent, int i) {
  if (!parent || parent->transform().childCount() <= i) return nullptr;
  return &parent->transform().GetChild(i)->gameObject();
}
}  // namespace

void ItemDetails::Action() {
  // Without an opener there is no slot to act for, so the pop-up can only hide itself.
  if (InventorySlot* slot = opener.get()) slot->UseCurrrentItem();
  else gameObject().SetActive(false);
}

void ItemDetails::Close() {
  if (InventorySlot* slot = opener.get()) slot->CloseDetails();
  else gameObject().SetActive(false);
}

// Hands out a reference into the World's shared record: callers assign an item to select it and
// null to deselect.
std::shared_ptr<const Item>& InventorySlot::selectedItem(World& world) {
  return world.ctx<InventorySlotShared>().selectedItem;
}

void InventorySlot::ShowIcon(const Item* shown) {
  if (!icon) return;
  icon->sprite = shown ? shown->icon : blank;
}

bool InventorySlot::AddItem(std::shared_ptr<const Item> newItem) {
  // A null is stored as well but leaves the icon as it was; ClearSlot() is the call that also
  // brings back the blank picture.
  item = std::move(newItem);
  if (!item) return false;
  ShowIcon(item.get());
  return true;
}

void InventorySlot::ClearSlot() {
  item = nullptr;
  ShowIcon(nullptr);
}

void InventorySlot::OpenDetails(const Item& shown, const std::string& action) {
  GameObject* panel = ItemDetailsPanel.get();
  if (!panel) return;
  panel->SetActive(true);
  // Written at each opening, so a panel shared by several slots acts for the slot that opened it
  // last.
  if (auto* details = panel->GetComponent<ItemDetails>()) details->opener = this;
  if (GameObject* picture = Child(panel, 1))
    if (auto* image = picture->GetComponent<Image>()) image->sprite = shown.icon;
  if (GameObject* name = Child(Child(panel, 2), 1))
    if (auto* text = name->GetComponent<Text>()) text->text = shown.name;
  if (GameObject* description = Child(panel, 3))
    if (auto* text = description->GetComponent<Text>()) text->text = shown.description;
  if (GameObject* button = Child(panel, 4))
    if (auto* label = button->GetComponentInChildren<Text>(true)) label->text = action;
}

void InventorySlot::UseItem() {
  if (!item) return;
  selectedItem(world()) = item;
  // The run-time type decides only the label; in this class both labels lead to the same
  // UseCurrrentItem().
  const bool equipment = dynamic_cast<const Equipment*>(item.get()) != nullptr;
  OpenDetails(*item, equipment ? "Equip" : "Use");
}

void InventorySlot::OnItemClick() {
  if (!item) return;
  selectedItem(world()) = item;
  UseCurrrentItem();
}

void InventorySlot::UseCurrrentItem() {
  // Use() works on the catalog record and may change the bag, which refills this slot: hold on.
  std::shared_ptr<const Item> chosen = selectedItem(world());
  if (!chosen) return;
  chosen->Use();
  CloseDetails();
}

void InventorySlot::CloseDetails() {
  // The selection is dropped even when there is no panel, so a later action does not find a
  // leftover item.
  if (ItemDetailsPanel) ItemDetailsPanel->SetActive(false);
  selectedItem(world()) = nullptr;
}

bool InventorySlot::DragAndDrop(InventorySlot& dragSlot, EquipmentManager* equipmentManager,
                                std::shared_ptr<const Item> dropped) {
  if (auto* fromEquipment = dynamic_cast<EquipmentSlotUI*>(&dragSlot)) {
    // Back into the bag; with no room there the item stays equipped and the drop is refused.
    if (!equipmentManager || !dropped || !SaveBag::Add(world(), *dropped, true)) return false;
    // Unequipping waits until the bag has taken the item; in the other order a full bag would
    // leave it in neither place.
    equipmentManager->UnequipSlot(fromEquipment->slotIndex);
    dragSlot.ClearSlot();
    if (item) return false;
    return AddItem(std::move(dropped));
  }
  // A move between bag slots: only the two slots change.
  if (item) dragSlot.AddItem(item);
  else dragSlot.ClearSlot();
  // The parameter shares ownership of the item, so overwriting the source cell above does not lose
  // it. A cell with a shield dropped on a cell with a gun ends as a swap: gun in the source,
  // shield here.
  return AddItem(std::move(dropped));
}

void InventorySlot::OnPointerClick(PointerEventData&) { UseItem(); }

void InventorySlot::OnDrop(PointerEventData& e) {
  GameObject* dragged = e.pointerDrag.get();
  InventorySlot* from = dragged ? dragged->GetComponentInParent<InventorySlot>() : nullptr;
  // A drop from something that is no slot, from this slot itself or from an empty one is ignored,
  // and dropAccepted keeps its value.
  if (!from || from == this || !from->item) return;
  e.dropAccepted = DragAndDrop(*from, EquipmentManager::Local(world()), from->item);
}

}  // namespace zeph
