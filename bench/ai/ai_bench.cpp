// Enemy AI figures: 100 enemy ships from the game's own templates (fighters, interceptors, scouts
// and bombers, in turn) on the planet around one player ship that cannot die, for 60 s of game
// time. One timed iteration is one frame of 0.02 s holding exactly one physics step: the AI's
// target choice, pushes and turns, volleys, the turrets' shots and their hit tests, bombs, the
// gravity bodies and the physics step. Arg 0 runs the same scene with every EnemyAI switched off
// (the ships only fall into their flight band and coast), so the difference is what the AI costs.
#include <benchmark/benchmark.h>

#include <string>

#include "content/game_content.h"
#include "game/ai/enemy_ai.h"
#include "game/combat/ship_health.h"
#include "platform/engine/world.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"

namespace zeph {
namespace {

constexpr float kDt = 0.02f;
constexpr int kShips = 100;
constexpr int kSteps = 3000;  // 60 s of game time

World::Options Options() {
  World::Options o;
  o.settingsPath = ":memory:";
  o.seed = 11;
  o.assetRoot = std::string(ZEPH_SOURCE_DIR) + "/assets";
  return o;
}

struct AIScene {
  explicit AIScene(bool ai) : world(Options()), scope(world) {
    content::DefineGameLayers(world);
    world.Instantiate("Planet", Vector3::zero(), Quaternion::identity());
    GameObject* player = world.CreateGameObject("Player");
    player->SetTag("Team1");
    player->SetLayer(world.layers().NameToLayer("Team1Target"));
    player->transform().SetPosition({0, 79, 0});
    auto* hit = player->AddComponent<CapsuleCollider>();
    hit->isTrigger = true;
    hit->radius = 2;
    auto* rb = player->AddComponent<Rigidbody>();
    rb->isKinematic = true;
    auto* h = player->AddComponent<ShipHealth>();
    h->startingHealth = 100000000;  // the run never ends in a death
    const char* kinds[] = {"EnemyFighter", "EnemyInterceptor", "EnemyScout", "EnemyBomber"};
    Random& r = world.random();
    for (int i = 0; i < kShips; ++i) {
      Vector3 at = r.onUnitSphere();
      if (at.y < 0) at.y = -at.y;  // the player's half, so most of them meet it
      at = at.normalized() * 79;
      GameObject* ship = world.Instantiate(kinds[i % 4], at, Quaternion::LookRotation(Vector3::Cross(at, {1, 0, 0}), at));
      if (auto* health = ship->GetComponent<ShipHealth>()) health->startingHealth = 100000000;
      if (!ai) ship->GetComponent<EnemyAI>()->SetEnabled(false);
    }
    world.Run(2, kDt);
  }
  World world;
  World::Scope scope;
};

void BM_AIStep(benchmark::State& state) {
  AIScene scene(state.range(0) != 0);
  int shots = 0;
  for (auto _ : state) {
    scene.world.Tick(kDt);
    shots += static_cast<int>(scene.world.CountWithTag("Team2AntiAir"));
  }
  int volleys = 0;
  for (EnemyAI* ai : scene.world.FindObjectsOfType<EnemyAI>()) volleys += ai->volleysStarted();
  state.counters["ai_ships"] = static_cast<double>(scene.world.FindObjectsOfType<EnemyAI>().size());
  state.counters["shots_in_flight"] = static_cast<double>(shots) / static_cast<double>(state.iterations());
  state.counters["volleys"] = volleys;
}
BENCHMARK(BM_AIStep)->Arg(0)->Arg(1)->Iterations(kSteps)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zeph

BENCHMARK_MAIN();
