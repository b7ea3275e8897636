/*
 * Checks how the level manager loads, repairs and saves the progress record kept under
 * "VuvidedSave". Most tests put record text into the store, add the manager, which loads during
 * AddComponent, and then compare its state with the text parsed back from the store. Text that
 * cannot be read in full is kept under a backup key while a repaired or default record takes over.
 * The store must be prepared before the manager exists, and a live manager destroyed before the
 * next one is created in the same World, because a second one removes itself without loading.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "game/flow/game_manager.h"
#include "game/flow/level_manager.h"
#include "platform/core/log.h"
#include "platform/engine/storage/settings_store.h"
#include "platform/engine/world.h"
#include "support/test_world.h"

namespace zeph {
namespace {

// A fresh World per test; the level manager is created on demand so a test can prepare the
// store first.
class LevelManagerTest : public test::WorldTest {
 protected:
  // The load runs inside AddComponent, so the returned manager already holds its loaded state and
  // no frame is needed. The tag is set first so that it is in place during that load.
  LevelManager& Create(const char* name = "LevelManager") {
    GameObject* go = world.CreateGameObject(name);
    go->SetTag("LevelManager");
    return *go->AddComponent<LevelManager>();
  }
  std::string Stored() { return world.settings().GetString("VuvidedSave"); }
  // Parses the store's text instead of trusting lm.state, so a save that was skipped shows up as a
  // difference.
  SaveState StoredRecord() {
    SaveState s;
    EXPECT_TRUE(SaveState::FromXml(Stored(), s).ok);
    return s;
  }
  LogCapture log;
};

// With no stored key the manager starts from a default record and saves it at once, so
// StoredRecord() finds one without an explicit save. An empty equipment slot is -1.
TEST_F(LevelManagerTest, AFreshInstallStoresADefaultRecord) {
  LevelManager& lm = Create();
  EXPECT_TRUE(log.Contains("Loading..."));
  EXPECT_EQ(lm.missionLevel, 0);
  EXPECT_EQ(lm.state.lithium, 100);
  EXPECT_TRUE(lm.state.levelsUpdated);
  SaveState stored = StoredRecord();
  EXPECT_EQ(stored.lithium, 100);
  EXPECT_EQ(stored.equippedItems, (std::vector<int>{-1, -1, -1, -1, -1}));
  EXPECT_EQ(LevelManager::Instance(world), &lm);
}

// The stored record has levelsUpdated false, so completedLevel 3 is expanded into the indices 0, 1
// and 2 in both lists. The flag is then saved as true, which keeps the second load at three
// entries instead of six.
TEST_F(LevelManagerTest, AnOldRecordGetsItsLevelListsFilledOnce) {
  SaveState old;
  old.completedLevel = 3;
  world.settings().SetString("VuvidedSave", old.ToXml());
  LevelManager& lm = Create();
  EXPECT_EQ(lm.missionLevel, 3);
  EXPECT_EQ(lm.state.completedLevels, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(lm.state.unlockedLevels, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(StoredRecord(), lm.state);
  // A second start does not fill them again.
  world.DestroyImmediate(&lm.gameObject());
  LevelManager& again = Create();
  EXPECT_EQ(again.state.completedLevels.size(), 3u);
}

TEST_F(LevelManagerTest, AFourSlotRecordComesBackWithFiveTheFifthBeingOne) {
  world.settings().SetString("VuvidedSave", R"(<?xml version="1.0" encoding="utf-16"?>
<SaveState xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xmlns:xsd="http://www.w3.org/2001/XMLSchema">
  <policyAgreed>true</policyAgreed>
  <levelsUpdated>true</levelsUpdated>
  <lithium>777</lithium>
  <completedLevel>2</completedLevel>
  <inventoryItems><int>0</int><int>2</int></inventoryItems>
  <equippedItems><int>4</int><int>-1</int><int>5</int><int>0</int></equippedItems>
  <completedLevels><int>0</int><int>1</int></completedLevels>
  <unlockedLevels><int>0</int><int>1</int><int>2</int></unlockedLevels>
</SaveState>)");
  LevelManager& lm = Create();
  EXPECT_EQ(lm.state.equippedItems, (std::vector<int>{4, -1, 5, 0, 1}));
  EXPECT_TRUE(lm.state.policyAgreed);
  EXPECT_EQ(lm.state.lithium, 777);
  EXPECT_EQ(lm.state.completedLevel, 2);
  EXPECT_EQ(lm.state.inventoryItems, (std::vector<int>{0, 2}));
  EXPECT_EQ(lm.missionLevel, 2);
  // levelsUpdated was not carried over, so the lists were filled again from completedLevel.
  EXPECT_TRUE(lm.state.levelsUpdated);
  // The fill appends without looking for duplicates: the stored 0, 1 stay, and completedLevel 2
  // adds 0, 1 once more.
  EXPECT_EQ(lm.state.completedLevels, (std::vector<int>{0, 1, 0, 1}));
  EXPECT_EQ(StoredRecord().equippedItems.size(), 5u);
  EXPECT_EQ(log.Count("Loading..."), 2) << "loading starts again after the conversion";
}

// Four stored slots are a case of their own, where the fifth becomes 1. Other counts keep their
// order and are padded with -1 or cut after five, so 3, 4 gains three empty slots and the list of
// six loses its 6.
TEST_F(LevelManagerTest, OtherSlotCountsArePaddedOrCut) {
  for (const auto& [stored, expected] :
       std::vector<std::pair<std::string, std::vector<int>>>{
           {"<equippedItems />", {-1, -1, -1, -1, -1}},
           {"<equippedItems><int>3</int><int>4</int></equippedItems>", {3, 4, -1, -1, -1}},
           {"<equippedItems><int>1</int><int>2</int><int>3</int><int>4</int><int>5</int><int>6</int></equippedItems>",
            {1, 2, 3, 4, 5}}}) {
    world.settings().SetString("VuvidedSave", "<SaveState><levelsUpdated>true</levelsUpdated>" + stored + "</SaveState>");
    LevelManager& lm = Create();
    EXPECT_EQ(lm.state.equippedItems, expected) << stored;
    world.DestroyImmediate(&lm.gameObject());
  }
}

// Text cut off inside a tag yields no fields at all, so the 99999 is not taken over. The backup
// key gets a number when the plain one already holds different text.
TEST_F(LevelManagerTest, AnUnreadableRecordIsKeptAsideAndPlayStartsFresh) {
  const std::string broken = "<SaveState><lithium>99999</lith";
  world.settings().SetString("VuvidedSave", broken);
  LevelManager& lm = Create();
  EXPECT_EQ(lm.state.lithium, 100) << "a default record";
  EXPECT_EQ(lm.backupKey(), "VuvidedSave.unreadable");
  EXPECT_EQ(world.settings().GetString("VuvidedSave.unreadable"), broken);
  EXPECT_TRUE(log.Contains("its text is kept under \"VuvidedSave.unreadable\""));
  EXPECT_EQ(StoredRecord().lithium, 100) << "the main key holds a readable record again";

  // A later, different unreadable text never overwrites the first backup.
  world.settings().SetString("VuvidedSave", "garbage");
  world.DestroyImmediate(&lm.gameObject());
  LevelManager& second = Create();
  EXPECT_EQ(second.backupKey(), "VuvidedSave.unreadable.2");
  EXPECT_EQ(world.settings().GetString("VuvidedSave.unreadable"), broken);
  EXPECT_EQ(world.settings().GetString("VuvidedSave.unreadable.2"), "garbage");
}

TEST_F(LevelManagerTest, TheSameUnreadableTextIsBackedUpOnlyOnce) {
  world.ctx<GameManagerStatics>().multiplayer = true;  // saving is off: the main key stays broken
  world.settings().SetString("VuvidedSave", "???");
  for (int i = 0; i < 3; ++i) {
    LevelManager& lm = Create();
    EXPECT_EQ(lm.backupKey(), "VuvidedSave.unreadable");
    world.DestroyImmediate(&lm.gameObject());
  }
  EXPECT_FALSE(world.settings().HasKey("VuvidedSave.unreadable.2"));
  EXPECT_EQ(Stored(), "???") << "nothing is written in multiplayer";
}

// In multiplayer the gold changes in memory, 100 + 500 = 600, while the store keeps 100. A save
// writes the whole state, so the first one afterwards stores 600 - 50 = 550.
TEST_F(LevelManagerTest, MultiplayerGoldIsNotWritten) {
  LevelManager& lm = Create();
  world.ctx<GameManagerStatics>().multiplayer = true;
  lm.AddGold(500);
  EXPECT_EQ(lm.state.lithium, 600);
  EXPECT_EQ(StoredRecord().lithium, 100);
  world.ctx<GameManagerStatics>().multiplayer = false;
  lm.AddGold(-50);
  EXPECT_EQ(StoredRecord().lithium, 550);
}

TEST_F(LevelManagerTest, ASecondManagerRemovesItself) {
  LevelManager& first = Create("First");
  first.state.lithium = 4242;
  LevelManager& second = Create("Second");
  // The removal has taken effect after this frame, so the reference to the second manager must not
  // be used from here on.
  Frames(1);
  EXPECT_EQ(LevelManager::Instance(world), &first);
  EXPECT_EQ(world.Find("Second"), nullptr);
  EXPECT_EQ(first.state.lithium, 4242) << "the second one neither loaded nor saved";
  (void)second;
}

// The readouts cannot be refreshed in this World, and that must not cost the player the save: 100
// + 23 is stored all the same.
TEST_F(LevelManagerTest, SavingRefreshesTheGoldTextsOrSaysWhyNot) {
  LevelManager& lm = Create();
  EXPECT_TRUE(log.Contains("Gold display not refreshed"));
  lm.AddGold(23);
  EXPECT_EQ(StoredRecord().lithium, 123) << "the record is written first";
}

// completedLevel sets the length of the filled lists, so it is limited to 0..10000 before the
// fill. levelsUpdated is absent here, so the fill does run and makes 10000 entries.
TEST_F(LevelManagerTest, AHugeCompletedLevelIsBoundedNotAllocated) {
  world.settings().SetString("VuvidedSave",
                             "<SaveState><completedLevel>2147483647</completedLevel></SaveState>");
  LevelManager& lm = Create();
  EXPECT_EQ(lm.state.completedLevel, LevelManager::kMaxLevels);
  EXPECT_EQ(lm.state.completedLevels.size(), static_cast<size_t>(LevelManager::kMaxLevels));
  EXPECT_TRUE(log.Contains("completedLevel 2147483647 is outside 0..10000"));
}

// Both ways of earning gold stop at INT64_MAX, since signed overflow is undefined in C++.
TEST_F(LevelManagerTest, GoldSaturatesAndNegativeGoldLoadsAsZero) {
  world.settings().SetString("VuvidedSave", "<SaveState><levelsUpdated>true</levelsUpdated><lithium>9223372036854775807</lithium></SaveState>");
  LevelManager& lm = Create();
  lm.AddGold(50);
  EXPECT_EQ(StoredRecord().lithium, INT64_MAX);
  lm.RecordVictory(0, 100);
  EXPECT_EQ(StoredRecord().lithium, INT64_MAX);
  world.DestroyImmediate(&lm.gameObject());

  world.settings().SetString("VuvidedSave", "<SaveState><levelsUpdated>true</levelsUpdated><lithium>-5</lithium></SaveState>");
  LevelManager& again = Create();
  EXPECT_EQ(again.state.lithium, 0);
  EXPECT_TRUE(log.Contains("gold -5 is negative; it loads as 0"));
}

// 1e23 does not read as whole gold, so that field alone returns to 100. levelsUpdated was read as
// true, so the level list is not filled a second time and keeps its three entries.
TEST_F(LevelManagerTest, OneBadFieldKeepsTheRestAndTheOriginalAside) {
  const std::string stored =
      "<SaveState><policyAgreed>true</policyAgreed><levelsUpdated>true</levelsUpdated>"
      "<lithium>1e23</lithium><completedLevel>3</completedLevel>"
      "<completedLevels><int>0</int><int>1</int><int>2</int></completedLevels></SaveState>";
  world.settings().SetString("VuvidedSave", stored);
  LevelManager& lm = Create();
  EXPECT_EQ(lm.state.lithium, 100);
  EXPECT_EQ(lm.state.completedLevel, 3);
  EXPECT_EQ(lm.state.completedLevels, (std::vector<int>{0, 1, 2}));
  EXPECT_TRUE(lm.state.policyAgreed);
  EXPECT_EQ(lm.backupKey(), "VuvidedSave.unreadable");
  EXPECT_EQ(world.settings().GetString("VuvidedSave.unreadable"), stored);
  EXPECT_EQ(StoredRecord(), lm.state) << "the repaired record is stored";
}

// Mission indices start at 0 and completedLevel is one past the index won: winning 2 gives 3 and
// unlocks 2 and 3. The gold, 100 + 150, is stored at once, but displayedGold() leaves out the 150
// until ShowHeldReward().
TEST_F(LevelManagerTest, AVictoryStoresProgressAndRewardTogetherAndShowsTheGoldLater) {
  LevelManager& lm = Create();
  lm.RecordVictory(2, 150);
  const SaveState stored = StoredRecord();
  EXPECT_EQ(stored.lithium, 250);
  EXPECT_EQ(stored.completedLevel, 3);
  EXPECT_EQ(stored.completedLevels, (std::vector<int>{2}));
  EXPECT_EQ(stored.unlockedLevels, (std::vector<int>{2, 3}));
  EXPECT_EQ(lm.displayedGold(), 100) << "the readouts wait for the victory screen";
  lm.ShowHeldReward();
  EXPECT_EQ(lm.displayedGold(), 250);
}

// Another program holding the file's write lock longer than the store waits: the save is refused,
// the player is told, the progress stays and goes in with the next save.
TEST(LevelManagerOnFile, ARefusedSaveIsToldAndTheNextOneCatchesUp) {
  test::TempDir dir;
  World::Options o = test::TestOptions();
  // A real file is needed, because the second connection below has to lock the same database.
  o.settingsPath = (dir.path() / "settings.db").string();
  World world(o);
  World::Scope scope(world);
  GameObject* go = world.CreateGameObject("LevelManager");
  go->SetTag("LevelManager");
  LevelManager& lm = *go->AddComponent<LevelManager>();

  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open(o.settingsPath.c_str(), &holder), SQLITE_OK);
  // BEGIN IMMEDIATE takes the write lock right away instead of at the first write. The manager was
  // created earlier, so its default record is already in the file.
  ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  LogCapture log;
  lm.AddGold(25);
  EXPECT_TRUE(log.Contains("Progress not saved: the settings store refused the write"));
  ASSERT_EQ(world.ctx<PlayerNotices>().pending.size(), 1u);
  EXPECT_NE(world.ctx<PlayerNotices>().pending[0].find("Your progress could not be saved"), std::string::npos);
  sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(holder);

  // The refused 25 stayed in lm.state, so this save writes 100 + 25 + 5 = 130.
  lm.AddGold(5);
  SaveState stored;
  ASSERT_TRUE(SaveState::FromXml(world.settings().GetString("VuvidedSave"), stored).ok);
  EXPECT_EQ(stored.lithium, 130);
}

}  // namespace
}  // namespace zeph
