/*
 * Mirrors the save bag into a grid of slot widgets. The grid listens to SaveBag::Changed only
 * between OnEnable and OnDisable, and each refresh rewrites every slot from the bag's list.
 * Changes missed while hidden are therefore made up by the refresh on showing.
 */
#include "game/items/inventory_ui.h"

#include "game/items/equipment_slot_ui.h"
#include "game/items/inventory_slot.h"
#include "game/items/save_bag.h"
#include "platform/core/log.h"
#include "platform/engine/game_object.h"
#include "platform/engine/world.h"

namespace zeph {

ZEPH_REFLECT(InventoryUI, Component)

InventoryUI* InventoryUI::Instance(World& world) {
  return world.instance<InventoryUI>().get();
}

void InventoryUI::Awake() { world().instance<InventoryUI>() = this; }

void InventoryUI::Start() { Log::Info("InventoryUI Start"); }

void InventoryUI::OnEnable() {
  Log::Info("InventoryUI OnEnable");
  // The id doubles as the subscribed flag: zero means not listening, so enabling twice adds no
  // second listener.
  if (!listener_) listener_ = SaveBag::Changed(world()).AddListener([this] { UpdateUI(); });
  UpdateUI();
}

void InventoryUI::OnDisable() {
  if (listener_) SaveBag::Changed(world()).RemoveListener(listener_);
  listener_ = 0;
}

void InventoryUI::OnDestroy() {
  // Another grid may have woken since and taken the entry, so it is cleared only while it still
  // names this one.
  if (world().instance<InventoryUI>().get() == this) world().instance<InventoryUI>() = nullptr;
}

std::vector<InventorySlot*> InventoryUI::Slots() const {
  std::vector<InventorySlot*> out;
  // Equipment widgets are inventory slots too and turn up in this search; left in, they would take
  // bag items and shift the rest.
  for (InventorySlot* s : gameObject().GetComponentsInChildren<InventorySlot>(true))
    if (!dynamic_cast<EquipmentSlotUI*>(s)) out.push_back(s);
  return out;
}

void InventoryUI::UpdateUI() {
  const std::vector<std::shared_ptr<const Item>> items = SaveBag::Items(world());
  const std::vector<InventorySlot*> slots = Slots();
  for (size_t i = 0; i < slots.size(); ++i) {
    if (i < items.size())
      slots[i]->AddItem(items[i]);
    else
      slots[i]->ClearSlot();
  }
  if (onItemUIChangedCallback) onItemUIChangedCallback(items);
}

InventorySlot* InventoryUI::FindEmptySlot() const {
  for (InventorySlot* s : Slots())
    if (!s->item) return s;
  return nullptr;
}

}  // namespace zeph
