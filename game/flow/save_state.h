// SaveState: the player's persistent progress, stored as XML text under one settings key.
// The stored form is fixed (field order, element names, declaration, namespaces): players'
// existing saves must keep loading.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/storage/records.h"

namespace zeph {

struct SaveState {
  bool policyAgreed = false;
  bool levelsUpdated = false;
  int64_t lithium = 100;  // gold
  int completedLevel = 0;
  std::vector<int> inventoryItems;
  std::vector<int> equippedItems = {-1, -1, -1, -1, -1};  // Module1..3, WeaponL, WeaponR
  std::vector<int> completedLevels;
  std::vector<int> unlockedLevels;

  // The stored XML text.
  std::string ToXml() const;
  // Reads the stored text; fields whose element is missing keep the values already in out.
  static ParseResult FromXml(std::string_view text, SaveState& out);

  bool operator==(const SaveState&) const = default;
};

}  // namespace zeph
