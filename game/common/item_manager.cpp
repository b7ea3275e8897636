/*
 * Turns the loader's mutable item and hero lists into const catalogs and answers lookups by
 * scanning them from the front. Awake claims the World's single manager slot, which both Instance
 * overloads read back. The lookups find nothing until Publish has run, and its hero pass relies on
 * the item catalog filled just before it.
 */
#include "game/common/item_manager.h"

#include "platform/core/log.h"
#include "platform/engine/reflect.h"
#include "platform/engine/world.h"

namespace zeph {

ZEPH_REFLECT(ItemManager, Component)

ItemManager* ItemManager::Instance(World& world) {
  return world.instance<ItemManager>().get();
}

ItemManager* ItemManager::Instance() {
  World* w = World::Current();
  return w ? Instance(*w) : nullptr;
}

void ItemManager::Awake() {
  // A registered manager that is already marked for destruction does not count, so its successor
  // can take the slot.
  Ref<ItemManager>& slot = world().instance<ItemManager>();
  if (slot && slot.get() != this && !slot->destroyRequested()) {
    world().Destroy(&gameObject());
    return;
  }
  slot = this;
  if (!transform().parent()) world().DontDestroyOnLoad(&gameObject());
}

void ItemManager::Publish() {
  // Filled first because FindEquipment, called for the heroes below, searches items_ and not the
  // working list.
  items_.assign(itemsList.begin(), itemsList.end());
  // Hero entries are resolved while the records are still the loader's, then frozen with them.
  for (const auto& hero : spacecraftsList) {
    for (EquipmentRef& link : hero->equipments) {
      link.item = link.name.empty() ? nullptr : FindEquipment(link.name);
      if (!link.name.empty() && !link.item)
        Log::Warning("Spacecraft {0}: no equipment item named \"{1}\"", hero->name, link.name);
    }
  }
  spacecrafts_.assign(spacecraftsList.begin(), spacecraftsList.end());
  itemsList.clear();
  spacecraftsList.clear();
  published_ = true;
}

std::shared_ptr<const Item> ItemManager::getRandomitem() {
  if (items_.empty()) return nullptr;
  // The upper bound is exclusive: three items give index 0, 1 or 2.
  return items_[world().random().Range(0, static_cast<int>(items_.size()))];
}

int ItemManager::IndexOf(const Item* item) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i].get() == item) return static_cast<int>(i);
  return -1;
}

int ItemManager::IndexOfId(int itemID) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i]->itemID == itemID) return static_cast<int>(i);
  return -1;
}

const Item* ItemManager::GetItem(int index) const {
  if (index < 0 || index >= static_cast<int>(items_.size())) return nullptr;
  return items_[index].get();
}

std::shared_ptr<const Equipment> ItemManager::FindEquipment(std::string_view name) const {
  // A plain item of the same name is passed over and the scan goes on, so a later Equipment can
  // still match.
  for (const auto& item : items_)
    if (item->name == name)
      if (auto e = std::dynamic_pointer_cast<const Equipment>(item)) return e;
  return nullptr;
}

}  // namespace zeph
