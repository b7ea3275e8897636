// The online bag: `space` (6) fixed positions, each empty or holding one catalog item. A purchase
// goes into the first empty position; a removal leaves a hole the next purchase fills first.
// Modifier items raise the local ship's numbers while held, as in the saved bag. Nothing of it is
// stored: it lives for the match, one per World (MPInventory::Instance).
//
// MPInventoryUI is its grid: the MPInventorySlot children in hierarchy order show position i.
// A widget that carries its own FixedButton is a bag-skill button: an Equipment in it becomes bag
// skill `slotNumber` of the local ship, fired by a tap; other items are used by a tap. A widget
// without a button (the shop's copy of the bag) only shows the item and is dragged from.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "game/common/item.h"
#include "game/items/inventory_slot.h"
#include "game/items/modifiers.h"
#include "platform/engine/component.h"
#include "platform/engine/event.h"

namespace zeph {

class FixedButton;
class World;

class MPInventory {
 public:
  int space = 6;
  std::vector<std::shared_ptr<const Item>> items;  // `space` positions; null: empty
  // Declared for listeners; the bag itself never raises it.
  std::function<void()> onItemChangedCallback;

  // The World's online bag; null before the item catalog is published.
  static MPInventory* Instance(World& world);
  // Raised after every change made with the grid refresh (and when bonuses move to a new ship).
  static Event<>& Changed(World& world);

  // True without holding the item when its showInInventory is clear; false when every position
  // is taken; otherwise the first empty position holds it and its modifiers apply.
  bool Add(std::shared_ptr<const Item> item);
  bool Add(const Item& item);  // the catalog's record of `item`
  bool AddInBackground(std::shared_ptr<const Item> item);
  bool LoadItem(std::shared_ptr<const Item> item) { return Add(std::move(item)); }
  // Into position `position` when it is empty (the hangar puts an item back where it came from);
  // false, and nothing changes, for a taken or missing position.
  bool AddAt(int position, const Item& item);
  // Empties the first position holding the item; false (nothing changes) when it is not held.
  bool Remove(const Item& item);
  bool RemoveInBackground(const Item& item);
  // Empties position `position`; false when it is out of range or empty.
  bool RemoveAt(int position);
  // Every position emptied, bonuses taken off (a new match starts with an empty bag).
  void Clear();

  int Count() const;
  int FirstEmpty() const;  // -1 when full
  // The local ship appeared or changed: moves the held modifiers' bonuses onto it.
  void AttachShip(GameObject* ship);
  std::vector<std::shared_ptr<const Item>> Held() const;  // the non-empty positions in order

  explicit MPInventory(World& world);

 private:
  bool AddImpl(std::shared_ptr<const Item> item, bool refresh);
  bool RemoveAtImpl(int position, bool refresh);
  void Refresh();

  World& world_;
  ModifiedShip modified_;
};

class MPInventorySlot : public InventorySlot {
 public:
  // Holds and shows the item; an Equipment in a widget with a button becomes bag skill
  // slotNumber of the local ship.
  bool AddItem(std::shared_ptr<const Item> newItem) override;
  // Takes the bag skill off the local ship first when the widget held an Equipment.
  void ClearSlot() override;
  // A tap: equipment fires its bag skill (a modifier item does nothing); other items are used.
  void OnItemClick() override;
  void UseCurrrentItem() override;
  // Positions are fixed: a drop from another bag widget is refused. An item dragged from an
  // equipment slot (the hangar online) comes off the ship into this position, or the first empty
  // one; a full bag refuses it with "The bag is full" and it stays equipped.
  bool DragAndDrop(InventorySlot& dragSlot, EquipmentManager* equipmentManager,
                   std::shared_ptr<const Item> dropped) override;
  // This widget's position of the bag is emptied.
  bool RemoveItemFromInventory();
  // The bag position this widget shows (its order in its grid); -1 outside a grid.
  int Position() const;

  void OnPointerClick(PointerEventData& e) override;
  FixedButton* button() const;

 private:
  bool skillGiven_ = false;
};

class MPInventoryUI : public Component {
 public:
  std::function<void(const std::vector<std::shared_ptr<const Item>>&)> onItemUIChangedCallback;

  // The World's grid of bag-skill buttons (the HUD's); null before it woke.
  static MPInventoryUI* Instance(World& world);

  void Awake() override;
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

  void UpdateUI();
  MPInventorySlot* FindEmptySlot() const;
  std::vector<MPInventorySlot*> Slots() const;

 private:
  ListenerId listener_ = 0;
};

}  // namespace zeph
