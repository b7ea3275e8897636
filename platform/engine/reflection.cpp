#include "platform/engine/reflection.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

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

namespace {
std::string Demangle(const char* name) {
  int status = 0;
  char* text = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  std::string out = status == 0 && text ? text : name;
  std::free(text);
  return out;
}
}  // namespace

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
  if (d.declared) {
    // A name belongs to the first type that declared it; a second one is refused, never
    // decided by the order of static initialisation.
    auto named = byName_.find(d.name);
    if (named != byName_.end() && named->second != t) {
      const Origin& first = origins_[named->second];
      std::string second = running_ ? running_->cppName : Demangle(d.type.name());
      std::string secondFile = running_ ? running_->file : std::string();
      conflicts_.push_back("type name \"" + d.name + "\" is registered twice: by " + first.cppName +
                           (first.file.empty() ? "" : " (" + first.file + ")") + " and by " + second +
                           (secondFile.empty() ? "" : " (" + secondFile + ")"));
      return *t;
    }
  }
  t->name_ = d.name;
  if (d.base) t->base_ = d.base;
  t->isComponent_ = d.isComponent;
  t->hooks_ = d.hooks;
  if (d.create) t->create_ = d.create;
  if (d.toSelf) t->toSelf_ = d.toSelf;
  if (d.declared) {
    t->registered_ = true;
    byName_[d.name] = t;
    Origin& o = origins_[t];
    o.cppName = running_ ? running_->cppName : Demangle(d.type.name());
    o.file = running_ ? running_->file : std::string();
  }
  return *t;
}

void TypeRegistry::AddRegistrar(const char* library, const char* typeName, const char* cppName,
                                const char* file, Registrar fn) {
  TypeRegistry& r = Get();
  Pending p{library ? library : "", typeName ? typeName : "", Demangle(cppName), file ? file : "", fn};
  if (p.library.empty() || r.IsLibraryRegistered(p.library))
    r.Run(p);
  else
    r.pending_.push_back(std::move(p));
}

void TypeRegistry::Run(const Pending& p) {
  const Pending* previous = running_;
  running_ = &p;
  p.fn();
  running_ = previous;
}

bool TypeRegistry::IsLibraryRegistered(std::string_view library) const {
  return std::find(registeredLibraries_.begin(), registeredLibraries_.end(), library) !=
         registeredLibraries_.end();
}

void TypeRegistry::RegisterLibrary(std::string_view library) {
  if (IsLibraryRegistered(library)) return;
  registeredLibraries_.emplace_back(library);
  std::vector<Pending> now;
  auto keep = std::stable_partition(pending_.begin(), pending_.end(),
                                    [&](const Pending& p) { return p.library != library; });
  now.assign(std::make_move_iterator(keep), std::make_move_iterator(pending_.end()));
  pending_.erase(keep, pending_.end());
  for (const Pending& p : now) Run(p);
}

std::vector<std::string> TypeRegistry::StartupProblems() const {
  std::vector<std::string> out = conflicts_;
  std::vector<std::string> waiting;
  for (const Pending& p : pending_) {
    auto it = std::find_if(waiting.begin(), waiting.end(),
                           [&](const std::string& w) { return w.rfind(p.library + ":", 0) == 0; });
    if (it == waiting.end())
      waiting.push_back(p.library + ": " + p.typeName);
    else if (std::count(it->begin(), it->end(), ',') < 4)
      *it += ", " + p.typeName;
  }
  for (const std::string& w : waiting) {
    const std::string lib = w.substr(0, w.find(':'));
    out.push_back("library " + lib + " is linked but its registration call Register_" + lib +
                  "() was never made (its types: " + w.substr(lib.size() + 2) + ")");
  }
  return out;
}

void TypeRegistry::CheckStartup() const {
  const std::vector<std::string> problems = StartupProblems();
  if (problems.empty()) return;
  std::string text = "type registration: ";
  for (size_t i = 0; i < problems.size(); ++i) text += (i ? "; " : "") + problems[i];
  throw std::runtime_error(text);
}

void TypeRegistry::AddField(TypeInfo& type, FieldInfo field) { type.fields_.push_back(std::move(field)); }

bool TypeRegistry::MarkRuntime(std::type_index type, std::string_view field) {
  auto it = byType_.find(type);
  if (it == byType_.end()) return false;
  for (FieldInfo& f : it->second->fields_)
    if (f.name == field) return f.runtime = true;
  return false;
}

namespace detail {

void ReportUnknownRuntimeField(const char* cppType, const char* field) {
  throw std::logic_error("ZEPH_REFLECT_RUNTIME: " + Demangle(cppType) + " declares no reflected field \"" +
                         field + "\"");
}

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

Reflected* LoadRecordOfKind(std::type_index base, const nlohmann::json& v, LoadContext& ctx) {
  const TypeInfo* expected = TypeRegistry::Get().Find(base);
  if (!expected) {
    ctx.Fail("the record kind of this field is not registered");
    return nullptr;
  }
  if (!v.is_object()) {
    ctx.Fail("expected a " + expected->name() + " record (an object), got " + JsonTypeName(v));
    return nullptr;
  }
  const TypeInfo* type = expected;
  if (auto k = v.find("type"); k != v.end()) {
    if (!k->is_string()) {
      ctx.Fail("\"type\" must be a type name");
      return nullptr;
    }
    type = TypeRegistry::Get().Find(k->get<std::string>());
    if (!type || !type->IsA(*expected)) {
      ctx.Fail("\"" + k->get<std::string>() + "\" is not a kind of " + expected->name());
      return nullptr;
    }
  }
  if (!type->creatable()) {
    ctx.Fail(type->name() + " cannot be created (name a kind with \"type\")");
    return nullptr;
  }
  // A field that fails is reported through ctx and the record still returned: deferred
  // reference fields point into it.
  std::unique_ptr<Reflected> record(type->Create());
  const std::string field = ctx.fieldName;
  for (auto it = v.begin(); it != v.end(); ++it) {
    if (it.key() == "type") continue;
    ctx.fieldName = field + "." + it.key();
    const FieldInfo* f = type->FindField(it.key());
    if (!f) {
      ctx.Fail("unknown field of " + type->name());
      continue;
    }
    f->load(type->OwnerOfField(it.key())->Self(record.get()), it.value(), ctx);
  }
  ctx.fieldName = field;
  return record.release();
}

nlohmann::json SaveRecordOfKind(const Reflected& record, const SaveContext& ctx) {
  const TypeInfo* type = TypeRegistry::Get().Find(typeid(record));
  if (!type) return nullptr;
  nlohmann::json o = nlohmann::json::object();
  o["type"] = type->name();
  type->ForEachField([&](const TypeInfo& owner, const FieldInfo& f) {
    o[f.name] = f.save(owner.Self(&record), ctx);
  });
  return o;
}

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
