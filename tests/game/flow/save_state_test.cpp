/*
 * Pins down the XML form of the progress record and how reading it deals with damage. ToXml() must
 * reproduce existing saves character for character, and reading must give back an equal record.
 * FromXml() is the strict way in: it reports failure and leaves the record alone when a field does
 * not read. Read() is the forgiving one, which keeps the good fields and lists an error for each
 * bad one.
 */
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

// The gold is 2^32 + 100, so cutting it to 32 bits would leave 100 and fail the comparison. The
// empty unlockedLevels list must come out as a self-closing element, and the layout counts too.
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

// The declaration names utf-16 although the text is an ordinary char string, and reading must
// accept that.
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

// Covers empty text, text that is not XML, a wrong root element and a bad field. The 55 differs
// from the default of 100, so a record that was reset would be noticed as well as one half filled.
TEST(SaveState, UnreadableTextFailsWithoutTouchingTheRecord) {
  for (const char* bad : {"", "not xml", "<Other/>", "<SaveState><lithium>lots</lithium></SaveState>"}) {
    SaveState s;
    s.lithium = 55;
    EXPECT_FALSE(SaveState::FromXml(bad, s).ok) << bad;
    EXPECT_EQ(s.lithium, 55) << bad;
  }
}

TEST(SaveState, CatalogIdsFollowTheFieldsAndRoundTrip) {
  SaveState s;
  s.inventoryItems = {4};
  s.ids.inventoryItems = std::vector<int>{40};
  s.ids.equippedItems = std::vector<int>{-1, -1, -1, 7, 7};
  s.ids.lastWonMission = 3;
  const std::string xml = s.ToXml();
  // The eight fields come first, exactly as before; the ids element is the last child.
  const std::string fields = SaveState{s.policyAgreed, s.levelsUpdated, s.lithium, s.completedLevel,
                                       s.inventoryItems, s.equippedItems, s.completedLevels,
                                       s.unlockedLevels, {}}
                                 .ToXml();
  const std::string close = "</SaveState>";
  ASSERT_EQ(fields.substr(fields.size() - close.size()), close);
  // The closing tag is left out of the comparison, because in xml the ids element stands at that
  // point.
  EXPECT_EQ(xml.substr(0, fields.size() - close.size()), fields.substr(0, fields.size() - close.size()));
  EXPECT_NE(xml.find("<catalogIds>"), std::string::npos);
  SaveState back;
  ASSERT_TRUE(SaveState::FromXml(xml, back).ok);
  EXPECT_EQ(back, s);
}

// The three errors are the gold, the entry x and 99999999999, which does not fit a 32-bit int.
// Inventory entries close up when one is dropped, but equipment depends on position, so the bad
// second slot becomes -1 and the later ones stay where they are.
TEST(SaveState, AFieldThatDoesNotReadResetsOnlyItself) {
  SaveState s;
  const SaveState::ReadReport r = SaveState::Read(R"(<SaveState>
  <policyAgreed>true</policyAgreed><lithium>1e23</lithium><completedLevel>4</completedLevel>
  <inventoryItems><int>3</int><int>x</int><int>5</int></inventoryItems>
  <equippedItems><int>1</int><int>99999999999</int><int>2</int><int>3</int><int>4</int></equippedItems>
  <completedLevels><int>0</int><int>1</int></completedLevels></SaveState>)",
                                                  s);
  EXPECT_TRUE(r.parsed);
  ASSERT_EQ(r.fieldErrors.size(), 3u);
  EXPECT_TRUE(s.policyAgreed);
  EXPECT_EQ(s.lithium, 100) << "gold alone goes back to its default";
  EXPECT_EQ(s.completedLevel, 4);
  EXPECT_EQ(s.inventoryItems, (std::vector<int>{3, 5})) << "a bad entry is dropped";
  EXPECT_EQ(s.equippedItems, (std::vector<int>{1, -1, 2, 3, 4})) << "a bad slot is emptied in place";
  EXPECT_EQ(s.completedLevels, (std::vector<int>{0, 1}));
}

TEST(SaveState, ErrorsQuoteAShortPrefixAndTheLength) {
  SaveState s;
  // 10 * 1024 * 1024 digits plus the x that spoils the number make 10485761 bytes. The message has
  // to stay short however long the stored value is.
  const std::string huge(10 * 1024 * 1024, '7');
  const SaveState::ReadReport r = SaveState::Read("<SaveState><lithium>" + huge + "x</lithium></SaveState>", s);
  ASSERT_EQ(r.fieldErrors.size(), 1u);
  EXPECT_LT(r.fieldErrors[0].size(), 200u);
  EXPECT_NE(r.fieldErrors[0].find("(10485761 bytes)"), std::string::npos) << r.fieldErrors[0];
}

}  // namespace
}  // namespace zeph
