/*
 * Keeps three things in step for the single-player bag: the item list, the index list in the level
 * manager's state, and the bonuses on the local ship. Instance() builds the bag lazily and loads
 * it. The public add and remove calls are thin wrappers that choose the refresh and save flags of
 * AddImpl and RemoveImpl. Both of these settle which ship carries the bonuses, then change the
 * list, then apply or take off the one item's bonus. Listeners hear of changes through
 * SaveBag::Changed.
 */
#include "game/items/inventory.h"

#include <algorithm>

#include "game/common/game_statics.h"
#include "game/common/item_manager.h"
#include "game/flight/third_person_input.h"
#include "game/flow/level_manager.h"
#include "game/items/consumable_manager.h"
#include "game/items/save_bag.h"
#include "platform/engine/game_object.h"
#include "platform/engine/world.h"
#include "platform/engine/world_system.h"

namespace zeph {

namespace {
// Owns the World's inventory and, once a frame, moves the held modifiers onto a new local ship.
struct InventoryHolder : WorldSystem {
  std::unique_ptr<Inventory> inventory;
  // Asking once a frame catches a ship that appeared or was replaced without any change to the
  // bag; while the ship stays the same, AttachShip() does nothing.
  void OnFrameEnd(World&) override {
    if (!inventory) return;
    inventory->AttachShip(inventory->LocalShip());
  }
};
}  // namespace

Inventory* Inventory::Instance(World& world) {
  InventoryHolder& holder = world.ctx<InventoryHolder>();
  if (!holder.inventory) {
    LevelManager* lm = LevelManager::Instance(world);
    ItemManager* im = ItemManager::Instance(world);
    if (!lm || !im || !im->published()) return nullptr;
    holder.inventory = std::make_unique<Inventory>(world);
    Inventory* inventory = holder.inventory.get();
    BagHooks& hooks = world.ctx<BagHooks>();
    // The lambda keeps a plain pointer to the bag, which works because the holder does not replace
    // a bag once it has made one.
    hooks.remove = [inventory](const Item& item) { return inventory->Remove(item); };
    hooks.use = [&world](const Item& item) { return UseConsumable(world, item); };
  }
  if (!holder.inventory->loaded_) holder.inventory->LoadItems();
  return holder.inventory.get();
}

GameObject* Inventory::LocalShip() const {
  // An online ship carries the online bag's bonuses, never the saved bag's.
  if (world_.ctx<GameManagerStatics>().multiplayer) return nullptr;
  return ThirdPersonInput::LocalPlayerInstance(world_);
}

void Inventory::AttachShip(GameObject* ship) { modified_.Move(ship, items); }

void Inventory::Refresh() { SaveBag::Changed(world_).Invoke(); }

bool Inventory::AddImpl(std::shared_ptr<const Item> item, bool refresh, bool save) {
  if (!item) return false;
  if (!item->showInInventory) return true;
  if (Count() >= space) return false;
  ItemManager* im = ItemManager::Instance(world_);
  const int index = im ? im->IndexOf(item.get()) : -1;
  if (index < 0) return false;
  // The ship must be settled before the list grows. On a new ship Move() applies every listed
  // item, so pushing first would count this item there and once more in Apply() below.
  AttachShip(LocalShip());
  items.push_back(item);
  modified_.Apply(*item, +1);
  if (save) {
    if (LevelManager* lm = LevelManager::Instance(world_)) {
      lm->state.inventoryItems.push_back(index);
      lm->Save();
    }
  }
  if (refresh) Refresh();
  return true;
}

bool Inventory::RemoveImpl(const Item& item, bool refresh) {
  ItemManager* im = ItemManager::Instance(world_);
  const int index = im ? im->IndexOf(&item) : -1;
  auto it = std::find_if(items.begin(), items.end(), [&](const auto& held) { return held.get() == &item; });
  if (index < 0 || it == items.end()) return false;
  // Settled while the item is still listed, as a new ship then receives its bonus too and the
  // single -1 below has something to take off.
  AttachShip(LocalShip());
  const std::shared_ptr<const Item> keep = *it;  // the record outlives its place in the list
  items.erase(it);
  modified_.Apply(*keep, -1);
  if (LevelManager* lm = LevelManager::Instance(world_)) {
    std::vector<int>& held = lm->state.inventoryItems;
    // One index goes for the one erased item. With indices 4, 7, 4 held, removing item 4 leaves 7,
    // 4 in both lists.
    if (auto k = std::find(held.begin(), held.end(), index); k != held.end()) held.erase(k);
    lm->Save();
  }
  if (refresh) Refresh();
  return true;
}

// Turns a plain reference into the catalog's shared record, which the bag can keep. An item the
// catalog does not know gives null, and AddImpl answers that with false.
std::shared_ptr<const Item> CatalogRecord(World& world, const Item& item) {
  ItemManager* im = ItemManager::Instance(world);
  const int index = im ? im->IndexOf(&item) : -1;
  return index >= 0 ? im->items()[index] : nullptr;
}

bool Inventory::Add(std::shared_ptr<const Item> item) { return AddImpl(std::move(item), true, true); }
bool Inventory::AddInBackground(std::shared_ptr<const Item> item) {
  return AddImpl(std::move(item), false, true);
}
bool Inventory::Add(const Item& item) {
  // Tested before the lookup, so an item that stays out of the bag reports true even when the
  // catalog has no record of it.
  if (!item.showInInventory) return true;
  return Add(CatalogRecord(world_, item));
}
bool Inventory::AddInBackground(const Item& item) {
  if (!item.showInInventory) return true;
  return AddInBackground(CatalogRecord(world_, item));
}
bool Inventory::Remove(const Item& item) { return RemoveImpl(item, true); }
bool Inventory::RemoveInBackground(const Item& item) { return RemoveImpl(item, false); }
bool Inventory::LoadItem(std::shared_ptr<const Item> item) { return AddImpl(std::move(item), true, false); }

void Inventory::LoadItems() {
  LevelManager* lm = LevelManager::Instance(world_);
  ItemManager* im = ItemManager::Instance(world_);
  if (!lm || !im) return;
  // Set before the closing Refresh(), because a listener that calls Instance() from there would
  // otherwise start the load again.
  loaded_ = true;
  // Bonuses already on the ship go with the old list, so a rebuild never counts them twice.
  modified_.Release(items);
  items.clear();
  const auto& catalog = im->items();
  // Saving is off because it would append to inventoryItems while this loop walks it; refreshing
  // is off because one Refresh() at the end serves the whole list.
  for (int k : lm->state.inventoryItems)
    if (k >= 0 && k < static_cast<int>(catalog.size()) && catalog[k]) AddImpl(catalog[k], false, false);
  Refresh();
}

// The gold balance is kept in state.lithium. Without a level manager nothing is charged.
void Inventory::SpendGold(int amount) {
  LevelManager* lm = LevelManager::Instance(world_);
  if (!lm) return;
  lm->state.lithium -= amount;
  lm->Save();
}

}  // namespace zeph
