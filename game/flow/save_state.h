// SaveState: the player's persistent progress, stored as XML text under one settings key.
// The stored form is fixed (field order, element names, declaration, namespaces): players'
// existing saves must keep loading.
//
// After the eight fields the record carries one more element, <catalogIds>, which readers of the
// fixed form skip as unknown: the itemID or missionID each stored index meant when it was written.
// A catalog that gains or loses records moves indices; the ids let a load find the same items
// and missions again instead of silently meaning others.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/storage/records.h"

namespace zeph {

// The ids behind a record's indices; -1 stands for an index that names no record (an empty slot,
// the entry one past the last mission). A list whose length does not match its index list is not
// used.
struct SaveCatalogIds {
  std::optional<std::vector<int>> inventoryItems;   // itemIDs
  std::optional<std::vector<int>> equippedItems;    // itemIDs
  std::optional<std::vector<int>> completedLevels;  // missionIDs
  std::optional<std::vector<int>> unlockedLevels;   // missionIDs
  std::optional<int> lastWonMission;  // missionID of mission completedLevel - 1

  bool empty() const {
    return !inventoryItems && !equippedItems && !completedLevels && !unlockedLevels && !lastWonMission;
  }
  bool operator==(const SaveCatalogIds&) const = default;
};

struct SaveState {
  bool policyAgreed = false;
  bool levelsUpdated = false;
  int64_t lithium = 100;  // gold
  int completedLevel = 0;
  std::vector<int> inventoryItems;
  std::vector<int> equippedItems = {-1, -1, -1, -1, -1};  // Module1..3, WeaponL, WeaponR
  std::vector<int> completedLevels;
  std::vector<int> unlockedLevels;
  SaveCatalogIds ids;  // not one of the stored fields: see above

  // The stored XML text.
  std::string ToXml() const;

  // What a read found wrong, field by field.
  struct ReadReport {
    bool parsed = true;  // false: the text is not a readable SaveState document at all
    std::string documentError;
    std::vector<std::string> fieldErrors;  // one line per field (or list entry) that did not read
    std::vector<std::string> fields;       // the names of those fields, each once
    bool clean() const { return parsed && fieldErrors.empty(); }
  };
  // Reads the stored text into out. A field whose element is missing keeps the value already in
  // out; a field that does not read keeps it too and is reported; a list entry that does not
  // read is dropped (an equipment slot becomes empty) and reported. When the document itself does
  // not parse, out is untouched.
  static ReadReport Read(std::string_view text, SaveState& out);
  // Strict form of Read: fails on the first problem, leaving out untouched.
  static ParseResult FromXml(std::string_view text, SaveState& out);

  // Three-way merge for two running copies of the game: stored is what the store holds now
  // (another copy may have written it), base what this copy last read or wrote, mine what this
  // copy holds. Only what this copy changed since base is applied to stored: flags and slots it
  // changed, the gold it gained or spent (saturating), list entries it added or removed, a
  // completedLevel it raised.
  static SaveState Merge(const SaveState& stored, const SaveState& base, const SaveState& mine);

  bool operator==(const SaveState&) const = default;
};

// a + b, held at the ends of the 64-bit range instead of wrapping (gold and counters).
int64_t SaturatingAdd(int64_t a, int64_t b);

}  // namespace zeph
