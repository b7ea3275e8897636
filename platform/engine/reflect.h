// Declaring reflected types. In the type's .cpp:
//
//   ZEPH_REFLECT(Rigidbody, Component, mass, drag, useGravity, isKinematic)
//   ZEPH_REFLECT_RECORD(Equipment, Item, slot, damage)     // catalog records (not components)
//   ZEPH_REFLECT_STRUCT(SpawnWave, count, delay)           // plain values inside other fields
//   ZEPH_ENUM(GameState, INITIALIZED, PLAYING, PAUSED)     // enum names, values 0, 1, 2, ...
//
// Field names come from the members, so they cannot drift from the code. Reflected fields must
// be public data members of one of the kinds FieldCodec knows (numbers, bool, string, Vector2/3,
// Quaternion, Color, enums, std::vector of any kind, Ref<GameObject>, Ref<Component subclass>,
// TemplateRef, AssetRef, reflected structs).
#pragma once

#include <memory>
#include <string>
#include <type_traits>
#include <typeindex>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/math.h"
#include "platform/engine/game_object.h"
#include "platform/engine/reflection.h"

namespace zeph {

// A template named in data, resolved by name when used.
struct TemplateRef {
  std::string name;
  bool empty() const { return name.empty(); }
  bool operator==(const TemplateRef&) const = default;
};

// An asset (sprite, mesh, audio, font) by path under the asset root.
struct AssetRef {
  std::string path;
  bool empty() const { return path.empty(); }
  bool operator==(const AssetRef&) const = default;
};

// ---------------------------------------------------------------- enums
template <class E>
struct EnumNames {
  static constexpr bool defined = false;
};

namespace detail {
// text is the enumerator list as written in ZEPH_ENUM, for example "INITIALIZED, PLAYING, PAUSED".
// The codec uses a name's position as its value, so the list must follow the enum from 0 upward
// with no gaps.
std::vector<std::string> SplitEnumNames(const char* text);
// A ZEPH_REFLECT_RUNTIME names a field its type does not declare: a programming error.
[[noreturn]] void ReportUnknownRuntimeField(const char* cppType, const char* field);
}

// Use inside namespace zeph.
#define ZEPH_ENUM(Type, ...)                                                   \
  template <>                                                                  \
  struct EnumNames<Type> {                                                     \
    static constexpr bool defined = true;                                      \
    static const std::vector<std::string>& names() {                           \
      static const std::vector<std::string> n = zeph::detail::SplitEnumNames(#__VA_ARGS__); \
      return n;                                                                \
    }                                                                          \
  };

// ---------------------------------------------------------------- codecs
template <class T, class = void>
struct FieldCodec;  // a member of a kind without a codec fails to compile here

namespace detail {
std::string JsonTypeName(const nlohmann::json& v);
// The vector codecs copy the floats into the field only when this returns true, so a list that
// fails leaves the field as it was.
bool ReadFloats(const nlohmann::json& v, float* out, int n, LoadContext& ctx, const char* what);
GameObject* ResolveRefPath(LoadContext& ctx, const std::string& path);
std::string PathOf(const SaveContext& ctx, const Object* target);
// The struct codec dereferences the result, so it must not be null even while an owner type is
// being declared: TypeBuilder::Field calls kind(), which reads the struct's name from here.
const TypeInfo* StructTypeOf(std::type_index t);
}  // namespace detail

// Numbers other than bool. The loaders return straight after ctx.Fail, so a value of the wrong
// kind is reported and the field keeps what it held.
template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_arithmetic_v<T> && !std::is_same_v<T, bool>>> {
  static std::string kind() { return std::is_integral_v<T> ? "int" : "float"; }
  static void Load(T& out, const nlohmann::json& v, LoadContext& ctx) {
    if (!v.is_number()) return ctx.Fail("expected a number, got " + detail::JsonTypeName(v));
    if constexpr (std::is_integral_v<T>) {
      // JSON 3 passes but 3.0 is refused, since the parser keeps it as floating point. A float
      // field takes both.
      if (!v.is_number_integer()) return ctx.Fail("expected a whole number");
      out = static_cast<T>(v.get<long long>());
    } else {
      out = static_cast<T>(v.get<double>());
    }
  }
  static nlohmann::json Save(const T& v, const SaveContext&) { return v; }
  // With hasRefs false, TypeBuilder::Field leaves the field's remap function unset.
  static constexpr bool hasRefs = false;
  static void Remap(T&, const RemapTable&) {}
};

template <>
struct FieldCodec<bool> {
  static std::string kind() { return "bool"; }
  static void Load(bool& out, const nlohmann::json& v, LoadContext& ctx) {
    if (!v.is_boolean()) return ctx.Fail("expected true or false, got " + detail::JsonTypeName(v));
    out = v.get<bool>();
  }
  static nlohmann::json Save(const bool& v, const SaveContext&) { return v; }
  static constexpr bool hasRefs = false;
  static void Remap(bool&, const RemapTable&) {}
};

template <>
struct FieldCodec<std::string> {
  static std::string kind() { return "string"; }
  static void Load(std::string& out, const nlohmann::json& v, LoadContext& ctx) {
    if (!v.is_string()) return ctx.Fail("expected a string, got " + detail::JsonTypeName(v));
    out = v.get<std::string>();
  }
  static nlohmann::json Save(const std::string& v, const SaveContext&) { return v; }
  static constexpr bool hasRefs = false;
  static void Remap(std::string&, const RemapTable&) {}
};

template <>
struct FieldCodec<Vector2> {
  static std::string kind() { return "Vector2"; }
  static void Load(Vector2& out, const nlohmann::json& v, LoadContext& ctx) {
    float f[2];
    if (detail::ReadFloats(v, f, 2, ctx, "[x, y]")) out = {f[0], f[1]};
  }
  static nlohmann::json Save(const Vector2& v, const SaveContext&) { return {v.x, v.y}; }
  static constexpr bool hasRefs = false;
  static void Remap(Vector2&, const RemapTable&) {}
};

template <>
struct FieldCodec<Vector3> {
  static std::string kind() { return "Vector3"; }
  static void Load(Vector3& out, const nlohmann::json& v, LoadContext& ctx) {
    float f[3];
    if (detail::ReadFloats(v, f, 3, ctx, "[x, y, z]")) out = {f[0], f[1], f[2]};
  }
  static nlohmann::json Save(const Vector3& v, const SaveContext&) { return {v.x, v.y, v.z}; }
  static constexpr bool hasRefs = false;
  static void Remap(Vector3&, const RemapTable&) {}
};

template <>
struct FieldCodec<Quaternion> {
  static std::string kind() { return "Quaternion"; }
  // [ex, ey, ez] Euler degrees, or {"quat": [x, y, z, w]}.
  static void Load(Quaternion& out, const nlohmann::json& v, LoadContext& ctx);
  static nlohmann::json Save(const Quaternion& q, const SaveContext&) {
    // nlohmann turns a braced list into an object when each element is a pair starting with a
    // string, so this gives {"quat": [x, y, z, w]}, while the plain numbers in the Vector codecs
    // give an array. The rotation is written without passing through Euler angles.
    return {{"quat", {q.x, q.y, q.z, q.w}}};
  }
  static constexpr bool hasRefs = false;
  static void Remap(Quaternion&, const RemapTable&) {}
};

template <>
struct FieldCodec<Color> {
  static std::string kind() { return "Color"; }
  // [r, g, b] or [r, g, b, a] in 0..1, or "#RRGGBB" / "#RRGGBBAA".
  static void Load(Color& out, const nlohmann::json& v, LoadContext& ctx);
  static nlohmann::json Save(const Color& c, const SaveContext&) { return {c.r, c.g, c.b, c.a}; }
  static constexpr bool hasRefs = false;
  static void Remap(Color&, const RemapTable&) {}
};

template <>
struct FieldCodec<TemplateRef> {
  static std::string kind() { return "template"; }
  static void Load(TemplateRef& out, const nlohmann::json& v, LoadContext& ctx) {
    // null means no template. Save writes an empty name as an empty string, which Load also
    // accepts, so the unset state survives a round trip.
    if (v.is_null()) return void(out.name.clear());
    if (!v.is_string()) return ctx.Fail("expected a template name, got " + detail::JsonTypeName(v));
    out.name = v.get<std::string>();
  }
  static nlohmann::json Save(const TemplateRef& v, const SaveContext&) { return v.name; }
  static constexpr bool hasRefs = false;
  static void Remap(TemplateRef&, const RemapTable&) {}
};

template <>
struct FieldCodec<AssetRef> {
  static std::string kind() { return "asset"; }
  static void Load(AssetRef& out, const nlohmann::json& v, LoadContext& ctx) {
    if (v.is_null()) return void(out.path.clear());
    if (!v.is_string()) return ctx.Fail("expected an asset path, got " + detail::JsonTypeName(v));
    out.path = v.get<std::string>();
  }
  static nlohmann::json Save(const AssetRef& v, const SaveContext&) { return v.path; }
  static constexpr bool hasRefs = false;
  static void Remap(AssetRef&, const RemapTable&) {}
};

template <class E>
struct FieldCodec<E, std::enable_if_t<std::is_enum_v<E>>> {
  static_assert(EnumNames<E>::defined, "declare the enum's names with ZEPH_ENUM");
  static std::string kind() { return "enum"; }
  static void Load(E& out, const nlohmann::json& v, LoadContext& ctx) {
    const auto& names = EnumNames<E>::names();
    // An integer is taken as the position in names: with three names, 0, 1 and 2 pass, while -1
    // and 3 are reported.
    if (v.is_number_integer()) {
      long long i = v.get<long long>();
      if (i < 0 || i >= static_cast<long long>(names.size()))
        return ctx.Fail("enum value " + std::to_string(i) + " out of range");
      out = static_cast<E>(i);
      return;
    }
    if (!v.is_string()) return ctx.Fail("expected an enum name, got " + detail::JsonTypeName(v));
    const std::string s = v.get<std::string>();
    // The match is exact, including case. For GameState, "PAUSED" is found at i = 2 and becomes
    // value 2.
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i] == s) return void(out = static_cast<E>(i));
    std::string list;
    for (auto& n : names) list += (list.empty() ? "" : ", ") + n;
    ctx.Fail("unknown enum name \"" + s + "\" (one of: " + list + ")");
  }
  static nlohmann::json Save(const E& v, const SaveContext&) {
    const auto& names = EnumNames<E>::names();
    // A value without a name is written as its number, so Save does not index past names; Load
    // reports such a number as out of range.
    size_t i = static_cast<size_t>(v);
    return i < names.size() ? nlohmann::json(names[i]) : nlohmann::json(static_cast<long long>(i));
  }
  static constexpr bool hasRefs = false;
  static void Remap(E&, const RemapTable&) {}
};

template <class T>
struct FieldCodec<Ref<T>> {
  static_assert(std::is_base_of_v<Object, T>);
  static std::string kind() { return "ref"; }
  static void Load(Ref<T>& out, const nlohmann::json& v, LoadContext& ctx) {
    // null and "" clear the reference at once; a path is resolved later, and until then the field
    // keeps its earlier value.
    if (v.is_null() || (v.is_string() && v.get<std::string>().empty())) return out.reset();
    if (!v.is_string()) return ctx.Fail("expected an object path, got " + detail::JsonTypeName(v));
    std::string path = v.get<std::string>();
    // Only the field's address is captured, so the field must not move until the deferred list has
    // run. The path is captured by value because the local string ends with this call.
    Ref<T>* slot = &out;
    // The slot lives inside an object of the same document, which outlives resolution.
    ctx.deferred.push_back([slot, path](LoadContext& c) {
      GameObject* go = detail::ResolveRefPath(c, path);
      if (!go) return;
      if constexpr (std::is_same_v<T, GameObject>) {
        *slot = go;
      } else if constexpr (std::is_same_v<T, Transform>) {
        *slot = &go->transform();
      } else {
        // Finds the first matching component on that object, subclasses of T included; its
        // children are not searched.
        T* comp = go->GetComponent<T>();
        if (!comp) return c.Fail("object \"" + path + "\" has no component of the field's type");
        *slot = comp;
      }
    });
  }
  static nlohmann::json Save(const Ref<T>& v, const SaveContext& ctx) {
    // A Ref whose target has been deleted tests false, so it is saved as null just like an unset
    // one.
    if (!v) return nullptr;
    std::string p = detail::PathOf(ctx, v.get());
    return p.empty() ? nlohmann::json(nullptr) : nlohmann::json(p);
  }
  static constexpr bool hasRefs = true;
  static void Remap(Ref<T>& v, const RemapTable& table) {
    if (!v) return;
    // The table leads from original objects to their replacements. A target listed there is
    // swapped; one that is absent keeps its reference. The cast is unchecked, so the replacement
    // must be a T as well.
    auto it = table.find(static_cast<const Object*>(v.get()));
    if (it != table.end()) v = static_cast<T*>(it->second);
  }
};

template <class T>
struct FieldCodec<std::vector<T>> {
  using Elem = FieldCodec<T>;
  static std::string kind() { return "list<" + Elem::kind() + ">"; }
  static void Load(std::vector<T>& out, const nlohmann::json& v, LoadContext& ctx) {
    if (!v.is_array()) return ctx.Fail("expected a list, got " + detail::JsonTypeName(v));
    // Clearing first makes resize build fresh elements, so one that fails to load holds a default,
    // not an old value. The full size is set before the loop because deferred Ref loads keep
    // element addresses, which growing the vector could invalidate.
    out.clear();
    out.resize(v.size());
    const std::string field = ctx.fieldName;
    for (size_t i = 0; i < v.size(); ++i) {
      // Errors name the element: the third entry of waves is reported as waves[2], and a nested
      // list adds another index, waves[2][0]. The plain name is restored after the loop.
      ctx.fieldName = field + "[" + std::to_string(i) + "]";
      Elem::Load(out[i], v[i], ctx);
    }
    ctx.fieldName = field;
  }
  static nlohmann::json Save(const std::vector<T>& v, const SaveContext& ctx) {
    // Made an array explicitly so that an empty list is saved as [], which Load accepts; a default
    // json would be null, which it refuses.
    nlohmann::json a = nlohmann::json::array();
    for (const T& e : v) a.push_back(Elem::Save(e, ctx));
    return a;
  }
  static constexpr bool hasRefs = Elem::hasRefs;
  static void Remap(std::vector<T>& v, const RemapTable& table) {
    for (T& e : v) Elem::Remap(e, table);
  }
};

// Records of a reflected kind held by pointer (catalog records, weapon and module templates):
// a JSON object of the record's fields whose "type" key names the kind, any registered type
// deriving from T (the key may be omitted when T itself is meant and can be created). A list of
// them (std::vector<std::shared_ptr<T>>) so holds records of different kinds.
namespace detail {
// Creates and reads the record; null after ctx.Fail when the kind is unknown, not a T or not
// creatable. A field that fails is reported through ctx.
Reflected* LoadRecordOfKind(std::type_index base, const nlohmann::json& v, LoadContext& ctx);
nlohmann::json SaveRecordOfKind(const Reflected& record, const SaveContext& ctx);
}  // namespace detail

// Types derived from Object are excluded: a shared_ptr would become their owner, while fields
// refer to them through weak Refs.
template <class T>
struct FieldCodec<std::shared_ptr<T>,
                  std::enable_if_t<std::is_base_of_v<Reflected, T> && !std::is_base_of_v<Object, T>>> {
  static std::string kind() { return "record"; }
  static void Load(std::shared_ptr<T>& out, const nlohmann::json& v, LoadContext& ctx) {
    if (v.is_null()) return out.reset();
    // r owns the new record until its type is confirmed. If creation failed or the record is not a
    // T, out keeps its old record and r deletes whatever was made; otherwise release and reset
    // hand it over.
    std::unique_ptr<Reflected> r(detail::LoadRecordOfKind(typeid(T), v, ctx));
    T* typed = dynamic_cast<T*>(r.get());
    if (!typed) return;
    r.release();
    out.reset(typed);
  }
  static nlohmann::json Save(const std::shared_ptr<T>& v, const SaveContext& ctx) {
    return v ? detail::SaveRecordOfKind(*v, ctx) : nlohmann::json(nullptr);
  }
  // TypeBuilder's copy function assigns the shared_ptr, so a copied field shares the record with
  // its source. Refs held inside the record are not remapped.
  static constexpr bool hasRefs = false;
  static void Remap(std::shared_ptr<T>&, const RemapTable&) {}
};

// Plain structs declared with ZEPH_REFLECT_STRUCT: a JSON object of their fields.
template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_class_v<T> && std::is_same_v<typename T::ZephStructTag, T>>> {
  static const TypeInfo& info() { return *detail::StructTypeOf(typeid(T)); }
  static std::string kind() { return info().name(); }
  static void Load(T& out, const nlohmann::json& v, LoadContext& ctx);
  static nlohmann::json Save(const T& v, const SaveContext& ctx);
  static constexpr bool hasRefs = true;  // conservatively walked
  static void Remap(T& v, const RemapTable& table);
};

namespace detail {
// self is untyped here, and the field functions cast it back to the struct type, so it must point
// to the very type that t describes.
void LoadStructFields(void* self, const TypeInfo& t, const nlohmann::json& v, LoadContext& ctx);
nlohmann::json SaveStructFields(const void* self, const TypeInfo& t, const SaveContext& ctx);
void RemapStructFields(void* self, const TypeInfo& t, const RemapTable& table);
}  // namespace detail

template <class T>
void FieldCodec<T, std::enable_if_t<std::is_class_v<T> && std::is_same_v<typename T::ZephStructTag, T>>>::Load(
    T& out, const nlohmann::json& v, LoadContext& ctx) {
  detail::LoadStructFields(&out, info(), v, ctx);
}
template <class T>
nlohmann::json FieldCodec<T, std::enable_if_t<std::is_class_v<T> && std::is_same_v<typename T::ZephStructTag, T>>>::Save(
    const T& v, const SaveContext& ctx) {
  return detail::SaveStructFields(&v, info(), ctx);
}
template <class T>
void FieldCodec<T, std::enable_if_t<std::is_class_v<T> && std::is_same_v<typename T::ZephStructTag, T>>>::Remap(
    T& v, const RemapTable& table) {
  detail::RemapStructFields(&v, info(), table);
}

// ---------------------------------------------------------------- builders
template <class Self>
struct TypeBuilder {
  TypeInfo& info;
  // M is deduced from the member pointer and selects the codec at compile time. The stored
  // functions capture that pointer and take void*, so the registry can handle fields alike without
  // knowing their types.
  template <class M>
  void Field(const char* name, M Self::*member) {
    using Codec = FieldCodec<M>;
    FieldInfo f;
    f.name = name;
    f.kind = Codec::kind();
    f.load = [member](void* self, const nlohmann::json& v, LoadContext& ctx) {
      Codec::Load(static_cast<Self*>(self)->*member, v, ctx);
    };
    f.save = [member](const void* self, const SaveContext& ctx) {
      return Codec::Save(static_cast<const Self*>(self)->*member, ctx);
    };
    f.copy = [member](void* dst, const void* src) {
      // Uses the member's own assignment: a vector's elements are copied, while a Ref still points
      // at the source's target until remap runs.
      static_cast<Self*>(dst)->*member = static_cast<const Self*>(src)->*member;
    };
    if constexpr (Codec::hasRefs) {
      f.remap = [member](void* self, const RemapTable& table) {
        Codec::Remap(static_cast<Self*>(self)->*member, table);
      };
    }
    TypeRegistry::Get().AddField(info, std::move(f));
  }
};

namespace detail {
// The cast to T* happens before the pointer becomes void*, because the field functions cast that
// void* straight to T* and, with multiple inheritance, the Reflected part may lie at another
// address. Plain structs have no such base and return null.
template <class T>
void* ToSelf(Reflected* r) {
  if constexpr (std::is_base_of_v<Reflected, T>)
    return static_cast<T*>(r);
  else
    return nullptr;
}

template <class T, class Base>
TypeInfo& DeclareType(const char* name, bool isStruct) {
  TypeRegistry::Description d;
  d.type = typeid(T);
  d.name = name;
  d.declared = true;
  if constexpr (!std::is_void_v<Base>) {
    d.base = TypeRegistry::Get().Find(typeid(Base));
    if (!d.base) {
      // The base's own declaration may run later (static initialisation order); reserve it.
      TypeRegistry::Description b;
      // The placeholder has no create function and leaves declared unset; its name is the raw
      // typeid text, not the name written in the macro.
      b.type = typeid(Base);
      b.name = typeid(Base).name();
      b.isComponent = std::is_base_of_v<Component, Base>;
      b.toSelf = &ToSelf<Base>;
      d.base = &TypeRegistry::Get().Declare(b);
    }
  }
  d.isComponent = std::is_base_of_v<Component, T>;
  if constexpr (std::is_base_of_v<Component, T>) d.hooks = HookMaskOf<T>();
  // isStruct is a function argument, so this is an ordinary if and its body is compiled for T even
  // when the test is false. The lambda therefore repeats the type checks with if constexpr;
  // without them, new T() would not compile for an abstract type.
  if (!isStruct && std::is_default_constructible_v<T> && !std::is_abstract_v<T> &&
      std::is_base_of_v<Reflected, T>) {
    d.create = []() -> Reflected* {
      if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T> &&
                    std::is_base_of_v<Reflected, T>)
        return new T();
      else
        return nullptr;
    };
  }
  d.toSelf = &ToSelf<T>;
  return TypeRegistry::Get().Declare(d);
}
}  // namespace detail

// ---------------------------------------------------------------- macros
#define ZEPH_PP_PARENS ()
// A macro name is not expanded again inside its own expansion, so the list is walked by repeated
// rescans. Each level multiplies by four: 4 x 4 x 4 x 4 = 256 innermost passes, and the field list
// must be short enough to be used up by the rescans.
#define ZEPH_PP_EXPAND(...) ZEPH_PP_EXPAND4(ZEPH_PP_EXPAND4(ZEPH_PP_EXPAND4(ZEPH_PP_EXPAND4(__VA_ARGS__))))
#define ZEPH_PP_EXPAND4(...) ZEPH_PP_EXPAND3(ZEPH_PP_EXPAND3(ZEPH_PP_EXPAND3(ZEPH_PP_EXPAND3(__VA_ARGS__))))
#define ZEPH_PP_EXPAND3(...) ZEPH_PP_EXPAND2(ZEPH_PP_EXPAND2(ZEPH_PP_EXPAND2(ZEPH_PP_EXPAND2(__VA_ARGS__))))
#define ZEPH_PP_EXPAND2(...) ZEPH_PP_EXPAND1(ZEPH_PP_EXPAND1(ZEPH_PP_EXPAND1(ZEPH_PP_EXPAND1(__VA_ARGS__))))
#define ZEPH_PP_EXPAND1(...) __VA_ARGS__
// __VA_OPT__ drops the whole loop for an empty list, as in ZEPH_REFLECT(Transform, Component).
#define ZEPH_PP_FOR_EACH(macro, ...) __VA_OPT__(ZEPH_PP_EXPAND(ZEPH_PP_FOR_EACH_HELPER(macro, __VA_ARGS__)))
// For the list mass, drag the first pass emits macro(mass) and leaves ZEPH_PP_FOR_EACH_AGAIN ()
// (macro, drag). A later rescan turns that into a helper call that emits macro(drag); with nothing
// left, __VA_OPT__ ends the chain.
#define ZEPH_PP_FOR_EACH_HELPER(macro, a1, ...) \
  macro(a1) __VA_OPT__(ZEPH_PP_FOR_EACH_AGAIN ZEPH_PP_PARENS(macro, __VA_ARGS__))
// Yields just the helper's name. Taking the parentheses from ZEPH_PP_PARENS delays the call to a
// later scan, when the helper may expand again.
#define ZEPH_PP_FOR_EACH_AGAIN() ZEPH_PP_FOR_EACH_HELPER
// mass becomes b.Field("mass", &Self::mass); so renaming a member also changes its JSON key. b and
// Self come from the enclosing function.
#define ZEPH_PP_FIELD(f) b.Field(#f, &Self::f);

// The library a registrar belongs to (set for each library's sources by zeph_library).
#ifdef ZEPH_LIBRARY_NAME
#define ZEPH_REGISTRATION_LIBRARY ZEPH_LIBRARY_NAME
#else
#define ZEPH_REGISTRATION_LIBRARY ""
#endif

// Static initialisation passes the declare function's address to AddRegistrar and does not call it
// here. Type is pasted into identifiers, so it must be a plain name without ::, while Base may be
// qualified. The unnamed namespace keeps the generated names local to the .cpp, and (void)b avoids
// an unused-variable warning when no fields are listed.
#define ZEPH_REFLECT_IMPL(Type, Base, isStruct, ...)                                  \
  namespace {                                                                         \
  void zeph_reflect_declare_##Type() {                                                \
    using Self = Type;                                                                \
    ::zeph::TypeBuilder<Self> b{::zeph::detail::DeclareType<Type, Base>(#Type, isStruct)}; \
    ZEPH_PP_FOR_EACH(ZEPH_PP_FIELD, __VA_ARGS__)                                      \
    (void)b;                                                                          \
  }                                                                                   \
  [[maybe_unused]] const bool zeph_reflect_##Type = [] {                              \
    ::zeph::TypeRegistry::AddRegistrar(ZEPH_REGISTRATION_LIBRARY, #Type, typeid(Type).name(), \
                                       __FILE__, &zeph_reflect_declare_##Type);       \
    return true;                                                                      \
  }();                                                                                \
  }

// Only the field's text reaches MarkRuntime, so the compiler cannot catch a misspelling; a false
// result goes to ReportUnknownRuntimeField, which does not return. ZEPH_REFLECT must stand higher
// up because these statics in one .cpp are initialised from top to bottom, which sets the order of
// the registrars.
#define ZEPH_PP_RUNTIME_FIELD(f)                                                   \
  if (!::zeph::TypeRegistry::Get().MarkRuntime(typeid(Self), #f))                  \
    ::zeph::detail::ReportUnknownRuntimeField(typeid(Self).name(), #f);

// Fields of Type (declared in its ZEPH_REFLECT, after it in the same .cpp) that hold run-time
// state: a clone of a live object starts them from the type's default.
//   ZEPH_REFLECT_RUNTIME(ThirdPersonInput, burn, burnActive, rollLeft, rollRight)
#define ZEPH_REFLECT_RUNTIME(Type, ...)                                               \
  namespace {                                                                         \
  void zeph_reflect_runtime_##Type() {                                                \
    using Self = Type;                                                                \
    ZEPH_PP_FOR_EACH(ZEPH_PP_RUNTIME_FIELD, __VA_ARGS__)                              \
  }                                                                                   \
  [[maybe_unused]] const bool zeph_reflect_runtime_flag_##Type = [] {                 \
    ::zeph::TypeRegistry::AddRegistrar(ZEPH_REGISTRATION_LIBRARY, #Type, typeid(Type).name(), \
                                       __FILE__, &zeph_reflect_runtime_##Type);       \
    return true;                                                                      \
  }();                                                                                \
  }

// A component or object type (Base: its reflected base class).
#define ZEPH_REFLECT(Type, Base, ...) ZEPH_REFLECT_IMPL(Type, Base, false, __VA_ARGS__)
// A catalog record (Base: its reflected base, or ::zeph::Reflected for a root record type).
#define ZEPH_REFLECT_RECORD(Type, Base, ...) ZEPH_REFLECT_IMPL(Type, Base, false, __VA_ARGS__)
// A plain value struct used as a field; the struct must contain ZEPH_STRUCT_TAG(Type).
#define ZEPH_REFLECT_STRUCT(Type, ...) ZEPH_REFLECT_IMPL(Type, void, true, __VA_ARGS__)
// The struct codec requires this alias to equal the struct itself, so a struct that merely
// inherits the tag from its base is not matched and needs its own.
#define ZEPH_STRUCT_TAG(Type) using ZephStructTag = Type

}  // namespace zeph
