#include "game/items/shop.h"

#include "game/common/item_manager.h"
#include "game/flow/level_manager.h"
#include "game/items/inventory.h"
#include "game/items/inventory_slot.h"
#include "game/items/equipment_slot_ui.h"
#include "game/ui/system_message.h"
#include "platform/core/log.h"
#include "platform/engine/game_object.h"
#include "platform/engine/world.h"
#include "platform/ui/graphic.h"
#include "platform/ui/text.h"

namespace zeph {

ZEPH_REFLECT(ShopManager, Component, ShopItemPrefab, ShopItemList, ShopItemDetailsPanel)
ZEPH_UI_METHOD(ShopManager, BuyCurrentItem)
ZEPH_UI_METHOD(ShopManager, closeItemDetails)
ZEPH_REFLECT(ShopItem, Component, ShopItemDetailsPanel, name, icon, price)
ZEPH_REFLECT(SPShopItem, ShopItem)
ZEPH_REFLECT(TrashCan, Component)
ZEPH_REFLECT(UpdateGoldText, Component)

namespace {
GameObject* Child(GameObject* parent, int i) {
  if (!parent || parent->transform().childCount() <= i) return nullptr;
  return &parent->transform().GetChild(i)->gameObject();
}

void Tell(const std::string& text) {
  if (SystemMessage* line = SystemMessage::Instance()) line->UpdateText(text);
}
}  // namespace

void ShopManager::Start() { Fill(); }

void ShopManager::Fill() {
  if (filled_) return;
  ItemManager* im = ItemManager::Instance(world());
  GameObject* prefab = ShopItemPrefab.get();
  GameObject* list = ShopItemList.get();
  if (!im || !im->published() || !prefab || !list) return;
  filled_ = true;
  const auto& catalog = im->items();
  for (size_t i = 0; i < catalog.size(); ++i) {
    const std::shared_ptr<const Item>& offered = catalog[i];
    if (!offered || !offered->showInShop) continue;
    GameObject* entry = world().Instantiate(*prefab, &list->transform());
    if (!entry) continue;
    entry->SetName("ShopEntry" + std::to_string(i));
    entry->SetActive(true);
    ShopItem* shopItem = entry->GetComponent<ShopItem>();
    if (!shopItem) continue;
    shopItem->AddItem(offered);
    shopItem->slotNumber = static_cast<int>(i);
    shopItem->ShopItemDetailsPanel = ShopItemDetailsPanel;
    if (shopItem->name) shopItem->name->text = offered->name;
    if (shopItem->icon) shopItem->icon->sprite = offered->icon;
    if (shopItem->price) shopItem->price->text = "BUY " + std::to_string(offered->price) + " G";
    ++entries_;
  }
}

void ShopManager::BuyCurrentItem() {
  if (ShopItem* entry = currentItem.get()) entry->BuyItem();
}

void ShopManager::closeItemDetails() {
  if (ShopItemDetailsPanel) ShopItemDetailsPanel->SetActive(false);
  currentItem.reset();
}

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
  if (GameObject* parent = panel->transform().parent() ? &panel->transform().parent()->gameObject() : nullptr)
    if (auto* manager = parent->GetComponent<ShopManager>()) manager->currentItem = this;
}

void SPShopItem::BuyItem() {
  LevelManager* lm = LevelManager::Instance(world());
  Inventory* inventory = Inventory::Instance(world());
  if (!item || !lm || !inventory) return;
  if (lm->state.lithium < item->price) {
    Log::Info("Insufficient gold");
    Tell("Insufficient gold");
    return;
  }
  if (!inventory->Add(item)) {
    // A full bag: nothing is charged.
    Tell("The bag is full");
    return;
  }
  Log::Info("Purchased {0}", item->name);
  inventory->SpendGold(item->price);
  Tell("Purchased " + item->name + " for " + std::to_string(item->price) + " gold");
}

bool TrashCan::Discard(const Item& discarded) {
  LevelManager* lm = LevelManager::Instance(world());
  if (!lm) return false;
  // Paid only for an item that really left the bag.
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
  const std::shared_ptr<const Item> sold = from->item;
  if (Discard(*sold)) e.dropAccepted = true;
}

void UpdateGoldText::OnEnable() {
  if (LevelManager* lm = LevelManager::Instance(world()))
    if (auto* text = gameObject().GetComponent<Text>()) text->text = std::to_string(lm->state.lithium) + " G";
}

}  // namespace zeph
