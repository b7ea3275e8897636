// Inventory: the single-player bag. `items` holds at most `space` catalog items in order of
// addition; the save record's inventoryItems holds their item indices in the same order, and every
// change is saved at once, so the two agree after each call. Modifier items raise the local ship's
// numbers while they are held. One per World (Instance), rebuilt from the save record the first
// time it is asked for once the level manager and the catalog exist, and again by LoadItems().
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "game/common/item.h"
#include "game/items/modifiers.h"
#include "platform/engine/object.h"

namespace zeph {

class GameObject;
class World;

class Inventory {
 public:
  int space = 15;
  std::vector<std::shared_ptr<const Item>> items;
  // Declared for listeners; the inventory itself never raises it.
  std::function<void()> onItemChangedCallback;

  // The World's inventory, rebuilt from the save record on first use; null before the level
  // manager and a published item catalog exist.
  static Inventory* Instance(World& world);

  // True without holding the item when its showInInventory is clear; false when full (nothing
  // changes); otherwise appended, modifiers applied, index saved, grid refreshed.
  bool Add(std::shared_ptr<const Item> item);
  bool AddInBackground(std::shared_ptr<const Item> item);  // without the grid refresh
  bool Add(const Item& item);                               // the catalog's record of `item`
  bool AddInBackground(const Item& item);
  // Removes the first occurrence (and one index of the save record); false when not held.
  bool Remove(const Item& item);
  bool RemoveInBackground(const Item& item);
  // Adds while rebuilding: no saving, inventoryItems untouched.
  bool LoadItem(std::shared_ptr<const Item> item);
  // Rebuilds `items` from the save record (negative and unknown indices skipped). The local
  // ship's modifier bonuses are applied once for the held items, never twice.
  void LoadItems();
  // Gold -= amount, saved. The caller checks the gold first.
  void SpendGold(int amount);

  // The local ship appeared or changed: moves the held modifiers' bonuses onto it.
  void AttachShip(GameObject* ship);
  int Count() const { return static_cast<int>(items.size()); }
  // The ship the bonuses belong on: the local ship in single-player, none online.
  GameObject* LocalShip() const;

  explicit Inventory(World& world) : world_(world) {}

 private:
  bool AddImpl(std::shared_ptr<const Item> item, bool refresh, bool save);
  bool RemoveImpl(const Item& item, bool refresh);
  void Refresh();

  World& world_;
  bool loaded_ = false;
  // The ship the bonuses of `items` are on now (none: no ship, nothing applied).
  ModifiedShip modified_;
};

}  // namespace zeph
