// Component: behaviour attached to a GameObject, driven by the World.
//
// Lifecycle contract (the World runs it; see World::Tick for the phase order in one place):
//   Awake            once, when the component first exists on an object that is active in the
//                    hierarchy (at AddComponent, Instantiate or scene activation; or later, when
//                    the object is first activated). Runs even if the component is disabled.
//                    In a new hierarchy every Awake/OnEnable pair runs parent before children,
//                    components in the order they were added; all objects of the hierarchy
//                    already exist, their fields already loaded.
//   OnEnable         right after Awake, and whenever the component becomes active and enabled.
//   Start            once, before the component's first FixedUpdate or Update: at the start of
//                    the next fixed-step phase or update phase, whichever comes first. A component
//                    created during Update therefore starts in the next frame.
//   FixedUpdate      once per fixed step (Time::fixedDeltaTime, 0.02 s of game time); no steps
//                    run while the time scale is 0. deltaTime reads fixedDeltaTime here.
//   OnTrigger*/OnCollision*  after each physics step, on both objects of a contact.
//   Update           once per frame, game-time deltaTime.
//   (routines resume here: see routine.h)
//   LateUpdate       once per frame after all Updates and routines (cameras follow here).
//   OnDisable        when the component stops being active and enabled, and before OnDestroy.
//   OnDestroy        once, when the component or its object is deleted at the end of the frame,
//                    if Awake ran. Do not Instantiate into a World that is being torn down.
// Hooks never throw: an exception escaping a hook is logged with the type and object name.
// Destroying, instantiating, activating or reparenting inside any hook is safe: phase lists are
// guarded while walked, and deletion is deferred to the end of the frame.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/engine/object.h"
#include "platform/engine/routine.h"

namespace zeph {

class GameObject;
class Transform;
class World;
class TypeInfo;
class Collider;    // platform/physics
struct Collision;  // platform/physics

class Component : public Object {
 public:
  Component() = default;
  ~Component() override;

  GameObject& gameObject() const { return *gameObject_; }
  Transform& transform() const;
  World& world() const;
  const TypeInfo& typeInfo() const { return *typeInfo_; }

  bool enabled() const { return enabled_; }
  void SetEnabled(bool value);
  // Enabled and its object active in the hierarchy (and awake).
  bool isActiveAndEnabled() const { return live_; }

  const std::string& name() const;
  const std::string& tag() const;
  bool CompareTag(std::string_view tag) const;

  template <class T>
  T* GetComponent() const;
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const;
  template <class T>
  T* GetComponentInParent() const;

  // ---- lifecycle hooks (contract above) ----
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void FixedUpdate() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}

  // ---- physics callbacks (raised by platform/physics after a step) ----
  virtual void OnTriggerEnter(Collider& /*other*/) {}
  virtual void OnTriggerStay(Collider& /*other*/) {}
  virtual void OnTriggerExit(Collider& /*other*/) {}
  virtual void OnCollisionEnter(const Collision& /*collision*/) {}
  virtual void OnCollisionStay(const Collision& /*collision*/) {}
  virtual void OnCollisionExit(const Collision& /*collision*/) {}

  // ---- application events (window focus, phone pause) ----
  virtual void OnApplicationPause(bool /*paused*/) {}
  virtual void OnApplicationFocus(bool /*focused*/) {}
  virtual void OnApplicationQuit() {}

  // ---- routines and timers, owned by this component ----
  CoroutineHandle StartCoroutine(Routine routine);
  void StopCoroutine(const CoroutineHandle& handle);
  void StopAllCoroutines();
  // Calls fn after delay game seconds (and then every rate seconds when rate > 0).
  void Invoke(std::string name, std::function<void()> fn, float delay);
  void InvokeRepeating(std::string name, std::function<void()> fn, float delay, float rate);
  void CancelInvoke(std::string_view name);
  void CancelInvoke();
  bool IsInvoking(std::string_view name) const;

 private:
  friend class GameObject;
  friend class World;
  friend class DocumentBuilder;
  GameObject* gameObject_ = nullptr;
  const TypeInfo* typeInfo_ = nullptr;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool live_ = false;           // OnEnable ran and OnDisable has not since
  int32_t startIndex_ = -1;     // slot in the World's start queue while waiting for Start
  bool destroyed_ = false;      // OnDestroy ran
  bool deleting_ = false;       // DeleteComponent is running for it
  uint32_t hooks_ = 0;          // HookBits of this type
  int32_t listIndex_[3] = {-1, -1, -1};  // slot in the World's fixed/update/late lists
  int32_t typeSlot_ = -1;                // position in the World's type index, -1 when out
};

// Hook bits a component type overrides, found at compile time from the member pointer types.
template <class T>
constexpr uint32_t HookMaskOf() {
  uint32_t m = 0;
  if constexpr (!std::is_same_v<decltype(&T::FixedUpdate), decltype(&Component::FixedUpdate)>)
    m |= 1u << 0;
  if constexpr (!std::is_same_v<decltype(&T::Update), decltype(&Component::Update)>) m |= 1u << 1;
  if constexpr (!std::is_same_v<decltype(&T::LateUpdate), decltype(&Component::LateUpdate)>)
    m |= 1u << 2;
  return m;
}

}  // namespace zeph
