// GameObject: a named node of the scene with a tag, a layer, an active flag, a Transform and
// components. Created through the World (CreateGameObject, Instantiate, scene loading), never
// with new; deleted by World::Destroy at the end of the frame.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/reflection.h"
#include "platform/engine/transform.h"

namespace zeph {

class Scene;

class GameObject : public Object {
 public:
  ~GameObject() override;

  World& world() const { return *world_; }
  Scene* scene() const { return scene_; }

  const std::string& name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  const std::string& tag() const { return tag_; }
  void SetTag(std::string tag);
  bool CompareTag(std::string_view tag) const { return tag_ == tag; }
  int layer() const { return layer_; }
  void SetLayer(int layer);  // 0..31; others are refused with a warning

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  // Runs OnDisable (and stops routines) or Awake/OnEnable through the hierarchy as needed.
  void SetActive(bool value);

  Transform& transform() const { return *transform_; }

  // ---- components ----
  template <class T>
  T* AddComponent();
  Component* AddComponent(const TypeInfo& type);  // null if the type cannot be created
  template <class T>
  T* GetComponent() const;
  template <class T>
  void GetComponents(std::vector<T*>& out) const;
  template <class T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> v;
    GetComponents(v);
    return v;
  }
  // Self first, then descendants depth first.
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const;
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
  // Self first, then ancestors.
  template <class T>
  T* GetComponentInParent() const;
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  // True for the hidden objects that templates are made of (never awake, never in a scene).
  bool isPrototype() const { return prototype_; }

 private:
  friend class World;
  friend class Transform;
  friend class SceneManager;
  friend class DocumentBuilder;
  GameObject(World& world, std::string name, bool prototype);
  Component* Attach(std::unique_ptr<Component> c, const TypeInfo& type);
  // Replaces the plain Transform with a subclass (RectTransform) before the object goes live.
  Transform* ReplaceTransform(std::unique_ptr<Transform> t, const TypeInfo& type);
  void UpdateActiveInHierarchy(bool parentActive);

  World* world_;
  Scene* scene_ = nullptr;
  std::string name_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = false;  // becomes true when placed in a scene
  bool prototype_ = false;
  bool deleting_ = false;  // DeleteGameObject is running for its tree
  size_t worldIndex_ = SIZE_MAX;  // slot in World::objects_ while live
  bool indexed_ = false;          // in the World's tag and type indexes
  int32_t tagSlot_ = -1;          // position in the tag index's list
  Transform* transform_ = nullptr;
  std::vector<std::unique_ptr<Component>> components_;
};

namespace detail {
// Registers (once) a component type that AddComponent meets without a ZEPH_REFLECT declaration.
const TypeInfo& EnsureComponentType(std::type_index type, const char* name, uint32_t hooks,
                                    std::function<Reflected*()> create,
                                    void* (*toSelf)(Reflected*));
template <class T>
const TypeInfo& ComponentTypeOf() {
  static const TypeInfo& info = EnsureComponentType(
      typeid(T), typeid(T).name(), HookMaskOf<T>(),
      []() -> Reflected* {
        if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>)
          return new T();
        else
          return nullptr;
      },
      [](Reflected* r) -> void* { return static_cast<T*>(r); });
  return info;
}
}  // namespace detail

// ---------------------------------------------------------------- templates

template <class T>
T* GameObject::AddComponent() {
  static_assert(std::is_base_of_v<Component, T>);
  return static_cast<T*>(Attach(std::make_unique<T>(), detail::ComponentTypeOf<T>()));
}

template <class T>
T* GameObject::GetComponent() const {
  for (auto& c : components_)
    if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyRequested()) return t;
  return nullptr;
}

template <class T>
void GameObject::GetComponents(std::vector<T*>& out) const {
  for (auto& c : components_)
    if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyRequested()) out.push_back(t);
}

template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
  if (!includeInactive && !activeInHierarchy_ && !prototype_) return nullptr;
  if (auto* t = GetComponent<T>()) return t;
  for (Transform* child : transform_->children()) {
    if (auto* t = child->gameObject().GetComponentInChildren<T>(includeInactive)) return t;
  }
  return nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
  std::vector<T*> out;
  if (!includeInactive && !activeInHierarchy_ && !prototype_) return out;
  GetComponents(out);
  for (Transform* child : transform_->children()) {
    auto sub = child->gameObject().GetComponentsInChildren<T>(includeInactive);
    out.insert(out.end(), sub.begin(), sub.end());
  }
  return out;
}

template <class T>
T* GameObject::GetComponentInParent() const {
  for (const Transform* t = transform_; t; t = t->parent())
    if (auto* c = t->gameObject().GetComponent<T>()) return c;
  return nullptr;
}

template <class T>
T* Component::GetComponent() const {
  return gameObject_->GetComponent<T>();
}
template <class T>
T* Component::GetComponentInChildren(bool includeInactive) const {
  return gameObject_->GetComponentInChildren<T>(includeInactive);
}
template <class T>
T* Component::GetComponentInParent() const {
  return gameObject_->GetComponentInParent<T>();
}

}  // namespace zeph
