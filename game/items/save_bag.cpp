#include "game/items/save_bag.h"

#include <algorithm>

#include "game/common/item_manager.h"
#include "game/flow/level_manager.h"
#include "platform/engine/world.h"

namespace zeph {

namespace {
struct SaveBagEvents {
  Event<> changed;
};
}  // namespace

Event<>& SaveBag::Changed(World& world) { return world.ctx<SaveBagEvents>().changed; }

bool SaveBag::Add(World& world, const Item& item, bool background) {
  if (!item.showInInventory) return true;
  LevelManager* lm = LevelManager::Instance(world);
  ItemManager* im = ItemManager::Instance(world);
  if (!lm || !im) return false;
  std::vector<int>& held = lm->state.inventoryItems;
  const auto count = std::count_if(held.begin(), held.end(), [](int k) { return k >= 0; });
  if (count >= kSpace) return false;
  const int index = im->IndexOf(&item);
  if (index < 0) return false;
  held.push_back(index);
  lm->Save();
  if (!background) Changed(world).Invoke();
  return true;
}

bool SaveBag::Remove(World& world, const Item& item, bool background) {
  LevelManager* lm = LevelManager::Instance(world);
  ItemManager* im = ItemManager::Instance(world);
  if (!lm || !im) return false;
  std::vector<int>& held = lm->state.inventoryItems;
  auto it = std::find(held.begin(), held.end(), im->IndexOf(&item));
  if (it == held.end()) return false;
  held.erase(it);
  lm->Save();
  if (!background) Changed(world).Invoke();
  return true;
}

std::vector<std::shared_ptr<const Item>> SaveBag::Items(World& world) {
  std::vector<std::shared_ptr<const Item>> out;
  LevelManager* lm = LevelManager::Instance(world);
  ItemManager* im = ItemManager::Instance(world);
  if (!lm || !im) return out;
  for (int k : lm->state.inventoryItems)
    if (k >= 0 && k < static_cast<int>(im->items().size()) && im->items()[k]) out.push_back(im->items()[k]);
  return out;
}

}  // namespace zeph
