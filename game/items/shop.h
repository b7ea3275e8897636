// The shop: ShopManager fills ShopItemList with one entry per catalog item offered in the current
// mode, in catalog order — in single-player a copy of the hidden ShopItemPrefab (SPShopItem,
// bought for gold into the saved Inventory), online a copy of MPShopItemPrefab (MPShopItem, bought
// for three tenths of the price in mineral and seven tenths in metal into the online bag). A tap on
// an entry opens the details panel, whose buy button buys it. TrashCan takes bag items dragged
// onto it and pays their sellValue back (gold, or mineral and metal online). UpdateGoldText shows
// the gold.
//
// The details panel is read by position: child 1 the picture, child 2's child 1 the name, child 3
// the description, child 4 the buy button with its label.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "game/common/item.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/reflect.h"
#include "platform/ui/event_data.h"

namespace zeph {

class Image;
class InventorySlot;
class ShopItem;
class Text;

class ShopManager : public Component {
 public:
  Ref<GameObject> ShopItemPrefab;        // template of one single-player entry (kept hidden)
  Ref<GameObject> MPShopItemPrefab;      // template of one online entry (kept hidden)
  Ref<GameObject> ShopItemList;          // the entries' container
  Ref<GameObject> ShopItemDetailsPanel;  // the details pop-up
  Ref<ShopItem> currentItem;             // the entry whose details are open

  void Start() override;
  void OnEnable() override { Fill(); }
  void BuyCurrentItem();
  void closeItemDetails();
  // Builds the entries for the current mode (again only when the mode changed since).
  void Fill();
  int entryCount() const { return entries_; }

 private:
  int entries_ = 0;
  int filledFor_ = -1;  // 0 single-player, 1 online, -1 not filled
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
  // What the item costs, as the details pop-up's sixth child shows it.
  virtual std::string PriceLine() const { return ""; }
  void OnPointerClick(PointerEventData&) override { ViewItem(); }
};

// Bought for gold from the save record into the single-player inventory.
class SPShopItem : public ShopItem {
 public:
  void BuyItem() override;
  std::string PriceLine() const override;
};

// Bought online for mineral and metal of the local ship into the online bag.
class MPShopItem : public ShopItem, public IPointerDownHandler, public ISelectHandler, public IDeselectHandler {
 public:
  Ref<Image> selectedicon;
  Ref<Text> mineralPriceText, metalPriceText;
  Ref<GameObject> itemActions;  // shown while the entry is selected

  static int MineralPart(int value) { return 3 * value / 10; }
  static int MetalPart(int value) { return 7 * value / 10; }

  void BuyItem() override;
  std::string PriceLine() const override;
  void OnPointerDown(PointerEventData& e) override;
  void OnSelect(BaseEventData& e) override;
  void OnDeselect(BaseEventData& e) override;
};

// Drop target: the dragged bag item is removed and its sellValue paid back (gold; online three
// tenths in mineral and seven tenths in metal to the local ship).
class TrashCan : public Component, public IDropHandler {
 public:
  void OnDrop(PointerEventData& e) override;
  // The same for an item taken from the bag without dragging (tests, keyboard); `from` is the
  // widget it came from, when known (the online bag empties that widget's position).
  bool Discard(const Item& item, InventorySlot* from = nullptr);
};

// Shows the saved gold + " G" whenever it becomes active.
class UpdateGoldText : public Component {
 public:
  void OnEnable() override;
};

// Online: the local ship's refined mineral and metal ("300 mineral  800 metal"), every frame.
class ResourceStockText : public Component {
 public:
  void OnEnable() override { Update(); }  // right when it shows, not a frame later
  void Update() override;
};

// Shows the objects of the current mode and hides the other mode's: the saved bag and the gold
// in single-player, the online bag and the ship's stock in a match. Applied when the mode
// changes (checked every frame), so other parts may hide those objects in between.
class ModeVisibility : public Component {
 public:
  std::vector<Ref<GameObject>> singlePlayerOnly, onlineOnly;
  void OnEnable() override { Apply(); }
  void Update() override { Apply(); }

 private:
  void Apply();
  int applied_ = -1;  // 0 single-player, 1 online
};

}  // namespace zeph
