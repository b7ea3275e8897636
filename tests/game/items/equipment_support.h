// Shared by the equipment tests: what a ship's weapon controller and ability manager receive
// from the equipment manager, recorded as they will receive it, and the catalog's items by name.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "game/common/ship_hooks.h"
#include "game/common/item.h"
#include "game/common/item_manager.h"
#include "platform/engine/component.h"
#include "platform/engine/world.h"

namespace zeph {

// Reflected in equipment_test.cpp, so templates can name it.
class MountRecorder : public Component, public WeaponMountHooks, public AbilitySlotHooks {
 public:
  void LoadMount(int mount, const WeaponMountLoad& load) override {
    mounts.at(mount) = load;
    ++mountCalls;
  }
  void ClearMount(int mount) override {
    mounts.at(mount) = WeaponMountLoad{};
    ++mountCalls;
  }
  void equipAbility(const Equipment& equip, int index) override { skills.at(index) = &equip; }
  void removeAbility(int index) override { skills.at(index) = nullptr; }

  std::array<WeaponMountLoad, 2> mounts{};
  std::array<const Equipment*, 3> skills{};
  int mountCalls = 0;
};

namespace test {

inline std::shared_ptr<const Equipment> ItemNamed(World& world, const std::string& name) {
  return ItemManager::Instance(world)->FindEquipment(name);
}
inline int IndexOf(World& world, const std::string& name) {
  ItemManager* im = ItemManager::Instance(world);
  for (size_t i = 0; i < im->items().size(); ++i)
    if (im->items()[i]->name == name) return static_cast<int>(i);
  return -1;
}

}  // namespace test
}  // namespace zeph
