/*
 * Fills the game's catalogs and then swaps the loading scene for the main one. Start loads the
 * records synchronously, so the managers hold them before the main scene begins to load. The
 * coroutine then follows the load on the bar and, on success, hands over by activating the main
 * scene, turning off the loading camera and unloading the loading scene.
 */
#include "game/flow/loader.h"

#include <algorithm>

#include "game/common/item_manager.h"
#include "game/flow/level_manager.h"
#include "platform/render/components/camera.h"
#include "platform/core/log.h"
#include "platform/engine/reflect.h"
#include "platform/engine/resources.h"
#include "platform/engine/scene.h"
#include "platform/engine/world.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"

namespace zeph {

ZEPH_REFLECT(Loader, Component, loadingBar, GUICamera, loadingText)

namespace {
constexpr int kLoadingScene = 0;
constexpr int kMainScene = 1;

// Passes ownership of each record from a unique to a shared pointer and keeps the order, which the
// stable sorts below rely on for equal keys.
template <class T>
std::vector<std::shared_ptr<T>> Shared(std::vector<std::unique_ptr<T>> records) {
  std::vector<std::shared_ptr<T>> out;
  out.reserve(records.size());
  for (auto& r : records) out.emplace_back(std::move(r));
  return out;
}
}  // namespace

void Loader::Start() {
  LoadResources(world());
  (void)StartCoroutine(LoadMainScene());
}

void Loader::LoadResources(World& world) {
  auto items = Shared(Resources::LoadAll<Item>("ItemsDB", &world));
  auto heroes = Shared(Resources::LoadAll<Spacecraft>("HeroesDB", &world));
  auto missions = Shared(Resources::LoadAll<Mission>("MissionsDB", &world));

  if (ItemManager* im = ItemManager::Instance(world)) {
    for (auto& item : items) {
      im->itemsList.push_back(item);
      Log::Info("Loaded Item {0}", item->name);
    }
    for (auto& hero : heroes) {
      im->spacecraftsList.push_back(hero);
      Log::Info("Loaded Spacecraft {0}", hero->name);
    }
    std::stable_sort(im->itemsList.begin(), im->itemsList.end(),
                     [](const auto& a, const auto& b) { return a->itemID < b->itemID; });
    // Published only after sorting, because the order is part of what is handed out.
    im->Publish();
  } else {
    Log::Warning("No ItemManager: the item and hero catalogs stay empty");
  }

  if (LevelManager* lm = LevelManager::Instance(world)) {
    for (auto& mission : missions) {
      lm->missionsList.push_back(mission);
      Log::Info("Loaded Mission {0}", mission->name);
    }
    // A mission's index is its position here, so sorting comes before publishing and before saved
    // indices are checked. IDs 30, 10, 20 become indices 2, 0, 1.
    std::stable_sort(lm->missionsList.begin(), lm->missionsList.end(),
                     [](const auto& a, const auto& b) { return a->missionID < b->missionID; });
    lm->PublishMissions();
    // The record was read before the catalogs existed: its indices are checked against them now.
    lm->ResolveCatalogRefs();
  } else {
    Log::Warning("No LevelManager: the mission catalog stays empty");
  }
}

Routine Loader::LoadMainScene() {
  co_await WaitForSeconds(1);
  std::shared_ptr<AsyncOperation> op =
      world().scenes().LoadSceneAsync(kMainScene, LoadSceneMode::Additive);
  // No operation means the load never began; the loading scene then stays as it is.
  if (!op) {
    Log::Warning("The main scene (build index {0}) is not registered", kMainScene);
    co_return;
  }
  while (!op->isDone()) {
    // Progress of 0.9 counts as a full bar: 0.45 shows 50, and anything above 0.9 is held at 100.
    if (loadingBar) loadingBar->SetValue(std::min(1.0f, op->progress() / 0.9f) * 100.0f);
    co_await NextFrame();
  }
  // A finished operation may still have failed, so the error is checked before anything of the
  // loading scene is taken down.
  if (!op->error().empty()) {
    // The bar stays where it was; the player is told instead of waiting for ever.
    Log::Error("The main scene could not be loaded: {0}", op->error());
    if (loadingText) loadingText->text = kFailedText;
    co_return;
  }
  if (loadingBar) loadingBar->SetValue(100.0f);
  if (Scene* main = world().scenes().GetSceneByBuildIndex(kMainScene))
    world().scenes().SetActiveScene(main);
  if (GUICamera) GUICamera->SetEnabled(false);
  world().scenes().UnloadSceneAsync(kLoadingScene);
  // Comes last, after every step that needs this object.
  gameObject().SetActive(false);
}

}  // namespace zeph
