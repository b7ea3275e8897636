// World: one running game — its objects, scenes, clocks, routines, templates, settings, random
// generator and subsystems (physics, UI events, network, front-end) in a typed context.
// There is no other mutable global: a test may run several Worlds in one process.
//
// Sections: options and current world · the frame · objects · look-ups · context · events.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/core/math.h"
#include "platform/core/random.h"
#include "platform/engine/event_queue.h"
#include "platform/engine/game_object.h"
#include "platform/engine/layers.h"
#include "platform/engine/time.h"
#include "platform/engine/world_system.h"

namespace zeph {

class RoutineScheduler;
class SceneManager;
class TemplateLibrary;
class Template;
class SettingsStore;
class Scene;

class World {
 public:
  struct Options {
    uint64_t seed = 1;
    // Folder holding HeroesDB/, templates/, scenes/ ...; empty: $ZEPH_ASSETS, else "assets".
    std::string assetRoot;
    // SQLite file of the stored settings; empty: the user's data folder. ":memory:" for tests.
    std::string settingsPath;
    bool headless = true;
  };

  World();
  explicit World(Options options);
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // The World whose code is running on this thread (set while it ticks, or by a Scope).
  static World* Current();
  class Scope {
   public:
    explicit Scope(World& w);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    World* previous_;
  };

  const Options& options() const { return options_; }
  const std::string& assetRoot() const { return assetRoot_; }

  // ---------------------------------------------------------------- the frame
  // One frame, in this order (platform/engine/frame_order.h places every system in it):
  //   1. clocks advance (deltaTime = min(realDelta, maximumDeltaTime) * timeScale)
  //   2. WorldSystem::OnFrameStart (network events, input)
  //   3. pending Start calls
  //   4. fixed steps while the accumulated game time allows, each: pending Starts, FixedUpdate,
  //      WorldSystem::OnFixedStep (physics and contact callbacks), WaitForFixedUpdate routines
  //   5. pending Start calls, then Update
  //   6. routines (NextFrame, WaitForSeconds, realtime, WaitUntil) and Invoke timers
  //   7. LateUpdate
  //   8. the event queue delivers the news posted so far (events())
  //   9. WorldSystem::OnRender
  //  10. WaitForEndOfFrame routines
  //  11. deferred and delayed destruction, then requested scene loads and unloads
  //  12. WorldSystem::OnFrameEnd
  void Tick(float realDeltaSeconds);
  // Runs frames of the virtual clock.
  void Run(int frames, float frameSeconds = 1.0f / 60.0f);
  void RunSeconds(float seconds, float frameSeconds = 1.0f / 60.0f);

  Time& time() { return time_; }
  const Time& time() const { return time_; }
  Random& random() { return random_; }
  Layers& layers() { return layers_; }
  SceneManager& scenes() { return *scenes_; }
  TemplateLibrary& templates() { return *templates_; }
  RoutineScheduler& routines() { return *routines_; }
  // News between objects, delivered at step 8 of the frame.
  EventQueue& events() { return *events_; }
  SettingsStore& settings();

  // ---------------------------------------------------------------- objects
  // A new empty object at the origin, root of the active scene, awake at once.
  GameObject* CreateGameObject(std::string name = "GameObject");
  // The same with a Transform subclass (a RectTransform for UI objects) in place of the
  // Transform; falls back to a plain Transform with a warning for a type that is not one.
  GameObject* CreateGameObject(std::string name, const TypeInfo& transformType);
  // Clones a live object or a template's prototype with its children; references between
  // the cloned objects point at the clones. Awake/OnEnable run before this returns.
  GameObject* Instantiate(const GameObject& original, Transform* parent = nullptr,
                          bool worldPositionStays = false);
  GameObject* Instantiate(const GameObject& original, Vector3 position, Quaternion rotation,
                          Transform* parent = nullptr);
  // By template name (templates()); null with a warning when unknown.
  GameObject* Instantiate(std::string_view templateName, Vector3 position, Quaternion rotation,
                          Transform* parent = nullptr);
  // Deletes a GameObject (with its children) or a Component at the end of this frame, or after
  // delaySeconds of game time. Safe to call repeatedly and from any hook.
  void Destroy(Object* object, float delaySeconds = 0);
  // Deletes now. Not from inside the object's own hooks.
  void DestroyImmediate(Object* object);
  // Moves a root object to the scene that no scene load unloads.
  void DontDestroyOnLoad(GameObject* object);

  // ---------------------------------------------------------------- look-ups
  // Active object by name, or by path "Root/Child/Leaf"; loaded scenes in order, depth first.
  GameObject* Find(std::string_view nameOrPath) const;
  // By tag and by component type the World keeps indexes, so these cost the size of the answer,
  // not of the scene. They see the objects active in the hierarchy whose destruction was not
  // requested (as the scene walk does), in an order that depends only on what the game did.
  GameObject* FindWithTag(std::string_view tag) const;
  std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag) const;
  // How many objects FindGameObjectsWithTag would return (teams are tags: "Team1", "Team2").
  size_t CountWithTag(std::string_view tag) const;
  // T may be a component type or an interface. includeInactive walks the whole scene instead.
  template <class T>
  T* FindObjectOfType(bool includeInactive = false) const;
  template <class T>
  std::vector<T*> FindObjectsOfType(bool includeInactive = false) const;
  // Every object of the loaded scenes in hierarchy order. fn may not delete objects.
  void ForEachObject(const std::function<void(GameObject&)>& fn, bool includeInactive) const;
  size_t liveObjectCount() const { return objects_.size(); }

  // ---------------------------------------------------------------- context
  // The World's instance of T, created on first use; WorldSystems join the frame hooks.
  template <class T>
  T& ctx();
  template <class T>
  T* findCtx() const;
  // Per-World slot for a component that exists once ("Instance"); null once it is destroyed.
  template <class T>
  Ref<T>& instance() {
    return ctx<InstanceSlot<T>>().ref;
  }

  // ---------------------------------------------------------------- events
  // To every component of the active objects, as a phase is walked: a hook that throws is
  // logged and the others still run; one that deletes other objects is safe.
  void SendApplicationPause(bool paused);
  void SendApplicationFocus(bool focused);
  void SendApplicationQuit();
  void RequestQuit() { quitRequested_ = true; }
  bool quitRequested() const { return quitRequested_; }
  // True while the destructor deletes the objects: subsystems then raise no more callbacks.
  bool tearingDown() const { return tearingDown_; }

  // Engine-internal: places detached roots (built by a document or a clone) in a scene and wakes
  // them. Takes ownership of every object in owned.
  void Adopt(Scene& scene, const std::vector<GameObject*>& roots,
             std::vector<std::unique_ptr<GameObject>> owned);
  // Engine-internal: a detached object owned by the caller (documents, templates).
  std::unique_ptr<GameObject> NewDetached(std::string name, bool prototype);
  // Engine-internal: clones src and its children as detached objects.
  GameObject* CloneDetached(const GameObject& src, std::vector<std::unique_ptr<GameObject>>& owned);
  // A clone owned by this World under parent (or a root of the scene for new objects), not yet
  // activated; null when tearing down or when original belongs to another World.
  GameObject* CloneAttached(const GameObject& original, Transform* parent);

 private:
  friend class Component;
  friend class GameObject;
  friend class Transform;
  friend class SceneManager;

  template <class T>
  struct InstanceSlot {
    Ref<T> ref;
  };
  struct CtxSlot {
    void* ptr = nullptr;
    void (*destroy)(void*) = nullptr;
  };
  static int NextCtxId();
  template <class T>
  static int CtxId() {
    static const int id = NextCtxId();
    return id;
  }
  void AddSystem(WorldSystem* system);

  // Lifecycle plumbing.
  void AwakeComponent(Component& c);
  void EnableComponent(Component& c);
  void DisableComponent(Component& c);
  void AddToLists(Component& c);
  void RemoveFromLists(Component& c);
  void CompactList(int k);
  void FlushStarts();
  void DropFromStartQueue(Component& c);
  void RunList(int k);
  void ProcessDestroys();
  void DeleteGameObject(GameObject* go);
  void DeleteComponent(Component* c);
  void CallHook(Component& c, const char* hook, void (Component::*fn)());
  void Broadcast(const char* hook, const std::function<void(Component&)>& call);
  static void ReportException(Component& c, const char* hook, const char* what);
  void PlaceRoot(GameObject& go, Scene& scene);
  void RemoveRoot(GameObject& go);
  void SetSceneRecursive(GameObject& go, Scene* scene);
  void RefreshActive(GameObject& go, bool parentActive);
  void OnReparented(GameObject& go, Transform* oldParent);
  void TakeOwnership(std::unique_ptr<GameObject> go);

  // Indexes of tags and component types (world_index.cpp).
  struct TypeBucket {
    const TypeInfo* type = nullptr;
    std::vector<Component*> items;
  };
  bool Indexable(const GameObject& go) const;
  void IndexObject(GameObject& go);  // brings go (not its children) in or out of the indexes
  void IndexTree(GameObject& go);
  void IndexComponent(Component& c, bool on);
  void Retag(GameObject& go, std::string tag);
  template <class T>
  static bool IsOf(Component& c);
  template <class Fn>  // fn(Component&) -> bool keepGoing
  void VisitIndexed(const std::type_info& want, bool (*matches)(Component&), Fn&& fn) const;

  Options options_;
  std::string assetRoot_;
  Time time_;
  double fixedAccumulator_ = 0;
  Random random_;
  Layers layers_;
  std::unique_ptr<RoutineScheduler> routines_;
  std::unique_ptr<EventQueue> events_;
  std::unique_ptr<TemplateLibrary> templates_;
  std::unique_ptr<SceneManager> scenes_;
  std::unique_ptr<SettingsStore> settings_;

  std::vector<std::unique_ptr<GameObject>> objects_;  // live objects; index kept in the object
  std::vector<Component*> lists_[3];                   // fixed, update, late
  bool listHoles_[3] = {false, false, false};
  std::vector<Component*> startQueue_;
  std::vector<Ref<Object>> pendingRefs_;
  struct DelayedDestroy {
    double at;
    Ref<Object> object;
  };
  std::vector<DelayedDestroy> delayedDestroy_;

  std::unordered_map<std::string, std::vector<GameObject*>> tagIndex_;
  std::vector<TypeBucket> typeBuckets_;
  std::unordered_map<const TypeInfo*, int32_t> bucketOf_;

  std::vector<CtxSlot> ctx_;
  std::vector<int> ctxOrder_;  // creation order, for teardown in reverse
  std::vector<WorldSystem*> systems_;
  bool quitRequested_ = false;
  bool tearingDown_ = false;
};

// ---------------------------------------------------------------- templates

template <class T>
T& World::ctx() {
  const int id = CtxId<T>();
  if (id >= static_cast<int>(ctx_.size())) ctx_.resize(id + 1);
  CtxSlot& slot = ctx_[id];
  if (!slot.ptr) {
    T* object;
    if constexpr (std::is_constructible_v<T, World&>)
      object = new T(*this);
    else
      object = new T();
    // The constructor may itself have created context entries, so look the slot up again.
    if (id >= static_cast<int>(ctx_.size())) ctx_.resize(id + 1);
    ctx_[id].ptr = object;
    ctx_[id].destroy = [](void* p) { delete static_cast<T*>(p); };
    ctxOrder_.push_back(id);
    if constexpr (std::is_base_of_v<WorldSystem, T>) AddSystem(object);
    return *object;
  }
  return *static_cast<T*>(slot.ptr);
}

template <class T>
T* World::findCtx() const {
  const int id = CtxId<T>();
  if (id >= static_cast<int>(ctx_.size())) return nullptr;
  return static_cast<T*>(ctx_[id].ptr);
}

// Every component of one C++ type shares its bucket, so one cast of the first tells whether the
// whole bucket answers the query.
template <class T>
bool World::IsOf(Component& c) {
  if constexpr (std::is_base_of_v<T, Component>)
    return true;
  else
    return dynamic_cast<T*>(&c) != nullptr;
}

template <class Fn>
void World::VisitIndexed(const std::type_info&, bool (*matches)(Component&), Fn&& fn) const {
  for (const TypeBucket& b : typeBuckets_) {
    if (b.items.empty() || !matches(*b.items.front())) continue;
    for (Component* c : b.items)
      if (!fn(*c)) return;
  }
}

template <class T>
T* World::FindObjectOfType(bool includeInactive) const {
  T* found = nullptr;
  if (!includeInactive) {
    VisitIndexed(
        typeid(T), &IsOf<T>,
        [&](Component& c) {
          found = dynamic_cast<T*>(&c);
          return found == nullptr;
        });
    return found;
  }
  ForEachObject(
      [&](GameObject& go) {
        if (!found) found = go.GetComponent<T>();
      },
      includeInactive);
  return found;
}

template <class T>
std::vector<T*> World::FindObjectsOfType(bool includeInactive) const {
  std::vector<T*> out;
  if (!includeInactive) {
    VisitIndexed(
        typeid(T), &IsOf<T>,
        [&](Component& c) {
          out.push_back(dynamic_cast<T*>(&c));
          return true;
        });
    return out;
  }
  ForEachObject([&](GameObject& go) { go.GetComponents(out); }, includeInactive);
  return out;
}

}  // namespace zeph
