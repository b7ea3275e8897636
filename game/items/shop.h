// The single-player shop: ShopManager fills ShopItemList with one entry (a copy of the hidden
// ShopItemPrefab) per catalog item offered in single-player, in catalog order; a tap on an entry
// opens the details panel, whose buy button buys it for gold into the Inventory. TrashCan takes
// bag items dragged onto it and pays their sellValue. UpdateGoldText shows the gold.
//
// The details panel is read by position: child 1 the picture, child 2's child 1 the name, child 3
// the description, child 4 the buy button with its label.
#pragma once

#include <memory>
#include <string>

#include "game/common/item.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/reflect.h"
#include "platform/ui/event_data.h"

namespace zeph {

class Image;
class ShopItem;
class Text;

class ShopManager : public Component {
 public:
  Ref<GameObject> ShopItemPrefab;        // template of one entry (kept hidden)
  Ref<GameObject> ShopItemList;          // the entries' container
  Ref<GameObject> ShopItemDetailsPanel;  // the details pop-up
  Ref<ShopItem> currentItem;             // the entry whose details are open

  void Start() override;
  void BuyCurrentItem();
  void closeItemDetails();
  // Builds the entries (once; the catalog is published before the shop is first shown).
  void Fill();
  int entryCount() const { return entries_; }

 private:
  int entries_ = 0;
  bool filled_ = false;
};

class ShopItem : public Component, public IPointerClickHandler {
 public:
  std::shared_ptr<const Item> item;
  int slotNumber = -1;  // the item's index in the catalog
  Ref<GameObject> ShopItemDetailsPanel;
  Ref<Text> name;
  Ref<Image> icon;
  Ref<Text> price;

  void ViewItem();
  void AddItem(std::shared_ptr<const Item> offered) { item = std::move(offered); }
  virtual void BuyItem() {}
  void OnPointerClick(PointerEventData&) override { ViewItem(); }
};

// Bought for gold from the save record into the single-player inventory.
class SPShopItem : public ShopItem {
 public:
  void BuyItem() override;
};

// Drop target: the dragged bag item is removed and its sellValue paid in gold.
class TrashCan : public Component, public IDropHandler {
 public:
  void OnDrop(PointerEventData& e) override;
  // The same for an item taken from the bag without dragging (tests, keyboard).
  bool Discard(const Item& item);
};

// Shows the saved gold + " G" whenever it becomes active.
class UpdateGoldText : public Component {
 public:
  void OnEnable() override;
};

}  // namespace zeph
