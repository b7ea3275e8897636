/*
 * Forwards the bag calls to the World's Inventory and keeps no items of its own; `background`
 * picks between Inventory's plain and InBackground calls.
 */
#include "game/items/save_bag.h"

#include <algorithm>

#include "game/items/inventory.h"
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
  Inventory* inventory = Inventory::Instance(world);
  // A missing Inventory gives false, just as a full bag does, so the caller must still keep the
  // item.
  if (!inventory) return false;
  return background ? inventory->AddInBackground(item) : inventory->Add(item);
}

bool SaveBag::Remove(World& world, const Item& item, bool background) {
  Inventory* inventory = Inventory::Instance(world);
  if (!inventory) return false;
  return background ? inventory->RemoveInBackground(item) : inventory->Remove(item);
}

std::vector<std::shared_ptr<const Item>> SaveBag::Items(World& world) {
  Inventory* inventory = Inventory::Instance(world);
  // Returned by value: editing the list leaves the bag unchanged.
  return inventory ? inventory->items : std::vector<std::shared_ptr<const Item>>{};
}

}  // namespace zeph
