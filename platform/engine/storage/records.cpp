/*
 * Turns small records into XML or JSON text and back, and moves such text between memory and disk.
 * Malformed input and I/O errors come back as a ParseResult. The XML readers that can reject a
 * field work on a local value and assign the caller's variable last, so a rejected field leaves it
 * as it was. The integer readers share one strict parser, and error messages quote the bad text
 * through Excerpt to stay short. Text for disk goes to a temporary file first and takes the final
 * name once it is complete.
 */
#include "platform/engine/storage/records.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

namespace zeph {
namespace records {

namespace {

// The result is a view into s, so it must not outlive that text. Input of nothing but white space
// gives an empty view.
std::string_view Trim(std::string_view s) {
  const char* ws = " \t\r\n";
  size_t b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(ws);
  return s.substr(b, e - b + 1);
}

// The whole text must be consumed: " +42 " gives 42, while "42px" fails because parsing stops at
// the 'p'. In that case out has already received 42, so callers must look at the result before
// using out.
bool ParseInteger(std::string_view text, int64_t& out) {
  text = Trim(text);
  // from_chars accepts a minus sign but no plus sign, so a leading plus is dropped here.
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

// Builds the message shared by the scalar readers, for example: element <volume>: "loud" is not a
// 32-bit whole number.
ParseResult BadField(const char* name, std::string_view text, const char* expected) {
  return ParseResult::Fail("element <" + std::string(name) + ">: " + Excerpt(text) + " is not " +
                           expected);
}

// Byte-order marks or NUL bytes in the first four bytes: not UTF-8.
bool LooksWide(std::string_view t) {
  if (t.size() >= 2 && ((t[0] == '\xFF' && t[1] == '\xFE') || (t[0] == '\xFE' && t[1] == '\xFF')))
    return true;
  // Catches wide text without a mark: "<?" in little-endian UTF-16 is 3C 00 3F 00, so the NUL at
  // index 1 gives it away.
  for (size_t i = 0; i < t.size() && i < 4; ++i)
    if (t[i] == '\0') return true;
  return false;
}

}  // namespace

bool ParseWholeNumber(std::string_view text, int64_t& out) { return ParseInteger(text, out); }

std::string Excerpt(std::string_view text, size_t maxChars) {
  const bool cut = text.size() > maxChars;
  // When cut, text[keep] is the first byte left out. If it is a continuation byte, the cut would
  // split a character, so keep steps back to that character's first byte. With a two-byte
  // character at bytes 31 and 32 and a limit of 32, keep becomes 31 and the whole character is
  // dropped.
  size_t keep = std::min(maxChars, text.size());
  // Never end inside a UTF-8 sequence.
  if (cut)
    while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) --keep;
  std::string out = "\"";
  // The unsigned cast matters where char is signed: bytes of 0x80 and up would be negative there,
  // pass the < 0x20 test and turn UTF-8 text into question marks.
  for (char c : text.substr(0, keep)) out += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c;
  if (cut) return out + "...\" (" + std::to_string(text.size()) + " bytes)";
  return out + "\"";
}

ParseResult ParseXml(std::string_view text, pugi::xml_document& out) {
  out.reset();
  pugi::xml_encoding encoding = LooksWide(text) ? pugi::encoding_auto : pugi::encoding_utf8;
  pugi::xml_parse_result r =
      out.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_declaration, encoding);
  if (!r) {
    // pugixml keeps the part of the tree it parsed before the error; clearing it means a failed
    // call leaves an empty document, not half a record.
    out.reset();
    return ParseResult::Fail("XML error at offset " + std::to_string(r.offset) + ": " + r.description());
  }
  return ParseResult::Ok();
}

void SetXmlDeclaration(pugi::xml_document& doc, std::string_view encoding) {
  for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling())
    if (n.type() == pugi::node_declaration) {
      // The loop must stop here, because n no longer belongs to the document and cannot lead to
      // the next sibling.
      doc.remove_child(n);
      break;
    }
  pugi::xml_node decl = doc.prepend_child(pugi::node_declaration);
  decl.append_attribute("version") = "1.0";
  decl.append_attribute("encoding") = std::string(encoding).c_str();
}

std::string WriteXml(const pugi::xml_document& doc, std::string_view indent) {
  std::ostringstream s;
  unsigned flags = pugi::format_no_declaration;  // a declaration node, when present, is written as a node
  flags |= indent.empty() ? pugi::format_raw : pugi::format_indent;
  // The output bytes are UTF-8 whatever encoding the declaration node names.
  doc.save(s, std::string(indent).c_str(), flags, pugi::encoding_utf8);
  std::string text = s.str();
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

void AppendBool(pugi::xml_node parent, const char* name, bool value) {
  parent.append_child(name).text().set(value ? "true" : "false");
}

void AppendInt(pugi::xml_node parent, const char* name, int64_t value) {
  parent.append_child(name).text().set(std::to_string(value).c_str());
}

// The temporary string supplies the terminator that a view may lack; pugixml copies the text, so
// the temporary may die with the statement.
void AppendString(pugi::xml_node parent, const char* name, std::string_view value) {
  parent.append_child(name).text().set(std::string(value).c_str());
}

void AppendIntList(pugi::xml_node parent, const char* name, const std::vector<int>& values,
                   const char* itemName) {
  // The list element is written even for an empty vector, so ReadIntList reads back an empty list
  // instead of keeping the caller's default.
  pugi::xml_node list = parent.append_child(name);
  for (int v : values) AppendInt(list, itemName, v);
}

ParseResult ReadBool(pugi::xml_node parent, const char* name, bool& out) {
  pugi::xml_node n = parent.child(name);
  if (!n) return ParseResult::Ok();
  // Matching is case-sensitive, and an element without text is an error, unlike a missing element.
  std::string_view t = Trim(n.text().get());
  if (t == "true" || t == "1") out = true;
  else if (t == "false" || t == "0") out = false;
  else return BadField(name, t, "true or false");
  return ParseResult::Ok();
}

ParseResult ReadInt64(pugi::xml_node parent, const char* name, int64_t& out) {
  pugi::xml_node n = parent.child(name);
  if (!n) return ParseResult::Ok();
  int64_t v;
  if (!ParseInteger(n.text().get(), v)) return BadField(name, n.text().get(), "a 64-bit whole number");
  out = v;
  return ParseResult::Ok();
}

ParseResult ReadInt(pugi::xml_node parent, const char* name, int& out) {
  pugi::xml_node n = parent.child(name);
  if (!n) return ParseResult::Ok();
  int64_t v;
  // Parsing in 64 bits first lets the range check see the real value: 2147483648 parses and is
  // then refused instead of wrapping to a negative int.
  if (!ParseInteger(n.text().get(), v) || v < std::numeric_limits<int>::min() ||
      v > std::numeric_limits<int>::max())
    return BadField(name, n.text().get(), "a 32-bit whole number");
  out = static_cast<int>(v);
  return ParseResult::Ok();
}

ParseResult ReadString(pugi::xml_node parent, const char* name, std::string& out) {
  pugi::xml_node n = parent.child(name);
  // Text is taken untrimmed. An empty element sets out to an empty string, whereas a missing one
  // leaves it alone.
  if (n) out = n.text().get();
  return ParseResult::Ok();
}

ParseResult ReadIntList(pugi::xml_node parent, const char* name, std::vector<int>& out,
                        const char* itemName) {
  pugi::xml_node list = parent.child(name);
  if (!list) return ParseResult::Ok();
  std::vector<int> values;
  for (pugi::xml_node item : list.children(itemName)) {
    int64_t v;
    // One bad entry rejects the whole list. The number in the message counts from 0, so a bad
    // third entry is reported as entry 2.
    if (!ParseInteger(item.text().get(), v) || v < std::numeric_limits<int>::min() ||
        v > std::numeric_limits<int>::max())
      return ParseResult::Fail("element <" + std::string(name) + "> entry " + std::to_string(values.size()) +
                               ": " + Excerpt(item.text().get()) + " is not a 32-bit whole number");
    values.push_back(static_cast<int>(v));
  }
  out = std::move(values);
  return ParseResult::Ok();
}

ParseResult ParseJson(std::string_view text, nlohmann::json& out) {
  // With exceptions off, the parser marks bad input by returning a discarded value, which carries
  // no position.
  nlohmann::json parsed = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  if (parsed.is_discarded()) {
    // Parse again with exceptions only to learn where it failed.
    try {
      nlohmann::json unused = nlohmann::json::parse(text.begin(), text.end());
      (void)unused;
    } catch (const nlohmann::json::parse_error& e) {
      return ParseResult::Fail("JSON error at offset " + std::to_string(e.byte) + ": " + e.what());
    } catch (const std::exception& e) {
      return ParseResult::Fail(std::string("JSON error: ") + e.what());
    }
    return ParseResult::Fail("JSON error");
  }
  out = std::move(parsed);
  return ParseResult::Ok();
}

std::string WriteJson(const nlohmann::json& value, int indent) {
  return value.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace records

ParseResult ReadTextFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return ParseResult::Fail("cannot open " + path + ": " + std::strerror(errno));
  std::ostringstream s;
  // An empty file is not an error: the failure flag for copying nothing is set on s, not on in.
  s << in.rdbuf();
  if (in.bad()) return ParseResult::Fail("cannot read " + path);
  out = s.str();
  return ParseResult::Ok();
}

ParseResult WriteTextFileAtomic(const std::string& path, std::string_view text) {
  // The process id keeps two running copies from writing into the same temporary file.
  std::string tmp = path + ".tmp-" + std::to_string(::getpid());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return ParseResult::Fail("cannot write " + tmp + ": " + std::strerror(errno));
  const char* p = text.data();
  size_t left = text.size();
  bool ok = true;
  while (left > 0) {
    // write may take fewer bytes than asked or be interrupted by a signal, so the loop goes on
    // from where it stopped. Empty text skips it and produces an empty file.
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  // The data must be on disk before the rename makes it the file's contents.
  ok = ok && ::fsync(fd) == 0;
  // Saved now because the close below may overwrite errno.
  std::string why = ok ? "" : std::strerror(errno);
  ::close(fd);
  std::error_code ec;
  if (!ok) {
    std::filesystem::remove(tmp, ec);
    return ParseResult::Fail("cannot write " + tmp + ": " + why);
  }
  // Both names are in the same folder, so this replaces the old file in one step.
  std::filesystem::rename(tmp, path, ec);
  if (ec) {
    std::filesystem::remove(tmp, ec);
    return ParseResult::Fail("cannot replace " + path + ": " + ec.message());
  }
  return ParseResult::Ok();
}

}  // namespace zeph
