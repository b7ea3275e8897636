#include <gtest/gtest.h>

#include "game/flow/save_state.h"

namespace zeph {
namespace {

// The stored form of a record with some progress, as existing saves hold it.
const char* kStored = R"(<?xml version="1.0" encoding="utf-16"?>
<SaveState xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xmlns:xsd="http://www.w3.org/2001/XMLSchema">
  <policyAgreed>true</policyAgreed>
  <levelsUpdated>true</levelsUpdated>
  <lithium>4294967396</lithium>
  <completedLevel>3</completedLevel>
  <inventoryItems>
    <int>4</int>
    <int>4</int>
  </inventoryItems>
  <equippedItems>
    <int>2</int>
    <int>-1</int>
    <int>-1</int>
    <int>0</int>
    <int>1</int>
  </equippedItems>
  <completedLevels>
    <int>0</int>
    <int>1</int>
    <int>2</int>
  </completedLevels>
  <unlockedLevels />
</SaveState>)";

TEST(SaveState, WritesExactlyTheStoredForm) {
  SaveState s;
  s.policyAgreed = true;
  s.levelsUpdated = true;
  s.lithium = 4294967396LL;
  s.completedLevel = 3;
  s.inventoryItems = {4, 4};
  s.equippedItems = {2, -1, -1, 0, 1};
  s.completedLevels = {0, 1, 2};
  EXPECT_EQ(s.ToXml(), kStored);
}

TEST(SaveState, ReadsTheStoredFormBack) {
  SaveState s;
  ASSERT_TRUE(SaveState::FromXml(kStored, s).ok);
  EXPECT_TRUE(s.policyAgreed);
  EXPECT_EQ(s.lithium, 4294967396LL);
  EXPECT_EQ(s.equippedItems, (std::vector<int>{2, -1, -1, 0, 1}));
  EXPECT_EQ(s.completedLevels, (std::vector<int>{0, 1, 2}));
  EXPECT_TRUE(s.unlockedLevels.empty());
  SaveState again;
  ASSERT_TRUE(SaveState::FromXml(s.ToXml(), again).ok);
  EXPECT_EQ(again, s);
}

TEST(SaveState, MissingElementsKeepDefaultsAndFourSlotsStayFour) {
  SaveState s;
  ASSERT_TRUE(SaveState::FromXml(R"(<?xml version="1.0" encoding="utf-16"?>
<SaveState><lithium>7</lithium><equippedItems><int>1</int><int>2</int><int>3</int><int>4</int></equippedItems></SaveState>)",
                                 s)
                  .ok);
  EXPECT_EQ(s.lithium, 7);
  EXPECT_FALSE(s.policyAgreed);
  EXPECT_EQ(s.equippedItems.size(), 4u) << "the four-slot conversion needs to see the old count";
}

TEST(SaveState, UnreadableTextFailsWithoutTouchingTheRecord) {
  for (const char* bad : {"", "not xml", "<Other/>", "<SaveState><lithium>lots</lithium></SaveState>"}) {
    SaveState s;
    s.lithium = 55;
    EXPECT_FALSE(SaveState::FromXml(bad, s).ok) << bad;
    EXPECT_EQ(s.lithium, 55) << bad;
  }
}

}  // namespace
}  // namespace zeph
