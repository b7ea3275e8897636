/*
 * Names value kinds, compares values exactly and renders them as log text. ToString picks the
 * format from the alternative held, passing scalars and strings to Write and arrays to WriteArray,
 * which calls Write per element; PropertiesToString builds on ToString.
 */
#include "platform/net/wire/value.h"

#include <sstream>

namespace zeph::net {

const char* ValueKindName(ValueKind kind) {
  switch (kind) {
    case ValueKind::Nil: return "null";
    case ValueKind::Bool: return "bool";
    case ValueKind::Int: return "int";
    case ValueKind::Float: return "float";
    case ValueKind::String: return "string";
    case ValueKind::Vector3: return "Vector3";
    case ValueKind::Quaternion: return "Quaternion";
    case ValueKind::BoolArray: return "bool[]";
    case ValueKind::IntArray: return "int[]";
    case ValueKind::FloatArray: return "float[]";
    case ValueKind::StringArray: return "string[]";
  }
  return "?";
}

// Nil passes, since a nil property value is how a key gets removed.
bool IsPropertyKind(ValueKind kind) {
  return kind != ValueKind::Vector3 && kind != ValueKind::Quaternion;
}

namespace {
void Write(std::ostringstream& s, bool b) { s << (b ? "True" : "False"); }
void Write(std::ostringstream& s, int i) { s << i; }
// Default stream precision keeps six significant digits: 1234567 prints as 1.23457e+06, so the
// text can't restore the exact value.
void Write(std::ostringstream& s, float f) { s << f; }
void Write(std::ostringstream& s, const std::string& t) { s << '"' << t << '"'; }
template <class T>
void WriteArray(std::ostringstream& s, const std::vector<T>& v) {
  s << '[';
  for (size_t i = 0; i < v.size(); ++i) {
    if (i) s << ", ";
    // The cast turns a vector<bool> element, which may be a proxy object, into a plain bool for
    // the True/False overload.
    Write(s, static_cast<T>(v[i]));
  }
  s << ']';
}
}  // namespace

bool Value::operator==(const Value& o) const {
  // Int 1 and float 1 differ here. Matching kinds also guarantee that the o.get calls below return
  // non-null.
  if (v_.index() != o.v_.index()) return false;
  if (const Vector3* a = get<Vector3>()) {
    const Vector3& b = *o.get<Vector3>();
    return a->x == b.x && a->y == b.y && a->z == b.z;
  }
  if (const Quaternion* a = get<Quaternion>()) {
    const Quaternion& b = *o.get<Quaternion>();
    return a->x == b.x && a->y == b.y && a->z == b.z && a->w == b.w;
  }
  return v_ == o.v_;
}

std::string Value::ToString() const {
  std::ostringstream s;
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        // Branches not taken are discarded per type, so Write needs overloads only for bool, int,
        // float and string.
        if constexpr (std::is_same_v<T, std::monostate>) s << "null";
        else if constexpr (std::is_same_v<T, Vector3>) s << '(' << x.x << ", " << x.y << ", " << x.z << ')';
        else if constexpr (std::is_same_v<T, Quaternion>)
          s << '(' << x.x << ", " << x.y << ", " << x.z << ", " << x.w << ')';
        else if constexpr (std::is_same_v<T, std::vector<bool>> || std::is_same_v<T, std::vector<int>> ||
                           std::is_same_v<T, std::vector<float>> || std::is_same_v<T, std::vector<std::string>>)
          WriteArray(s, x);
        else Write(s, x);
      },
      v_);
  return s.str();
}

std::string PropertiesToString(const Properties& props) {
  std::string out = "{";
  bool first = true;
  // The map is sorted, so equal contents give equal text, such as {a=1, b="x"}; an empty map gives
  // {}.
  for (const auto& [k, v] : props) {
    if (!first) out += ", ";
    first = false;
    out += k;
    out += '=';
    out += v.ToString();
  }
  out += '}';
  return out;
}

}  // namespace zeph::net
