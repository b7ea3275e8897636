// The online bag on its own (one client, a match set up offline): six fixed positions, the shop's
// prices in mineral and metal, the trash can's pay-back, modifier items, bag skills fired by a
// tap, and consumables used twice in one frame or without a ship.
#include "game/items/mp_inventory.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "content/game_content.h"
#include "game/combat/ability_manager.h"
#include "game/combat/ship_health.h"
#include "game/economy/mining.h"
#include "game/common/game_statics.h"
#include "game/common/item_manager.h"
#include "game/common/ship_hooks.h"
#include "game/flight/fixed_button.h"
#include "game/flight/third_person_input.h"
#include "game/flow/level_manager.h"
#include "game/flow/loader.h"
#include "game/items/bag_skills.h"
#include "game/items/consumable_manager.h"
#include "game/items/inventory.h"
#include "game/items/shop.h"
#include "platform/core/log.h"
#include "platform/engine/game_object.h"
#include "platform/engine/reflect.h"
#include "platform/net/client/net_service.h"
#include "support/test_world.h"

namespace zeph {


namespace {

// Fills the online bag's six positions directly, through a shop entry or through a trash can, and
// checks what that does to the positions, the ship's refined stock, its health and its skills.
// SetUp prepares an offline match and fetches the bag. Tests that need a ship call SpawnShip,
// which also sets stock, so stock is null until then. Tests that need widgets call Row, whose
// slots stand for the bag's positions by index.
class OnlineBagTest : public test::WorldTest {
 protected:
  void SetUp() override {
    // Set before the managers, the loader and the bag, so that they all come up in a multiplayer
    // match.
    world.ctx<GameManagerStatics>().multiplayer = true;
    content::DefineGameLayers(world);
    world.CreateGameObject("ItemManager")->AddComponent<ItemManager>();
    world.CreateGameObject("LevelManager")->AddComponent<LevelManager>();
    Loader::LoadResources(world);
    ASSERT_TRUE(world.ctx<NetService>().SetOfflineMode(true));
    bag = MPInventory::Instance(world);
    ASSERT_NE(bag, nullptr);
  }
  GameObject* SpawnShip() {
    GameObject* ship = world.ctx<NetService>().Instantiate("PlayerShip", {0, 80, 0}, Quaternion::identity());
    Frames(2);
    stock = ship->GetComponent<Mining>();
    EXPECT_EQ(ThirdPersonInput::LocalPlayerInstance(world), ship);
    return ship;
  }
  // The HUD's row: six bag widgets, each with its own skill button.
  MPInventoryUI* Row() {
    // Object names count from 1 but slotNumber from 0, so BagSlot1 shows position 0. The grid
    // component is added last, when all six children are already under the row, and the frame
    // afterwards lets everything start before a test uses it.
    GameObject* row = world.CreateGameObject("BagButtons");
    for (int i = 0; i < 6; ++i) {
      GameObject* w = world.CreateGameObject("BagSlot" + std::to_string(i + 1));
      w->transform().SetParent(&row->transform(), false);
      w->AddComponent<FixedButton>();
      w->AddComponent<MPInventorySlot>()->slotNumber = i;
    }
    auto* grid = row->AddComponent<MPInventoryUI>();
    Frames(1);
    return grid;
  }
  // An unknown name records a failure and gives null, so names must match the catalog's exactly.
  std::shared_ptr<const Item> Named(const std::string& name) {
    for (const auto& i : ItemManager::Instance(world)->items())
      if (i->name == name) return i;
    ADD_FAILURE() << name;
    return nullptr;
  }
  // Empty positions become empty strings instead of being skipped, so an index in the result is
  // the bag position.
  std::vector<std::string> Positions() {
    std::vector<std::string> out;
    for (const auto& i : bag->items) out.push_back(i ? i->name : "");
    return out;
  }
  // Makes a new shop entry on each call, so two purchases in one test share only the bag and the
  // ship's stock.
  MPShopItem* Entry(const std::string& name) {
    auto* entry = world.CreateGameObject("Entry")->AddComponent<MPShopItem>();
    entry->AddItem(Named(name));
    return entry;
  }

  MPInventory* bag = nullptr;
  Mining* stock = nullptr;
};

TEST_F(OnlineBagTest, SixPositionsAndAHoleIsFilledFirst) {
  EXPECT_EQ(Positions(), std::vector<std::string>(6, ""));
  // The three items take positions 0, 1 and 2. Removing Cloak leaves a hole at 1 without moving
  // Energy Cell, and Pulse then goes into that hole rather than into position 3.
  for (const char* n : {"Repair Kit", "Cloak", "Energy Cell"}) EXPECT_TRUE(bag->Add(Named(n)));
  EXPECT_TRUE(bag->Remove(*Named("Cloak")));
  EXPECT_FALSE(bag->Remove(*Named("Cloak"))) << "not held any more";
  EXPECT_TRUE(bag->Add(Named("Pulse")));
  EXPECT_EQ(Positions(), (std::vector<std::string>{"Repair Kit", "Pulse", "Energy Cell", "", "", ""}));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(bag->Add(Named("Repair Kit")));
  EXPECT_FALSE(bag->Add(Named("Repair Kit"))) << "the seventh";
  EXPECT_EQ(bag->Count(), 6);
  // Removing one copy empties the first position holding it.
  EXPECT_TRUE(bag->Remove(*Named("Repair Kit")));
  EXPECT_EQ(Positions()[0], "");
  EXPECT_EQ(Positions()[3], "Repair Kit");
  // Nothing of it is stored.
  EXPECT_TRUE(LevelManager::Instance(world)->state.inventoryItems.size() <= 1u);
}

// Each part is rounded down on its own, so the two can add up to less than the value: 55 gives
// 16.5 and 38.5, which become 16 and 38, 54 in all. A value of 1 costs nothing in either.
TEST(OnlineShopPrices, ThreeTenthsMineralAndSevenTenthsMetal) {
  struct Case {
    int value, mineral, metal;
  };
  for (const Case c : {Case{90, 27, 63}, Case{10, 3, 7}, Case{1, 0, 0}, Case{0, 0, 0}, Case{650, 195, 455}, Case{55, 16, 38}}) {
    EXPECT_EQ(MPShopItem::MineralPart(c.value), c.mineral) << c.value;
    EXPECT_EQ(MPShopItem::MetalPart(c.value), c.metal) << c.value;
  }
}

TEST_F(OnlineBagTest, BuyingChargesTheShipsStockAndRefusesTooLittleOrAFullBag) {
  SpawnShip();
  const auto cloak = Named("Cloak");  // 650: 195 mineral, 455 metal
  LogCapture log;
  // Mineral is exactly enough and metal is one short, so the refusal shows that each resource must
  // cover its own part.
  stock->refinedMineral = 195;
  stock->refinedMetal = 454;
  Entry("Cloak")->BuyItem();
  EXPECT_TRUE(log.Contains("Insufficient resources"));
  EXPECT_EQ(bag->Count(), 0);
  EXPECT_EQ(stock->refinedMetal, 454) << "nothing charged";
  // Only metal is topped up. Mineral is still 195 because the refusal took nothing, so the exact
  // price is accepted and both end at 0.
  stock->refinedMetal = 455;
  Entry("Cloak")->BuyItem();
  EXPECT_TRUE(log.Contains("Purchased Cloak"));
  EXPECT_EQ(Positions()[0], "Cloak");
  EXPECT_EQ(stock->refinedMineral, 0);
  EXPECT_EQ(stock->refinedMetal, 0);
  // A full bag charges nothing.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(bag->Add(Named("Repair Kit")));
  stock->refinedMineral = stock->refinedMetal = 1000;
  Entry("Energy Cell")->BuyItem();
  EXPECT_EQ(stock->refinedMineral, 1000);
  EXPECT_EQ(stock->refinedMetal, 1000);
  EXPECT_EQ(bag->Count(), 6);
}

TEST_F(OnlineBagTest, TheTrashCanPaysMineralAndMetalForAnItemThatLeftTheBag) {
  SpawnShip();
  MPInventoryUI* row = Row();
  ASSERT_TRUE(bag->Add(Named("Repair Kit")));  // sells for 20: 6 mineral, 14 metal
  ASSERT_TRUE(bag->Add(Named("Repair Kit")));
  auto* can = world.CreateGameObject("TrashCan")->AddComponent<TrashCan>();
  // Both positions hold the same kit, so removing by item would empty position 0. Discarding
  // through the second widget has to empty position 1.
  MPInventorySlot* second = row->Slots()[1];
  const int mineral = stock->refinedMineral, metal = stock->refinedMetal;
  ASSERT_TRUE(can->Discard(*second->item, second));
  EXPECT_EQ(Positions()[0], "Repair Kit") << "the dragged widget's own position empties";
  EXPECT_EQ(Positions()[1], "");
  EXPECT_EQ(stock->refinedMineral, mineral + 6);
  EXPECT_EQ(stock->refinedMetal, metal + 14);
  // A widget whose item has gone meanwhile sells nothing.
  MPInventorySlot* first = row->Slots()[0];
  // Copied before the removal, so that the widget can be made to show the kit again afterwards.
  const auto kit = first->item;
  ASSERT_TRUE(bag->RemoveAt(0));
  first->item = kit;  // still showing it, as a drag under way would
  EXPECT_FALSE(can->Discard(*kit, first));
  EXPECT_EQ(stock->refinedMineral, mineral + 6);
  EXPECT_EQ(stock->refinedMetal, metal + 14);
}

TEST_F(OnlineBagTest, ModifierItemsRaiseTheShipWhileHeldAndTheSavedBagStaysOff) {
  // A modifier in the saved bag never reaches the online ship.
  LevelManager::Instance(world)->state.inventoryItems = {ItemManager::Instance(world)->IndexOf(Named("Hull Plating").get())};
  // Brings up the saved bag before the ship exists, so the saved Hull Plating is already there
  // when the ship starts.
  ASSERT_NE(Inventory::Instance(world), nullptr);
  GameObject* ship = SpawnShip();
  auto* health = ship->GetComponent<ShipHealth>();
  const int hp = health->startingHealth;
  const float armor = health->startingArmor;
  ASSERT_TRUE(bag->Add(Named("Hull Plating")));  // +40 hit points, +20 armour
  // No frame runs between the add and this check, so the bonus must be applied within Add itself.
  // The removal below is checked the same way.
  EXPECT_EQ(health->startingHealth, hp + 40);
  EXPECT_FLOAT_EQ(health->startingArmor, armor + 20);
  Frames(2);
  EXPECT_EQ(health->startingHealth, hp + 40) << "counted once";
  ASSERT_TRUE(bag->Remove(*Named("Hull Plating")));
  EXPECT_EQ(health->startingHealth, hp);
  EXPECT_FLOAT_EQ(health->startingArmor, armor);
}

TEST_F(OnlineBagTest, EquipmentBecomesABagSkillThatATapFires) {
  GameObject* ship = SpawnShip();
  MPInventoryUI* row = Row();
  auto* abilities = ship->GetComponent<AbilityManager>();
  // Plenty of energy, so that a lack of it cannot be what keeps a skill from firing.
  ship->GetComponent<ShipHealth>()->currentEnergy = 1000;
  ASSERT_TRUE(bag->Add(Named("Hull Plating")));
  ASSERT_TRUE(bag->Add(Named("Cloak")));
  // Hull Plating went into position 0 and Cloak into 1, so the widgets, bagAbilities and announced
  // are all read at index 1 for the Cloak.
  const std::vector<MPInventorySlot*> slots = row->Slots();
  ASSERT_EQ(slots.size(), 6u);
  EXPECT_EQ(abilities->bagAbilities[1].m_skillPrefab.name, "CloakSkill");
  EXPECT_EQ(abilities->bagAbilities[1].skillButton.get(), slots[1]->button());
  EXPECT_FLOAT_EQ(slots[1]->button()->coolDownTime, 20);
  EXPECT_EQ(ship->GetComponent<BagSkills>()->announced(1), ItemManager::Instance(world)->IndexOf(Named("Cloak").get()));
  // A modifier item in the bag does nothing on a tap; equipment fires its skill.
  const int before = abilities->skillObjectsSpawned();
  slots[0]->OnItemClick();
  Frames(1);
  EXPECT_EQ(abilities->skillObjectsSpawned(), before);
  slots[1]->OnItemClick();
  Frames(1);
  EXPECT_EQ(abilities->skillObjectsSpawned(), before + 1);
  EXPECT_TRUE(slots[1]->button()->skillUsed) << "its cooldown runs";
  // Recycled: out of the bag, and the skill leaves the ship.
  const int mineral = stock->refinedMineral;
  auto* can = world.CreateGameObject("TrashCan")->AddComponent<TrashCan>();
  ASSERT_TRUE(can->Discard(*slots[1]->item, slots[1]));
  EXPECT_TRUE(abilities->bagAbilities[1].m_skillPrefab.empty());
  // Announcing -1 means the position holds no skill; while the Cloak was held, it was the item's
  // catalog index.
  EXPECT_EQ(ship->GetComponent<BagSkills>()->announced(1), -1);
  EXPECT_EQ(stock->refinedMineral, mineral + MPShopItem::MineralPart(Named("Cloak")->sellValue));
}

TEST_F(OnlineBagTest, AKitUsedTwiceInOneFrameHealsOnceAndWithoutAShipStaysInTheBag) {
  MPInventoryUI* row = Row();
  ASSERT_TRUE(bag->Add(Named("Repair Kit")));  // 80 hit points
  // No local ship: nothing happens, the kit stays.
  row->Slots()[0]->OnItemClick();
  EXPECT_EQ(Positions()[0], "Repair Kit");
  GameObject* ship = SpawnShip();
  auto* health = ship->GetComponent<ShipHealth>();
  // Regeneration is stopped so that the kit is the only thing expected to raise health during the
  // long wait below.
  health->CancelInvoke("Regenerate");
  // The high maximum leaves room for a second heal to show: one kit takes 10 to 90, two would take
  // it to 170.
  health->startingHealth = 1000;
  health->currentHealth = 10;
  // Two pointers tap it, the bag's Use runs and the repair button fires, all in one frame.
  MPInventorySlot* slot = row->Slots()[0];
  const auto kit = slot->item;
  auto* consumables = ship->GetComponent<ConsumableManager>();
  consumables->UpdateCount();
  ASSERT_EQ(consumables->repairDroneQueue.size(), 1u);
  // Taken from the queue before the taps, so that the repair button's path can be run with a kit
  // that has already been used.
  const auto queued = consumables->repairDroneQueue.front();
  slot->OnItemClick();
  slot->OnItemClick();
  kit->Use();
  consumables->ConsumeHPItem(queued);
  EXPECT_EQ(bag->Count(), 0);
  // Gives the healing 900 frames to finish, long enough for a second kit's effect to show as well.
  Frames(15 * 60);
  EXPECT_FLOAT_EQ(health->currentHealth, 90) << "healed by one kit";
  EXPECT_FLOAT_EQ(consumables->nextHeal, 0) << "the button's cooldown did not start for a kit already used";
}

}  // namespace
}  // namespace zeph
