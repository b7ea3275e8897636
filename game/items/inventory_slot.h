// InventorySlot: one cell of the bag's grid. It shows its item's icon (or the blank picture),
// opens the item's details on a tap, and takes drops of items dragged from other slots (the
// slot's icon is the drag source, a Draggable). Its operations are virtual, in this order, so the
// equipment slot (EquipmentSlotUI) can give each its own meaning.
//
// The details pop-up is read by position: child 1 the item's picture, child 2's child 1 the name
// text, child 3 the description text, child 4 the action button with its label.
#pragma once

#include <memory>

#include "game/common/item.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/reflect.h"
#include "platform/ui/event_data.h"

namespace zeph {

class EquipmentManager;
class Image;
class Text;
class World;

class InventorySlot;

// On the details pop-up: its close and action buttons act for the slot that opened it, an
// inventory slot ("Equip"/"Use") or an equipment slot ("Unequip").
class ItemDetails : public Component {
 public:
  void Action();  // the opener's UseCurrrentItem
  void Close();   // the opener's CloseDetails
  Ref<InventorySlot> opener;
};

class InventorySlot : public Component, public IPointerClickHandler, public IDropHandler {
 public:
  Ref<Image> icon;  // shows the item's icon, or blank
  AssetRef blank;   // picture of an empty slot
  int slotNumber = 0;
  Ref<GameObject> ItemDetailsPanel;

  std::shared_ptr<const Item> item;  // the held item, or none

  // The item whose details are open, shared by every slot of the World.
  static std::shared_ptr<const Item>& selectedItem(World& world);

  // Called on the receiving slot when an item dragged from dragSlot is dropped on it.
  virtual bool DragAndDrop(InventorySlot& dragSlot, EquipmentManager* equipmentManager,
                           std::shared_ptr<const Item> dropped);
  // Holds and shows the item; false for none.
  virtual bool AddItem(std::shared_ptr<const Item> newItem);
  virtual void ClearSlot();
  // A tap: the details of the held item, with "Equip" for equipment and "Use" otherwise.
  virtual void UseItem();
  // Uses the held item at once.
  virtual void OnItemClick();
  // The details' action button: uses the selected item and closes the details.
  virtual void UseCurrrentItem();
  virtual void CloseDetails();

  void OnPointerClick(PointerEventData& e) override;
  void OnDrop(PointerEventData& e) override;

 protected:
  void ShowIcon(const Item* shown);
  // Opens the details with the item's picture, name and description, the action labelled `action`.
  void OpenDetails(const Item& shown, const std::string& action);
};

}  // namespace zeph
