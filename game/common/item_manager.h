// ItemManager: holds the item and hero catalogs for the whole run (it survives scene loads).
// The loader fills it; everything else reads items and spacecrafts by position.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "game/common/item.h"
#include "game/common/spacecraft.h"
#include "platform/engine/component.h"

namespace zeph {

class World;

class ItemManager : public Component {
 public:
  // Sorted by itemID: an item index is a position here.
  std::vector<std::shared_ptr<Item>> items;
  // In load (file-name) order: a spacecraft index is a position here.
  std::vector<std::shared_ptr<Spacecraft>> spacecrafts;
  // The loader's working lists, empty outside loading.
  std::vector<std::shared_ptr<Item>> itemsList;
  std::vector<std::shared_ptr<Spacecraft>> spacecraftsList;

  // The World's item manager: the one that woke (Awake registers it); null when none did.
  static ItemManager* Instance(World& world);
  static ItemManager* Instance();  // of World::Current(); null without a World

  // A second manager (the loading scene loaded again) removes its object and does nothing else.
  void Awake() override;

  // Uniformly random catalog item; null for an empty catalog.
  std::shared_ptr<Item> getRandomitem();
  // Position of the record in items, or -1.
  int IndexOf(const Item* item) const;
  // The item at an item index; null when out of range.
  Item* GetItem(int index) const;
  // The first Equipment of that name; null when none.
  std::shared_ptr<Equipment> FindEquipment(std::string_view name) const;
  // Points every hero's equipment entries at the catalog's items; unknown names are warned and
  // stay empty.
  void ResolveEquipments();
};

}  // namespace zeph
