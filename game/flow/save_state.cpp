#include "game/flow/save_state.h"

#include <limits>

namespace zeph {

namespace {
constexpr const char* kXsi = "http://www.w3.org/2001/XMLSchema-instance";
constexpr const char* kXsd = "http://www.w3.org/2001/XMLSchema";
constexpr const char* kIds = "catalogIds";

void AppendIds(pugi::xml_node root, const SaveCatalogIds& ids) {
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
  auto list = [&](const char* name, std::optional<std::vector<int>>& out) {
    if (!n.child(name)) return;
    std::vector<int> v;
    if (records::ReadIntList(n, name, v)) out = std::move(v);
  };
  list("inventoryItemIds", ids.inventoryItems);
  list("equippedItemIds", ids.equippedItems);
  list("completedMissionIds", ids.completedLevels);
  list("unlockedMissionIds", ids.unlockedLevels);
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
  if (!list) return;
  std::vector<int> values;
  size_t index = 0;
  for (pugi::xml_node item : list.children("int")) {
    int64_t v = 0;
    if (records::ParseWholeNumber(item.text().get(), v) && v >= std::numeric_limits<int>::min() &&
        v <= std::numeric_limits<int>::max()) {
      values.push_back(static_cast<int>(v));
    } else {
      errors.push_back("element <" + std::string(name) + "> entry " + std::to_string(index) + ": " +
                       records::Excerpt(item.text().get()) + " is not a 32-bit whole number" +
                       (keepSlots ? "; the slot is left empty" : "; the entry is dropped"));
      if (keepSlots) values.push_back(-1);
    }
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
    report.parsed = false;
    report.documentError = r.error;
    return report;
  }
  pugi::xml_node root = doc.child("SaveState");
  if (!root) {
    report.parsed = false;
    report.documentError = "the document has no SaveState element";
    return report;
  }
  SaveState s = out;
  auto field = [&](ParseResult r) {
    if (!r) report.fieldErrors.push_back(r.error + "; the field keeps its default");
  };
  field(records::ReadBool(root, "policyAgreed", s.policyAgreed));
  field(records::ReadBool(root, "levelsUpdated", s.levelsUpdated));
  field(records::ReadInt64(root, "lithium", s.lithium));
  field(records::ReadInt(root, "completedLevel", s.completedLevel));
  ReadListLenient(root, "inventoryItems", s.inventoryItems, false, report.fieldErrors);
  ReadListLenient(root, "equippedItems", s.equippedItems, true, report.fieldErrors);
  ReadListLenient(root, "completedLevels", s.completedLevels, false, report.fieldErrors);
  ReadListLenient(root, "unlockedLevels", s.unlockedLevels, false, report.fieldErrors);
  s.ids = ReadIds(root);
  out = std::move(s);
  return report;
}

ParseResult SaveState::FromXml(std::string_view text, SaveState& out) {
  SaveState s = out;
  ReadReport r = Read(text, s);
  if (!r.parsed) return ParseResult::Fail(r.documentError);
  if (!r.fieldErrors.empty()) return ParseResult::Fail(r.fieldErrors.front());
  out = std::move(s);
  return ParseResult::Ok();
}

}  // namespace zeph
