// An ability manager that came after the ship's equipment loaded: five seconds after its start
// it fills its skill slots from the equipment manager's modules, unless slot 0 already holds one.
#include <gtest/gtest.h>

#include <string>

#include "game/combat/ability_manager.h"
#include "game/common/item_manager.h"
#include "game/flow/level_manager.h"
#include "game/flow/loader.h"
#include "game/items/equipment_manager.h"
#include "platform/engine/game_object.h"
#include "platform/engine/templates.h"
#include "platform/net/client/net_service.h"
#include "support/test_world.h"

namespace zeph {
namespace {

// Adds an AbilityManager to a ship that is already equipped and looks at its skill slots just
// before and just after the delayed check. SetUp loads the item catalog, takes the network service
// offline so that ships can be created without a server, and registers a ship template that has an
// EquipmentManager but no AbilityManager. That gap lets the test equip the ship first and decide
// itself when the ability manager's five seconds begin.
class LateAbilityTest : public test::WorldTest {
 protected:
  void SetUp() override {
    world.CreateGameObject("ItemManager")->AddComponent<ItemManager>();
    world.CreateGameObject("LevelManager")->AddComponent<LevelManager>();
    Loader::LoadResources(world);
    ASSERT_TRUE(world.ctx<NetService>().SetOfflineMode(true));
    const nlohmann::json doc = {{"name", "LateShip"},
                                {"components",
                                 {{{"type", "NetView"}, {"synchronization", "Off"}},
                                  {{"type", "EquipmentManager"}, {"defaultWear", {"", "", "", "", ""}}}}}};
    // Add returns an error text, so empty means the template was accepted.
    ASSERT_TRUE(world.templates().Add("LateShip", doc, "test").empty());
  }
  std::shared_ptr<const Equipment> Item(const std::string& name) {
    return ItemManager::Instance(world)->FindEquipment(name);
  }
};

TEST_F(LateAbilityTest, FiveSecondsAfterItsStartTheManagerTakesTheModulesUnlessSlotZeroIsFilled) {
  struct Case {
    bool slot0Filled;
    const char* want1;  // slot 1 after the check
  };
  const Case cases[] = {{false, "CloakSkill"}, {true, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot0Filled ? "slot 0 filled" : "slot 0 empty");
    GameObject* ship = world.ctx<NetService>().Instantiate("LateShip", {0, 0, 0}, Quaternion::identity());
    Frames(1);
    auto& slots = *ship->GetComponent<EquipmentManager>();
    // Slot 1 takes a module and slot 3 a weapon, so one ship shows both what is carried over and
    // what is not.
    slots.Equip(Item("Cloak"), 1);
    slots.Equip(Item("Twin Laser"), 3);
    auto* skills = ship->AddComponent<AbilityManager>();
    // Filled before the first frame of the wait. The expected empty slot 1 shows that a filled
    // slot 0 stops the whole transfer, not just its own slot.
    if (c.slot0Filled) skills->equipAbility(*Item("Pulse"), 0);
    world.RunSeconds(4.9f);
    EXPECT_TRUE(skills->unitAbilities[1].m_skillPrefab.empty()) << "not before five seconds";
    // 4.9 + 0.2 = 5.1 seconds, just past the mark.
    world.RunSeconds(0.2f);
    EXPECT_EQ(skills->unitAbilities[1].m_skillPrefab.name, c.want1);
    if (!c.slot0Filled) {
      EXPECT_EQ(skills->unitAbilities[1].skillCooldown, Item("Cloak")->cooldown);
      EXPECT_EQ(skills->unitAbilities[1].energyCost, Item("Cloak")->energyCost);
      EXPECT_TRUE(skills->unitAbilities[0].m_skillPrefab.empty());
    }
    EXPECT_TRUE(skills->unitAbilities[2].m_skillPrefab.empty()) << "a weapon fills no skill slot";
    // The next case needs a new ship with empty skill slots and a timer of its own.
    world.DestroyImmediate(ship);
  }
}

}  // namespace
}  // namespace zeph
