// Scenes: registered by build index and name, loaded from a JSON document (a file under the
// asset root, or a document made in code), singly or additively, at once or over frames.
// A scene that fails to load leaves nothing behind: it is built detached and only adopted whole.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace zeph {

class World;
class GameObject;

class Scene {
 public:
  int buildIndex() const { return buildIndex_; }
  const std::string& name() const { return name_; }
  bool isLoaded() const { return loaded_; }
  int handle() const { return handle_; }
  const std::vector<GameObject*>& rootObjects() const { return roots_; }

 private:
  friend class SceneManager;
  friend class World;
  int buildIndex_ = -1;
  std::string name_;
  bool loaded_ = false;
  int handle_ = 0;
  std::vector<GameObject*> roots_;
};

enum class LoadSceneMode { Single, Additive };

class AsyncOperation {
 public:
  // 0..0.9 while loading; held at 0.9 until allowSceneActivation; 1 when done.
  float progress() const { return progress_; }
  bool isDone() const { return done_; }
  bool allowSceneActivation = true;
  // Empty on success.
  const std::string& error() const { return error_; }

 private:
  friend class SceneManager;
  float progress_ = 0;
  bool done_ = false;
  std::string error_;
};

struct SceneSource {
  std::string file;                     // relative to the asset root, or absolute
  std::function<nlohmann::json()> make;  // a document made in code (used when file is empty)
};

class SceneManager {
 public:
  explicit SceneManager(World& world);
  ~SceneManager();

  void Register(int buildIndex, std::string name, SceneSource source);
  int sceneCountInBuildSettings() const { return static_cast<int>(registry_.size()); }

  Scene* GetActiveScene() const { return active_; }
  bool SetActiveScene(Scene* scene);
  Scene* GetSceneByName(std::string_view name) const;
  Scene* GetSceneByBuildIndex(int index) const;
  int sceneCount() const { return static_cast<int>(loaded_.size()); }
  Scene* GetSceneAt(int index) const;
  Scene& dontDestroyOnLoadScene() { return *ddol_; }
  // Loaded scenes plus the survive-loads scene, in the order look-ups walk them.
  std::vector<Scene*> allScenes() const;

  // Completes at the end of the current frame (like a request); false when unknown.
  bool LoadScene(std::string_view name, LoadSceneMode mode = LoadSceneMode::Single);
  bool LoadScene(int buildIndex, LoadSceneMode mode = LoadSceneMode::Single);
  std::shared_ptr<AsyncOperation> LoadSceneAsync(std::string_view name,
                                                 LoadSceneMode mode = LoadSceneMode::Single);
  std::shared_ptr<AsyncOperation> LoadSceneAsync(int buildIndex,
                                                 LoadSceneMode mode = LoadSceneMode::Single);
  std::shared_ptr<AsyncOperation> UnloadSceneAsync(std::string_view name);
  std::shared_ptr<AsyncOperation> UnloadSceneAsync(int buildIndex);
  // Loads at once (outside a frame, e.g. at start-up); returns an error text, empty on success.
  std::string LoadSceneNow(std::string_view name, LoadSceneMode mode = LoadSceneMode::Single);

  // A scene without source, for objects made in code (the first active scene of a World).
  Scene& CreateScene(std::string name);

  // Runs at the end of each frame: advances asynchronous loads, applies requests.
  void ProcessRequests();
  // The scene a new root object joins: the active scene (created on demand).
  Scene& sceneForNewObjects();

 private:
  struct Entry {
    int buildIndex;
    std::string name;
    SceneSource source;
  };
  struct Request;
  const Entry* FindEntry(std::string_view name) const;
  const Entry* FindEntry(int index) const;
  std::shared_ptr<AsyncOperation> Enqueue(const Entry* e, LoadSceneMode mode, bool async);
  std::string Build(Request& r);
  std::string Activate(Request& r);
  void Unload(Scene* scene);

  World& world_;
  std::vector<Entry> registry_;
  std::vector<std::unique_ptr<Scene>> loaded_;
  std::unique_ptr<Scene> ddol_;
  Scene* active_ = nullptr;
  std::vector<std::unique_ptr<Request>> requests_;
  int nextHandle_ = 1;
};

}  // namespace zeph
