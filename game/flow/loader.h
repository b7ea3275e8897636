// Loader: the loading scene's component. At start it fills the item, hero and mission catalogs
// from assets/ItemsDB, HeroesDB and MissionsDB, then loads the main scene (build index 1)
// additively with a progress bar and unloads the loading scene (build index 0). When the main
// scene cannot be built (a file this build cannot read), the loading text says so and the loading
// scene stays. The level and
// item managers, which survive scene loads, keep the catalogs.
#pragma once

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/routine.h"

namespace zeph {

class Camera;
class ItemManager;
class LevelManager;
class Slider;
class Text;
class World;

class Loader : public Component {
 public:
  Ref<Slider> loadingBar;  // 0..100
  Ref<Camera> GUICamera;   // the loading scene's camera
  Ref<Text> loadingText;   // "Loading...", replaced by the failure when the main scene cannot load
  static constexpr const char* kFailedText = "Could not load the game's files: reinstall Zeph.";

  void Start() override;

  // Fills the catalogs of the World's managers (either may be missing: its catalogs are skipped
  // with a warning). Items sorted by itemID, heroes in file-name order, missions by missionID;
  // equal keys keep file-name order. Publishes them read-only, then has the level manager check
  // the save record's indices against them.
  static void LoadResources(World& world);

 private:
  Routine LoadMainScene();
};

}  // namespace zeph
