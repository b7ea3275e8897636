// Values that travel between clients: remote-call arguments, stream entries and custom
// properties. One closed set of kinds, so every transport encodes the same things.
#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/core/math.h"

namespace zeph {

// Index order of NetValue::Storage; part of the wire vocabulary, append only.
enum class NetValueKind : uint8_t {
  Null,
  Bool,
  Int,
  Float,
  String,
  Vector3,
  Quaternion,
  BoolArray,
  IntArray,
  FloatArray,
  StringArray,
};
// "int", "float", "string", "Vector3", "int[]" ...
const char* NetValueKindName(NetValueKind kind);

class NetValue {
 public:
  using Storage = std::variant<std::monostate, bool, int, float, std::string, Vector3, Quaternion,
                               std::vector<bool>, std::vector<int>, std::vector<float>,
                               std::vector<std::string>>;

  NetValue() = default;
  NetValue(std::nullptr_t) {}
  NetValue(bool v) : v_(v) {}
  // Every integer type travels as a 32-bit int, every floating type as a float.
  template <std::integral T>
    requires(!std::same_as<T, bool>)
  NetValue(T v) : v_(static_cast<int>(v)) {}
  template <std::floating_point T>
  NetValue(T v) : v_(static_cast<float>(v)) {}
  NetValue(const char* v) : v_(std::string(v ? v : "")) {}
  NetValue(std::string_view v) : v_(std::string(v)) {}
  NetValue(std::string v) : v_(std::move(v)) {}
  NetValue(Vector3 v) : v_(v) {}
  NetValue(Quaternion v) : v_(v) {}
  NetValue(std::vector<bool> v) : v_(std::move(v)) {}
  NetValue(std::vector<int> v) : v_(std::move(v)) {}
  NetValue(std::vector<float> v) : v_(std::move(v)) {}
  NetValue(std::vector<std::string> v) : v_(std::move(v)) {}

  NetValueKind kind() const { return static_cast<NetValueKind>(v_.index()); }
  bool isNull() const { return v_.index() == 0; }
  // The value when it holds exactly T, else null.
  template <class T>
  const T* get() const {
    return std::get_if<T>(&v_);
  }
  template <class T>
  T* get() {
    return std::get_if<T>(&v_);
  }
  const Storage& storage() const { return v_; }

  // True for an array of no elements, whatever its element kind (wires that do not type empty
  // arrays deliver them as any array kind).
  bool isEmptyArray() const;

  bool operator==(const NetValue& o) const { return v_ == o.v_; }
  // Readable form for log lines: 5, 1.5, "text", (1, 2, 3), [1, 2].
  std::string ToString() const;

 private:
  Storage v_;
};

bool IsArrayKind(NetValueKind kind);

// Kinds a custom property may hold: int, float, bool, string and arrays of them (null removes).
bool IsPropertyKind(NetValueKind kind);

// A custom-property table (string key -> value), iterated in key order.
class PropertyTable {
 public:
  using Map = std::map<std::string, NetValue, std::less<>>;

  PropertyTable() = default;
  PropertyTable(std::initializer_list<std::pair<const std::string, NetValue>> items) : items_(items) {}

  void Set(std::string key, NetValue value) { items_[std::move(key)] = std::move(value); }
  const NetValue* Find(std::string_view key) const;
  bool Contains(std::string_view key) const { return Find(key) != nullptr; }
  // The value when the key holds exactly T, else null.
  template <class T>
  const T* Get(std::string_view key) const {
    const NetValue* v = Find(key);
    return v ? v->get<T>() : nullptr;
  }
  bool Remove(std::string_view key);
  // Applies a change set: each key takes the new value, a null value removes the key.
  void Merge(const PropertyTable& changes);
  void Clear() { items_.clear(); }

  size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  Map::const_iterator begin() const { return items_.begin(); }
  Map::const_iterator end() const { return items_.end(); }
  std::vector<std::string> keys() const;
  bool operator==(const PropertyTable&) const = default;

 private:
  Map items_;
};

// Empty when every entry can travel as a custom property; otherwise what is wrong with the first
// entry that cannot ("property \"pos\" has the unsupported type Vector3").
std::string CheckProperties(const PropertyTable& table);

}  // namespace zeph
