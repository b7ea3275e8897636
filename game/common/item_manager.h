// ItemManager: holds the item and hero catalogs for the whole run (it survives scene loads).
// The loader fills the working lists and publishes them once; from then on the catalogs are
// read-only, and everything else reads items() and spacecrafts() by position.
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
  // The loader's working lists, empty outside loading.
  std::vector<std::shared_ptr<Item>> itemsList;
  std::vector<std::shared_ptr<Spacecraft>> spacecraftsList;

  // Sorted by itemID: an item index is a position here.
  const std::vector<std::shared_ptr<const Item>>& items() const { return items_; }
  // In load (file-name) order: a spacecraft index is a position here.
  const std::vector<std::shared_ptr<const Spacecraft>>& spacecrafts() const { return spacecrafts_; }
  // The loader has published the catalogs (an empty catalog counts).
  bool published() const { return published_; }

  // The World's item manager: the one that woke (Awake registers it); null when none did.
  static ItemManager* Instance(World& world);
  static ItemManager* Instance();  // of World::Current(); null without a World

  // A second manager (the loading scene loaded again) removes its object and does nothing else.
  void Awake() override;

  // Makes the working lists the catalogs (itemsList already in itemID order), points every hero's
  // equipment entries at the catalog's items (unknown names are warned and stay empty), and
  // clears the working lists. Publishing again replaces the catalogs whole.
  void Publish();

  // Uniformly random catalog item; null for an empty catalog.
  std::shared_ptr<const Item> getRandomitem();
  // Position of the record in items(), or -1.
  int IndexOf(const Item* item) const;
  // The item index of the first item with this itemID, or -1.
  int IndexOfId(int itemID) const;
  // The item at an item index; null when out of range.
  const Item* GetItem(int index) const;
  // The first Equipment of that name; null when none.
  std::shared_ptr<const Equipment> FindEquipment(std::string_view name) const;

 private:
  std::vector<std::shared_ptr<const Item>> items_;
  std::vector<std::shared_ptr<const Spacecraft>> spacecrafts_;
  bool published_ = false;
};

}  // namespace zeph
