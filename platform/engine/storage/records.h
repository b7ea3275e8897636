// Plain records as XML or JSON text, with no exceptions escaping.
//
// Writers append fields in call order (the stored form keeps that order); readers leave the
// caller's value unchanged when a field is missing, so defaults survive, and report a field of the
// wrong shape by name.
//
// Sections: ParseResult · XML · JSON · text files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>
#include <pugixml.hpp>

namespace zeph {

// ---------------------------------------------------------------- ParseResult
struct ParseResult {
  bool ok = true;
  std::string error;  // empty when ok

  explicit operator bool() const { return ok; }
  static ParseResult Ok() { return {}; }
  static ParseResult Fail(std::string error) { return {false, std::move(error)}; }
};

namespace records {

// ---------------------------------------------------------------- XML
// Parses a whole document. Text in memory is UTF-8 even when its declaration names another
// encoding (as a record built in a UTF-16 string says "utf-16"); text that really is UTF-16 or
// UTF-32 (a byte-order mark or NUL bytes up front) is detected and converted. The declaration
// node is kept, so writing the document again reproduces it.
ParseResult ParseXml(std::string_view text, pugi::xml_document& out);

// Puts <?xml version="1.0" encoding="..."?> first in the document (replacing one already there).
void SetXmlDeclaration(pugi::xml_document& doc, std::string_view encoding);

// Writes the document as UTF-8 text, elements on their own lines indented by indent ("" writes it
// all on one line). A declaration is written only when the document has one. Empty elements are
// written "<name />".
std::string WriteXml(const pugi::xml_document& doc, std::string_view indent = "  ");

void AppendBool(pugi::xml_node parent, const char* name, bool value);  // "true" / "false"
void AppendInt(pugi::xml_node parent, const char* name, int64_t value);  // decimal
void AppendString(pugi::xml_node parent, const char* name, std::string_view value);
// <name><int>1</int><int>2</int></name>, entries in order.
void AppendIntList(pugi::xml_node parent, const char* name, const std::vector<int>& values,
                   const char* itemName = "int");

// Decimal with an optional sign, surrounding white space ignored; false when it is anything else
// or does not fit.
bool ParseWholeNumber(std::string_view text, int64_t& out);
// A value as a log line may quote it: whole when short, otherwise its first maxChars characters
// and its length, so that a huge value never floods the log ("\"abc\"", "\"abcd...\" (10485760
// bytes)"). Control characters are shown as '?'.
std::string Excerpt(std::string_view text, size_t maxChars = 32);

// Readers take the first child element called name. Bool accepts "true", "false", "1", "0";
// numbers are decimal with an optional sign; surrounding white space is ignored.
ParseResult ReadBool(pugi::xml_node parent, const char* name, bool& out);
ParseResult ReadInt(pugi::xml_node parent, const char* name, int& out);
ParseResult ReadInt64(pugi::xml_node parent, const char* name, int64_t& out);
ParseResult ReadString(pugi::xml_node parent, const char* name, std::string& out);
// Replaces out with the list's entries (exactly as many as are stored) when the element exists.
ParseResult ReadIntList(pugi::xml_node parent, const char* name, std::vector<int>& out,
                        const char* itemName = "int");

// ---------------------------------------------------------------- JSON
// Parses a whole document; the error names the byte offset. Comments are not allowed.
ParseResult ParseJson(std::string_view text, nlohmann::json& out);
// indent -1 writes one line. Invalid UTF-8 in strings is replaced, never thrown.
std::string WriteJson(const nlohmann::json& value, int indent = 2);

// Reads object[key] into out. Missing key: ok, out unchanged. Not an object, or a value that does
// not convert to T: an error naming the key.
template <class T>
ParseResult ReadJson(const nlohmann::json& object, std::string_view key, T& out) {
  if (!object.is_object()) return ParseResult::Fail("expected an object holding \"" + std::string(key) + "\"");
  auto it = object.find(key);
  if (it == object.end()) return ParseResult::Ok();
  if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
    if (!it->is_number_integer())
      return ParseResult::Fail("field \"" + std::string(key) + "\": expected a whole number, got " +
                               it->type_name());
  }
  try {
    T value = it->template get<T>();
    out = std::move(value);
  } catch (const nlohmann::json::exception& e) {
    return ParseResult::Fail("field \"" + std::string(key) + "\": " + e.what());
  }
  return ParseResult::Ok();
}

}  // namespace records

// ---------------------------------------------------------------- text files
// Reads a whole file.
ParseResult ReadTextFile(const std::string& path, std::string& out);
// Writes through a temporary file in the same folder and renames it over path, so a crash leaves
// either the old or the new contents.
ParseResult WriteTextFileAtomic(const std::string& path, std::string_view text);

}  // namespace zeph
