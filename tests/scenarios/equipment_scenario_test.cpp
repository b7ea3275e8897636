// Equipment played through the real main scene: the hangar's slots by tap and drag, the weapon
// mounts they fill, the save on a real SQLite file across a restart of the program, unknown ids
// in a stored save, and the mission-start steps of the game manager that concern the ship's
// equipment, health and the enemy counts. Also the music of the panels and the "TTS" object.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/combat/ship_health.h"
#include "game/combat/weapon_controller.h"
#include "game/common/item_manager.h"
#include "game/common/part_interfaces.h"
#include "game/flight/third_person_input.h"
#include "game/flow/app_context.h"
#include "game/flow/game_manager.h"
#include "game/flow/game_world.h"
#include "game/flow/level_manager.h"
#include "game/items/equipment_manager.h"
#include "game/items/inventory_slot.h"
#include "game/ui/text_to_speech.h"
#include "platform/audio/audio_source.h"
#include "platform/core/log.h"
#include "platform/engine/storage/settings_store.h"
#include "platform/ui/graphic.h"
#include "support/scenario_steps.h"
#include "support/test_world.h"
#include "support/ui_driver.h"

namespace zeph {
namespace {

using test::GameWorld;
namespace ui = test::ui;

const std::string kHangar = "Canvas/MenuMusic/InventoryPanel/";
const std::string kShipSlots = kHangar + "EquipmentPanel/";
const std::string kBag = kHangar + "BagPanel/";
const std::string kDetails = kHangar + "ItemDetails/";

// An enemy as the game manager's count sees it.
class RoleStandIn : public Component, public EnemyRoleHooks {
 public:
  bool bomber = false, interceptor = false;
  bool IsBomber() const override { return bomber; }
  bool IsInterceptor() const override { return interceptor; }
};

class EquipmentScenario : public test::ScenarioTest {
 protected:
  void StartToTheHangar() {
    ASSERT_NO_FATAL_FAILURE(test::StartToHangar(world(), gm()));
    world().Run(1);
  }

  GameObject* Ship() { return ThirdPersonInput::LocalPlayerInstance(world()); }
  std::vector<std::string> ShipSlots() {
    std::vector<std::string> out;
    for (auto& e : Ship()->GetComponent<EquipmentManager>()->currentEquipment) out.push_back(e ? e->name : "");
    return out;
  }
  // What a slot widget shows: the item's name, or "" with the blank picture.
  std::string Shows(const std::string& path) {
    GameObject* go = ui::Find(world(), path);
    EXPECT_NE(go, nullptr) << path;
    if (!go) return "?";
    auto* slot = go->GetComponent<InventorySlot>();
    const Image* icon = slot->icon.get();
    if (!slot->item) {
      EXPECT_EQ(icon->sprite, slot->blank) << path;
      return "";
    }
    EXPECT_EQ(icon->sprite, slot->item->icon) << path;
    return slot->item->name;
  }
  int Index(const std::string& name) {
    const auto& items = ItemManager::Instance(world())->items();
    for (size_t i = 0; i < items.size(); ++i)
      if (items[i]->name == name) return static_cast<int>(i);
    return -1;
  }
  const Weapon& Mount(int i) { return Ship()->GetComponent<WeaponController>()->Weapons.at(i); }
  const Equipment& Item(const std::string& name) {
    return *ItemManager::Instance(world())->FindEquipment(name);
  }

  LogCapture log;
};

TEST_F(EquipmentScenario, TheHangarEquipsByTapAndDragAndTheShipKeepsItAfterARestart) {
  OpenLevelMap();  // the first consent writes the default wear into the save
  StartToTheHangar();
  const std::vector<std::string> worn = {"Energy Shield", "", "", "Twin Laser", "Pulse Blaster"};
  EXPECT_EQ(ShipSlots(), worn);
  EXPECT_EQ(Mount(0).m_shotPrefab, Item("Twin Laser").shotPrefab);
  EXPECT_FLOAT_EQ(Mount(0).fireRate, Item("Twin Laser").fireRate);
  EXPECT_FLOAT_EQ(Mount(1).fireRate, Item("Pulse Blaster").fireRate);
  EXPECT_EQ(Shows(kShipSlots + "Module1"), "Energy Shield");
  EXPECT_EQ(Shows(kShipSlots + "Module2"), "");
  EXPECT_EQ(Shows(kShipSlots + "WeaponL"), "Twin Laser");
  EXPECT_EQ(Shows(kShipSlots + "WeaponR"), "Pulse Blaster");
  EXPECT_EQ(Shows(kBag + "Slot1"), "Twin Laser");  // the starting items 0 and 2
  EXPECT_EQ(Shows(kBag + "Slot2"), "Repair Kit");
  EXPECT_EQ(Shows(kBag + "Slot3"), "");

  // Tap the left gun: its details, then Unequip: the mount empties, the gun goes to the bag.
  ASSERT_TRUE(ui::Click(world(), kShipSlots + "WeaponL"));
  EXPECT_EQ(ui::LabelText(world(), kDetails + "ActionButton"), "Unequip");
  EXPECT_EQ(ui::LabelText(world(), kDetails + "NameRow/Name"), "Twin Laser");
  EXPECT_EQ(ui::LabelText(world(), kDetails + "Description"), Item("Twin Laser").description);
  ASSERT_TRUE(ui::Click(world(), kDetails + "ActionButton"));
  EXPECT_FALSE(ui::IsPressable(world(), kDetails + "ActionButton")) << "the details close";
  EXPECT_EQ(ShipSlots()[3], "");
  EXPECT_TRUE(Mount(0).m_shotPrefab.empty());
  EXPECT_EQ(Mount(0).bulletCount, 0);
  EXPECT_EQ(Shows(kShipSlots + "WeaponL"), "");
  EXPECT_EQ(Shows(kBag + "Slot3"), "Twin Laser");
  EXPECT_EQ(Stored().equippedItems[3], -1);
  EXPECT_EQ(Stored().inventoryItems, (std::vector<int>{0, 2, 0}));

  // Drag a gun from the bag onto the empty left slot.
  ASSERT_TRUE(ui::Drag(world(), kBag + "Slot1", kShipSlots + "WeaponL"));
  EXPECT_EQ(ShipSlots()[3], "Twin Laser");
  EXPECT_EQ(Mount(0).m_shotPrefab, Item("Twin Laser").shotPrefab);
  EXPECT_EQ(Shows(kShipSlots + "WeaponL"), "Twin Laser");
  EXPECT_EQ(Shows(kBag + "Slot1"), "");
  EXPECT_EQ(Stored().equippedItems[3], Index("Twin Laser"));
  EXPECT_EQ(Stored().inventoryItems, (std::vector<int>{2, 0}));

  // Drag the left gun onto the right one: they swap, mounts and save with them.
  ASSERT_TRUE(ui::Drag(world(), kShipSlots + "WeaponL", kShipSlots + "WeaponR"));
  EXPECT_EQ(ShipSlots()[3], "Pulse Blaster");
  EXPECT_EQ(ShipSlots()[4], "Twin Laser");
  EXPECT_FLOAT_EQ(Mount(0).fireRate, Item("Pulse Blaster").fireRate);
  EXPECT_FLOAT_EQ(Mount(1).fireRate, Item("Twin Laser").fireRate);
  EXPECT_EQ(Shows(kShipSlots + "WeaponL"), "Pulse Blaster");
  EXPECT_EQ(Shows(kShipSlots + "WeaponR"), "Twin Laser");
  EXPECT_EQ(Stored().equippedItems[3], Index("Pulse Blaster"));
  EXPECT_EQ(Stored().equippedItems[4], Index("Twin Laser"));

  // A gun dropped on a module slot is refused: nothing changes.
  const SaveState before = Stored();
  (void)ui::Drag(world(), kShipSlots + "WeaponL", kShipSlots + "Module2");
  EXPECT_EQ(ShipSlots()[1], "");
  EXPECT_EQ(ShipSlots()[3], "Pulse Blaster");
  EXPECT_EQ(Stored(), before);

  // The right gun dragged onto an empty bag slot goes back to the bag.
  ASSERT_TRUE(ui::Drag(world(), kShipSlots + "WeaponR", kBag + "Slot1"));
  EXPECT_EQ(ShipSlots()[4], "");
  EXPECT_TRUE(Mount(1).m_shotPrefab.empty());
  EXPECT_EQ(Shows(kBag + "Slot1"), "Twin Laser");
  EXPECT_EQ(Stored().inventoryItems, (std::vector<int>{2, 0, 0}));

  // Tap it in the bag: its details tell what it is; "Equip" puts it into the free right slot.
  ASSERT_TRUE(ui::Click(world(), kBag + "Slot1"));
  EXPECT_EQ(ui::LabelText(world(), kDetails + "ActionButton"), "Equip");
  EXPECT_EQ(ui::LabelText(world(), kDetails + "Description"), Item("Twin Laser").description);
  ASSERT_TRUE(ui::Click(world(), kDetails + "ActionButton"));
  EXPECT_EQ(ShipSlots()[4], "Twin Laser");
  EXPECT_EQ(Shows(kShipSlots + "WeaponR"), "Twin Laser");
  EXPECT_EQ(Stored().inventoryItems, (std::vector<int>{2, 0}));
  // The bag's grid shows what the bag holds, in order; a consumable offers "Use".
  EXPECT_EQ(Shows(kBag + "Slot1"), "Repair Kit");
  EXPECT_EQ(Shows(kBag + "Slot2"), "Twin Laser");
  ASSERT_TRUE(ui::Click(world(), kBag + "Slot1"));
  EXPECT_EQ(ui::LabelText(world(), kDetails + "ActionButton"), "Use");
  ASSERT_TRUE(ui::Click(world(), kDetails + "CloseButton"));

  // The back key closes open details before it leaves the hangar.
  ASSERT_TRUE(ui::Click(world(), kShipSlots + "WeaponR"));
  ASSERT_TRUE(ui::IsPressable(world(), kDetails + "ActionButton"));
  world().ctx<BackKey>().Press();
  world().Run(2);
  EXPECT_FALSE(ui::IsPressable(world(), kDetails + "ActionButton"));
  EXPECT_EQ(gm().gameState, GameState::PAUSED);
  EXPECT_EQ(ShipSlots()[4], "Twin Laser");

  ASSERT_TRUE(ui::Click(world(), kHangar + "ResumeButton"));
  EXPECT_EQ(gm().gameState, GameState::PLAYING);

  // The program again, on the same file: the ship comes out as it was left.
  const std::vector<std::string> left = {"Energy Shield", "", "", "Pulse Blaster", "Twin Laser"};
  Launch();
  OpenLevelMap();
  StartToTheHangar();
  EXPECT_EQ(ShipSlots(), left);
  EXPECT_FLOAT_EQ(Mount(0).fireRate, Item("Pulse Blaster").fireRate);
  EXPECT_FLOAT_EQ(Mount(1).fireRate, Item("Twin Laser").fireRate);
  EXPECT_EQ(Shows(kShipSlots + "WeaponL"), "Pulse Blaster");
  EXPECT_EQ(Shows(kShipSlots + "WeaponR"), "Twin Laser");
  EXPECT_EQ(Shows(kBag + "Slot2"), "Twin Laser");
}

TEST_F(EquipmentScenario, AStoredSaveWithUnknownIdsLeavesThoseSlotsEmptyAndIsKept) {
  OpenLevelMap();
  // A save from elsewhere: an id past the catalog for the left gun, a repair kit for the right.
  SaveState st = Stored();
  st.equippedItems = {-1, -1, -1, 999, Index("Repair Kit")};
  st.ids = {};
  world().settings().SetString("VuvidedSave", st.ToXml());
  Launch();
  OpenLevelMap();
  StartToTheHangar();
  EXPECT_EQ(ShipSlots(), (std::vector<std::string>(5, "")));
  EXPECT_TRUE(Mount(0).m_shotPrefab.empty());
  EXPECT_TRUE(log.Contains("equippedItems[3] = 999 names no equipment"));
  EXPECT_TRUE(log.Contains("equippedItems[4] = " + std::to_string(Index("Repair Kit")) + " names no equipment"));
  EXPECT_EQ(Stored().equippedItems, (std::vector<int>{-1, -1, -1, 999, Index("Repair Kit")}));
  EXPECT_EQ(Shows(kShipSlots + "WeaponL"), "");
}

TEST_F(EquipmentScenario, MissionStartCopiesTheRoomPlayersEquipmentAndCountsTheEnemyKinds) {
  OpenLevelMap();
  GameObject* record = gm().roomPlayer.get();
  ASSERT_NE(record, nullptr);
  auto* recorded = record->GetComponent<EquipmentManager>();
  EXPECT_EQ(recorded->currentEquipment[3].get(), &Item("Twin Laser")) << "the record loaded the save";
  recorded->currentEquipment[1] = ItemManager::Instance(world())->FindEquipment("Cloak");
  gm().StartGame();
  ASSERT_TRUE(gm().storyPlayer);
  const auto& copied = gm().storyPlayer->GetComponent<EquipmentManager>()->currentEquipment;
  for (int s = 0; s < 5; ++s) EXPECT_EQ(copied[s], recorded->currentEquipment[s]) << "slot " << s;
  world().Run(2);
  EXPECT_FALSE(gm().roomPlayer) << "the record is removed once the ship has it";

  // The count sorts the team-2 objects by the roles their AI reports.
  for (auto [bomber, interceptor] : {std::pair{true, true}, std::pair{false, true}, std::pair{false, false}}) {
    GameObject* enemy = world().CreateGameObject("Enemy");
    enemy->SetTag("Team2");
    auto* role = enemy->AddComponent<RoleStandIn>();
    role->bomber = bomber;
    role->interceptor = interceptor;
  }
  gm().CountEnemies();
  EXPECT_EQ(gm().fighterCount, 2);
  EXPECT_EQ(gm().bomberCount, 1);
}

TEST_F(EquipmentScenario, AReplayedMissionStartsTheKeptShipWithFullHealth) {
  OpenLevelMap();
  StartToTheHangar();
  ASSERT_TRUE(ui::Click(world(), kHangar + "ResumeButton"));
  auto* health = Ship()->GetComponent<ShipHealth>();
  ASSERT_NE(health, nullptr);
  GameObject* ship = Ship();
  health->currentHealth = 10;
  gm().RestartGame();  // a replay in the same run opens the map again
  world().Run(2);
  ASSERT_EQ(gm().gameState, GameState::INLEVELSELECT);
  ASSERT_TRUE(ui::Click(world(), "Canvas/LevelSelectPanel/StartButton"));
  ASSERT_TRUE(RunUntil([&] { return gm().gameStarted; }, 4));
  EXPECT_EQ(Ship(), ship) << "the ship is kept";
  EXPECT_FLOAT_EQ(health->currentHealth, static_cast<float>(health->startingHealth));
}

TEST_F(EquipmentScenario, TheMusicFollowsThePanelsAndSpeechHasItsObject) {
  GameObject* tts = world().Find("TTS");
  ASSERT_NE(tts, nullptr);
  EXPECT_NE(tts->GetComponent<TextToSpeech>(), nullptr);
  auto* music = world().Find("Canvas")->GetComponent<AudioSource>();
  ASSERT_NE(music, nullptr);
  EXPECT_EQ(music->clip.path, "audio/menu_theme.wav");
  EXPECT_TRUE(music->isPlaying());
  OpenLevelMap();
  EXPECT_EQ(music->clip.path, "audio/level_map.wav");
  EXPECT_TRUE(music->isPlaying());
  StartToTheHangar();
  EXPECT_EQ(music->clip.path, "audio/battle_theme.wav") << "the controls show with the hangar";
  EXPECT_TRUE(music->isPlaying());
  gm().RestartGame();
  world().Run(2);
  EXPECT_EQ(music->clip.path, "audio/level_map.wav");
}

}  // namespace
}  // namespace zeph
