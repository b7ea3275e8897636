// Items in an online match, played through the window of two game Worlds against a real vesk
// server on loopback: the online shop and bag, a bag skill fired on every client, the repair
// button and the station service reaching every copy of the ship (and refused from anyone but its
// owner), and a kill in both kill feeds, counted once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/combat/ability_manager.h"
#include "game/combat/ship_health.h"
#include "game/economy/mining.h"
#include "game/common/item_manager.h"
#include "game/common/ship_hooks.h"
#include "game/flight/third_person_input.h"
#include "game/items/consumable_manager.h"
#include "game/items/equipment_manager.h"
#include "game/items/loot.h"
#include "game/flow/level_manager.h"
#include "platform/physics/collider.h"
#include "platform/engine/transform.h"
#include "game/items/mp_inventory.h"
#include "game/items/shop.h"
#include "game/ui/kill_feed.h"
#include "platform/engine/game_object.h"
#include "platform/net/client/net_view.h"
#include "platform/net/client/player.h"
#include "platform/render/components/immediate_gui.h"
#include "platform/render/controls/control_bindings.h"
#include "platform/render/input.h"
#include "support/online_match.h"

namespace zeph {


namespace {

using test::GameWorld;
using test::kLobby;
namespace ui = test::ui;

const std::string kShop = "Canvas/MenuMusic/ItemShopPanel/";
const std::string kBag = "Canvas/PlayerPanel/BagButtons/";

class ItemsOnline : public test::OnlineMatchTest {
 protected:
  // Ann (team 1, the master) and Bob (team 2) flying.
  void Start() {
    a = &Join("Ann");
    b = &Join("Bob");
    ASSERT_TRUE(ui::Click(b->world, kLobby + "Slot4/PickButton (4)"));
    Pump(30);
    ASSERT_NO_FATAL_FAILURE(ReadyAndStart());
  }
  static GameObject* Local(GameWorld& g) { return ThirdPersonInput::LocalPlayerInstance(g.world); }
  static int ViewId(GameObject* ship) { return ship->GetComponent<NetView>()->ViewID(); }
  // Client g's copy of the ship with this view id.
  static GameObject* Copy(GameWorld& g, int viewId) {
    World::Scope s(g.world);
    NetView* v = NetView::Find(viewId);
    return v ? &v->gameObject() : nullptr;
  }
  static int Index(GameWorld& g, const std::string& name) {
    const auto& items = ItemManager::Instance(g.world)->items();
    for (size_t i = 0; i < items.size(); ++i)
      if (items[i]->name == name) return static_cast<int>(i);
    return -1;
  }
  // The hangar shows a few seconds into the match; Launch flies.
  void Launch(GameWorld& g) {
    const std::string launch = "Canvas/MenuMusic/InventoryPanel/ResumeButton";
    ASSERT_TRUE(PumpUntil([&] { return Shown(g.world, launch); }));
    EXPECT_FALSE(Shown(g.world, "Canvas/MenuMusic/InventoryPanel/BagPanel")) << "the saved bag stays out of a match";
    ASSERT_TRUE(ui::Click(g.world, launch));
    Pump(2);
  }
  void Buy(GameWorld& g, const std::string& name) {
    const std::string entry = kShop + "ShopItemList/ShopEntry" + std::to_string(Index(g, name));
    ASSERT_TRUE(ui::Click(g.world, entry)) << name;
    Pump(1);
    ASSERT_TRUE(ui::Click(g.world, kShop + "ShopItemDetails/BuyButton")) << name;
    Pump(1);
    ASSERT_TRUE(ui::Click(g.world, kShop + "ShopItemDetails/CloseButton")) << name;
    Pump(1);
  }
  GameWorld* a = nullptr;
  GameWorld* b = nullptr;
};

TEST_F(ItemsOnline, TheShopSellsForTheShipsStockAndABagSkillFiresOnEveryClient) {
  ASSERT_NO_FATAL_FAILURE(Start());
  GameObject* ship = Local(*a);
  auto* stock = ship->GetComponent<Mining>();
  ASSERT_NE(stock, nullptr);
  EXPECT_EQ(stock->refinedMineral, 300) << "a new ship's stock";
  EXPECT_EQ(stock->refinedMetal, 800);
  ship->GetComponent<ShipHealth>()->currentEnergy = 1000;
  // The HUD's Shop button shows inside a friendly base; it opens the hangar and the shop.
  a->gm()->ShowShopBag();
  Pump(2);
  ASSERT_TRUE(Shown(a->world, kShop + "MPShopBag"));
  EXPECT_FALSE(Shown(a->world, kShop + "ShopBag")) << "the saved bag is not for sale online";
  EXPECT_FALSE(Shown(a->world, kShop + "GoldVideoButton")) << "gold buys nothing online";
  EXPECT_EQ(ui::LabelText(a->world, kShop + "StockText"), "300 mineral  800 metal");
  const std::string cloakEntry = kShop + "ShopItemList/ShopEntry" + std::to_string(Index(*a, "Cloak"));
  EXPECT_EQ(ui::LabelText(a->world, cloakEntry + "/MineralPrice"), "195");
  EXPECT_EQ(ui::LabelText(a->world, cloakEntry + "/MetalPrice"), "455");

  ASSERT_NO_FATAL_FAILURE(Buy(*a, "Cloak"));
  EXPECT_EQ(stock->refinedMineral, 105);
  EXPECT_EQ(stock->refinedMetal, 345);
  ASSERT_NO_FATAL_FAILURE(Buy(*a, "Cloak"));  // 195 mineral: too little left
  const std::string notice = ui::LabelText(a->world, "Canvas/Notice/Box/Text");
  EXPECT_EQ(notice.substr(notice.rfind('\n') + 1), "<color=red>Insufficient resources</color>");
  EXPECT_EQ(stock->refinedMineral, 105);
  ASSERT_NO_FATAL_FAILURE(Buy(*a, "Repair Kit"));  // 18 mineral, 42 metal
  MPInventory& bag = *MPInventory::Instance(a->world);
  EXPECT_EQ(bag.items[0] ? bag.items[0]->name : "", "Cloak");
  EXPECT_EQ(bag.items[1] ? bag.items[1]->name : "", "Repair Kit");
  EXPECT_EQ(stock->refinedMineral, 87);
  EXPECT_EQ(stock->refinedMetal, 303);

  // Back to flying: the HUD's row shows the bag; Bob's copy of Ann's ship holds the same skill.
  ASSERT_TRUE(ui::Click(a->world, kShop + "CloseButton"));
  ASSERT_TRUE(ui::Click(a->world, "Canvas/MenuMusic/InventoryPanel/ResumeButton"));
  Pump(2);
  ASSERT_TRUE(Shown(a->world, kBag + "BagSlot1"));
  const int id = ViewId(ship);
  ASSERT_TRUE(PumpUntil([&] {
    GameObject* copy = Copy(*b, id);
    return copy && copy->GetComponent<AbilityManager>()->bagAbilities[0].m_skillPrefab.name == "CloakSkill";
  })) << "Bob's copy did not get the bag skill";
  auto* bobsCopy = Copy(*b, id)->GetComponent<AbilityManager>();
  const int before = bobsCopy->skillObjectsSpawned();
  ASSERT_TRUE(ui::Click(a->world, kBag + "BagSlot1"));
  ASSERT_TRUE(PumpUntil([&] { return bobsCopy->skillObjectsSpawned() == before + 1; }))
      << "the bag skill did not reach Bob";
  EXPECT_EQ(ship->GetComponent<AbilityManager>()->skillObjectsSpawned(), 1);

  // Recycled: the skill leaves Bob's copy too, and the stock gets its share back.
  a->gm()->ShowShopBag();
  Pump(2);
  ASSERT_TRUE(ui::Drag(a->world, kShop + "MPShopBag/Slot1", kShop + "TrashCan"));
  EXPECT_FALSE(bag.items[0]);
  EXPECT_EQ(stock->refinedMineral, 87 + 78);  // sells for 260: 78 mineral, 182 metal
  EXPECT_EQ(stock->refinedMetal, 303 + 182);
  EXPECT_TRUE(PumpUntil([&] { return Copy(*b, id)->GetComponent<AbilityManager>()->bagAbilities[0].m_skillPrefab.empty(); }));
}

// The hangar of a match moves equipment between the ship and the online bag, never the saved bag,
// and every copy of the ship follows the owner's slots.
TEST_F(ItemsOnline, TheOnlineHangarMovesEquipmentThroughTheOnlineBag) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const std::string hangar = "Canvas/MenuMusic/InventoryPanel/";
  const std::string weaponL = hangar + "EquipmentPanel/WeaponL";
  ASSERT_TRUE(PumpUntil([&] { return Shown(a->world, hangar + "ResumeButton"); }));
  ASSERT_TRUE(Shown(a->world, hangar + "MPBagPanel")) << "the hangar shows the online bag in a match";
  EXPECT_FALSE(Shown(a->world, hangar + "BagPanel"));
  EXPECT_FALSE(Shown(a->world, hangar + "GoldText")) << "the online shop charges the stock, not gold";
  EXPECT_EQ(ui::LabelText(a->world, hangar + "StockText"), "300 mineral  800 metal");
  GameObject* ship = Local(*a);
  const int id = ViewId(ship);
  auto* slots = ship->GetComponent<EquipmentManager>();
  const std::shared_ptr<const Equipment> gun = slots->currentEquipment[3];
  ASSERT_NE(gun, nullptr) << "the hero's left gun";
  // What Bob's copy of Ann's ship holds in that slot (each client has its own catalog).
  auto bobsSlot = [&]() -> std::string {
    GameObject* copy = Copy(*b, id);
    const Equipment* held = copy ? copy->GetComponent<EquipmentManager>()->currentEquipment[3].get() : nullptr;
    return held ? held->name : "";
  };
  ASSERT_TRUE(PumpUntil([&] { return bobsSlot() == gun->name; }));
  LevelManager* lm = LevelManager::Instance(a->world);
  const std::vector<int> savedSlots = lm->state.equippedItems, savedBag = lm->state.inventoryItems;
  const std::string stored = a->world.settings().GetString(lm->SAVE_NAME);
  MPInventory& bag = *MPInventory::Instance(a->world);

  // Unequip: into the online bag, shown in the hangar's row; Bob's copy loses the gun.
  ASSERT_TRUE(ui::Click(a->world, weaponL));
  Pump(1);
  EXPECT_EQ(ui::LabelText(a->world, hangar + "ItemDetails/ActionButton"), "Unequip");
  ASSERT_TRUE(ui::Click(a->world, hangar + "ItemDetails/ActionButton"));
  Pump(2);
  EXPECT_EQ(slots->currentEquipment[3], nullptr);
  EXPECT_EQ(bag.items[0], gun);
  auto* shown = ui::Find(a->world, hangar + "MPBagPanel/Slot1")->GetComponent<MPInventorySlot>();
  EXPECT_EQ(shown->item, gun) << "the hangar's bag shows what was unequipped";
  EXPECT_TRUE(PumpUntil([&] { return bobsSlot().empty(); })) << "Bob's copy still holds the gun";

  // Dragged back onto the ship: the bag's position empties, Bob's copy holds the gun again.
  ASSERT_TRUE(ui::Drag(a->world, hangar + "MPBagPanel/Slot1", weaponL));
  Pump(2);
  EXPECT_EQ(slots->currentEquipment[3], gun);
  EXPECT_EQ(bag.Count(), 0);
  EXPECT_EQ(shown->item, nullptr);
  EXPECT_TRUE(PumpUntil([&] { return bobsSlot() == gun->name; })) << "Bob's copy did not get the gun back";

  // A full bag refuses both ways of unequipping, tells the player and loses nothing.
  const auto kit = ItemManager::Instance(a->world)->items()[Index(*a, "Repair Kit")];
  for (int i = 0; i < bag.space; ++i) ASSERT_TRUE(bag.Add(kit));
  Pump(1);
  ASSERT_TRUE(ui::Click(a->world, weaponL));
  Pump(1);
  ASSERT_TRUE(ui::Click(a->world, hangar + "ItemDetails/ActionButton"));
  Pump(1);
  std::string notice = ui::LabelText(a->world, "Canvas/Notice/Box/Text");
  EXPECT_EQ(notice.substr(notice.rfind('\n') + 1), "The bag is full");
  EXPECT_EQ(slots->currentEquipment[3], gun) << "a full bag keeps the gun equipped";
  EXPECT_TRUE(ui::Drag(a->world, weaponL, hangar + "MPBagPanel/Slot2")) << "the bag's widget takes the drop";
  Pump(1);
  notice = ui::LabelText(a->world, "Canvas/Notice/Box/Text");
  EXPECT_NE(notice.find("The bag is full"), notice.rfind("The bag is full"))
      << "the refused drag tells the player too: " << notice;
  EXPECT_EQ(slots->currentEquipment[3], gun);
  EXPECT_EQ(bag.Count(), bag.space);
  for (const auto& held : bag.items) EXPECT_EQ(held, kit);

  // The single-player save is neither changed nor written online.
  EXPECT_EQ(lm->state.equippedItems, savedSlots);
  EXPECT_EQ(lm->state.inventoryItems, savedBag);
  EXPECT_EQ(a->world.settings().GetString(lm->SAVE_NAME), stored);
}

// Keys 4 to 9 press the six bag buttons through the same pointer path as a finger's tap.
TEST_F(ItemsOnline, TheKeysFourToNineUseTheBagSkillsLikeATap) {
  ASSERT_NO_FATAL_FAILURE(Start());
  GameObject* ship = Local(*a);
  const int id = ViewId(ship);
  auto* health = ship->GetComponent<ShipHealth>();
  health->currentEnergy = 1000;
  MPInventory& bag = *MPInventory::Instance(a->world);
  const auto& catalog = ItemManager::Instance(a->world)->items();
  ASSERT_TRUE(bag.Add(catalog[Index(*a, "Cloak")]));
  ASSERT_TRUE(bag.Add(catalog[Index(*a, "Repair Kit")]));
  ASSERT_NO_FATAL_FAILURE(Launch(*a));
  const render::InputBindings keys = render::InputBindings::Defaults();
  for (int i = 0; i < 6; ++i) {
    const std::string key = std::to_string(i + 4);
    EXPECT_EQ(keys.ActionFor("key:" + key), "Bag" + std::to_string(i + 1));
    EXPECT_EQ(ui::LabelText(a->world, kBag + "BagSlot" + std::to_string(i + 1) + "/Key"), key) << "the button shows its key";
  }
  // A key held for a frame and let go, as the window's input mapping hands it to the controls.
  auto tapKey = [&](const std::string& action) {
    ControlInput held;
    held.held[action] = true;
    a->world.ctx<ControlBindings>().SetInput(held);
    Pump(2);
    a->world.ctx<ControlBindings>().SetInput(ControlInput{});
    Pump(2);
  };
  ASSERT_TRUE(PumpUntil([&] {
    GameObject* copy = Copy(*b, id);
    return copy && copy->GetComponent<AbilityManager>()->bagAbilities[0].m_skillPrefab.name == "CloakSkill";
  }));
  auto* bobsCopy = Copy(*b, id)->GetComponent<AbilityManager>();
  const int before = bobsCopy->skillObjectsSpawned();
  tapKey(keys.ActionFor("key:4"));
  EXPECT_EQ(ship->GetComponent<AbilityManager>()->skillObjectsSpawned(), 1) << "key 4 fires the first bag skill";
  EXPECT_TRUE(PumpUntil([&] { return bobsCopy->skillObjectsSpawned() == before + 1; })) << "the skill did not reach Bob";
  // Key 5: the second position's repair kit is used, as a tap uses it.
  health->CancelInvoke("Regenerate");
  health->currentHealth = 10;
  tapKey(keys.ActionFor("key:5"));
  EXPECT_FALSE(bag.items[1]) << "the kit is used";
  EXPECT_EQ(bag.items[0] ? bag.items[0]->name : "", "Cloak") << "a skill stays in the bag";
  EXPECT_TRUE(PumpUntil([&] { return health->currentHealth > 10; })) << "the kit heals";
}

TEST_F(ItemsOnline, RepairsAndStationServiceReachEveryCopyAndOnlyTheOwnerMaySendThem) {
  ASSERT_NO_FATAL_FAILURE(Start());
  GameObject* ship = Local(*a);
  const int id = ViewId(ship);
  ASSERT_TRUE(PumpUntil([&] { return Copy(*b, id) != nullptr; }));
  auto health = [&](GameWorld& g) { return Copy(g, id)->GetComponent<ShipHealth>(); };
  for (GameWorld* g : {a, b}) {
    ShipHealth* h = health(*g);
    for (const char* repeat : {"Regenerate", "RepairShip", "RechargeShip"}) h->CancelInvoke(repeat);
    h->currentHealth = 40;
    h->currentEnergy = 20;
  }
  MPInventory& bag = *MPInventory::Instance(a->world);
  ASSERT_TRUE(bag.Add(ItemManager::Instance(a->world)->items()[Index(*a, "Repair Kit")]));
  Pump(2);
  ASSERT_NO_FATAL_FAILURE(Launch(*a));
  ASSERT_TRUE(ui::Press(a->world, "Canvas/PlayerPanel/RepairButton", 3));
  Pump(1);
  ui::Release(a->world, 3);
  EXPECT_EQ(bag.Count(), 0) << "the kit is used";
  ASSERT_TRUE(PumpUntil([&] { return health(*b)->healthGain == 80; })) << "Bob's copy is not repaired";
  GameObject* effect = Copy(*b, id)->transform().Find("HealVFX") ? &Copy(*b, id)->transform().Find("HealVFX")->gameObject() : nullptr;
  ASSERT_NE(effect, nullptr);
  EXPECT_TRUE(effect->activeSelf()) << "the heal shows on Bob's screen";

  // The station service of a friendly base: 5 % of the hull and 6 % of the energy, on every copy.
  // The team's base serves the ship once a second while it is inside: no more of that for a
  // long while, and what is under way lands first.
  auto* consumables = ship->GetComponent<ConsumableManager>();
  consumables->DelayTime = 1000;
  Pump(30);
  for (GameWorld* g : {a, b}) {
    ShipHealth* h = health(*g);
    for (const char* repeat : {"Regenerate", "RepairShip", "RechargeShip"}) h->CancelInvoke(repeat);
    h->currentHealth = 40;
    h->currentEnergy = 20;
    h->healthGain = h->remaining = h->energyGain = h->remainingenergy = 0;
  }
  const int hull = health(*a)->startingHealth, energy = health(*a)->startingEnergy;
  {
    World::Scope s(a->world);
    consumables->SavedTime = -1000;  // this one service is the test's
    consumables->HealAndRecharge();
  }
  ASSERT_TRUE(PumpUntil([&] { return health(*b)->currentHealth > 40; }));
  EXPECT_FLOAT_EQ(health(*b)->currentHealth, 40 + static_cast<int>(hull * 0.05));
  EXPECT_FLOAT_EQ(health(*b)->currentEnergy, std::min<float>(energy, 20 + static_cast<int>(energy * 0.06)));
  EXPECT_FLOAT_EQ(health(*a)->currentHealth, health(*b)->currentHealth);

  // Bob may not repair or service Ann's ship: his client refuses to send, nothing changes.
  const float hp = health(*a)->currentHealth;
  {
    World::Scope s(b->world);
    NetView* view = NetView::Find(id);
    EXPECT_FALSE(view->RPC("VeskRpcConsume", NetTarget::All, 80, id));
    EXPECT_FALSE(view->RPC("VeskRpcHeal", NetTarget::All, id));
    EXPECT_FALSE(view->RPC("VeskRpcEnergize", NetTarget::All, id));
    EXPECT_FALSE(view->RPC("VeskRpcRecharge", NetTarget::All, 60, id));
  }
  Pump(40);
  EXPECT_FLOAT_EQ(health(*a)->currentHealth, hp);
  EXPECT_EQ(health(*a)->healthGain, 0);
  EXPECT_FLOAT_EQ(health(*b)->currentHealth, hp);
}

TEST_F(ItemsOnline, AKillShowsInBothKillFeedsOnce) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const int ann = ViewId(Local(*a)), bob = ViewId(Local(*b));
  ASSERT_TRUE(PumpUntil([&] { return Copy(*a, bob) && Copy(*b, ann); }));
  Pump(30);  // the names have travelled
  {
    World::Scope s(a->world);
    Copy(*a, bob)->GetComponent<ShipHealth>()->TakeDamage(100000, static_cast<uint32_t>(ann));
  }
  const std::string line = "0.3,0.4,1;Ann|1,1,1; splashed |1,0.4,0.5;Bob";
  auto lines = [&](GameWorld& g) {
    int n = 0;
    const KillMessage& feed = KillMessage::Of(g.world);
    for (const auto& e : feed.messages) n += e.message == line;
    for (const auto& e : feed.queue) n += e.message == line;
    return n;
  };
  ASSERT_TRUE(PumpUntil([&] { return lines(*a) == 1 && lines(*b) == 1; })) << "the kill is not in both feeds";
  Pump(60);
  for (GameWorld* g : {a, b}) {
    EXPECT_EQ(lines(*g), 1) << "counted once";
    EXPECT_EQ(KillMessage::Of(g->world).messages.size() + KillMessage::Of(g->world).queue.size(), 1u);
    // Drawn: the three segments in the immediate pass.
    std::vector<std::string> drawn;
    for (const auto& l : g->world.ctx<ImmediateGui>().labels()) drawn.push_back(l.text);
    EXPECT_NE(std::find(drawn.begin(), drawn.end(), " splashed "), drawn.end());
  }
}

// Loot online: the master alone draws the drop and the crate is the room's; only the master's
// contact counts, and the looter's own client is paid once.
TEST_F(ItemsOnline, LootIsDrawnAndTakenOnceOnTheMaster) {
  ASSERT_NO_FATAL_FAILURE(Start());
  auto dropper = [](GameWorld& g) {
    World::Scope s(g.world);
    GameObject* wreck = g.world.CreateGameObject("Wreck");
    auto* drops = wreck->AddComponent<DropLoots>();
    drops->loot = TemplateRef{"LootCrate"};
    return drops;
  };
  auto crates = [](GameWorld& g) { return g.world.FindObjectsOfType<ItemPickup>(); };
  DropLoots* bobs = dropper(*b);
  for (int i = 0; i < 30; ++i) {
    World::Scope s(b->world);
    bobs->OnDeath();
  }
  Pump(20);
  EXPECT_TRUE(crates(*a).empty() && crates(*b).empty()) << "a client that is not the master draws nothing";
  DropLoots* anns = dropper(*a);
  for (int i = 0; i < 30 && crates(*a).empty(); ++i) {
    World::Scope s(a->world);
    anns->OnDeath();
  }
  ASSERT_EQ(crates(*a).size(), 1u);
  ASSERT_TRUE(PumpUntil([&] { return crates(*b).size() == 1; })) << "Bob does not see the crate";
  ItemPickup* onA = crates(*a)[0];
  ItemPickup* onB = crates(*b)[0];
  ASSERT_TRUE(onA->item && onB->item);
  EXPECT_EQ(onA->item->name, onB->item->name) << "the same item on every client";

  // Bob's ship touching it on Bob's client counts for nothing; Ann's on the master does.
  GameObject* bobsShip = Local(*b);
  bobsShip->SetTag("Team1");  // a team-1 ship: only the master's contact decides
  {
    World::Scope s(b->world);
    bobsShip->GetComponent<ItemLooter>()->OnTriggerEnter(*onB->GetComponent<Collider>());
  }
  Pump(20);
  EXPECT_FALSE(onB->pickedUp);
  const int64_t gold = LevelManager::Instance(a->world)->state.lithium;
  {
    World::Scope s(a->world);
    Local(*a)->GetComponent<ItemLooter>()->OnTriggerEnter(*onA->GetComponent<Collider>());
    Local(*a)->GetComponent<ItemLooter>()->OnTriggerEnter(*onA->GetComponent<Collider>());
  }
  ASSERT_TRUE(PumpUntil([&] { return onB->pickedUp; }));
  EXPECT_EQ(onB->looter.get(), &Copy(*b, ViewId(Local(*a)))->transform());
  const int paid = onA->paid();
  EXPECT_GE(paid, 3);
  EXPECT_LE(paid, 14);
  EXPECT_EQ(LevelManager::Instance(a->world)->state.lithium, gold + paid) << "paid once";
  EXPECT_EQ(onB->paid(), 0) << "Bob is not paid for Ann's crate";
  ASSERT_TRUE(PumpUntil([&] { return crates(*a).empty() && crates(*b).empty(); })) << "the crate stays";
}

}  // namespace
}  // namespace zeph
