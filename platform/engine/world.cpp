/*
 * Owns the game objects, drives each frame through a fixed order of phases and carries components
 * from Awake to OnDestroy. An enabled component waits in the start queue until a flush calls
 * Start, and then joins the per-phase lists that Tick walks. Hooks may create, disable or delete
 * objects during those walks, so list removals leave nulls, longer walks hold weak handles, and
 * Destroy marks an object that ProcessDestroys deletes later. Clones are built detached, linked
 * and posed, and RefreshActive then wakes them.
 */
#include "platform/engine/world.h"

#include <algorithm>
#include <cstdlib>
#include <exception>

#include "platform/core/log.h"
#include "platform/engine/reflect.h"
#include "platform/engine/routine_scheduler.h"
#include "platform/engine/scene.h"
#include "platform/engine/storage/settings_store.h"
#include "platform/engine/templates.h"

namespace zeph {

namespace {
// One pointer per thread, so Worlds running on different threads do not see each other as current.
thread_local World* g_current = nullptr;

std::string DefaultAssetRoot() {
  // A variable that is set but empty counts as unset.
  if (const char* env = std::getenv("ZEPH_ASSETS"); env && *env) return env;
  return "assets";
}
}  // namespace

// ---------------------------------------------------------------- construction

World::World() : World(Options{}) {}

// An asset root given in the options wins over ZEPH_ASSETS, which wins over "assets".
World::World(Options options)
    : options_(std::move(options)),
      assetRoot_(options_.assetRoot.empty() ? DefaultAssetRoot() : options_.assetRoot),
      random_(options_.seed) {
  // Refuses to start with a type name taken twice or a library's types left unregistered.
  TypeRegistry::Get().CheckStartup();
  // Makes this World the current one while its parts are being constructed.
  Scope scope(*this);
  routines_ = std::make_unique<RoutineScheduler>(*this);
  events_ = std::make_unique<EventQueue>();
  templates_ = std::make_unique<TemplateLibrary>(*this);
  scenes_ = std::make_unique<SceneManager>(*this);
}

World::~World() {
  Scope scope(*this);
  // CloneAttached checks this flag, so an OnDestroy hook cannot instantiate new objects during the
  // teardown.
  tearingDown_ = true;
  // Objects first, so components leave their subsystems (physics, UI, network) while those
  // still exist; then pending loads and templates; then the subsystems in reverse creation.
  for (Scene* s : scenes_->allScenes()) {
    // A copy, because each deletion takes its root out of s->roots_.
    std::vector<GameObject*> roots = s->roots_;
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) DeleteGameObject(*it);
  }
  while (!objects_.empty()) DeleteGameObject(objects_.back().get());
  events_->Clear();
  scenes_.reset();
  templates_.reset();
  routines_.reset();
  for (auto it = ctxOrder_.rbegin(); it != ctxOrder_.rend(); ++it) {
    CtxSlot& slot = ctx_[*it];
    if (slot.ptr) slot.destroy(slot.ptr);
    slot.ptr = nullptr;
  }
  systems_.clear();
  settings_.reset();
}

World* World::Current() { return g_current; }

// Scopes nest: if a hook of one World ticks another, the first becomes current again when the
// inner scope ends, also when it ends by an exception.
World::Scope::Scope(World& w) : previous_(g_current) { g_current = &w; }
World::Scope::~Scope() { g_current = previous_; }

// Ids count up from 0 across the whole process, not per World.
int World::NextCtxId() {
  static int next = 0;
  return next++;
}

void World::AddSystem(WorldSystem* system) {
  systems_.push_back(system);
  // Stable, so systems with equal order() keep the order in which they were added.
  std::stable_sort(systems_.begin(), systems_.end(),
                   [](WorldSystem* a, WorldSystem* b) { return a->order() < b->order(); });
}

// The store is opened on first use, so a World that never asks for settings touches no settings
// file.
SettingsStore& World::settings() {
  if (!settings_)
    settings_ = options_.settingsPath.empty() ? std::make_unique<SettingsStore>()
                                              : std::make_unique<SettingsStore>(options_.settingsPath);
  return *settings_;
}

// ---------------------------------------------------------------- the frame

void World::Tick(float realDeltaSeconds) {
  Scope scope(*this);
  if (!(realDeltaSeconds >= 0)) realDeltaSeconds = 0;  // also catches NaN

  // 1. Clocks.
  Time& t = time_;
  ++t.frameCount;
  t.realtimeAsDouble += realDeltaSeconds;
  t.realtimeSinceStartup = static_cast<float>(t.realtimeAsDouble);
  // Real time takes the whole frame, the other clocks a capped one: with the default cap, a 2 s
  // hitch adds 2 s to real time but 1/3 s to unscaled time, and the same to game time at scale 1.
  const float unscaled = std::min(realDeltaSeconds, t.maximumDeltaTime);
  t.unscaledDeltaTime = unscaled;
  t.unscaledTimeAsDouble += unscaled;
  t.unscaledTime = static_cast<float>(t.unscaledTimeAsDouble);
  // A negative scale counts as 0, so game time cannot run backwards.
  const float scale = std::max(0.0f, t.timeScale);
  const double scaled = static_cast<double>(unscaled) * scale;

  // 2. Subsystems' frame start.
  for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->OnFrameStart(*this);

  // 3 and 4. Starts, then fixed steps on the game clock.
  FlushStarts();
  // What is left after the steps carries over: with 0.02 s steps, a first frame of 0.05 s runs two
  // and keeps 0.01, so the next such frame runs three.
  fixedAccumulator_ += scaled;
  const double fixedDt = t.fixedDeltaTime;
  // Worked out before the loop, which overwrites timeAsDouble with the fixed clock. A hook that
  // changes timeScale therefore affects the next frame, not this one.
  const double frameEndTime = t.timeAsDouble + scaled;
  // With a step length of zero the loop below would never end.
  if (fixedDt > 0) {
    // The tolerance lets a sum that rounding left a hair short of a full step still count, instead
    // of slipping to the next frame.
    while (fixedAccumulator_ + 1e-9 >= fixedDt) {
      fixedAccumulator_ -= fixedDt;
      t.fixedTimeAsDouble += fixedDt;
      t.fixedTime = static_cast<float>(t.fixedTimeAsDouble);
      // During a step the ordinary time fields show the fixed clock, so code called from
      // FixedUpdate can read time and deltaTime as usual. The frame's own values are put back
      // after the loop.
      t.timeAsDouble = t.fixedTimeAsDouble;
      t.time = t.fixedTime;
      t.deltaTime = t.fixedDeltaTime;
      t.inFixedTimeStep = true;
      routines_->BeginFixedStep();
      // Components enabled during the previous step get their Start before their first
      // FixedUpdate.
      FlushStarts();
      RunList(0);
      for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->OnFixedStep(*this, t.fixedDeltaTime);
      routines_->ResumeFixed();
      t.inFixedTimeStep = false;
    }
  }
  t.timeAsDouble = frameEndTime;
  t.time = static_cast<float>(t.timeAsDouble);
  t.deltaTime = static_cast<float>(scaled);

  // 5. Update.
  FlushStarts();
  RunList(1);

  // 6. Routines and timers.
  routines_->ResumeFrame();
  routines_->RunTimers();

  // 7. LateUpdate.
  RunList(2);

  // 8. News between objects.
  events_->Drain();

  // 9. Render.
  for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->OnRender(*this);

  // 10. End of frame routines.
  routines_->ResumeEndOfFrame();

  // 11. Destruction, then scene requests.
  ProcessDestroys();
  scenes_->ProcessRequests();
  // Picks up what was marked for destruction while the scene requests ran, so it does not live on
  // into the next frame.
  ProcessDestroys();

  // 12. Subsystems' frame end.
  for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->OnFrameEnd(*this);
}

// A quit request is looked at between frames, so the frame that made it still runs to its end.
void World::Run(int frames, float frameSeconds) {
  for (int i = 0; i < frames && !quitRequested_; ++i) Tick(frameSeconds);
}

void World::RunSeconds(float seconds, float frameSeconds) {
  if (frameSeconds <= 0) return;
  // A partial frame counts as a whole one: 0.25 s at 0.1 s per frame gives 3. The small
  // subtraction keeps a quotient that rounding pushed just above a whole number from adding a
  // frame.
  const int frames = static_cast<int>(std::ceil(seconds / frameSeconds - 1e-6));
  Run(frames, frameSeconds);
}

void World::ReportException(Component& c, const char* hook, const char* what) {
  Log::Error("Exception in {0}.{1} on '{2}': {3}", c.typeInfo().name(), hook,
             c.gameObject().name(), what);
}

// An exception ends just the hook that threw it; it is logged, and the lifecycle step that called
// the hook carries on.
void World::CallHook(Component& c, const char* hook, void (Component::*fn)()) {
  try {
    (c.*fn)();
  } catch (const std::exception& e) {
    ReportException(c, hook, e.what());
  } catch (...) {
    ReportException(c, hook, "unknown exception");
  }
}

namespace {
// One tight loop per phase; the list may grow while walked (new entries wait for the next walk)
// and entries removed during the walk are nulled, never shifted.
template <int K>
void WalkPhase(std::vector<Component*>& list, void (*report)(Component&, const char*, const char*)) {
  static constexpr const char* kName = K == 0 ? "FixedUpdate" : K == 1 ? "Update" : "LateUpdate";
  const size_t n = list.size();
  size_t i = 0;
  while (i < n) {
    // The try block surrounds the inner loop, so it is entered once per walk plus once after each
    // exception, not once per component. A throw leaves i at the failing entry; the handler
    // reports it and steps past, so the rest still run.
    try {
      for (; i < n; ++i) {
        Component* c = list[i];
        if (!c) continue;
        if constexpr (K == 0)
          c->FixedUpdate();
        else if constexpr (K == 1)
          c->Update();
        else
          c->LateUpdate();
      }
    } catch (const std::exception& e) {
      // The component may have left the list, or been deleted, before it threw; its entry is then
      // null and there is nobody to name in the report.
      if (list[i]) report(*list[i], kName, e.what());
      ++i;
    } catch (...) {
      if (list[i]) report(*list[i], kName, "unknown exception");
      ++i;
    }
  }
}
}  // namespace

void World::RunList(int k) {
  // Holes are closed before and after the walk, not during it, because moving entries would make
  // the walk skip or repeat components.
  CompactList(k);
  switch (k) {
    case 0: WalkPhase<0>(lists_[0], &World::ReportException); break;
    case 1: WalkPhase<1>(lists_[1], &World::ReportException); break;
    default: WalkPhase<2>(lists_[2], &World::ReportException); break;
  }
  CompactList(k);
}

void World::CompactList(int k) {
  if (!listHoles_[k]) return;
  std::vector<Component*>& list = lists_[k];
  size_t w = 0;
  for (size_t r = 0; r < list.size(); ++r) {
    if (!list[r]) continue;
    // The stored index must follow the move: [A, null, B] becomes [A, B], and B's index goes from
    // 2 to 1. RemoveFromLists relies on it to null the right slot.
    list[r]->listIndex_[k] = static_cast<int32_t>(w);
    list[w++] = list[r];
  }
  list.resize(w);
  listHoles_[k] = false;
}

void World::AddToLists(Component& c) {
  for (int k = 0; k < 3; ++k) {
    // Bit k of hooks_ says whether the component takes part in phase k (0 FixedUpdate, 1 Update, 2
    // LateUpdate). An index of 0 or more means it is already listed, which prevents a second entry
    // and a double call.
    if (!(c.hooks_ & (1u << k)) || c.listIndex_[k] >= 0) continue;
    c.listIndex_[k] = static_cast<int32_t>(lists_[k].size());
    lists_[k].push_back(&c);
  }
}

void World::RemoveFromLists(Component& c) {
  for (int k = 0; k < 3; ++k) {
    if (c.listIndex_[k] < 0) continue;
    lists_[k][c.listIndex_[k]] = nullptr;
    c.listIndex_[k] = -1;
    listHoles_[k] = true;
  }
}

// The slot is nulled rather than erased, because FlushStarts may be walking the queue by index and
// other components remember their slots. Dropping nulls at the tail changes no other position.
void World::DropFromStartQueue(Component& c) {
  if (c.startIndex_ < 0) return;
  startQueue_[c.startIndex_] = nullptr;
  c.startIndex_ = -1;
  while (!startQueue_.empty() && !startQueue_.back()) startQueue_.pop_back();
}

void World::FlushStarts() {
  // Starts may enable or create more components; those start in this same flush.
  for (size_t i = 0; i < startQueue_.size(); ++i) {
    Component* c = startQueue_[i];
    if (!c) continue;
    // Cleared before the hook runs, so that disabling or re-enabling the component from here on
    // does not refer to a slot already handled.
    c->startIndex_ = -1;
    // A component disabled while it waited loses its place without a Start; EnableComponent queues
    // it again the next time.
    if (!c->live_ || c->started_) continue;
    // Set before the call, so Start runs once even if it throws or re-enables its own component.
    c->started_ = true;
    CallHook(*c, "Start", &Component::Start);
    // Start may have disabled the component, which must then stay out of the phase lists.
    if (c->live_) AddToLists(*c);
  }
  startQueue_.clear();
}

// ---------------------------------------------------------------- lifecycle plumbing

void World::AwakeComponent(Component& c) {
  // Awake runs once, and it runs for a component that is itself disabled too; only OnEnable and
  // Start depend on enabled_.
  if (!c.awoken_) {
    c.awoken_ = true;
    CallHook(c, "Awake", &Component::Awake);
  }
  // Awake may have disabled the component, deactivated its object or asked for destruction, so all
  // conditions are tested after it.
  if (c.enabled_ && !c.live_ && c.gameObject_->activeInHierarchy_ && !c.destroyRequested())
    EnableComponent(c);
}

void World::EnableComponent(Component& c) {
  if (c.live_) return;
  // Set before OnEnable, so that a component which disables itself inside the hook goes through
  // DisableComponent properly and gets its OnDisable.
  c.live_ = true;
  CallHook(c, "OnEnable", &Component::OnEnable);
  if (!c.live_) return;  // disabled itself
  // The first time, the component waits for Start before any phase calls it. After that, enabling
  // puts it straight back into the lists.
  if (!c.started_) {
    if (c.startIndex_ < 0) {
      c.startIndex_ = static_cast<int32_t>(startQueue_.size());
      startQueue_.push_back(&c);
    }
  } else {
    AddToLists(c);
  }
}

void World::DisableComponent(Component& c) {
  if (!c.live_) return;
  // Cleared before the hook, so a second disable from inside OnDisable returns at once. A waiting
  // start entry may stay, since FlushStarts skips components that are not live.
  c.live_ = false;
  RemoveFromLists(c);
  CallHook(c, "OnDisable", &Component::OnDisable);
}

void World::RefreshActive(GameObject& go, bool parentActive) {
  // An object is active when its parent and its own switch are on and it sits in a scene; a
  // prototype never is, which keeps template components from waking.
  const bool now = parentActive && go.activeSelf_ && go.scene_ != nullptr && !go.prototype_;
  // Children depend on their ancestors through this one value, so if it did not change, nothing
  // below changes either.
  if (now == go.activeInHierarchy_) return;
  go.activeInHierarchy_ = now;
  IndexObject(go);
  // Hooks may add or delete components and children: walk weak snapshots. Components added
  // meanwhile are woken by AddComponent itself.
  Ref<GameObject> self(&go);
  std::vector<Ref<Component>> comps(go.components_.size());
  for (size_t i = 0; i < comps.size(); ++i) comps[i] = go.components_[i].get();
  for (Ref<Component>& ref : comps) {
    Component* c = ref.get();
    if (!c || !self) continue;
    if (now) {
      // A hook switched the object off again; the nested refresh has already dealt with its
      // components, so the remaining ones must not be woken.
      if (!go.activeInHierarchy_) break;
      AwakeComponent(*c);
    } else {
      DisableComponent(*c);
      // Deactivating an object also stops the routines its components own, which DisableComponent
      // does not do. The handle is tested again because OnDisable may have deleted the component.
      if (ref) routines_->StopAll(c);
    }
  }
  if (!self) return;
  std::vector<Ref<Transform>> children;
  children.reserve(go.transform_->children().size());
  for (Transform* child : go.transform_->children()) children.emplace_back(child);
  for (Ref<Transform>& ref : children) {
    Transform* child = ref.get();
    if (!self) return;
    if (!child || child->parent() != go.transform_) continue;  // deleted or moved away by a hook
    // Passes the current state rather than "now", since a hook on an earlier child may have
    // flipped this object meanwhile.
    RefreshActive(child->gameObject(), go.activeInHierarchy_);
  }
}

void World::SetSceneRecursive(GameObject& go, Scene* scene) {
  go.scene_ = scene;
  for (Transform* c : go.transform_->children()) SetSceneRecursive(c->gameObject(), scene);
}

void World::PlaceRoot(GameObject& go, Scene& scene) {
  SetSceneRecursive(go, &scene);
  scene.roots_.push_back(&go);
}

void World::RemoveRoot(GameObject& go) {
  // Only parentless objects stand in a scene's root list. The call must come before a parent is
  // linked or scene_ changes, as both decide where it looks.
  if (!go.scene_ || go.transform_->parent()) return;
  auto& roots = go.scene_->roots_;
  auto it = std::find(roots.begin(), roots.end(), &go);
  if (it != roots.end()) roots.erase(it);
}

void World::OnReparented(GameObject& go, Transform* /*oldParent*/) {
  if (!go.scene_ && !go.activeInHierarchy_) {
    // A detached object (being built) only links; it goes live when adopted.
    return;
  }
  Transform* p = go.transform_->parent();
  if (p) {
    if (!p->gameObject().scene_) {
      Log::Warning("'{0}' was parented under the detached object '{1}'", go.name_,
                   p->gameObject().name_);
    }
    // A child belongs to its parent's scene, so parenting can move a whole subtree from one scene
    // to another.
    SetSceneRecursive(go, p->gameObject().scene_);
  } else {
    // A child released from its parent becomes the last root of the scene it was already in.
    PlaceRoot(go, *go.scene_);
  }
  RefreshActive(go, p ? p->gameObject().activeInHierarchy_ : true);
  IndexTree(go);  // under a parent whose destruction was requested, it leaves the indexes
}

void World::TakeOwnership(std::unique_ptr<GameObject> go) {
  // Remembering the slot lets DeleteGameObject find the owning pointer without a search.
  go->worldIndex_ = objects_.size();
  objects_.push_back(std::move(go));
}

std::unique_ptr<GameObject> World::NewDetached(std::string name, bool prototype) {
  return std::unique_ptr<GameObject>(new GameObject(*this, std::move(name), prototype));
}

void World::Adopt(Scene& scene, const std::vector<GameObject*>& roots,
                  std::vector<std::unique_ptr<GameObject>> owned) {
  for (auto& o : owned) {
    // Must be cleared before the refresh below, which would keep a prototype inactive.
    o->prototype_ = false;
    TakeOwnership(std::move(o));
  }
  // All roots are placed before the first is activated, so an Awake hook in one can already find
  // the objects of the others through their scene.
  for (GameObject* r : roots) PlaceRoot(*r, scene);
  for (GameObject* r : roots) RefreshActive(*r, true);
}

// ---------------------------------------------------------------- objects

GameObject* World::CreateGameObject(std::string name) {
  return CreateGameObject(std::move(name), *TypeRegistry::Get().Find(typeid(Transform)));
}

GameObject* World::CreateGameObject(std::string name, const TypeInfo& transformType) {
  Scope scope(*this);
  auto go = NewDetached(std::move(name), false);
  static const TypeInfo* plain = TypeRegistry::Get().Find(typeid(Transform));
  // A special transform type replaces the plain one before the object is owned or active. If the
  // type cannot be created as a Transform, the object keeps the plain one and a warning is logged.
  if (&transformType != plain) {
    auto* t = transformType.IsA(*plain) ? dynamic_cast<Transform*>(transformType.Create()) : nullptr;
    if (t)
      go->ReplaceTransform(std::unique_ptr<Transform>(t), transformType);
    else
      Log::Warning("'{0}' is not a creatable transform type; '{1}' keeps a Transform",
                   transformType.name(), go->name());
  }
  GameObject* raw = go.get();
  TakeOwnership(std::move(go));
  PlaceRoot(*raw, scenes_->sceneForNewObjects());
  RefreshActive(*raw, true);
  return raw;
}

// Works in three passes: build all objects and components and note which copy belongs to which
// original, copy the field values, then redirect references. The last pass needs the finished
// table, because a field may refer to an object that is cloned later in the walk. Nothing is
// activated here; the caller receives ownership through "owned".
GameObject* World::CloneDetached(const GameObject& src, std::vector<std::unique_ptr<GameObject>>& owned) {
  RemapTable table;
  std::vector<std::pair<Component*, const Component*>> pairs;
  std::function<GameObject*(const GameObject&)> clone = [&](const GameObject& s) -> GameObject* {
    auto go = NewDetached(s.name_, false);
    GameObject* g = go.get();
    owned.push_back(std::move(go));
    g->tag_ = s.tag_;
    g->layer_ = s.layer_;
    g->activeSelf_ = s.activeSelf_;
    const TypeInfo& tt = s.transform_->typeInfo();
    if (&tt != &g->transform_->typeInfo() && tt.creatable()) {
      auto* t = dynamic_cast<Transform*>(tt.Create());
      if (t) g->ReplaceTransform(std::unique_ptr<Transform>(t), tt);
    }
    // Written straight to the fields: a new transform starts out dirty, so its world values are
    // computed at the first read anyway.
    g->transform_->localPosition_ = s.transform_->localPosition_;
    g->transform_->localRotation_ = s.transform_->localRotation_;
    g->transform_->localScale_ = s.transform_->localScale_;
    table[&s] = g;
    table[s.transform_] = g->transform_;
    pairs.emplace_back(g->transform_, s.transform_);
    // Slot 0 is the transform, which was handled above.
    for (size_t i = 1; i < s.components_.size(); ++i) {
      const Component& sc = *s.components_[i];
      if (sc.destroyRequested()) continue;
      const TypeInfo& type = sc.typeInfo();
      Reflected* r = type.Create();
      auto* c = dynamic_cast<Component*>(r);
      if (!c) {
        delete r;
        Log::Warning("Cannot clone component '{0}' of '{1}'", type.name(), s.name_);
        continue;
      }
      c->enabled_ = sc.enabled_;
      g->Attach(std::unique_ptr<Component>(c), type);
      table[&sc] = c;
      pairs.emplace_back(c, &sc);
    }
    for (Transform* child : s.transform_->children()) {
      if (child->gameObject().destroyRequested()) continue;
      GameObject* cg = clone(child->gameObject());
      // Linked by hand, since SetParent would recompute the local values just copied and call into
      // the World's scene and activation handling.
      cg->transform_->parent_ = g->transform_;
      g->transform_->children_.push_back(cg->transform_);
    }
    return g;
  };
  GameObject* root = clone(src);
  for (auto& [dst, from] : pairs) {
    const TypeInfo& type = from->typeInfo();
    // A live object's run-time state stays behind: the clone starts it fresh.
    const bool live = !from->gameObject().isPrototype();
    type.ForEachField([&](const TypeInfo& owner, const FieldInfo& f) {
      if (live && f.runtime) return;
      f.copy(owner.Self(dst), owner.Self(from));
    });
  }
  // After the plain copy, a reference into the source tree still names the original; the table
  // supplies its counterpart in the clone.
  for (auto& [dst, from] : pairs) {
    const TypeInfo& type = from->typeInfo();
    if (!type.hasReferences()) continue;
    type.ForEachField([&](const TypeInfo& owner, const FieldInfo& f) {
      if (f.remap) f.remap(owner.Self(dst), table);
    });
  }
  return root;
}

// Returns a clone that is owned, linked and in a scene but still inactive. Both callers set its
// pose first and refresh it afterwards, so Awake and OnEnable see the final position.
GameObject* World::CloneAttached(const GameObject& original, Transform* parent) {
  if (tearingDown_) return nullptr;
  if (&original.world() != this) {
    Log::Warning("Cannot instantiate '{0}' from another World", original.name());
    return nullptr;
  }
  std::vector<std::unique_ptr<GameObject>> owned;
  GameObject* root = CloneDetached(original, owned);
  Scene& scene = (parent && parent->gameObject().scene()) ? *parent->gameObject().scene()
                                                          : scenes_->sceneForNewObjects();
  for (auto& o : owned) TakeOwnership(std::move(o));
  if (parent) {
    // Direct links again, so that no hook can run before the caller has set the pose.
    root->transform_->parent_ = parent;
    parent->children_.push_back(root->transform_);
    SetSceneRecursive(*root, &scene);
  } else {
    PlaceRoot(*root, scene);
  }
  return root;
}

GameObject* World::Instantiate(const GameObject& original, Transform* parent,
                               bool worldPositionStays) {
  Scope scope(*this);
  const Vector3 wp = original.transform().position();
  const Quaternion wr = original.transform().rotation();
  GameObject* root = CloneAttached(original, parent);
  if (!root) return nullptr;
  // Without worldPositionStays the copied local values are kept, and the clone takes its place
  // relative to the parent.
  if (parent && worldPositionStays) root->transform_->SetPositionAndRotation(wp, wr);
  // The parent link was written directly, so cached world values must be dropped explicitly; the
  // overload below gets this from its pose setter.
  root->transform_->Invalidate();
  RefreshActive(*root, parent ? parent->gameObject().activeInHierarchy_ : true);
  return root;
}

GameObject* World::Instantiate(const GameObject& original, Vector3 position, Quaternion rotation,
                               Transform* parent) {
  Scope scope(*this);
  GameObject* root = CloneAttached(original, parent);
  if (!root) return nullptr;
  root->transform_->SetPositionAndRotation(position, rotation);
  RefreshActive(*root, parent ? parent->gameObject().activeInHierarchy_ : true);
  return root;
}

GameObject* World::Instantiate(std::string_view templateName, Vector3 position,
                               Quaternion rotation, Transform* parent) {
  // May load the template's file, so the first use of a name can cost a disk read and a build.
  Template* t = templates_->Find(templateName);
  if (!t) {
    if (templates_->Failed(templateName))
      Log::Warning("Cannot instantiate \"{0}\": the template did not load (its error is logged before)", templateName);
    else
      Log::Warning("Unknown template \"{0}\"", templateName);
    return nullptr;
  }
  return Instantiate(t->root(), position, rotation, parent);
}

void World::Destroy(Object* object, float delaySeconds) {
  if (!object) return;
  if (delaySeconds > 0) {
    // Due on the game clock, so a time scale of 0 holds the destruction back. The weak handle
    // empties if the object goes earlier by another way.
    delayedDestroy_.push_back({time_.timeAsDouble + delaySeconds, Ref<Object>(object)});
    return;
  }
  if (object->destroyRequested_) return;
  if (auto* t = dynamic_cast<Transform*>(object)) {
    Log::Warning("Cannot destroy the transform of '{0}'; destroy the object instead",
                 t->gameObject().name());
    return;
  }
  if (auto* go = dynamic_cast<GameObject*>(object); go && go->prototype_) {
    Log::Warning("Cannot destroy '{0}': it belongs to a template", go->name());
    return;
  }
  // From now on look-ups such as Find pass the object over, but its components stay live and keep
  // getting their calls until ProcessDestroys deletes it.
  object->destroyRequested_ = true;
  if (auto* go = dynamic_cast<GameObject*>(object))
    IndexTree(*go);
  else if (auto* c = dynamic_cast<Component*>(object))
    IndexComponent(*c, false);
  // Weak handles, so a parent deleted first does not leave a dangling entry.
  pendingRefs_.emplace_back(object);
}

// Deletes on the spot, hooks included, instead of waiting for ProcessDestroys. Prototypes and
// transforms are refused as in Destroy, but without a warning.
void World::DestroyImmediate(Object* object) {
  if (!object) return;
  Scope scope(*this);
  if (auto* go = dynamic_cast<GameObject*>(object)) {
    if (!go->prototype_) DeleteGameObject(go);
  } else if (auto* c = dynamic_cast<Component*>(object)) {
    if (!dynamic_cast<Transform*>(c)) DeleteComponent(c);
  }
}

void World::ProcessDestroys() {
  // Delayed destructions that came due.
  for (size_t i = 0; i < delayedDestroy_.size();) {
    DelayedDestroy& d = delayedDestroy_[i];
    if (!d.object) {
      delayedDestroy_.erase(delayedDestroy_.begin() + i);
    } else if (time_.timeAsDouble + 1e-9 >= d.at) {
      // Read before the erase, which invalidates the reference d.
      Object* o = d.object.get();
      delayedDestroy_.erase(delayedDestroy_.begin() + i);
      // Called without a delay, this puts the object into pendingRefs_, which the loop below
      // empties in this same call.
      Destroy(o);
    } else {
      ++i;
    }
  }
  // OnDestroy may request more; bounded so a chain of requests cannot spin forever.
  for (int round = 0; round < 32 && !pendingRefs_.empty(); ++round) {
    std::vector<Ref<Object>> batch;
    // Swapping gives each round its own batch, so requests made by OnDestroy collect in an empty
    // list for the next round. Whatever is left after 32 rounds waits for the next call.
    batch.swap(pendingRefs_);
    for (Ref<Object>& r : batch) {
      Object* o = r.get();
      // Already deleted, for example together with a parent earlier in the batch.
      if (!o) continue;
      if (auto* go = dynamic_cast<GameObject*>(o))
        DeleteGameObject(go);
      else if (auto* c = dynamic_cast<Component*>(o))
        DeleteComponent(c);
    }
  }
}

void World::DeleteComponent(Component* c) {
  // Already on its way out further up the stack, alone or with its object.
  if (c->deleting_ || c->gameObject().deleting_) return;
  c->deleting_ = true;
  // Its hooks may delete its object (and so the component) before we get back.
  Ref<Component> self(c);
  IndexComponent(*c, false);
  DisableComponent(*c);
  if (!self) return;
  // OnDestroy is paired with Awake: a component that was never awoken gets neither.
  if (c->awoken_ && !c->destroyed_) {
    c->destroyed_ = true;
    CallHook(*c, "OnDestroy", &Component::OnDestroy);
  }
  if (!self) return;
  GameObject& go = c->gameObject();
  // Done after the hooks, which could have put the component back into a list or the queue; no
  // pointer to it may remain there once it is freed.
  RemoveFromLists(*c);
  routines_->ForgetOwner(c);
  DropFromStartQueue(*c);
  auto& comps = go.components_;
  for (size_t i = 0; i < comps.size(); ++i) {
    if (comps[i].get() == c) {
      // Erasing the owning pointer frees the component, so c must not be used after this.
      comps.erase(comps.begin() + i);
      break;
    }
  }
}

void World::DeleteGameObject(GameObject* go) {
  // Collect the subtree (pre-order) so the hooks below cannot change what is deleted.
  std::vector<GameObject*> tree;
  std::function<void(GameObject*)> collect = [&](GameObject* g) {
    tree.push_back(g);
    for (Transform* c : g->transform_->children()) collect(&c->gameObject());
  };
  if (go->deleting_) return;  // a hook of its own deletion asked again
  collect(go);
  // From here hooks cannot delete any of these objects or their components one by one.
  for (GameObject* g : tree) g->destroyRequested_ = g->deleting_ = true;
  for (GameObject* g : tree) IndexObject(*g);

  // The whole subtree is disabled before the first OnDestroy, so OnDestroy hooks find their
  // relatives still allocated but no longer live. The inner loop goes by index and rereads the
  // size, because a hook may add components.
  for (GameObject* g : tree)
    for (size_t i = 0; i < g->components_.size(); ++i) DisableComponent(*g->components_[i]);
  for (GameObject* g : tree) {
    for (size_t i = 0; i < g->components_.size(); ++i) {
      Component& c = *g->components_[i];
      if (c.awoken_ && !c.destroyed_) {
        c.destroyed_ = true;
        CallHook(c, "OnDestroy", &Component::OnDestroy);
      }
    }
  }
  // Starts only when all hooks have run, so no hook meets a half-removed relative.
  for (GameObject* g : tree) {
    g->activeInHierarchy_ = false;
    for (auto& c : g->components_) {
      RemoveFromLists(*c);
      routines_->ForgetOwner(c.get());
      DropFromStartQueue(*c);
    }
  }
  // Unlink the subtree root, then free children before parents.
  if (go->transform_->parent())
    go->transform_->DetachFromParent();
  else
    RemoveRoot(*go);
  for (auto it = tree.rbegin(); it != tree.rend(); ++it) {
    GameObject* g = *it;
    // The children were freed earlier in this reverse walk, so these pointers must not be followed
    // any more.
    g->transform_->children_.clear();
    g->transform_->parent_ = nullptr;
    const size_t idx = g->worldIndex_;
    if (idx < objects_.size() && objects_[idx].get() == g) {
      // Moved out first and destroyed at the end of this block, when objects_ is consistent again.
      std::unique_ptr<GameObject> dying = std::move(objects_[idx]);
      if (idx + 1 != objects_.size()) {
        // The last object fills the gap, which avoids shifting the rest: removing slot 1 of 4
        // moves the object in slot 3 to slot 1 and updates its index. The order of objects_
        // therefore means nothing.
        objects_[idx] = std::move(objects_.back());
        objects_[idx]->worldIndex_ = idx;
      }
      objects_.pop_back();
    }
  }
}

void World::DontDestroyOnLoad(GameObject* object) {
  if (!object || !object->scene_) return;
  // Scene membership goes by whole trees, so asking for a child moves its root and everything
  // under it.
  GameObject* root = &object->transform_->root().gameObject();
  if (root->scene_ == &scenes_->dontDestroyOnLoadScene()) return;
  // Taken out first, because PlaceRoot overwrites the scene_ that RemoveRoot uses to find the old
  // list.
  RemoveRoot(*root);
  PlaceRoot(*root, scenes_->dontDestroyOnLoadScene());
}

// ---------------------------------------------------------------- look-ups

void World::ForEachObject(const std::function<void(GameObject&)>& fn, bool includeInactive) const {
  std::function<void(GameObject&)> walk = [&](GameObject& g) {
    // Returning here skips the whole branch, not just this object.
    if (g.destroyRequested()) return;
    if (!includeInactive && !g.activeInHierarchy_) return;
    fn(g);
    for (Transform* c : g.transform_->children()) walk(c->gameObject());
  };
  for (Scene* s : scenes_->allScenes())
    for (GameObject* r : s->roots_) walk(*r);
}

GameObject* World::Find(std::string_view nameOrPath) const {
  // With a slash the name is a path from a scene root: "/a" matches only roots called "a", while
  // plain "a" matches at any depth.
  if (nameOrPath.find('/') != std::string_view::npos) {
    std::string_view path = nameOrPath;
    if (path.front() == '/') path.remove_prefix(1);
    size_t slash = path.find('/');
    std::string_view first = path.substr(0, slash);
    std::string_view rest = slash == std::string_view::npos ? "" : path.substr(slash + 1);
    for (Scene* s : scenes_->allScenes())
      for (GameObject* r : s->roots_) {
        if (r->name_ != first || r->destroyRequested()) continue;
        // If the rest of the path is missing under this root, the search goes on with the next
        // root of the same name.
        Transform* t = rest.empty() ? r->transform_ : r->transform_->Find(rest);
        if (t && t->gameObject().activeInHierarchy_) return &t->gameObject();
      }
    return nullptr;
  }
  // The first match in scene order wins, parents before children; later matches are ignored,
  // though the walk still visits them.
  GameObject* found = nullptr;
  ForEachObject(
      [&](GameObject& g) {
        if (!found && g.name_ == nameOrPath) found = &g;
      },
      false);
  return found;
}

// ---------------------------------------------------------------- events

// Walked as a phase is: over weak handles of the components present when it starts (a hook that
// deletes another object makes that one's entry empty), each hook guarded so an exception is
// logged and the walk goes on; components added meanwhile hear from the next broadcast.
void World::Broadcast(const char* hook, const std::function<void(Component&)>& call) {
  Scope scope(*this);
  const std::vector<Component*> now = FindObjectsOfType<Component>();
  std::vector<Ref<Component>> targets(now.begin(), now.end());
  for (const Ref<Component>& ref : targets) {
    Component* c = ref.get();
    // A component in the middle of its deletion still exists, but it must not be sent further
    // events.
    if (!c || c->deleting_) continue;
    try {
      call(*c);
    } catch (const std::exception& e) {
      // The handle is tested again, since the component may have been deleted before the exception
      // left its hook.
      if (ref) ReportException(*c, hook, e.what());
    } catch (...) {
      if (ref) ReportException(*c, hook, "unknown exception");
    }
  }
}

void World::SendApplicationPause(bool paused) {
  Broadcast("OnApplicationPause", [paused](Component& c) { c.OnApplicationPause(paused); });
}

void World::SendApplicationFocus(bool focused) {
  Broadcast("OnApplicationFocus", [focused](Component& c) { c.OnApplicationFocus(focused); });
}

void World::SendApplicationQuit() {
  Broadcast("OnApplicationQuit", [](Component& c) { c.OnApplicationQuit(); });
}

}  // namespace zeph
