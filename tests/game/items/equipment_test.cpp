// The equipment manager on its own, in single-player: which slot an item goes into, what reaches
// the weapon mounts and skill slots, the bag, the save record (loaded slot by slot, unknown ids
// left alone), the default wear, and using an item from the bag.
#include "game/items/equipment_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/common/game_statics.h"
#include "game/common/item_manager.h"
#include "game/flow/level_manager.h"
#include "game/flow/loader.h"
#include "game/items/inventory.h"
#include "game/items/save_bag.h"
#include "equipment_support.h"
#include "platform/core/log.h"
#include "platform/engine/game_object.h"
#include "platform/engine/reflect.h"
#include "platform/engine/storage/settings_store.h"
#include "platform/engine/templates.h"
#include "platform/net/client/net_service.h"
#include "support/test_world.h"

namespace zeph {

ZEPH_REFLECT(MountRecorder, Component)

namespace {

using test::IndexOf;
using test::ItemNamed;

class EquipmentTest : public test::WorldTest {
 protected:
  void SetUp() override {
    world.CreateGameObject("ItemManager")->AddComponent<ItemManager>();
    world.CreateGameObject("LevelManager")->AddComponent<LevelManager>();
    Loader::LoadResources(world);
    ASSERT_TRUE(world.ctx<NetService>().SetOfflineMode(true));
    AddShipTemplate("EquipShip", true);
    AddShipTemplate("BareShip", false);
  }
  void AddShipTemplate(const std::string& name, bool withParts) {
    nlohmann::json doc = {{"name", name},
                          {"components",
                           {{{"type", "NetView"}, {"synchronization", "Off"}},
                            {{"type", "EquipmentManager"},
                             {"defaultWear", {"Energy Shield", "", "", "Twin Laser", "Pulse Blaster"}}}}}};
    if (withParts) doc["components"].push_back({{"type", "MountRecorder"}});
    const std::string error = world.templates().Add(name, doc, name);
    ASSERT_TRUE(error.empty()) << error;
  }
  // A ship after its start (its equipment loaded).
  GameObject* Spawn(const char* templ = "EquipShip") {
    GameObject* ship = world.ctx<NetService>().Instantiate(templ, {0, 0, 0}, Quaternion::identity());
    Frames(1);
    return ship;
  }
  static EquipmentManager& Slots(GameObject* ship) { return *ship->GetComponent<EquipmentManager>(); }
  static MountRecorder& Parts(GameObject* ship) { return *ship->GetComponent<MountRecorder>(); }
  SaveState& State() { return LevelManager::Instance(world)->state; }
  SaveState Stored() {
    SaveState st;
    EXPECT_TRUE(SaveState::FromXml(world.settings().GetString("VuvidedSave"), st).ok);
    return st;
  }
  std::string SlotName(EquipmentManager& m, int s) {
    return m.currentEquipment[s] ? m.currentEquipment[s]->name : "";
  }
};

// Each step: the item equipped, whether it goes in, the five slots afterwards and what went
// back to the bag.
TEST_F(EquipmentTest, AnItemGoesIntoItsFirstFreeSlotElseReplacesItsFirstChoice) {
  GameObject* ship = Spawn("BareShip");
  EquipmentManager& m = Slots(ship);
  for (int s = 0; s < 5; ++s) m.UnequipSlot(s);
  State().inventoryItems.clear();
  if (Inventory* bag = Inventory::Instance(world)) bag->LoadItems();  // the record changed under it
  struct Step {
    const char* item;
    bool equipped;
    std::vector<std::string> slots;
    std::vector<std::string> bag;
  };
  const Step steps[] = {
      {"Sword Dash", true, {"Sword Dash", "", "", "", ""}, {}},
      {"Energy Shield", true, {"Sword Dash", "Energy Shield", "", "", ""}, {}},
      {"Cloak", true, {"Sword Dash", "Energy Shield", "Cloak", "", ""}, {}},
      {"Pulse", true, {"Pulse", "Energy Shield", "Cloak", "", ""}, {"Sword Dash"}},
      {"Pulse Blaster", true, {"Pulse", "Energy Shield", "Cloak", "", "Pulse Blaster"}, {"Sword Dash"}},
      {"Twin Laser", true, {"Pulse", "Energy Shield", "Cloak", "Twin Laser", "Pulse Blaster"}, {"Sword Dash"}},
      {"Shotgun", true,
       {"Pulse", "Energy Shield", "Cloak", "Twin Laser", "Shotgun"}, {"Sword Dash", "Pulse Blaster"}},
      {"Hull Plating", false,
       {"Pulse", "Energy Shield", "Cloak", "Twin Laser", "Shotgun"}, {"Sword Dash", "Pulse Blaster"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.item);
    EXPECT_EQ(m.Equip(ItemNamed(world, step.item)), step.equipped);
    std::vector<std::string> slots, bag, saved;
    for (int s = 0; s < 5; ++s) slots.push_back(SlotName(m, s));
    EXPECT_EQ(slots, step.slots);
    for (auto& item : SaveBag::Items(world)) bag.push_back(item->name);
    EXPECT_EQ(bag, step.bag);
    // The save holds the same, slot by slot, and is stored.
    for (int s = 0; s < 5; ++s) EXPECT_EQ(Stored().equippedItems[s], step.slots[s].empty() ? -1 : IndexOf(world, step.slots[s]));
  }
  EXPECT_EQ(m.GetEquipment(EquipmentSlot::WeaponR)->name, "Shotgun");
  EXPECT_EQ(m.GetEquipment(EquipmentSlot::Module1)->name, "Pulse");
}

TEST_F(EquipmentTest, WeaponsFillTheirMountAndModulesTheirSkillSlot) {
  LogCapture log;
  GameObject* ship = Spawn();
  EquipmentManager& m = Slots(ship);
  MountRecorder& parts = Parts(ship);
  for (int s = 0; s < 5; ++s) m.UnequipSlot(s);
  auto shotgun = ItemNamed(world, "Shotgun");
  m.Equip(shotgun, static_cast<int>(EquipmentSlot::WeaponR));
  const WeaponMountLoad& mount = parts.mounts[1];
  EXPECT_EQ(mount.shotPrefab, shotgun->shotPrefab);
  EXPECT_FLOAT_EQ(mount.fireRate, shotgun->fireRate);
  EXPECT_FLOAT_EQ(mount.bulletRate, shotgun->bulletRate);
  EXPECT_EQ(mount.bulletCount, shotgun->bulletCount);
  EXPECT_EQ(mount.damageMin, shotgun->damageMin);
  EXPECT_EQ(mount.damageMax, shotgun->damageMax);
  EXPECT_TRUE(parts.mounts[0].shotPrefab.empty()) << "the other mount stays empty";
  EXPECT_TRUE(log.Contains("adding weapon WeaponR 1"));

  m.Equip(ItemNamed(world, "Cloak"), static_cast<int>(EquipmentSlot::Module3));
  EXPECT_EQ(parts.skills[2], m.currentEquipment[2].get());
  EXPECT_TRUE(log.Contains("adding ability Module3 2 2"));

  // Unequipping the right gun empties mount 1 (no shots) and stores -1 for the slot.
  m.Unequip(static_cast<int>(EquipmentSlot::WeaponR));
  EXPECT_TRUE(parts.mounts[1].shotPrefab.empty());
  EXPECT_EQ(parts.mounts[1].bulletCount, 0);
  EXPECT_EQ(parts.mounts[1].damageMax, 0);
  EXPECT_EQ(Stored().equippedItems[4], -1);
  EXPECT_EQ(Stored().inventoryItems.back(), IndexOf(world, "Shotgun")) << "back in the bag";
  m.UnequipSlot(static_cast<int>(EquipmentSlot::Module3));
  EXPECT_EQ(parts.skills[2], nullptr);
  EXPECT_NE(Stored().inventoryItems.back(), IndexOf(world, "Cloak")) << "UnequipSlot leaves the bag alone";

  // Empty slots: nothing happens.
  const int calls = parts.mountCalls;
  const SaveState before = Stored();
  m.Unequip(4);
  m.UnequipSlot(4);
  EXPECT_EQ(parts.mountCalls, calls);
  EXPECT_EQ(Stored(), before);
}

TEST_F(EquipmentTest, AModuleWithoutAnAbilityManagerIsWarned) {
  LogCapture log;
  GameObject* ship = Spawn("BareShip");
  Slots(ship).Equip(ItemNamed(world, "Pulse"), 0);
  EXPECT_TRUE(log.Contains("abilitymanager is null"));
}

TEST_F(EquipmentTest, TheSaveFillsEachSlotAndUnknownIdsLeaveTheirSlotEmpty) {
  const int shield = IndexOf(world, "Energy Shield");
  const int laser = IndexOf(world, "Twin Laser");
  const int repairKit = IndexOf(world, "Repair Kit");  // no equipment
  // Module2 saved empty and a module in Module3: each entry stays in its own slot.
  State().equippedItems = {shield, -1, IndexOf(world, "Cloak"), 999, repairKit};
  LevelManager::Instance(world)->Save();
  const std::vector<int> saved = Stored().equippedItems;
  {
    LogCapture log;
    GameObject* ship = Spawn();
    EquipmentManager& m = Slots(ship);
    EXPECT_EQ(SlotName(m, 0), "Energy Shield");
    EXPECT_EQ(SlotName(m, 1), "");
    EXPECT_EQ(SlotName(m, 2), "Cloak");
    EXPECT_EQ(SlotName(m, 3), "") << "999 names no item";
    EXPECT_EQ(SlotName(m, 4), "") << "a repair kit is no equipment";
    EXPECT_TRUE(log.Contains("equippedItems[3] = 999 names no equipment"));
    EXPECT_TRUE(log.Contains("equippedItems[4] = " + std::to_string(repairKit) + " names no equipment"));
    EXPECT_EQ(Parts(ship).skills[0], m.currentEquipment[0].get());
    EXPECT_TRUE(Parts(ship).mounts[0].shotPrefab.empty());
    EXPECT_EQ(Stored().equippedItems, saved) << "the save is kept as it is";
  }
  // A weapon saved into a module slot is not equipped there either.
  State().equippedItems = {laser, -1, -1, -1, -1};
  LevelManager::Instance(world)->Save();
  LogCapture log;
  GameObject* ship = Spawn();
  EXPECT_EQ(SlotName(Slots(ship), 0), "");
  EXPECT_TRUE(log.Contains("Twin Laser cannot go into Module1"));
  EXPECT_EQ(Stored().equippedItems[0], laser);
}

TEST_F(EquipmentTest, TheDefaultWearIsWrittenOnTheFirstLoadOnly) {
  world.ctx<GameManagerStatics>().firstload = true;
  GameObject* first = Spawn();
  const std::vector<int> defaults = {IndexOf(world, "Energy Shield"), -1, -1, IndexOf(world, "Twin Laser"),
                                     IndexOf(world, "Pulse Blaster")};
  EXPECT_EQ(Stored().equippedItems, defaults);
  EXPECT_EQ(SlotName(Slots(first), 3), "Twin Laser");
  EXPECT_EQ(Parts(first).mounts[0].shotPrefab, ItemNamed(world, "Twin Laser")->shotPrefab);
  // The player changes the left gun; a second load in the same run keeps the change.
  Slots(first).Unequip(3);
  Slots(first).Equip(ItemNamed(world, "Shotgun"), 3);
  GameObject* second = Spawn();
  EXPECT_EQ(SlotName(Slots(second), 3), "Shotgun");
  EXPECT_TRUE(world.ctx<GameManagerStatics>().firstload);
}

TEST_F(EquipmentTest, UsingAnItemFromTheBagEquipsItAndTakesItOut) {
  GameObject* ship = Spawn();  // the save's default: nothing equipped
  (void)ship;
  EquipmentManager* m = EquipmentManager::Local(world);
  ASSERT_NE(m, nullptr);
  for (int s = 0; s < 5; ++s) m->UnequipSlot(s);
  const int laser = IndexOf(world, "Twin Laser");
  State().inventoryItems = {laser, IndexOf(world, "Shotgun")};
  if (Inventory* bag = Inventory::Instance(world)) bag->LoadItems();  // the record changed under it
  ItemNamed(world, "Twin Laser")->Use();
  EXPECT_EQ(SlotName(*m, 3), "Twin Laser");
  EXPECT_EQ(Stored().inventoryItems, std::vector<int>{IndexOf(world, "Shotgun")});

  // A full bag still swaps: the used item leaves first, the one it replaces takes its place.
  m->Equip(ItemNamed(world, "Pulse Blaster"), 4);
  State().inventoryItems.assign(15, IndexOf(world, "Shotgun"));
  if (Inventory* bag = Inventory::Instance(world)) bag->LoadItems();  // the record changed under it
  ItemNamed(world, "Shotgun")->Use();
  EXPECT_EQ(SlotName(*m, 4), "Shotgun") << "Shotgun prefers WeaponR";
  EXPECT_EQ(Stored().inventoryItems.size(), static_cast<size_t>(15));
  EXPECT_EQ(Stored().inventoryItems.back(), IndexOf(world, "Pulse Blaster"));
  // Unequipping into a full bag keeps the item equipped.
  m->Unequip(4);
  EXPECT_EQ(SlotName(*m, 4), "Shotgun");
  // Through the record, on the local manager.
  State().inventoryItems.clear();
  if (Inventory* bag = Inventory::Instance(world)) bag->LoadItems();  // the record changed under it
  ItemNamed(world, "Shotgun")->Unequip(4);
  EXPECT_EQ(SlotName(*m, 4), "");
  EXPECT_EQ(Stored().inventoryItems, std::vector<int>{IndexOf(world, "Shotgun")});
}

}  // namespace
}  // namespace zeph
