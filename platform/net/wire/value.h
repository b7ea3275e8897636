// The typed value carried by properties, remote-call arguments, instantiation data and state
// streams. Its kinds (and their order) are those of the room service's NetValue, so a client
// converts between the two alternative by alternative:
//   nil, bool, int (32-bit), float (32-bit), string, Vector3, Quaternion,
//   bool[], int[], float[], string[].
// Properties take every kind but Vector3 and Quaternion; a nil property value removes the key.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/core/math.h"

namespace zeph::net {

enum class ValueKind : uint8_t {
  Nil, Bool, Int, Float, String, Vector3, Quaternion, BoolArray, IntArray, FloatArray, StringArray,
};
const char* ValueKindName(ValueKind kind);
bool IsPropertyKind(ValueKind kind);

class Value {
 public:
  using Storage = std::variant<std::monostate, bool, int, float, std::string, Vector3, Quaternion,
                               std::vector<bool>, std::vector<int>, std::vector<float>,
                               std::vector<std::string>>;

  Value() = default;  // nil
  Value(bool v) : v_(v) {}
  Value(int v) : v_(v) {}
  Value(float v) : v_(v) {}
  Value(double v) : v_(static_cast<float>(v)) {}
  Value(const char* v) : v_(std::string(v ? v : "")) {}
  Value(std::string_view v) : v_(std::string(v)) {}
  Value(std::string v) : v_(std::move(v)) {}
  Value(Vector3 v) : v_(v) {}
  Value(Quaternion v) : v_(v) {}
  Value(std::vector<bool> v) : v_(std::move(v)) {}
  Value(std::vector<int> v) : v_(std::move(v)) {}
  Value(std::vector<float> v) : v_(std::move(v)) {}
  Value(std::vector<std::string> v) : v_(std::move(v)) {}
  explicit Value(Storage s) : v_(std::move(s)) {}

  ValueKind kind() const { return static_cast<ValueKind>(v_.index()); }
  bool isNil() const { return v_.index() == 0; }
  // The value when it holds exactly T, else null.
  template <class T>
  const T* get() const {
    return std::get_if<T>(&v_);
  }
  const Storage& storage() const { return v_; }
  Storage& storage() { return v_; }

  // Equality of kind and exact value (Vector3 and Quaternion component by component, not by
  // the math types' tolerance).
  bool operator==(const Value& o) const;
  bool operator!=(const Value& o) const { return !(*this == o); }

  // Readable form for logs: 5, 1.5, True, "text", (1, 2, 3), [1, 2].
  std::string ToString() const;

 private:
  Storage v_;
};

using Properties = std::map<std::string, Value, std::less<>>;
using Args = std::vector<Value>;

// "{key=value, ...}" in key order, for logs.
std::string PropertiesToString(const Properties& props);

}  // namespace zeph::net
