/*
 * Names, prints and checks the values clients exchange, and implements lookup and merging for
 * property tables. Printing and the empty-array test visit the variant and pick a branch by the
 * held type at compile time, while the kind checks work on the enum derived from the variant's
 * index. A null value has a special role in tables: Merge treats it as a removal, so the property
 * checks let it through.
 */
#include "platform/net/client/value.h"

#include <sstream>

namespace zeph {

const char* NetValueKindName(NetValueKind kind) {
  switch (kind) {
    case NetValueKind::Null: return "null";
    case NetValueKind::Bool: return "bool";
    case NetValueKind::Int: return "int";
    case NetValueKind::Float: return "float";
    case NetValueKind::String: return "string";
    case NetValueKind::Vector3: return "Vector3";
    case NetValueKind::Quaternion: return "Quaternion";
    case NetValueKind::BoolArray: return "bool[]";
    case NetValueKind::IntArray: return "int[]";
    case NetValueKind::FloatArray: return "float[]";
    case NetValueKind::StringArray: return "string[]";
  }
  // Reached only by a number outside the enum, for example one cast from an unknown byte.
  return "?";
}

namespace {
template <class T>
void WriteList(std::ostringstream& s, const std::vector<T>& v) {
  s << '[';
  for (size_t i = 0; i < v.size(); ++i) {
    if (i) s << ", ";
    // Quotes keep the text "5" distinguishable from the number 5 in a log line.
    if constexpr (std::is_same_v<T, std::string>)
      s << '"' << v[i] << '"';
    else if constexpr (std::is_same_v<T, bool>)
      s << (v[i] ? "true" : "false");
    else
      s << v[i];
  }
  s << ']';
}
}  // namespace

std::string NetValue::ToString() const {
  std::ostringstream s;
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>)
          s << "null";
        else if constexpr (std::is_same_v<T, bool>)
          s << (v ? "true" : "false");
        else if constexpr (std::is_same_v<T, std::string>)
          s << '"' << v << '"';
        else if constexpr (std::is_same_v<T, Vector3>)
          s << '(' << v.x << ", " << v.y << ", " << v.z << ')';
        else if constexpr (std::is_same_v<T, Quaternion>)
          s << '(' << v.x << ", " << v.y << ", " << v.z << ", " << v.w << ')';
        else if constexpr (std::is_same_v<T, std::vector<bool>> || std::is_same_v<T, std::vector<int>> ||
                           std::is_same_v<T, std::vector<float>> ||
                           std::is_same_v<T, std::vector<std::string>>)
          WriteList(s, v);
        else
          s << v;
      },
      v_);
  return s.str();
}

bool NetValue::isEmptyArray() const {
  return std::visit(
      [](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        // The array types are listed because std::string has empty() too, and an empty string must
        // not count as an empty array.
        if constexpr (std::is_same_v<T, std::vector<bool>> || std::is_same_v<T, std::vector<int>> ||
                      std::is_same_v<T, std::vector<float>> || std::is_same_v<T, std::vector<std::string>>)
          return v.empty();
        else
          return false;
      },
      v_);
}

bool IsArrayKind(NetValueKind kind) {
  return kind == NetValueKind::BoolArray || kind == NetValueKind::IntArray ||
         kind == NetValueKind::FloatArray || kind == NetValueKind::StringArray;
}

// Null is accepted because it stands for removing a key. The switch has no default, so a compiler
// that checks enum switches can point out a newly added kind.
bool IsPropertyKind(NetValueKind kind) {
  switch (kind) {
    case NetValueKind::Null:
    case NetValueKind::Bool:
    case NetValueKind::Int:
    case NetValueKind::Float:
    case NetValueKind::String:
    case NetValueKind::BoolArray:
    case NetValueKind::IntArray:
    case NetValueKind::FloatArray:
    case NetValueKind::StringArray:
      return true;
    case NetValueKind::Vector3:
    case NetValueKind::Quaternion:
      return false;
  }
  return false;
}

const NetValue* PropertyTable::Find(std::string_view key) const {
  // The map's transparent comparator lets a string_view be looked up without building a
  // std::string.
  auto it = items_.find(key);
  return it == items_.end() ? nullptr : &it->second;
}

bool PropertyTable::Remove(std::string_view key) {
  auto it = items_.find(key);
  if (it == items_.end()) return false;
  items_.erase(it);
  return true;
}

// Keys that changes does not mention stay as they are. Merging {a: null, b: 2} into {a: 1, c: 3}
// gives {b: 2, c: 3}; a null for an absent key does nothing.
void PropertyTable::Merge(const PropertyTable& changes) {
  for (const auto& [k, v] : changes) {
    if (v.isNull())
      Remove(k);
    else
      items_[k] = v;
  }
}

std::vector<std::string> PropertyTable::keys() const {
  std::vector<std::string> out;
  out.reserve(items_.size());
  for (const auto& [k, v] : items_) out.push_back(k);
  return out;
}

// Entries are visited in key order, so with several bad ones the smallest key is reported.
std::string CheckProperties(const PropertyTable& table) {
  for (const auto& [k, v] : table) {
    if (k.empty()) return "a property has an empty key";
    if (!IsPropertyKind(v.kind()))
      return "property \"" + k + "\" has the unsupported type " + NetValueKindName(v.kind());
  }
  return "";
}

}  // namespace zeph
