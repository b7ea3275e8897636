/*
 * Turns the player's progress into XML text and back, and merges records held by two running
 * copies of the game. ToXml writes the fields and then the optional ids. Read does the reverse and
 * tolerates damage: it collects what did not read in a report instead of stopping there. FromXml
 * is built on Read and turns a reported error into a failure. Merge works on records in memory
 * alone and leaves the ids empty, so they have to be filled in again before the result is written
 * with them.
 */
#include "game/flow/save_state.h"

#include <algorithm>
#include <limits>
#include <map>
#include <tuple>

namespace zeph {

namespace {
constexpr const char* kXsi = "http://www.w3.org/2001/XMLSchema-instance";
constexpr const char* kXsd = "http://www.w3.org/2001/XMLSchema";
constexpr const char* kIds = "catalogIds";

void AppendIds(pugi::xml_node root, const SaveCatalogIds& ids) {
  // With no id set, the text gets no catalogIds element at all.
  if (ids.empty()) return;
  pugi::xml_node n = root.append_child(kIds);
  if (ids.inventoryItems) records::AppendIntList(n, "inventoryItemIds", *ids.inventoryItems);
  if (ids.equippedItems) records::AppendIntList(n, "equippedItemIds", *ids.equippedItems);
  if (ids.completedLevels) records::AppendIntList(n, "completedMissionIds", *ids.completedLevels);
  if (ids.unlockedLevels) records::AppendIntList(n, "unlockedMissionIds", *ids.unlockedLevels);
  if (ids.lastWonMission) records::AppendInt(n, "lastWonMissionId", *ids.lastWonMission);
}

// The ids are a help, never a reason to lose progress: a list that does not read is left out.
SaveCatalogIds ReadIds(pugi::xml_node root) {
  SaveCatalogIds ids;
  pugi::xml_node n = root.child(kIds);
  if (!n) return ids;
  // A list that is absent and one that does not read both end as an unset optional, not as an
  // empty list. Reading into a local keeps a partly read list out of ids.
  auto list = [&](const char* name, std::optional<std::vector<int>>& out) {
    if (!n.child(name)) return;
    std::vector<int> v;
    if (records::ReadIntList(n, name, v)) out = std::move(v);
  };
  list("inventoryItemIds", ids.inventoryItems);
  list("equippedItemIds", ids.equippedItems);
  list("completedMissionIds", ids.completedLevels);
  list("unlockedMissionIds", ids.unlockedLevels);
  // Checked first because v starts at 0: a missing element must not pass for mission id 0.
  if (n.child("lastWonMissionId")) {
    int v = 0;
    if (records::ReadInt(n, "lastWonMissionId", v)) ids.lastWonMission = v;
  }
  return ids;
}

// Reads a list entry by entry; an entry that does not read is dropped, or, with keepSlots,
// becomes -1 so that later entries keep their positions.
void ReadListLenient(pugi::xml_node root, const char* name, std::vector<int>& out, bool keepSlots,
                     std::vector<std::string>& errors) {
  pugi::xml_node list = root.child(name);
  // A missing element leaves out as it was, but an element without entries replaces it with an
  // empty list. The equipment list can therefore come out shorter than five slots, which Merge
  // allows for.
  if (!list) return;
  std::vector<int> values;
  size_t index = 0;
  for (pugi::xml_node item : list.children("int")) {
    int64_t v = 0;
    // The number is parsed as 64 bits and checked before it is narrowed: 3000000000 is a whole
    // number but lies above 2147483647, so it is reported instead of turning into some other
    // index.
    if (records::ParseWholeNumber(item.text().get(), v) && v >= std::numeric_limits<int>::min() &&
        v <= std::numeric_limits<int>::max()) {
      values.push_back(static_cast<int>(v));
    } else {
      errors.push_back("element <" + std::string(name) + "> entry " + std::to_string(index) + ": " +
                       records::Excerpt(item.text().get()) + " is not a 32-bit whole number" +
                       (keepSlots ? "; the slot is left empty" : "; the entry is dropped"));
      // With the entries 4, x, 7 the result is 4, -1, 7 when slots are kept and 4, 7 when they are
      // not.
      if (keepSlots) values.push_back(-1);
    }
    // Counts dropped entries too, so the number in a message is the entry's place in the text, not
    // in the result.
    ++index;
  }
  out = std::move(values);
}

}  // namespace

std::string SaveState::ToXml() const {
  pugi::xml_document doc;
  // The record is built as an in-memory (UTF-16) string, so its declaration says so.
  records::SetXmlDeclaration(doc, "utf-16");
  pugi::xml_node root = doc.append_child("SaveState");
  root.append_attribute("xmlns:xsi") = kXsi;
  root.append_attribute("xmlns:xsd") = kXsd;
  // The order of these calls is the order of the elements in the stored text, so moving a line
  // changes the saved form.
  records::AppendBool(root, "policyAgreed", policyAgreed);
  records::AppendBool(root, "levelsUpdated", levelsUpdated);
  records::AppendInt(root, "lithium", lithium);
  records::AppendInt(root, "completedLevel", completedLevel);
  records::AppendIntList(root, "inventoryItems", inventoryItems);
  records::AppendIntList(root, "equippedItems", equippedItems);
  records::AppendIntList(root, "completedLevels", completedLevels);
  records::AppendIntList(root, "unlockedLevels", unlockedLevels);
  AppendIds(root, ids);
  return records::WriteXml(doc, "  ");
}

SaveState::ReadReport SaveState::Read(std::string_view text, SaveState& out) {
  ReadReport report;
  pugi::xml_document doc;
  if (ParseResult r = records::ParseXml(text, doc); !r) {
    // Stray NUL bytes end the text for the parser; without them the rest may read.
    std::string cleaned(text);
    // Counted before the erase: the report names the number, and a zero means a second parse would
    // see the same text.
    const size_t nuls = static_cast<size_t>(std::count(cleaned.begin(), cleaned.end(), '\0'));
    cleaned.erase(std::remove(cleaned.begin(), cleaned.end(), '\0'), cleaned.end());
    if (nuls == 0 || !records::ParseXml(cleaned, doc)) {
      // The error passed on is that of the first parse, of the text as it was stored, even when
      // the cleaned text was tried as well.
      report.parsed = false;
      report.documentError = r.error;
      return report;
    }
    // Recorded as a field error although the text now parses, so the report is not clean and
    // FromXml refuses a text that Read accepts.
    report.fieldErrors.push_back("the text held " + std::to_string(nuls) + " NUL byte(s), which were removed");
    report.fields.push_back("NUL bytes");
  }
  pugi::xml_node root = doc.child("SaveState");
  if (!root) {
    report.parsed = false;
    report.documentError = "the document has no SaveState element";
    return report;
  }
  // Work starts from the caller's values, which is how a missing or unreadable field keeps them.
  // The early returns above come before this, so they leave out untouched.
  SaveState s = out;
  auto field = [&](const char* name, ParseResult r) {
    if (r) return;
    report.fieldErrors.push_back(r.error + "; the field keeps its default");
    report.fields.push_back(name);
  };
  field("policyAgreed", records::ReadBool(root, "policyAgreed", s.policyAgreed));
  field("levelsUpdated", records::ReadBool(root, "levelsUpdated", s.levelsUpdated));
  field("lithium", records::ReadInt64(root, "lithium", s.lithium));
  field("completedLevel", records::ReadInt(root, "completedLevel", s.completedLevel));
  // Only the equipment list keeps its slots, because there the position says which slot an item
  // sits in. In the other lists a bad entry can go without changing what the rest mean.
  for (auto [name, list, keepSlots] : {std::tuple{"inventoryItems", &s.inventoryItems, false},
                                       std::tuple{"equippedItems", &s.equippedItems, true},
                                       std::tuple{"completedLevels", &s.completedLevels, false},
                                       std::tuple{"unlockedLevels", &s.unlockedLevels, false}}) {
    // One list can add several errors, yet its name must appear once, so the error count is
    // compared before and after.
    const size_t before = report.fieldErrors.size();
    ReadListLenient(root, name, *list, keepSlots, report.fieldErrors);
    if (report.fieldErrors.size() != before) report.fields.push_back(name);
  }
  // Unreadable ids are not reported: they neither spoil the report nor make FromXml fail.
  s.ids = ReadIds(root);
  out = std::move(s);
  return report;
}

// A sum can overflow only when both numbers have the same sign, so the sign of b tells which end
// was passed: the maximum plus 1 stays the maximum, the minimum plus -1 stays the minimum.
int64_t SaturatingAdd(int64_t a, int64_t b) {
  int64_t out = 0;
  if (__builtin_add_overflow(a, b, &out))
    return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  return out;
}

namespace {


// Entries mine added since base are appended to stored; entries it removed are taken out of it.
std::vector<int> MergeList(const std::vector<int>& stored, const std::vector<int>& base,
                           const std::vector<int>& mine) {
  // Counts are kept rather than a set, so duplicates are matched one by one. With base 3, 3, 5,
  // mine 3, 7 and stored 3, 3, 5, 9, one 3 and the 5 count as removed and 7 as added, which gives
  // 3, 9, 7.
  std::map<int, int> unmatched;  // base entries mine no longer holds
  for (int b : base) ++unmatched[b];
  std::vector<int> added;
  for (int m : mine) {
    auto it = unmatched.find(m);
    if (it != unmatched.end() && it->second > 0) --it->second;
    else added.push_back(m);
  }
  std::vector<int> out;
  for (int t : stored) {
    // What is still counted here are this copy's removals. A removal that finds no entry in
    // stored, because the other copy took it out too, has no effect.
    auto it = unmatched.find(t);
    if (it != unmatched.end() && it->second > 0) --it->second;
    else out.push_back(t);
  }
  out.insert(out.end(), added.begin(), added.end());
  return out;
}

}  // namespace

SaveState SaveState::Merge(const SaveState& stored, const SaveState& base, const SaveState& mine) {
  SaveState out = stored;
  if (mine.policyAgreed != base.policyAgreed) out.policyAgreed = mine.policyAgreed;
  if (mine.levelsUpdated != base.levelsUpdated) out.levelsUpdated = mine.levelsUpdated;
  // The difference of two gold values can itself overflow: apply it in two saturating steps.
  if (mine.lithium != base.lithium) {
    // Applying the difference keeps what the other copy earned: with base 100, mine 40 and stored
    // 500, the delta is -60 and the result 440.
    int64_t delta = 0;
    if (!__builtin_sub_overflow(mine.lithium, base.lithium, &delta)) {
      out.lithium = SaturatingAdd(stored.lithium, delta);
    } else {
      out.lithium = SaturatingAdd(SaturatingAdd(stored.lithium, mine.lithium), -base.lithium);
    }
  }
  // The higher value wins, so a copy that lags behind the stored progress cannot lower it.
  if (mine.completedLevel != base.completedLevel)
    out.completedLevel = std::max(stored.completedLevel, mine.completedLevel);
  out.inventoryItems = MergeList(stored.inventoryItems, base.inventoryItems, mine.inventoryItems);
  out.completedLevels = MergeList(stored.completedLevels, base.completedLevels, mine.completedLevels);
  out.unlockedLevels = MergeList(stored.unlockedLevels, base.unlockedLevels, mine.unlockedLevels);
  // Equipment is merged by position, not as a list. A slot that base lacks counts as empty, and
  // where both copies changed the same slot, mine wins.
  for (size_t i = 0; i < mine.equippedItems.size(); ++i) {
    const int before = i < base.equippedItems.size() ? base.equippedItems[i] : -1;
    if (mine.equippedItems[i] == before) continue;
    // A shorter stored list grows with empty slots: with two entries and a change in slot 4, slots
    // 2 and 3 become -1.
    if (out.equippedItems.size() <= i) out.equippedItems.resize(i + 1, -1);
    out.equippedItems[i] = mine.equippedItems[i];
  }
  out.ids = {};  // written again from the catalogs
  return out;
}

ParseResult SaveState::FromXml(std::string_view text, SaveState& out) {
  // Read hands over its result even when some fields failed, so it gets a copy here and out
  // changes only after a read without errors.
  SaveState s = out;
  ReadReport r = Read(text, s);
  if (!r.parsed) return ParseResult::Fail(r.documentError);
  if (!r.fieldErrors.empty()) return ParseResult::Fail(r.fieldErrors.front());
  out = std::move(s);
  return ParseResult::Ok();
}

}  // namespace zeph
