// The single-player shop and bag played through the real main scene: buying for gold, a full bag,
// selling on the trash can, modifier items on the local ship, and the save on a real SQLite file
// across a restart of the program.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/combat/ship_health.h"
#include "game/combat/weapon_controller.h"
#include "game/common/item_manager.h"
#include "game/flight/third_person_input.h"
#include "game/flow/game_manager.h"
#include "game/flow/game_world.h"
#include "game/flow/level_manager.h"
#include "game/items/inventory.h"
#include "game/items/inventory_slot.h"
#include "game/items/loot.h"
#include "game/items/shop.h"
#include "platform/core/log.h"
#include "platform/engine/storage/settings_store.h"
#include "support/scenario_steps.h"
#include "support/test_world.h"
#include "support/ui_driver.h"

namespace zeph {
namespace {

using test::GameWorld;
namespace ui = test::ui;

// Drives the hangar's shop by pressing real buttons and checks that three places agree: the gold
// in LevelManager's state, the bag in Inventory and the stored save. Each test starts with
// ToTheShop, which leaves the shop panel open; those that need the flying ship close the shop and
// launch before they look for its components. The tests know items by name, while the entry
// buttons and the save know them by catalog index, and Index converts between the two. Gold is
// often set straight in the state, so that a price lands exactly on a limit.
const std::string kShop = "Canvas/MenuMusic/ItemShopPanel/";
const std::string kDetails = kShop + "ShopItemDetails/";
const std::string kHangarBag = "Canvas/MenuMusic/InventoryPanel/BagPanel/";
const std::string kNotice = "Canvas/Notice/Box/Text";

// The helpers look their objects up through world() on each call and keep no pointers, so they
// still work after Launch has replaced the world in the middle of a test.
class ShopScenario : public test::ScenarioTest {
 protected:
  LevelManager& lm() { return *LevelManager::Instance(world()); }
  // Goes from the start menu over the level map and the hangar to the shop. It needs the start
  // menu on screen, so it is called once per program start, and it works with or without a stored
  // consent.
  void ToTheShop() {
    ASSERT_TRUE(ui::Click(world(), "Canvas/StartCanvas/SinglePlayerButton"));
    // Either panel can come first: the policy panel while no consent is stored, the level map once
    // it is, as after the restart in PurchasesAndGoldSurviveARestart. Waiting for just one of them
    // would fail in the other case.
    ASSERT_TRUE(RunUntil([&] { return Shown(gm().policyPanel) || Shown(gm().levelSelectPanel); }, 1));
    if (Shown(gm().policyPanel)) { ASSERT_TRUE(ui::Click(world(), "Canvas/PolicyPanel/AgreeButton")); }
    world().Run(1);
    // A failed ASSERT inside StartToHangar returns only from StartToHangar; the macro makes this
    // helper stop as well instead of pressing buttons on the wrong screen.
    ASSERT_NO_FATAL_FAILURE(test::StartToHangar(world(), gm()));
    world().Run(1);
    ASSERT_TRUE(ui::Click(world(), "Canvas/MenuMusic/InventoryPanel/ShopButton"));
    world().Run(1);
  }
  // Finds the position in the catalog by exact name, the first match winning. The result is -1 for
  // an unknown name, so callers that index items() with it need a name the catalog has.
  int Index(const std::string& name) {
    const auto& items = ItemManager::Instance(world())->items();
    for (size_t i = 0; i < items.size(); ++i)
      if (items[i]->name == name) return static_cast<int>(i);
    return -1;
  }
  // The shop's buttons carry the catalog index, not their place in the visible list, so items left
  // out of the shop leave gaps in the numbering.
  std::string Entry(const std::string& name) { return kShop + "ShopItemList/ShopEntry" + std::to_string(Index(name)); }
  // Presses through one purchase attempt and asserts only that the buttons could be pressed. A
  // refused purchase passes here too, which lets the tests use it for too little gold and for a
  // full bag; the caller checks gold and bag. The pop-up stays open after buying, so it is closed
  // for the next call.
  void Buy(const std::string& name) {
    ASSERT_TRUE(ui::Click(world(), Entry(name))) << name;
    ASSERT_EQ(ui::LabelText(world(), kDetails + "NameRow/Name"), name);
    ASSERT_TRUE(ui::Click(world(), kDetails + "BuyButton"));
    ASSERT_TRUE(ui::Click(world(), kDetails + "CloseButton"));
    world().Run(1);
  }
  // One name per held copy in bag order, so a comparison also catches wrong order and missing
  // duplicates.
  std::vector<std::string> Bag() {
    std::vector<std::string> out;
    for (const auto& held : Inventory::Instance(world())->items) out.push_back(held->name);
    return out;
  }

  LogCapture log;
};

// Builds the expected list from the catalog's showInShop flags and compares it with the entries in
// child order, so a new catalog item needs no change here.
TEST_F(ShopScenario, TheListOffersTheShopItemsInCatalogOrderWithTheirPrices) {
  ToTheShop();
  ASSERT_TRUE(Shown(gm().itemShopPanel));
  const auto& items = ItemManager::Instance(world())->items();
  std::vector<std::string> expected, listed;
  for (const auto& it : items)
    if (it->showInShop) expected.push_back(it->name);
  GameObject* list = ui::Find(world(), kShop + "ShopItemList");
  ASSERT_NE(list, nullptr);
  for (int i = 0; i < list->transform().childCount(); ++i) {
    auto* entry = list->transform().GetChild(i)->gameObject().GetComponent<ShopItem>();
    ASSERT_NE(entry, nullptr);
    listed.push_back(entry->item->name);
    // A price of 60 must read "BUY 60 G".
    EXPECT_EQ(entry->price->text, "BUY " + std::to_string(entry->item->price) + " G");
  }
  EXPECT_EQ(listed, expected);
  EXPECT_FALSE(expected.empty());
  EXPECT_EQ(ui::LabelText(world(), kShop + "MoneyText"), "100 G");
}

TEST_F(ShopScenario, BuyingChargesTheGoldRefusesTooLittleAndAFullBagChargesNothing) {
  ToTheShop();
  // 119 gold pays for one kit at 60 and leaves 59, one short of a second, so the same amount sets
  // up both the purchase and the refusal below.
  lm().state.lithium = 60 + 59;
  ASSERT_TRUE(ui::Click(world(), Entry("Repair Kit")));
  EXPECT_EQ(ui::LabelText(world(), kDetails + "Price"), "60 G") << "the pop-up says what the item costs";
  ASSERT_TRUE(ui::Click(world(), kDetails + "CloseButton"));
  Buy("Repair Kit");  // price 60
  EXPECT_EQ(lm().state.lithium, 59);
  EXPECT_EQ(ui::LabelText(world(), kShop + "MoneyText"), "59 G");
  EXPECT_TRUE(log.Contains("Purchased Repair Kit"));
  EXPECT_NE(ui::LabelText(world(), kNotice).find("Purchased Repair Kit for 60 gold"), std::string::npos);
  const std::vector<std::string> start = {"Twin Laser", "Repair Kit"};  // a fresh save's bag
  std::vector<std::string> bag = start;
  bag.push_back("Repair Kit");
  EXPECT_EQ(Bag(), bag);
  // The save holds one catalog index per copy, so two kits appear as the same index twice.
  EXPECT_EQ(Stored().inventoryItems, (std::vector<int>{Index("Twin Laser"), Index("Repair Kit"), Index("Repair Kit")}));

  // One gold short: refused with a message, nothing changes.
  Buy("Repair Kit");
  EXPECT_EQ(lm().state.lithium, 59);
  EXPECT_EQ(Bag(), bag);
  EXPECT_NE(ui::LabelText(world(), kNotice).find("Insufficient gold"), std::string::npos);

  // Exactly the price leaves 0; a full bag charges nothing.
  lm().state.lithium = 60 * 12;
  // 720 gold pays for exactly twelve kits, and the three items already held plus twelve fill the
  // bag to 15.
  for (int i = 0; i < 12; ++i) Buy("Repair Kit");
  EXPECT_EQ(Inventory::Instance(world())->Count(), 15);
  EXPECT_EQ(lm().state.lithium, 0);
  // With 1000 gold the price is no obstacle, so only the full bag can be what stops this purchase.
  lm().state.lithium = 1000;
  Buy("Repair Kit");
  EXPECT_EQ(lm().state.lithium, 1000);
  EXPECT_EQ(Stored().inventoryItems.size(), 15u);
}

// Slots are numbered from 1, so Slot2 holds the second item, the Repair Kit. The sell value is
// read from the catalog, not written out, and gold, bag, save and notice must all show the one
// sale.
TEST_F(ShopScenario, SellingOnTheTrashCanPaysTheSellValueAndRemovesOneCopy) {
  ToTheShop();
  lm().state.lithium = 100;
  // The shop's bag row: Twin Laser, Repair Kit.
  ASSERT_TRUE(ui::Drag(world(), kShop + "ShopBag/Slot2", kShop + "TrashCan"));
  world().Run(1);
  const auto& kit = *ItemManager::Instance(world())->items()[Index("Repair Kit")];
  EXPECT_EQ(lm().state.lithium, 100 + kit.sellValue);
  EXPECT_EQ(Bag(), std::vector<std::string>{"Twin Laser"});
  EXPECT_EQ(Stored().inventoryItems, std::vector<int>{Index("Twin Laser")});
  EXPECT_NE(ui::LabelText(world(), kNotice).find("Recycled Repair Kit for " + std::to_string(kit.sellValue) + " gold"),
            std::string::npos);
  // An empty slot sells nothing.
  (void)ui::Drag(world(), kShop + "ShopBag/Slot5", kShop + "TrashCan");
  EXPECT_EQ(lm().state.lithium, 100 + kit.sellValue);
}

TEST_F(ShopScenario, PurchasesAndGoldSurviveARestart) {
  ToTheShop();
  lm().state.lithium = 1000;
  Buy("Hull Plating");
  Buy("Repair Kit");
  // Gold and bag are noted after both purchases and before Launch, as copies, because the objects
  // they come from belong to the world that Launch replaces.
  const int64_t gold = lm().state.lithium;
  const std::vector<std::string> bag = Bag();
  Launch();
  ToTheShop();
  EXPECT_EQ(lm().state.lithium, gold);
  EXPECT_EQ(Bag(), bag);
  EXPECT_EQ(ui::LabelText(world(), kShop + "MoneyText"), std::to_string(gold) + " G");
}

// The modifier items on the flying ship: each raises its number while held, and taking them off
// in any order gives back exactly what the ship had; the weapon factor never ends below 1.
TEST_F(ShopScenario, ModifierItemsRaiseTheShipsNumbersWhileHeld) {
  ToTheShop();
  ASSERT_TRUE(ui::Click(world(), kShop + "CloseButton"));
  ASSERT_TRUE(ui::Click(world(), "Canvas/MenuMusic/InventoryPanel/ResumeButton"));
  ASSERT_TRUE(RunUntil([&] { return ThirdPersonInput::LocalPlayerInstance(world()) != nullptr; }, 5));
  world().Run(2);
  GameObject* ship = ThirdPersonInput::LocalPlayerInstance(world());
  auto* weapon = ship->GetComponentInChildren<WeaponController>(true);
  auto* health = ship->GetComponentInChildren<ShipHealth>(true);
  auto* flight = ship->GetComponentInChildren<ThirdPersonInput>(true);
  ASSERT_TRUE(weapon && health && flight);
  // A snapshot of the five values the items may change, so each step can also show that an item
  // left the other values alone.
  struct Numbers {
    float damage, armor, speed;
    int hp, energy;
    bool operator==(const Numbers&) const = default;
  };
  auto now = [&] {
    return Numbers{weapon->damageModifier, health->startingArmor, flight->forward_max_speed, health->startingHealth,
                   health->startingEnergy};
  };
  const Numbers base = now();
  Inventory& bag = *Inventory::Instance(world());
  auto item = [&](const char* name) { return ItemManager::Instance(world())->items()[Index(name)]; };
  struct Case {
    const char* item;
    Numbers after;
  };
  // The rows build on each other because earlier items stay in the bag: Hull Plating's row still
  // has the amplifier's 0.2 and adds 20 armor and 40 health. Reordering them means recomputing the
  // later rows.
  const Case cases[] = {
      {"Damage Amplifier", {base.damage + 0.2f, base.armor, base.speed, base.hp, base.energy}},
      {"Hull Plating", {base.damage + 0.2f, base.armor + 20, base.speed, base.hp + 40, base.energy}},
      {"Booster Engine", {base.damage + 0.2f, base.armor + 20, base.speed + 60, base.hp + 40, base.energy}},
      {"Power Core", {base.damage + 0.2f, base.armor + 20, base.speed + 60, base.hp + 40, base.energy + 40}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(bag.Add(item(c.item))) << c.item;
    const Numbers n = now();
    EXPECT_FLOAT_EQ(n.damage, c.after.damage) << c.item;
    EXPECT_FLOAT_EQ(n.armor, c.after.armor) << c.item;
    EXPECT_FLOAT_EQ(n.speed, c.after.speed) << c.item;
    EXPECT_EQ(n.hp, c.after.hp) << c.item;
    EXPECT_EQ(n.energy, c.after.energy) << c.item;
  }
  // A rebuild from the save does not count the bonuses twice.
  bag.LoadItems();
  // Bonuses applied a second time would give base + 80 here.
  EXPECT_EQ(health->startingHealth, base.hp + 40);
  // The order differs on purpose from the order of adding, since each removal must take back only
  // its own share.
  for (const char* name : {"Hull Plating", "Power Core", "Damage Amplifier", "Booster Engine"})
    ASSERT_TRUE(bag.Remove(*item(name))) << name;
  const Numbers back = now();
  EXPECT_FLOAT_EQ(back.damage, base.damage);
  EXPECT_FLOAT_EQ(back.armor, base.armor);
  EXPECT_FLOAT_EQ(back.speed, base.speed);
  EXPECT_EQ(back.hp, base.hp);
  EXPECT_EQ(back.energy, base.energy);

  // A factor that would fall below 1 when the item goes comes back to 1.
  ASSERT_TRUE(bag.Add(item("Damage Amplifier")));
  // Set after Add, which would otherwise raise it. Taking off the amplifier's 0.2 would leave 0.7,
  // below the limit of 1.
  weapon->damageModifier = 0.9f;
  ASSERT_TRUE(bag.Remove(*item("Damage Amplifier")));
  EXPECT_FLOAT_EQ(weapon->damageModifier, 1.0f);
}

// The repair and recharge buttons use the next kit / cell of the bag, in bag order, each with its
// cooldown: a press every frame uses the first at once and the second not before 6 s later.
TEST_F(ShopScenario, TheRepairAndRechargeButtonsUseTheNextItemWithTheirCooldown) {
  ToTheShop();
  Inventory& bag = *Inventory::Instance(world());
  auto item = [&](const char* name) { return ItemManager::Instance(world())->items()[Index(name)]; };
  ASSERT_TRUE(bag.Add(item("Repair Kit")));   // the fresh bag holds one already
  ASSERT_TRUE(bag.Add(item("Energy Cell")));
  ASSERT_TRUE(ui::Click(world(), kShop + "CloseButton"));
  ASSERT_TRUE(ui::Click(world(), "Canvas/MenuMusic/InventoryPanel/ResumeButton"));
  ASSERT_TRUE(RunUntil([&] { return ThirdPersonInput::LocalPlayerInstance(world()) != nullptr; }, 5));
  world().Run(2);
  GameObject* ship = ThirdPersonInput::LocalPlayerInstance(world());
  auto* health = ship->GetComponent<ShipHealth>();
  ASSERT_NE(health, nullptr);
  const std::string repair = "Canvas/PlayerPanel/RepairButton";
  const std::string rechargeButton = "Canvas/PlayerPanel/RechargeButton";
  EXPECT_EQ(ui::LabelText(world(), repair + "/Counter"), "2");
  EXPECT_EQ(ui::LabelText(world(), rechargeButton + "/Counter"), "1");
  auto kits = [&] {
    int n = 0;
    for (const auto& held : bag.items) n += held->name == "Repair Kit";
    return n;
  };
  // The reference outlives the temporary handle because the catalog still holds the item.
  const auto& kit = static_cast<const ConsumableHealth&>(*item("Repair Kit"));

  ASSERT_TRUE(ui::Press(world(), repair, 3));
  world().Run(1);
  EXPECT_EQ(kits(), 1) << "the first kit is used at once";
  EXPECT_EQ(health->healthGain, kit.healthGain) << "and heals";
  EXPECT_EQ(ui::LabelText(world(), repair + "/Counter"), "1");
  // With a 6 s cooldown this is 300 frames at 60 per second, about 5 s after the first use. The
  // 120 frames that follow pass the 6 s mark but stay well short of 12 s.
  world().Run(static_cast<int>((kit.cooldown - 1) * 60));
  EXPECT_EQ(kits(), 1) << "held through the cooldown: nothing more";
  world().Run(2 * 60);
  EXPECT_EQ(kits(), 0) << "the second one after the cooldown";
  EXPECT_EQ(ui::LabelText(world(), repair + "/Counter"), "0");
  ui::Release(world(), 3);
  EXPECT_EQ(Stored().inventoryItems, (std::vector<int>{Index("Twin Laser"), Index("Energy Cell")}));

  // Recharge: the one cell, then nothing.
  const auto& cell = static_cast<const ConsumableEnergy&>(*item("Energy Cell"));
  ASSERT_TRUE(ui::Hold(world(), rechargeButton, 0.1f));
  // Equal to one cell's gain, so holding the button for several frames must not count the cell
  // more than once.
  EXPECT_EQ(health->energyGain, cell.energyGain);
  EXPECT_EQ(ui::LabelText(world(), rechargeButton + "/Counter"), "0");
  EXPECT_EQ(Stored().inventoryItems, std::vector<int>{Index("Twin Laser")});
}

// Gold from a gold cache used in the bag, saved.
TEST_F(ShopScenario, UsingAGoldCacheAddsItsGoldAndTakesItOut) {
  ToTheShop();
  Inventory& bag = *Inventory::Instance(world());
  const auto cache = ItemManager::Instance(world())->items()[Index("Gold Cache")];
  ASSERT_TRUE(bag.Add(cache));
  const int64_t before = lm().state.lithium;
  cache->Use();
  EXPECT_EQ(lm().state.lithium, before + static_cast<const ConsumableGold&>(*cache).goldGain);
  EXPECT_EQ(Stored().lithium, lm().state.lithium);
  // The fresh bag's two items remain; the cache was the third.
  EXPECT_EQ(bag.Count(), 2);
}

// A crate dropped where the ship is pays it 3 to 14 gold once, flies into it and is gone half a
// second later; enemies drop one about every third death, the same ones for the same seed.
TEST_F(ShopScenario, LootCratesPayTheShipThatFliesThroughThemAndDropOneDeathInThree) {
  ToTheShop();
  ASSERT_TRUE(ui::Click(world(), kShop + "CloseButton"));
  ASSERT_TRUE(ui::Click(world(), "Canvas/MenuMusic/InventoryPanel/ResumeButton"));
  ASSERT_TRUE(RunUntil([&] { return ThirdPersonInput::LocalPlayerInstance(world()) != nullptr; }, 5));
  world().Run(2);
  GameObject* ship = ThirdPersonInput::LocalPlayerInstance(world());
  const int64_t before = lm().state.lithium;
  GameObject* crate = world().Instantiate("LootCrate", ship->transform().position(), Quaternion::identity());
  ASSERT_NE(crate, nullptr);
  // Ref turns false when its object is destroyed, which a raw pointer can't show. The pickup
  // pointer must not be read after the 40 frames below.
  Ref<GameObject> alive = crate;
  auto* pickup = crate->GetComponent<ItemPickup>();
  ASSERT_NE(pickup, nullptr);
  world().Run(3);
  ASSERT_TRUE(pickup->pickedUp) << "touched by the ship";
  EXPECT_GE(pickup->paid(), 3);
  EXPECT_LE(pickup->paid(), 14);
  EXPECT_EQ(lm().state.lithium, before + pickup->paid());
  EXPECT_EQ(Stored().lithium, lm().state.lithium);
  EXPECT_NE(ui::LabelText(world(), kNotice).find("Picked up " + std::to_string(pickup->paid()) + " gold"),
            std::string::npos);
  EXPECT_FALSE(pickup->PickUp()) << "a crate pays once";
  // 40 frames are about 0.67 s, enough for the half second even if the touch came in the last of
  // the three frames above.
  world().Run(40);
  EXPECT_FALSE(alive) << "gone half a second after the pick-up";

  // The drop rate, far from the ship.
  GameObject* dropper = world().CreateGameObject("Dropper");
  dropper->transform().SetPosition({0, 500, 0});
  auto* drops = dropper->AddComponent<DropLoots>();
  drops->loot.name = "LootCrate";
  // Crates already in the scene are subtracted, so only the dropper's count.
  const size_t crates0 = world().FindObjectsOfType<ItemPickup>().size();
  for (int i = 0; i < 300; ++i) drops->OnDeath();
  const size_t dropped = world().FindObjectsOfType<ItemPickup>().size() - crates0;
  // One in three of 300 deaths is 100. The limits lie 30 to either side, between three and four
  // standard deviations (about 8.2), so a changed rate fails while ordinary spread passes.
  EXPECT_GT(dropped, 70u);
  EXPECT_LT(dropped, 130u);
  for (ItemPickup* p : world().FindObjectsOfType<ItemPickup>()) EXPECT_NE(p->item, nullptr);
}

}  // namespace
}  // namespace zeph
