/*
 * Runs the loader over small JSON catalogs and checks which records the item and level managers
 * end up holding, in what order and with what defaults. A test writes its files into a temporary
 * asset folder first, then builds a World with both managers and lets Loader::LoadResources fill
 * them. Two tests also keep a settings file across several Worlds, to see how the indices in a
 * save follow a catalog that has changed. The last fixture loads the game's own assets instead and
 * checks that the things they refer to exist.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "content/game_content.h"
#include "game/common/item_manager.h"
#include "game/flow/level_manager.h"
#include "game/flow/loader.h"
#include "platform/core/log.h"
#include "platform/engine/templates.h"
#include "platform/engine/world.h"
#include "support/test_world.h"

namespace zeph {
namespace {

namespace fs = std::filesystem;

// A World on an asset folder of its own, with the two managers the loader fills.
class CatalogTest : public ::testing::Test {
 protected:
  // Makes the subfolder on demand and replaces a file of the same name. The stream is a temporary,
  // so it is closed by the end of the statement and the text is on disk before a later Load reads
  // it.
  void Write(const std::string& rel, const std::string& text) {
    fs::create_directories((fs::path(assets.str()) / rel).parent_path());
    std::ofstream(fs::path(assets.str()) / rel) << text;
  }
  // Both managers must exist before LoadResources, which puts the records into them. The scope
  // lasts only for this call, so a test that works on the World directly opens its own.
  void Load() {
    world = std::make_unique<World>(test::TestOptions(1, assets.str()));
    World::Scope scope(*world);
    world->CreateGameObject("ItemManager")->AddComponent<ItemManager>();
    world->CreateGameObject("LevelManager")->AddComponent<LevelManager>();
    Loader::LoadResources(*world);
  }
  // Looked up on each call rather than kept, so it follows `world` when a test replaces it. Valid
  // only once a World with the managers exists.
  ItemManager& im() { return *ItemManager::Instance(*world); }
  LevelManager& lm() { return *LevelManager::Instance(*world); }

  // Declared before `world`, so it is destroyed after it: the folder object outlives the World
  // that reads from it.
  test::TempDir assets;
  std::unique_ptr<World> world;
};

// The files in name order hold ids 5, 1, 3, so file order would give Five, One, Three. Sorting by
// id gives One, Three, Five.
TEST_F(CatalogTest, ItemsAreIndexedByItemIdNotByFile) {
  Write("ItemsDB/a.json", R"({"type": "Item", "itemID": 5, "name": "Five"})");
  Write("ItemsDB/b.json", R"({"type": "Equipment", "itemID": 1, "name": "One"})");
  Write("ItemsDB/c.json", R"({"type": "ConsumableGold", "itemID": 3, "name": "Three", "goldGain": 9})");
  Load();
  ASSERT_EQ(im().items().size(), 3u);
  EXPECT_EQ(im().items()[0]->name, "One");
  EXPECT_EQ(im().items()[1]->name, "Three");
  EXPECT_EQ(im().items()[2]->name, "Five");
  // An index is the position after sorting, not the id: the item with id 5 is at index 2.
  EXPECT_EQ(im().IndexOf(im().items()[2].get()), 2);
  // The "type" string in the file decides which class is created, and fields of that class, such
  // as goldGain, are read too.
  EXPECT_NE(dynamic_cast<const Equipment*>(im().items()[0].get()), nullptr);
  ASSERT_NE(dynamic_cast<const ConsumableGold*>(im().items()[1].get()), nullptr);
  EXPECT_EQ(dynamic_cast<const ConsumableGold*>(im().items()[1].get())->goldGain, 9);
  EXPECT_TRUE(im().itemsList.empty()) << "the working list is cleared";
}

// Ids 30, 10, 20 are chosen so that the three possible orders differ: by file Alpha, Charlie,
// Bravo; by name Alpha, Bravo, Charlie; by id Charlie, Bravo, Alpha.
TEST_F(CatalogTest, MissionsAreOrderedByMissionIdNotByNameOrFile) {
  Write("MissionsDB/1.json", R"({"name": "Alpha", "missionID": 30})");
  Write("MissionsDB/2.json", R"({"name": "Charlie", "missionID": 10})");
  Write("MissionsDB/3.json", R"({"name": "Bravo", "missionID": 20})");
  Load();
  ASSERT_EQ(lm().missionCount(), 3);
  EXPECT_EQ(lm().missions()[0]->name, "Charlie");
  EXPECT_EQ(lm().missions()[1]->name, "Bravo");
  EXPECT_EQ(lm().missions()[2]->name, "Alpha");
  EXPECT_TRUE(lm().missionsList.empty());
}

// The files are written in reverse, so the order found comes from their names and not from when
// they were created. The first hero gives nothing but its type, which leaves every number checked
// below at its default.
TEST_F(CatalogTest, HeroesKeepFileOrderAndANewHeroHasTheDefaultNumbers) {
  Write("HeroesDB/2_b.json", R"({"name": "Second", "ArmorHealth": 99})");
  Write("HeroesDB/1_a.json", R"({"type": "Spacecraft"})");
  Load();
  ASSERT_EQ(im().spacecrafts().size(), 2u);
  const Spacecraft& fresh = *im().spacecrafts()[0];
  EXPECT_EQ(fresh.name, "New Spacecraft");
  EXPECT_EQ(fresh.ArmorHealth, 240);
  EXPECT_EQ(fresh.ArmorDefense, 240.0f);
  EXPECT_EQ(fresh.Energy, 130);
  EXPECT_EQ(fresh.MaxSpeed, 870);
  EXPECT_EQ(fresh.AttackMin, 12);
  EXPECT_EQ(fresh.AttackMax, 18);
  EXPECT_EQ(fresh.CriticalRate, 20);
  EXPECT_EQ(im().spacecrafts()[1]->name, "Second");
}

// Ids 2, 2, 1 must come out as C, A, B. The sort has to be stable: if A and B could swap, the
// indices kept in a save would change meaning between starts.
TEST_F(CatalogTest, EqualKeysKeepFileOrder) {
  Write("ItemsDB/a.json", R"({"itemID": 2, "name": "A"})");
  Write("ItemsDB/b.json", R"({"itemID": 2, "name": "B"})");
  Write("ItemsDB/c.json", R"({"itemID": 1, "name": "C"})");
  Load();
  ASSERT_EQ(im().items().size(), 3u);
  EXPECT_EQ(im().items()[1]->name, "A");
  EXPECT_EQ(im().items()[2]->name, "B");
}

TEST_F(CatalogTest, HeroEquipmentResolvesByItemName) {
  Write("ItemsDB/a.json", R"({"type": "Equipment", "itemID": 1, "name": "Laser", "equipSlot": ["WeaponL", "WeaponR"]})");
  Write("ItemsDB/b.json", R"({"type": "ConsumableHealth", "itemID": 2, "name": "Kit"})");
  Write("HeroesDB/a.json", R"({"name": "Pilot", "equipments": ["Laser", null, "Kit", "Nothing"]})");
  // Opened before Load, because the warning checked at the end is logged during loading.
  LogCapture log;
  Load();
  const Spacecraft& hero = *im().spacecrafts().at(0);
  // Entries that resolve to nothing still take their place, so the position in the list keeps its
  // meaning as a slot.
  ASSERT_EQ(hero.equipments.size(), 4u);
  ASSERT_TRUE(hero.equipments[0].item);
  EXPECT_EQ(hero.equipments[0].item->equipSlot,
            (std::vector<EquipmentSlot>{EquipmentSlot::WeaponL, EquipmentSlot::WeaponR}));
  EXPECT_FALSE(hero.equipments[1].item) << "an empty slot";
  EXPECT_FALSE(hero.equipments[2].item) << "a consumable is not equipment";
  EXPECT_FALSE(hero.equipments[3].item);
  EXPECT_TRUE(log.Contains("Spacecraft Pilot: no equipment item named \"Nothing\""));
}

// One file has a string where a number belongs and one is not JSON at all. Neither stops the good
// file beside them from loading. The hero and mission folders were never created, which counts as
// an empty catalog.
TEST_F(CatalogTest, EmptyFoldersGiveEmptyCatalogsAndBadFilesAreSkipped) {
  Write("ItemsDB/a.json", R"({"itemID": 1, "name": "Good"})");
  Write("ItemsDB/b.json", R"({"itemID": "two"})");
  Write("ItemsDB/c.json", "not json");
  Load();
  ASSERT_EQ(im().items().size(), 1u);
  EXPECT_EQ(im().items()[0]->name, "Good");
  EXPECT_TRUE(im().spacecrafts().empty());
  EXPECT_EQ(lm().missionCount(), 0);
  // With a single item in the catalog the random pick has just one possible result.
  EXPECT_EQ(im().getRandomitem(), im().items()[0]);
}

// A save written against one catalog, loaded again after the catalog gained records with lower
// ids (every index moved): it still means the same items and missions.
TEST_F(CatalogTest, ASaveKeepsMeaningTheSameItemsAfterTheCatalogGainsLowerIds) {
  // The settings file lives in a folder of its own and outlasts each World, which is what carries
  // the save from one start to the next.
  test::TempDir data;
  const std::string settings = (data.path() / "settings.db").string();
  Write("ItemsDB/laser.json", R"({"type": "Equipment", "itemID": 10, "name": "Laser"})");
  Write("ItemsDB/shield.json", R"({"type": "Equipment", "itemID": 20, "name": "Shield"})");
  Write("ItemsDB/kit.json", R"({"type": "ConsumableHealth", "itemID": 30, "name": "Kit"})");
  // The id comes from the letter: a gives 10, b gives 20, c gives 30. The missions are therefore
  // Ma, Mb, Mc at indices 0, 1, 2, with room below 10 for a new one.
  for (const char* m : {"a", "b", "c"})
    Write(std::string("MissionsDB/") + m + ".json",
          std::string(R"({"name": "M)") + m + R"(", "missionID": )" + std::to_string(10 * (m[0] - 'a' + 1)) + "}");

  // Like Load, but with the settings file set, so each call acts as a new start of the game on the
  // same save.
  auto boot = [&] {
    World::Options o = test::TestOptions(1, assets.str());
    o.settingsPath = settings;
    world = std::make_unique<World>(o);
    World::Scope scope(*world);
    world->CreateGameObject("ItemManager")->AddComponent<ItemManager>();
    GameObject* go = world->CreateGameObject("LevelManager");
    go->SetTag("LevelManager");
    go->AddComponent<LevelManager>();
    Loader::LoadResources(*world);
  };
  // Turns indices into names, so that the state before and after can be compared although the
  // numbers differ. A negative index is an empty slot.
  auto names = [&](const std::vector<int>& indices) {
    std::vector<std::string> out;
    for (int i : indices) out.push_back(i < 0 ? "-" : im().GetItem(i) ? im().GetItem(i)->name : "?");
    return out;
  };
  auto missions = [&](const std::vector<int>& indices) {
    std::vector<std::string> out;
    for (int i : indices) out.push_back(lm().GetMission(i) ? lm().GetMission(i)->name : "past the end");
    return out;
  };

  boot();
  {
    // The block ends this scope before the next boot replaces the World it refers to.
    World::Scope scope(*world);
    SaveState& s = lm().state;
    s.inventoryItems = {1, 2, 2};             // Shield, Kit, Kit
    s.equippedItems = {1, -1, -1, 0, 0};      // Shield; Laser in both weapon mounts
    lm().RecordVictory(0, 50);                // Ma won, Mb unlocked
    lm().RecordVictory(1, 100);               // Mb won, Mc unlocked
  }
  const std::vector<std::string> inventory = {"Shield", "Kit", "Kit"};
  const std::vector<std::string> equipped = {"Shield", "-", "-", "Laser", "Laser"};
  const std::vector<std::string> won = {"Ma", "Mb"};
  // Each victory adds the mission won and the one after it, so indices 0,1 and then 1,2 are stored
  // and Mb appears twice.
  const std::vector<std::string> unlocked = {"Ma", "Mb", "Mb", "Mc"};

  // New records sort first: every old index now names another record.
  Write("ItemsDB/cheap.json", R"({"type": "Item", "itemID": 5, "name": "Cheap"})");
  // The ids are now 5, 10, 15, 20, 30: Laser moves from index 0 to 1, Shield from 1 to 3 and Kit
  // from 2 to 4. Each mission moves up by one.
  Write("ItemsDB/mid.json", R"({"type": "Equipment", "itemID": 15, "name": "Mid"})");
  Write("MissionsDB/0.json", R"({"name": "Tutorial", "missionID": 1})");
  LogCapture log;
  boot();
  World::Scope scope(*world);
  const SaveState& s = lm().state;
  EXPECT_EQ(names(s.inventoryItems), inventory);
  EXPECT_EQ(names(s.equippedItems), equipped);
  EXPECT_EQ(missions(s.completedLevels), won);
  EXPECT_EQ(missions(s.unlockedLevels), unlocked);
  EXPECT_EQ(s.completedLevel, 3) << "the mission after Mb is still the next to play";
  EXPECT_TRUE(log.Contains("inventoryItems entry 0 meant item 20 at index 1; that item is now at index 3"));

  // The re-resolved record was stored: a third start needs no repair and means the same.
  LogCapture quiet;
  boot();
  World::Scope again(*world);
  // Read through lm() again, since `s` belongs to the World that boot has just replaced.
  EXPECT_EQ(names(lm().state.inventoryItems), inventory);
  EXPECT_EQ(missions(lm().state.completedLevels), won);
  EXPECT_FALSE(quiet.Contains("Save record:"));
}

// Removing id 1 moves Kept from index 1 to 0. The inventory is a plain list, so the lost entry
// goes and {0, 1} becomes {0}. In the equipment list the position is the slot, so the lost entry
// becomes -1 and Kept stays in the second slot.
TEST_F(CatalogTest, AnItemTheCatalogLostLeavesTheSaveWithAWarning) {
  test::TempDir data;
  World::Options o = test::TestOptions(1, assets.str());
  o.settingsPath = (data.path() / "settings.db").string();
  Write("ItemsDB/a.json", R"({"type": "Equipment", "itemID": 1, "name": "Gone"})");
  Write("ItemsDB/b.json", R"({"type": "Equipment", "itemID": 2, "name": "Kept"})");
  {
    world = std::make_unique<World>(o);
    World::Scope scope(*world);
    world->CreateGameObject("ItemManager")->AddComponent<ItemManager>();
    world->CreateGameObject("LevelManager")->AddComponent<LevelManager>();
    Loader::LoadResources(*world);
    lm().state.inventoryItems = {0, 1};
    lm().state.equippedItems = {0, 1, -1, -1, -1};
    // The state was edited directly, so it has to be written out before this World is replaced.
    lm().Save();
  }
  fs::remove(fs::path(assets.str()) / "ItemsDB/a.json");
  LogCapture log;
  world = std::make_unique<World>(o);
  World::Scope scope(*world);
  world->CreateGameObject("ItemManager")->AddComponent<ItemManager>();
  world->CreateGameObject("LevelManager")->AddComponent<LevelManager>();
  Loader::LoadResources(*world);
  EXPECT_EQ(lm().state.inventoryItems, (std::vector<int>{0})) << "Kept, now at index 0";
  EXPECT_EQ(lm().state.equippedItems, (std::vector<int>{-1, 0, -1, -1, -1}));
  EXPECT_TRUE(log.Contains("meant item 1, which the catalog no longer has; the entry is dropped"));
  EXPECT_TRUE(log.Contains("meant item 1, which the catalog no longer has; the slot is emptied"));
}

// The game's own catalogs.
class ShippedCatalogs : public ::testing::Test {
 protected:
  void SetUp() override {
    World::Scope scope(world);
    content::DefineGameLayers(world);
    world.CreateGameObject("ItemManager")->AddComponent<ItemManager>();
    world.CreateGameObject("LevelManager")->AddComponent<LevelManager>();
    Loader::LoadResources(world);
  }
  World world{test::TestOptions()};
  // Already capturing when SetUp runs, so the "Loaded ..." lines of the catalogs are in it.
  LogCapture log;
};

TEST_F(ShippedCatalogs, HaveHeroesItemsAndMissionsWithPictures) {
  World::Scope scope(world);
  ItemManager& im = *ItemManager::Instance(world);
  LevelManager& lm = *LevelManager::Instance(world);
  ASSERT_GE(im.spacecrafts().size(), 4u);
  ASSERT_GE(lm.missionCount(), 8);
  std::set<std::string> names;
  // One tuple of all the numbers for each hero: if two heroes had the same values, the set would
  // be smaller than the hero list.
  std::set<std::tuple<int, float, int, int, int, int, int>> numbers;
  // An empty reference fails as well as a path with no file under the asset root.
  auto exists = [&](const AssetRef& a) { return !a.empty() && fs::exists(world.assetRoot() + "/" + a.path); };
  for (const auto& hero : im.spacecrafts()) {
    names.insert(hero->name);
    numbers.insert({hero->ArmorHealth, hero->ArmorDefense, hero->Energy, hero->MaxSpeed,
                    hero->AttackMin, hero->AttackMax, hero->CriticalRate});
    EXPECT_TRUE(exists(hero->piloticon)) << hero->name << ": " << hero->piloticon.path;
    EXPECT_EQ(hero->equipments.size(), 5u) << hero->name;
    for (const auto& e : hero->equipments) EXPECT_TRUE(e.item) << hero->name << ": " << e.name;
    EXPECT_TRUE(log.Contains("Loaded Spacecraft " + hero->name));
  }
  EXPECT_EQ(names.size(), im.spacecrafts().size()) << "hero names are distinct";
  EXPECT_EQ(numbers.size(), im.spacecrafts().size()) << "hero numbers are distinct";
  for (const auto& item : im.items()) {
    EXPECT_TRUE(exists(item->icon)) << item->name;
    EXPECT_FALSE(item->description.empty()) << item->name;
    EXPECT_TRUE(log.Contains("Loaded Item " + item->name));
  }
  for (const auto& m : lm.missions()) {
    EXPECT_TRUE(exists(m->enemyPhoto)) << m->name;
    EXPECT_FALSE(m->missionDetails.empty()) << m->name;
    // A mission names its level template as text, so a misspelt name would otherwise show only
    // when the mission is played.
    EXPECT_TRUE(world.templates().Find(m->level.name)) << m->name << ": " << m->level.name;
    EXPECT_TRUE(log.Contains("Loaded Mission " + m->name));
  }
  // The starting items and the fifth slot of an old record name real things.
  ASSERT_GE(im.items().size(), 3u);
  auto* slot4 = dynamic_cast<const Equipment*>(im.GetItem(1));
  ASSERT_NE(slot4, nullptr);
  EXPECT_NE(std::find(slot4->equipSlot.begin(), slot4->equipSlot.end(), EquipmentSlot::WeaponR),
            slot4->equipSlot.end());
}

}  // namespace
}  // namespace zeph
