/*
 * Maintains a GameObject's component list and keeps it in step with the World. A new component
 * goes through Attach, which links it to this object and its type, then indexes and wakes it if
 * the object's state calls for that. The constructor attaches the Transform first, so it holds
 * slot 0; ReplaceTransform swaps that slot, and teardown leaves it for last.
 */
#include "platform/engine/game_object.h"

#include <cxxabi.h>

#include <cstdlib>

#include "platform/core/log.h"
#include "platform/engine/reflect.h"
#include "platform/engine/world.h"

namespace zeph {

ZEPH_REFLECT(Component, ::zeph::Reflected)
ZEPH_REFLECT(Transform, Component)

GameObject::GameObject(World& world, std::string name, bool prototype)
    : world_(&world), name_(std::move(name)), prototype_(prototype) {
  // Looked up once and dereferenced below, so Transform must be in the type registry before the
  // first GameObject is built.
  static const TypeInfo* transformType = TypeRegistry::Get().Find(typeid(Transform));
  Attach(std::make_unique<Transform>(), *transformType);
}

GameObject::~GameObject() {
  // Components go in reverse order of addition; the Transform (first) goes last.
  while (!components_.empty()) components_.pop_back();
}

void GameObject::SetTag(std::string tag) {
  if (tag == tag_) return;
  world_->Retag(*this, std::move(tag));
}

void GameObject::SetLayer(int layer) {
  if (layer < 0 || layer > 31) {
    Log::Warning("Layer {0} out of range 0..31 on '{1}'", layer, name_);
    return;
  }
  layer_ = layer;
}

void GameObject::SetActive(bool value) {
  if (activeSelf_ == value) return;
  activeSelf_ = value;
  if (!scene_) return;  // detached: applied when placed
  Transform* p = transform_->parent();
  world_->RefreshActive(*this, p ? p->gameObject().activeInHierarchy() : true);
}

Component* GameObject::Attach(std::unique_ptr<Component> c, const TypeInfo& type) {
  c->gameObject_ = this;
  c->typeInfo_ = &type;
  c->hooks_ = type.hooks();
  Component* raw = c.get();
  components_.push_back(std::move(c));
  if (!transform_) transform_ = static_cast<Transform*>(raw);
  // During construction indexed_ and activeInHierarchy_ are both false, so the first Transform is
  // only linked here, not indexed or awakened.
  if (indexed_) world_->IndexComponent(*raw, true);
  if (activeInHierarchy_) world_->AwakeComponent(*raw);
  return raw;
}

Component* GameObject::AddComponent(const TypeInfo& type) {
  if (!type.isComponent() || !type.creatable()) {
    Log::Warning("Cannot add '{0}' to '{1}': not a creatable component type", type.name(), name_);
    return nullptr;
  }
  if (type.IsA(*TypeRegistry::Get().Find(typeid(Transform)))) {
    Log::Warning("Cannot add a second transform '{0}' to '{1}'", type.name(), name_);
    return nullptr;
  }
  Reflected* r = type.Create();
  auto* c = dynamic_cast<Component*>(r);
  if (!c) {
    delete r;
    return nullptr;
  }
  return Attach(std::unique_ptr<Component>(c), type);
}

Transform* GameObject::ReplaceTransform(std::unique_ptr<Transform> t, const TypeInfo& type) {
  Transform* old = transform_;
  t->gameObject_ = this;
  t->typeInfo_ = &type;
  t->hooks_ = type.hooks();
  t->localPosition_ = old->localPosition_;
  t->localRotation_ = old->localRotation_;
  t->localScale_ = old->localScale_;
  t->parent_ = old->parent_;
  t->children_ = old->children_;
  if (t->parent_)
    for (Transform*& c : t->parent_->children_)
      if (c == old) c = t.get();
  for (Transform* c : t->children_) c->parent_ = t.get();
  transform_ = t.get();
  // This assignment deletes the old Transform, so its pose, parent and children are copied and the
  // pointers to it redirected beforehand.
  components_[0] = std::move(t);
  transform_->Invalidate();
  return transform_;
}

namespace detail {
const TypeInfo& EnsureComponentType(std::type_index type, const char* name, uint32_t hooks,
                                    std::function<Reflected*()> create,
                                    void* (*toSelf)(Reflected*)) {
  // A type reserved only as another type's base is known but not creatable; when a factory is
  // given, it goes on to be declared in full.
  if (const TypeInfo* t = TypeRegistry::Get().Find(type)) {
    // Declared types carry their own hook mask; keep it.
    if (t->creatable() || !create) return *t;
  }
  TypeRegistry::Description d;
  d.type = type;
  int status = 0;
  char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  d.name = (status == 0 && readable) ? readable : name;
  // __cxa_demangle allocates its result with malloc, so it is freed here. On failure the pointer
  // is null, which free accepts, and the raw name is used.
  std::free(readable);
  d.base = TypeRegistry::Get().Find(typeid(Component));
  d.isComponent = true;
  d.hooks = hooks;
  d.create = std::move(create);
  d.toSelf = toSelf;
  return TypeRegistry::Get().Declare(d);
}
}  // namespace detail

}  // namespace zeph
