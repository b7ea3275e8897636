#include "game/flow/save_state.h"

namespace zeph {

namespace {
constexpr const char* kXsi = "http://www.w3.org/2001/XMLSchema-instance";
constexpr const char* kXsd = "http://www.w3.org/2001/XMLSchema";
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
  return records::WriteXml(doc, "  ");
}

ParseResult SaveState::FromXml(std::string_view text, SaveState& out) {
  pugi::xml_document doc;
  if (ParseResult r = records::ParseXml(text, doc); !r) return r;
  pugi::xml_node root = doc.child("SaveState");
  if (!root) return ParseResult::Fail("the document has no SaveState element");
  SaveState s = out;
  for (ParseResult r : {records::ReadBool(root, "policyAgreed", s.policyAgreed),
                        records::ReadBool(root, "levelsUpdated", s.levelsUpdated),
                        records::ReadInt64(root, "lithium", s.lithium),
                        records::ReadInt(root, "completedLevel", s.completedLevel),
                        records::ReadIntList(root, "inventoryItems", s.inventoryItems),
                        records::ReadIntList(root, "equippedItems", s.equippedItems),
                        records::ReadIntList(root, "completedLevels", s.completedLevels),
                        records::ReadIntList(root, "unlockedLevels", s.unlockedLevels)}) {
    if (!r) return r;
  }
  out = std::move(s);
  return ParseResult::Ok();
}

}  // namespace zeph
