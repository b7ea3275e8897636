// Field reflection: one declaration per type lists its serialisable fields (ZEPH_REFLECT, in
// reflect.h). The scene/template loader, Instantiate's copy, the inspector dump and the catalog
// loader all read the same lists, so a field name can never drift between them.
//
// Missing keys keep the C++ default value. Unknown keys and bad values fail the load with a
// message naming the file, the object path, the type and the field.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/engine/object.h"

namespace zeph {

class GameObject;

// Context while reading one document: error reporting and late reference resolution.
struct LoadContext {
  std::string file;        // document being read
  std::string objectPath;  // "Root/Child" of the object whose fields are read
  std::string typeName;
  std::string fieldName;
  std::vector<std::string> errors;
  // Reference fields resolve after every object of the document exists.
  std::vector<std::function<void(LoadContext&)>> deferred;
  // Finds an object of the document by path ("Root/Child/Leaf"); null when absent.
  std::function<GameObject*(std::string_view path)> findByPath;

  // Records "file: object: Type.field: message".
  void Fail(std::string_view message);
  bool ok() const { return errors.empty(); }
};

struct SaveContext {
  // Path of an object inside the document being written, or "" when it lies outside.
  std::function<std::string(const GameObject*)> pathOf;
};

// Source object -> clone, used to point references inside a cloned hierarchy at the clones.
using RemapTable = std::unordered_map<const Object*, Object*>;

struct FieldInfo {
  std::string name;
  std::string kind;  // human-readable type ("float", "Vector3", "Ref<Transform>", "list<int>")
  std::function<void(void* self, const nlohmann::json& value, LoadContext& ctx)> load;
  std::function<nlohmann::json(const void* self, const SaveContext& ctx)> save;
  std::function<void(void* dst, const void* src)> copy;
  std::function<void(void* self, const RemapTable& table)> remap;  // empty when no references
  // Run-time state (ZEPH_REFLECT_RUNTIME): read and written like any field, but a clone of a live
  // object starts from the type's default instead of copying it.
  bool runtime = false;
};

// Bit flags of the per-phase hooks a component type overrides; only those enter phase lists.
enum HookBits : uint32_t {
  kHookFixedUpdate = 1u << 0,
  kHookUpdate = 1u << 1,
  kHookLateUpdate = 1u << 2,
};

class TypeInfo {
 public:
  const std::string& name() const { return name_; }
  const TypeInfo* base() const { return base_; }
  std::type_index cppType() const { return cppType_; }
  bool isComponent() const { return isComponent_; }
  uint32_t hooks() const { return hooks_; }
  bool IsA(const TypeInfo& other) const;

  // New default-constructed instance, or null for abstract and value types.
  Reflected* Create() const { return create_ ? create_() : nullptr; }
  bool creatable() const { return static_cast<bool>(create_); }
  // Address of the part of r that has this type (r must be an instance of this type or derived).
  void* Self(Reflected* r) const { return toSelf_(r); }
  const void* Self(const Reflected* r) const { return toSelf_(const_cast<Reflected*>(r)); }

  // Own fields only; ForEachField walks base types first.
  const std::vector<FieldInfo>& ownFields() const { return fields_; }
  const FieldInfo* FindField(std::string_view name) const;
  const TypeInfo* OwnerOfField(std::string_view name) const;
  template <class Fn>  // fn(const TypeInfo& owner, const FieldInfo&)
  void ForEachField(Fn&& fn) const {
    if (base_) base_->ForEachField(fn);
    for (const FieldInfo& f : fields_) fn(*this, f);
  }
  bool hasReferences() const;

 private:
  friend class TypeRegistry;
  std::string name_;
  const TypeInfo* base_ = nullptr;
  std::type_index cppType_ = typeid(void);
  bool isComponent_ = false;
  bool registered_ = false;  // declared with ZEPH_REFLECT (not just seen by AddComponent)
  uint32_t hooks_ = 0;
  std::function<Reflected*()> create_;
  void* (*toSelf_)(Reflected*) = nullptr;
  std::vector<FieldInfo> fields_;
};

// Process-wide. The registrars (ZEPH_REFLECT and friends) of a library's sources wait until the
// program makes that library's registration call (see platform/engine/registration.h); those of
// sources outside any library, and the engine's own, run at once. A World refuses to start while
// a type name is taken twice or a linked library's registrars still wait.
class TypeRegistry {
 public:
  static TypeRegistry& Get();

  // ---- registration by library
  using Registrar = void (*)();
  // Called by the registration macros before main. library: the library the source belongs to
  // (empty outside a library: runs at once). cppName: typeid name, file: the source.
  static void AddRegistrar(const char* library, const char* typeName, const char* cppName,
                           const char* file, Registrar fn);
  // The library's registration call: runs its registrars now and any that arrive later.
  void RegisterLibrary(std::string_view library);
  bool IsLibraryRegistered(std::string_view library) const;
  // The start-up check: throws std::runtime_error naming both types of a name registered twice,
  // or the linked libraries whose registration call the program never made.
  void CheckStartup() const;
  // Problems CheckStartup reports, one line each (empty when none).
  std::vector<std::string> StartupProblems() const;

  const TypeInfo* Find(std::string_view name) const;
  const TypeInfo* Find(std::type_index type) const;

  struct Description {
    std::type_index type = typeid(void);
    std::string name;
    const TypeInfo* base = nullptr;
    bool isComponent = false;
    uint32_t hooks = 0;
    std::function<Reflected*()> create;
    void* (*toSelf)(Reflected*) = nullptr;
    bool declared = false;  // true from ZEPH_REFLECT: name becomes findable
  };
  // Creates or completes the entry for a type; returns it (stable address).
  TypeInfo& Declare(const Description& d);
  void AddField(TypeInfo& type, FieldInfo field);
  // Marks a declared field of the type as run-time state; false when there is no such field.
  bool MarkRuntime(std::type_index type, std::string_view field);

 private:
  struct Origin {
    std::string cppName;  // demangled C++ name
    std::string file;
  };
  struct Pending {
    std::string library, typeName, cppName, file;
    Registrar fn = nullptr;
  };
  void Run(const Pending& p);

  std::vector<std::unique_ptr<TypeInfo>> types_;
  std::unordered_map<std::type_index, TypeInfo*> byType_;
  std::unordered_map<std::string, TypeInfo*> byName_;
  std::unordered_map<const TypeInfo*, Origin> origins_;
  std::vector<Pending> pending_;
  std::vector<std::string> registeredLibraries_;
  std::vector<std::string> conflicts_;
  const Pending* running_ = nullptr;  // the registrar running now (for origins and conflicts)
};

}  // namespace zeph
