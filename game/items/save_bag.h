// The single-player bag as the hangar widgets reach it: a thin front of Inventory (inventory.h).
// Equipment that is unequipped goes here and equipment that is equipped from the bag leaves it,
// each change saved at once, so nothing taken off a ship is ever lost.
#pragma once

#include <memory>
#include <vector>

#include "game/common/item.h"
#include "platform/engine/event.h"

namespace zeph {

class World;

struct SaveBag {
  static constexpr int kSpace = 15;

  // Add an item: true without holding it when its showInInventory is clear; false when the bag
  // is full (nothing changes); otherwise its index is appended and saved. Listeners of
  // Changed(world) hear of it unless `background` is set (the caller shows it itself).
  static bool Add(World& world, const Item& item, bool background = false);
  // Removes the first occurrence of the item's index and saves; false when it is not held.
  static bool Remove(World& world, const Item& item, bool background = false);
  // The held catalog items in order (entries that name no item are skipped).
  static std::vector<std::shared_ptr<const Item>> Items(World& world);
  // Raised after every change made without `background`.
  static Event<>& Changed(World& world);
};

}  // namespace zeph
