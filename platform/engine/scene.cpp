/*
 * Keeps the registry of loadable scenes, the loaded scenes and a queue of load and unload
 * requests. The LoadScene and async calls only queue work; ProcessRequests carries it out in
 * order, first building a scene's objects with Build and then swapping them in with Activate.
 * LoadSceneNow takes the same two steps at once, without the queue. Building comes before any
 * unloading, so a load that fails to build leaves the loaded scenes as they were.
 */
#include "platform/engine/scene.h"

#include <algorithm>

#include "platform/core/log.h"
#include "platform/engine/document.h"
#include "platform/engine/world.h"

namespace zeph {

// One queued load or unload. For a load, built holds the finished objects between Build and
// Activate, which for an asynchronous load happen in different frames.
struct SceneManager::Request {
  const Entry* entry = nullptr;
  LoadSceneMode mode = LoadSceneMode::Single;
  bool async = false;
  bool unload = false;
  Scene* unloadTarget = nullptr;
  std::shared_ptr<AsyncOperation> op;
  BuiltDocument built;
  bool builtDone = false;
  int64_t builtFrame = -1;
};

SceneManager::SceneManager(World& world) : world_(world) {
  // This scene is held apart from loaded_, so a Single load does not unload it and the lookups by
  // name or index do not find it.
  ddol_ = std::make_unique<Scene>();
  ddol_->name_ = "DontDestroyOnLoad";
  ddol_->loaded_ = true;
  ddol_->handle_ = nextHandle_++;
}

// Defined here because destroying the queued requests needs the complete Request type.
SceneManager::~SceneManager() = default;

void SceneManager::Register(int buildIndex, std::string name, SceneSource source) {
  // An entry that shares the index or the name is replaced in place by the new registration.
  for (Entry& e : registry_)
    if (e.buildIndex == buildIndex || e.name == name) {
      e = Entry{buildIndex, std::move(name), std::move(source)};
      return;
    }
  registry_.push_back(Entry{buildIndex, std::move(name), std::move(source)});
}

const SceneManager::Entry* SceneManager::FindEntry(std::string_view name) const {
  for (const Entry& e : registry_)
    if (e.name == name) return &e;
  return nullptr;
}

const SceneManager::Entry* SceneManager::FindEntry(int index) const {
  for (const Entry& e : registry_)
    if (e.buildIndex == index) return &e;
  return nullptr;
}

bool SceneManager::SetActiveScene(Scene* scene) {
  // The persistent scene is refused, so it cannot become the home of newly created objects through
  // this call.
  if (!scene || !scene->loaded_ || scene == ddol_.get()) return false;
  active_ = scene;
  return true;
}

Scene* SceneManager::GetSceneByName(std::string_view name) const {
  // When a scene is loaded twice additively, the one loaded first is returned.
  for (auto& s : loaded_)
    if (s->name_ == name) return s.get();
  return nullptr;
}

Scene* SceneManager::GetSceneByBuildIndex(int index) const {
  for (auto& s : loaded_)
    if (s->buildIndex_ == index) return s.get();
  return nullptr;
}

Scene* SceneManager::GetSceneAt(int index) const {
  if (index < 0 || index >= static_cast<int>(loaded_.size())) return nullptr;
  return loaded_[index].get();
}

std::vector<Scene*> SceneManager::allScenes() const {
  std::vector<Scene*> v;
  for (auto& s : loaded_) v.push_back(s.get());
  v.push_back(ddol_.get());
  return v;
}

Scene& SceneManager::CreateScene(std::string name) {
  auto s = std::make_unique<Scene>();
  s->name_ = std::move(name);
  s->loaded_ = true;
  s->handle_ = nextHandle_++;
  Scene& ref = *s;
  loaded_.push_back(std::move(s));
  // A new scene becomes active only if there is none; otherwise the caller has to switch.
  if (!active_) active_ = &ref;
  return ref;
}

// Guarantees a scene for new objects: with none active, an empty "Untitled" scene is created, and
// CreateScene makes it the active one.
Scene& SceneManager::sceneForNewObjects() {
  if (!active_) return CreateScene("Untitled");
  return *active_;
}

std::shared_ptr<AsyncOperation> SceneManager::Enqueue(const Entry* e, LoadSceneMode mode, bool async) {
  auto r = std::make_unique<Request>();
  r->entry = e;
  r->mode = mode;
  r->async = async;
  r->op = std::make_shared<AsyncOperation>();
  // Copied before r is moved into the queue, because r is empty afterwards.
  auto op = r->op;
  requests_.push_back(std::move(r));
  return op;
}

// True means only that the load was queued. The scene appears when ProcessRequests runs, and a
// build failure there is logged, not returned.
bool SceneManager::LoadScene(std::string_view name, LoadSceneMode mode) {
  const Entry* e = FindEntry(name);
  if (!e) {
    Log::Warning("Scene '{0}' couldn't be loaded because it has not been registered", name);
    return false;
  }
  (void)Enqueue(e, mode, false);
  return true;
}

bool SceneManager::LoadScene(int buildIndex, LoadSceneMode mode) {
  const Entry* e = FindEntry(buildIndex);
  if (!e) {
    Log::Warning("Scene with build index {0} couldn't be loaded because it has not been registered",
                 buildIndex);
    return false;
  }
  (void)Enqueue(e, mode, false);
  return true;
}

std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(std::string_view name, LoadSceneMode mode) {
  const Entry* e = FindEntry(name);
  if (!e) {
    Log::Warning("Scene '{0}' couldn't be loaded because it has not been registered", name);
    return nullptr;
  }
  return Enqueue(e, mode, true);
}

std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(int buildIndex, LoadSceneMode mode) {
  const Entry* e = FindEntry(buildIndex);
  if (!e) {
    Log::Warning("Scene with build index {0} couldn't be loaded because it has not been registered",
                 buildIndex);
    return nullptr;
  }
  return Enqueue(e, mode, true);
}

std::shared_ptr<AsyncOperation> SceneManager::UnloadSceneAsync(std::string_view name) {
  Scene* s = GetSceneByName(name);
  if (!s) {
    Log::Warning("Cannot unload scene '{0}': it is not loaded", name);
    return nullptr;
  }
  auto r = std::make_unique<Request>();
  r->unload = true;
  r->unloadTarget = s;
  r->op = std::make_shared<AsyncOperation>();
  auto op = r->op;
  requests_.push_back(std::move(r));
  return op;
}

std::shared_ptr<AsyncOperation> SceneManager::UnloadSceneAsync(int buildIndex) {
  Scene* s = GetSceneByBuildIndex(buildIndex);
  if (!s) {
    Log::Warning("Cannot unload the scene of build index {0}: it is not loaded", buildIndex);
    return nullptr;
  }
  return UnloadSceneAsync(s->name_);
}

// Fills r.built and returns an error text, empty on success. A file source takes precedence over a
// make function.
std::string SceneManager::Build(Request& r) {
  nlohmann::json doc;
  std::string label = r.entry->name;
  if (!r.entry->source.file.empty()) {
    std::string path = r.entry->source.file;
    // A path without a leading slash is relative to the asset root: "Scenes/a.json" under "/data"
    // becomes "/data/Scenes/a.json".
    if (path.front() != '/') path = world_.assetRoot() + "/" + path;
    label = path;
    std::string error = ReadJsonFile(path, doc);
    if (!error.empty()) return error;
  } else if (r.entry->source.make) {
    doc = r.entry->source.make();
  } else {
    return "scene '" + r.entry->name + "' has no source";
  }
  r.built = BuildDocument(world_, doc, label, false);
  r.builtDone = true;
  return r.built.error;
}

std::string SceneManager::Activate(Request& r) {
  if (r.mode == LoadSceneMode::Single) {
    // Unload erases from loaded_, so the scenes to remove are collected first.
    std::vector<Scene*> old;
    for (auto& s : loaded_) old.push_back(s.get());
    for (Scene* s : old) Unload(s);
  }
  Scene& scene = CreateScene(r.entry->name);
  scene.buildIndex_ = r.entry->buildIndex;
  // The active scene is set before Adopt, so anything that asks for it while the objects are being
  // adopted gets the new scene.
  if (r.mode == LoadSceneMode::Single || !active_) active_ = &scene;
  world_.Adopt(scene, r.built.roots, std::move(r.built.objects));
  return "";
}

void SceneManager::Unload(Scene* scene) {
  if (!scene || scene == ddol_.get()) return;
  // Works on a copy, so that changes to the scene's own root list during deletion cannot disturb
  // the loop. Roots are deleted last to first.
  std::vector<GameObject*> roots = scene->roots_;
  for (auto it = roots.rbegin(); it != roots.rend(); ++it) world_.DeleteGameObject(*it);
  scene->loaded_ = false;
  if (active_ == scene) active_ = nullptr;
  loaded_.erase(std::remove_if(loaded_.begin(), loaded_.end(),
                               [&](const std::unique_ptr<Scene>& s) { return s.get() == scene; }),
                loaded_.end());
  // If the active scene went away, the earliest loaded one left takes over: with A, B and C loaded
  // and A active, unloading A makes B active. With none left, active_ stays null.
  if (!active_ && !loaded_.empty()) active_ = loaded_.front().get();
}

// Loads within the call and returns an error text, empty on success. Requests already queued stay
// queued and run later.
std::string SceneManager::LoadSceneNow(std::string_view name, LoadSceneMode mode) {
  const Entry* e = FindEntry(name);
  if (!e) return "scene '" + std::string(name) + "' is not registered";
  World::Scope scope(world_);
  Request r;
  r.entry = e;
  r.mode = mode;
  std::string error = Build(r);
  if (!error.empty()) {
    Log::Warning("Scene '{0}' failed to load: {1}", name, error);
    return error;
  }
  return Activate(r);
}

void SceneManager::ProcessRequests() {
  // Requests run in order; an asynchronous load holds the queue until it activates.
  while (!requests_.empty()) {
    // The reference stays valid if more requests are queued during activation, since each Request
    // has its own allocation. Those new requests are reached by this same loop.
    Request& r = *requests_.front();
    if (r.unload) {
      Unload(r.unloadTarget);
      r.op->progress_ = 1;
      r.op->done_ = true;
      requests_.erase(requests_.begin());
      continue;
    }
    if (!r.builtDone) {
      std::string error = Build(r);
      if (!error.empty()) {
        Log::Warning("Scene '{0}' failed to load: {1}", r.entry->name, error);
        // A failed load is still marked done, with its error set, so code waiting on the operation
        // does not wait forever.
        r.op->error_ = error;
        r.op->done_ = true;
        r.op->progress_ = 1;
        requests_.erase(requests_.begin());
        continue;
      }
      r.builtFrame = world_.time().frameCount;
      r.op->progress_ = 0.9f;
      if (r.async) return;  // activation no earlier than the next frame
    }
    // Example: a load built in frame 20 shows progress 0.9 and activates in frame 21 at the
    // earliest. While allowSceneActivation is false it stays at the front, and every later
    // request, unloads included, waits behind it.
    if (r.async && (!r.op->allowSceneActivation || r.builtFrame == world_.time().frameCount)) return;
    Activate(r);
    r.op->progress_ = 1;
    r.op->done_ = true;
    requests_.erase(requests_.begin());
  }
}

}  // namespace zeph
