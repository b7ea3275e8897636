/*
 * Sells catalog items and buys them back, for gold in single-player and for the local ship's
 * refined mineral and metal online; the multiplayer flag read by Online decides which. Fill builds
 * the list entries from the catalog, ViewItem shows one in the details panel and records it as the
 * manager's currentItem, and BuyCurrentItem then calls that entry's BuyItem. A purchase puts the
 * item in the bag before charging, and TrashCan takes it out of the bag before paying, so a
 * refused bag change leaves the player's funds alone.
 */
#include "game/items/shop.h"

#include "game/items/player_notice.h"

#include "game/common/item_manager.h"
#include "game/flow/level_manager.h"
#include "game/items/inventory.h"
#include "game/items/inventory_slot.h"
#include "game/items/equipment_slot_ui.h"
#include "game/items/mp_inventory.h"
#include "game/common/game_statics.h"
#include "game/common/ship_hooks.h"
#include "game/flight/third_person_input.h"
#include "platform/engine/transform.h"
#include "platform/ui/event_system.h"
#include "game/ui/system_message.h"
#include "platform/core/log.h"
#include "platform/engine/game_object.h"
#include "platform/engine/world.h"
#include "platform/ui/graphic.h"
#include "platform/ui/text.h"

namespace zeph {

ZEPH_REFLECT(ShopManager, Component, ShopItemPrefab, MPShopItemPrefab, ShopItemList, ShopItemDetailsPanel)
ZEPH_UI_METHOD(ShopManager, BuyCurrentItem)
ZEPH_UI_METHOD(ShopManager, closeItemDetails)
ZEPH_REFLECT(ShopItem, Component, ShopItemDetailsPanel, name, icon, price)
ZEPH_REFLECT(SPShopItem, ShopItem)
ZEPH_REFLECT(MPShopItem, ShopItem, selectedicon, mineralPriceText, metalPriceText, itemActions)
ZEPH_REFLECT(TrashCan, Component)
ZEPH_REFLECT(UpdateGoldText, Component)
ZEPH_REFLECT(ResourceStockText, Component)
ZEPH_REFLECT(ModeVisibility, Component, singlePlayerOnly, onlineOnly)

namespace {
// Gives null for a null parent or too few children, so calls can be nested: a panel lacking child
// 2 makes Child(Child(panel, 2), 1) null instead of failing.
GameObject* Child(GameObject* parent, int i) {
  if (!parent || parent->transform().childCount() <= i) return nullptr;
  return &parent->transform().GetChild(i)->gameObject();
}

void Tell(const std::string& text) { TellPlayer(text); }

bool Online(World& world) { return world.ctx<GameManagerStatics>().multiplayer; }

// The local ship's refined stocks; null without a local ship or one that carries none.
ResourceStockHooks* LocalStock(World& world) {
  GameObject* ship = ThirdPersonInput::LocalPlayerInstance(world);
  return ship ? ship->GetComponent<ResourceStockHooks>() : nullptr;
}
}  // namespace

// OnEnable calls Fill as well; once one call has built the list, the next returns at the
// filledFor_ test.
void ShopManager::Start() { Fill(); }

void ShopManager::Fill() {
  const bool online = Online(world());
  const int mode = online ? 1 : 0;
  if (filledFor_ == mode) return;
  ItemManager* im = ItemManager::Instance(world());
  GameObject* prefab = (online ? MPShopItemPrefab : ShopItemPrefab).get();
  GameObject* list = ShopItemList.get();
  // Returning before filledFor_ is set leaves the list marked as not filled, so a later Fill tries
  // again once the catalog is published and the references are there.
  if (!im || !im->published() || !prefab || !list) return;
  // The other mode's entries go: their prices are in another currency.
  for (Transform* child : list->transform().children()) {
    GameObject& entry = child->gameObject();
    // The name prefix marks the objects this method created; other children of the list stay. The
    // SetName call below must keep the same prefix, or old entries would survive a mode change.
    if (entry.name().rfind("ShopEntry", 0) == 0) {
      entry.SetActive(false);
      world().Destroy(&entry);
    }
  }
  // The panel may still show an entry that was just destroyed, so it is closed and currentItem
  // dropped before the new entries are made.
  closeItemDetails();
  entries_ = 0;
  filledFor_ = mode;
  const auto& catalog = im->items();
  for (size_t i = 0; i < catalog.size(); ++i) {
    const std::shared_ptr<const Item>& offered = catalog[i];
    // Null catalog records are skipped, and each mode has its own flag, so an item may be offered
    // in one mode, both or neither.
    if (!offered || !(online ? offered->showInMPShop : offered->showInShop)) continue;
    GameObject* entry = world().Instantiate(*prefab, &list->transform());
    if (!entry) continue;
    entry->SetName("ShopEntry" + std::to_string(i));
    entry->SetActive(true);
    ShopItem* shopItem = entry->GetComponent<ShopItem>();
    if (!shopItem) continue;
    shopItem->AddItem(offered);
    // The catalog index, not the place in the list: if only items 0 and 2 are offered, the second
    // entry gets 2.
    shopItem->slotNumber = static_cast<int>(i);
    shopItem->ShopItemDetailsPanel = ShopItemDetailsPanel;
    if (shopItem->name) shopItem->name->text = offered->name;
    if (shopItem->icon) shopItem->icon->sprite = offered->icon;
    // An online entry shows the price as two amounts, so a price of 250 reads 75 and 175; any
    // other entry with a price text reads "BUY 250 G".
    if (auto* mp = dynamic_cast<MPShopItem*>(shopItem)) {
      if (mp->selectedicon) mp->selectedicon->sprite = offered->icon;
      if (mp->mineralPriceText) mp->mineralPriceText->text = std::to_string(MPShopItem::MineralPart(offered->price));
      if (mp->metalPriceText) mp->metalPriceText->text = std::to_string(MPShopItem::MetalPart(offered->price));
      if (mp->itemActions) mp->itemActions->SetActive(false);
    } else if (shopItem->price) {
      shopItem->price->text = "BUY " + std::to_string(offered->price) + " G";
    }
    // Reached only by entries that carry a ShopItem and were filled in, so entryCount() leaves out
    // the ones skipped above.
    ++entries_;
  }
}

void ShopManager::BuyCurrentItem() {
  // BuyItem is virtual: the entry's own class decides the currency and the bag. With no entry
  // open, nothing happens.
  if (ShopItem* entry = currentItem.get()) entry->BuyItem();
}

void ShopManager::closeItemDetails() {
  if (ShopItemDetailsPanel) ShopItemDetailsPanel->SetActive(false);
  currentItem.reset();
}

// Fills the panel by child position, so reordering the panel's children puts values in the wrong
// place. A missing child or component is skipped and the rest is still filled.
void ShopItem::ViewItem() {
  GameObject* panel = ShopItemDetailsPanel.get();
  if (!item || !panel) return;
  panel->SetActive(true);
  if (GameObject* picture = Child(panel, 1))
    if (auto* image = picture->GetComponent<Image>()) image->sprite = item->icon;
  if (GameObject* nameText = Child(Child(panel, 2), 1))
    if (auto* text = nameText->GetComponent<Text>()) text->text = item->name;
  if (GameObject* description = Child(panel, 3))
    if (auto* text = description->GetComponent<Text>()) text->text = item->description;
  if (GameObject* button = Child(panel, 4))
    if (auto* label = button->GetComponentInChildren<Text>(true)) label->text = "Buy";
  if (GameObject* cost = Child(panel, 5))
    if (auto* text = cost->GetComponent<Text>()) text->text = PriceLine();
  // The manager is looked up on the panel's direct parent only. Moving the panel under another
  // object would still show the details, but the buy button would no longer learn which entry is
  // open.
  if (GameObject* parent = panel->transform().parent() ? &panel->transform().parent()->gameObject() : nullptr)
    if (auto* manager = parent->GetComponent<ShopManager>()) manager->currentItem = this;
}

std::string SPShopItem::PriceLine() const { return item ? std::to_string(item->price) + " G" : ""; }

std::string MPShopItem::PriceLine() const {
  if (!item) return "";
  return std::to_string(MineralPart(item->price)) + " mineral\n" + std::to_string(MetalPart(item->price)) + " metal";
}

void SPShopItem::BuyItem() {
  LevelManager* lm = LevelManager::Instance(world());
  Inventory* inventory = Inventory::Instance(world());
  if (!item || !lm || !inventory) return;
  // `lithium` is the gold balance. A balance equal to the price is enough.
  if (lm->state.lithium < item->price) {
    Log::Info("Insufficient gold");
    Tell("Insufficient gold");
    return;
  }
  // Add runs before SpendGold because it can refuse; charging first would need a refund when the
  // bag is full.
  if (!inventory->Add(item)) {
    // A full bag: nothing is charged.
    Tell("The bag is full");
    return;
  }
  Log::Info("Purchased {0}", item->name);
  inventory->SpendGold(item->price);
  Tell("Purchased " + item->name + " for " + std::to_string(item->price) + " gold");
}

void MPShopItem::BuyItem() {
  if (!item) return;
  Log::Info("BuyItem {0}", item->name);
  // Both parts round down, so they can add up to less than the price: 15 splits into 4 mineral and
  // 10 metal.
  const int mineralPrice = MineralPart(item->price), metalPrice = MetalPart(item->price);
  ResourceStockHooks* stock = LocalStock(world());
  const int mineral = stock ? stock->RefinedMineral() : 0, metal = stock ? stock->RefinedMetal() : 0;
  Log::Info("Mineral: {0} Metal: {1}  ", mineral, metal);
  Log::Info("Mineral Price: {0} Metal Price: {1} Item Price {2}", mineralPrice, metalPrice, item->price);
  // Each stock must cover its own part: a price of 1000 needs 300 mineral and 700 metal, and 299
  // mineral is refused however much metal there is. Without a stock the purchase is refused even
  // at price 0.
  if (!stock || mineral < mineralPrice || metal < metalPrice) {
    Log::Info("Insufficient resources");
    Tell("<color=red>Insufficient resources</color>");
    return;
  }
  MPInventory* bag = MPInventory::Instance(world());
  if (!bag || !bag->Add(item)) {
    // A full bag: nothing is charged.
    Tell("The bag is full");
    return;
  }
  Log::Info("Purchased {0}", item->name);
  // Both amounts were checked above and the bag has accepted the item, so the two parts are spent
  // together or not at all.
  stock->SpendMetal(metalPrice);
  stock->SpendMineral(mineralPrice);
  Tell("Purchased " + item->name);
}

// Pressing only selects the entry; OnSelect and OnDeselect then show and hide itemActions. The
// details open separately, on the click handled by ShopItem.
void MPShopItem::OnPointerDown(PointerEventData&) {
  if (EventSystem* events = EventSystem::current()) events->SetSelectedGameObject(&gameObject());
}

void MPShopItem::OnSelect(BaseEventData&) {
  if (itemActions) itemActions->SetActive(true);
  Log::Info("{0} was selected", item ? item->name : gameObject().name());
}

void MPShopItem::OnDeselect(BaseEventData&) {
  if (itemActions) itemActions->SetActive(false);
  Log::Info("Deselected");
}

bool TrashCan::Discard(const Item& discarded, InventorySlot* from) {
  if (Online(world())) {
    ResourceStockHooks* stock = LocalStock(world());
    // Checked before the item is removed: without a stock to pay into, the item would be lost for
    // nothing.
    if (!stock) return false;
    // Paid only for an item that really left the bag: the dragged widget's own position first.
    auto* widget = dynamic_cast<MPInventorySlot*>(from);
    // The bag can hold the same item twice. With copies in positions 0 and 3, dragging from 3 must
    // empty 3, which the item alone cannot tell; without a widget, the item's own removal is used.
    if (!(widget ? widget->RemoveItemFromInventory() : discarded.RemoveFromInventory())) return false;
    // Split as for a purchase, each part rounded down: a sellValue of 50 pays 15 mineral and 35
    // metal.
    const int mineral = MPShopItem::MineralPart(discarded.sellValue);
    const int metal = MPShopItem::MetalPart(discarded.sellValue);
    Tell("<color=orange>Recycled " + discarded.name + " for " + std::to_string(mineral) + " mineral and " +
         std::to_string(metal) + " metal</color>");
    stock->StoreMineral(mineral);
    stock->StoreMetal(metal);
    return true;
  }
  LevelManager* lm = LevelManager::Instance(world());
  // As online, the receiver of the payment must exist before anything leaves the bag.
  if (!lm) return false;
  if (dynamic_cast<MPInventorySlot*>(from)) return false;  // an online bag item outside a match
  if (!discarded.RemoveFromInventory()) return false;
  Tell("<color=orange>Recycled " + discarded.name + " for " + std::to_string(discarded.sellValue) +
       " gold</color>");
  lm->AddGold(discarded.sellValue);
  return true;
}

void TrashCan::OnDrop(PointerEventData& e) {
  GameObject* dragged = e.pointerDrag.get();
  InventorySlot* from = dragged ? dragged->GetComponentInParent<InventorySlot>() : nullptr;
  // Equipped items are unequipped into the bag first; only bag items are sold.
  if (!from || !from->item || dynamic_cast<EquipmentSlotUI*>(from)) return;
  // This copy of the pointer keeps the item alive: removal can clear the widget's own `item` while
  // Discard still reads the name and sellValue.
  const std::shared_ptr<const Item> sold = from->item;
  // The drop counts as accepted only when the item was removed and paid for; after a refusal
  // dropAccepted is left as it was.
  if (Discard(*sold, from)) e.dropAccepted = true;
}

void UpdateGoldText::OnEnable() {
  if (LevelManager* lm = LevelManager::Instance(world()))
    if (auto* text = gameObject().GetComponent<Text>()) text->text = std::to_string(lm->state.lithium) + " G";
}

void ResourceStockText::Update() {
  auto* text = GetComponent<Text>();
  if (!text) return;
  // Looked up anew on each call, so the text follows the local ship when it appears, is replaced
  // or goes away.
  ResourceStockHooks* stock = LocalStock(world());
  text->text = stock ? std::to_string(stock->RefinedMineral()) + " mineral  " + std::to_string(stock->RefinedMetal()) +
                           " metal"
                     : "No mineral or metal on board";
}

void ModeVisibility::Apply() {
  const bool online = Online(world());
  // applied_ starts at -1, which matches neither mode, so the first call always applies. Later
  // calls return here until the mode changes, which leaves alone any object hidden elsewhere
  // meanwhile.
  if (applied_ == (online ? 1 : 0)) return;
  applied_ = online ? 1 : 0;
  // SetActive is called only on objects in the wrong state: online, an active single-player object
  // is hidden and an already hidden one is not touched. Empty references are skipped.
  for (const Ref<GameObject>& o : singlePlayerOnly)
    if (GameObject* g = o.get(); g && g->activeSelf() == online) g->SetActive(!online);
  for (const Ref<GameObject>& o : onlineOnly)
    if (GameObject* g = o.get(); g && g->activeSelf() != online) g->SetActive(online);
}

}  // namespace zeph
