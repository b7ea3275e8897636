#include "platform/engine/reflection.h"

#include <nlohmann/json.hpp>

#include "platform/engine/reflect.h"

namespace zeph {

void LoadContext::Fail(std::string_view message) {
  std::string line = file + ": " + (objectPath.empty() ? "<document>" : objectPath) + ": ";
  if (!typeName.empty()) line += typeName + (fieldName.empty() ? "" : "." + fieldName) + ": ";
  line += message;
  errors.push_back(std::move(line));
}

bool TypeInfo::IsA(const TypeInfo& other) const {
  for (const TypeInfo* t = this; t; t = t->base_)
    if (t == &other) return true;
  return false;
}

const FieldInfo* TypeInfo::FindField(std::string_view name) const {
  for (const TypeInfo* t = this; t; t = t->base_)
    for (const FieldInfo& f : t->fields_)
      if (f.name == name) return &f;
  return nullptr;
}

const TypeInfo* TypeInfo::OwnerOfField(std::string_view name) const {
  for (const TypeInfo* t = this; t; t = t->base_)
    for (const FieldInfo& f : t->fields_)
      if (f.name == name) return t;
  return nullptr;
}

bool TypeInfo::hasReferences() const {
  for (const TypeInfo* t = this; t; t = t->base_)
    for (const FieldInfo& f : t->fields_)
      if (f.remap) return true;
  return false;
}

TypeRegistry& TypeRegistry::Get() {
  static TypeRegistry registry;
  return registry;
}

const TypeInfo* TypeRegistry::Find(std::string_view name) const {
  auto it = byName_.find(std::string(name));
  return it == byName_.end() ? nullptr : it->second;
}

const TypeInfo* TypeRegistry::Find(std::type_index type) const {
  auto it = byType_.find(type);
  return it == byType_.end() ? nullptr : it->second;
}

TypeInfo& TypeRegistry::Declare(const Description& d) {
  TypeInfo* t;
  auto it = byType_.find(d.type);
  if (it != byType_.end()) {
    t = it->second;
  } else {
    types_.push_back(std::make_unique<TypeInfo>());
    t = types_.back().get();
    t->cppType_ = d.type;
    byType_[d.type] = t;
  }
  if (t->registered_ && !d.declared) return *t;  // a full declaration wins over a reservation
  t->name_ = d.name;
  if (d.base) t->base_ = d.base;
  t->isComponent_ = d.isComponent;
  t->hooks_ = d.hooks;
  if (d.create) t->create_ = d.create;
  if (d.toSelf) t->toSelf_ = d.toSelf;
  if (d.declared) {
    t->registered_ = true;
    byName_[d.name] = t;
  }
  return *t;
}

void TypeRegistry::AddField(TypeInfo& type, FieldInfo field) { type.fields_.push_back(std::move(field)); }

namespace detail {

std::vector<std::string> SplitEnumNames(const char* text) {
  std::vector<std::string> out;
  std::string cur;
  for (const char* p = text;; ++p) {
    if (*p == ',' || *p == 0) {
      size_t a = cur.find_first_not_of(" \t\n");
      size_t b = cur.find_last_not_of(" \t\n");
      out.push_back(a == std::string::npos ? "" : cur.substr(a, b - a + 1));
      cur.clear();
      if (*p == 0) break;
    } else {
      cur += *p;
    }
  }
  return out;
}

std::string JsonTypeName(const nlohmann::json& v) {
  if (v.is_null()) return "null";
  if (v.is_boolean()) return "a bool";
  if (v.is_number()) return "a number";
  if (v.is_string()) return "a string";
  if (v.is_array()) return "a list";
  return "an object";
}

bool ReadFloats(const nlohmann::json& v, float* out, int n, LoadContext& ctx, const char* what) {
  if (!v.is_array() || static_cast<int>(v.size()) != n) {
    ctx.Fail(std::string("expected ") + what + ", got " + JsonTypeName(v));
    return false;
  }
  for (int i = 0; i < n; ++i) {
    if (!v[i].is_number()) {
      ctx.Fail(std::string("expected ") + what + " of numbers");
      return false;
    }
    out[i] = v[i].get<float>();
  }
  return true;
}

GameObject* ResolveRefPath(LoadContext& ctx, const std::string& path) {
  GameObject* go = ctx.findByPath ? ctx.findByPath(path) : nullptr;
  if (!go) ctx.Fail("no object at path \"" + path + "\" in this document");
  return go;
}

std::string PathOf(const SaveContext& ctx, const Object* target) {
  if (!ctx.pathOf || !target) return "";
  if (auto* go = dynamic_cast<const GameObject*>(target)) return ctx.pathOf(go);
  if (auto* c = dynamic_cast<const Component*>(target)) return ctx.pathOf(&c->gameObject());
  return "";
}

const TypeInfo* StructTypeOf(std::type_index t) { return TypeRegistry::Get().Find(t); }

void LoadStructFields(void* self, const TypeInfo& t, const nlohmann::json& v, LoadContext& ctx) {
  if (!v.is_object()) return ctx.Fail("expected an object of " + t.name() + " fields");
  const std::string field = ctx.fieldName;
  for (auto it = v.begin(); it != v.end(); ++it) {
    const FieldInfo* f = t.FindField(it.key());
    ctx.fieldName = field + "." + it.key();
    if (!f) {
      ctx.Fail("unknown field of " + t.name());
      continue;
    }
    f->load(self, it.value(), ctx);
  }
  ctx.fieldName = field;
}

nlohmann::json SaveStructFields(const void* self, const TypeInfo& t, const SaveContext& ctx) {
  nlohmann::json o = nlohmann::json::object();
  t.ForEachField([&](const TypeInfo&, const FieldInfo& f) { o[f.name] = f.save(self, ctx); });
  return o;
}

void RemapStructFields(void* self, const TypeInfo& t, const RemapTable& table) {
  t.ForEachField([&](const TypeInfo&, const FieldInfo& f) {
    if (f.remap) f.remap(self, table);
  });
}

}  // namespace detail

void FieldCodec<Quaternion>::Load(Quaternion& out, const nlohmann::json& v, LoadContext& ctx) {
  if (v.is_object() && v.contains("quat")) {
    float f[4];
    if (detail::ReadFloats(v["quat"], f, 4, ctx, "quat [x, y, z, w]")) {
      Quaternion q(f[0], f[1], f[2], f[3]);
      if (!q.isFinite() || std::abs(Quaternion::Dot(q, q)) < 1e-12f)
        return ctx.Fail("quaternion is not a rotation");
      out = q.normalized();
    }
    return;
  }
  float e[3];
  if (detail::ReadFloats(v, e, 3, ctx, "Euler angles [x, y, z] or {\"quat\": [x, y, z, w]}"))
    out = Quaternion::Euler(e[0], e[1], e[2]);
}

void FieldCodec<Color>::Load(Color& out, const nlohmann::json& v, LoadContext& ctx) {
  if (v.is_string()) {
    Color c;
    if (!Color::FromHtml(v.get<std::string>().c_str(), c))
      return ctx.Fail("expected \"#RRGGBB\" or \"#RRGGBBAA\", got \"" + v.get<std::string>() + "\"");
    out = c;
    return;
  }
  if (v.is_array() && v.size() == 3) {
    float f[3];
    if (detail::ReadFloats(v, f, 3, ctx, "[r, g, b]")) out = {f[0], f[1], f[2], 1};
    return;
  }
  float f[4];
  if (detail::ReadFloats(v, f, 4, ctx, "[r, g, b, a] or \"#RRGGBBAA\"")) out = {f[0], f[1], f[2], f[3]};
}

}  // namespace zeph
