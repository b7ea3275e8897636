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
  Ref<ItemManager>& slot = world().instance<ItemManager>();
  if (slot && slot.get() != this && !slot->destroyRequested()) {
    world().Destroy(&gameObject());
    return;
  }
  slot = this;
  if (!transform().parent()) world().DontDestroyOnLoad(&gameObject());
}

std::shared_ptr<Item> ItemManager::getRandomitem() {
  if (items.empty()) return nullptr;
  return items[world().random().Range(0, static_cast<int>(items.size()))];
}

int ItemManager::IndexOf(const Item* item) const {
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].get() == item) return static_cast<int>(i);
  return -1;
}

Item* ItemManager::GetItem(int index) const {
  if (index < 0 || index >= static_cast<int>(items.size())) return nullptr;
  return items[index].get();
}

std::shared_ptr<Equipment> ItemManager::FindEquipment(std::string_view name) const {
  for (const auto& item : items)
    if (item->name == name)
      if (auto e = std::dynamic_pointer_cast<Equipment>(item)) return e;
  return nullptr;
}

void ItemManager::ResolveEquipments() {
  for (const auto& hero : spacecrafts) {
    for (EquipmentRef& link : hero->equipments) {
      link.item = link.name.empty() ? nullptr : FindEquipment(link.name);
      if (!link.name.empty() && !link.item)
        Log::Warning("Spacecraft {0}: no equipment item named \"{1}\"", hero->name, link.name);
    }
  }
}

}  // namespace zeph
