// Combat figures: 100 ships (50 a side, kinematic bodies with trigger hit boxes and ShipHealth,
// circling the planet) and a fixed number of player shots in flight between them, headless.
// One timed iteration is one frame of 0.02 s holding exactly one physics step: the shots' moves,
// casts and hit rules, the damage into ShipHealth (regeneration and heal steps included), the
// ships' moves and the physics step. Shots that end are replaced at once, so the count in flight
// stays at the argument. Run with 0 shots beside 1,000 shots to see what the shots cost; the
// target for 1,000 shots is under 2 ms per physics step. A second argument of 1 adds the main
// scene's night-side trigger zone.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "content/game_content.h"
#include "game/combat/ship_health.h"
#include "game/combat/shot_behavior.h"
#include "platform/engine/templates.h"
#include "bench/support/circling_ships.h"
#include "platform/physics/collider.h"
#include "platform/engine/world.h"

namespace zeph {
namespace {

constexpr float kDt = 0.02f;
constexpr int kShips = 100;
constexpr float kBand = 79;

struct CombatScene {
  explicit CombatScene(int shots, bool nightZone = false) : world(bench::BenchOptions(7)), scope(world), wanted(shots) {
    content::DefineGameLayers(world);
    if (nightZone) {
      // The main scene's night side: a trigger sphere over the planet's far half.
      GameObject* zone = world.CreateGameObject("NightSide");
      zone->SetTag("NightSide");
      zone->transform().SetPosition({0, 0, 400});
      auto* c = zone->AddComponent<SphereCollider>();
      c->radius = 390;
      c->isTrigger = true;
    }
    world.templates().Add("BenchSpark", nlohmann::json{{"name", "BenchSpark"}}, "bench");
    world.templates().Add("BenchShot", nlohmann::json{{"name", "BenchShot"},
                                                      {"components",
                                                       {{{"type", "ShotBehaviorPlayer"}, {"bulletSpeed", 60}, {"impactEFX", "BenchSpark"}},
                                                        {{"type", "BulletLifeTime"}, {"bulletLifeTime", 1.5}, {"bulletRange", 50}}}}},
                           "bench");
    bench::AddCirclingShips(world, kShips, kBand, side1, side2);
    world.Run(2, kDt);
    Refill();
  }

  void Refill() {
    live.erase(std::remove_if(live.begin(), live.end(), [](const Ref<GameObject>& s) { return !s || s->destroyRequested(); }),
               live.end());
    Random& r = world.random();
    while (static_cast<int>(live.size()) < wanted) {
      const bool team1 = r.value() < 0.5f;
      const auto& from = team1 ? side1 : side2;
      const auto& to = team1 ? side2 : side1;
      GameObject* a = from[r.Range(0, static_cast<int>(from.size()))];
      const Vector3 p = a->transform().position();
      // The nearest of a few opponents: most shots are fired at something in range.
      GameObject* b = nullptr;
      for (int k = 0; k < 6; ++k) {
        GameObject* c = to[r.Range(0, static_cast<int>(to.size()))];
        if (!b || Vector3::Distance(p, c->transform().position()) < Vector3::Distance(p, b->transform().position())) b = c;
      }
      const Vector3 dir = (b->transform().position() - p).normalized();
      GameObject* shot = world.Instantiate("BenchShot", p + dir * 4, Quaternion::LookRotation(dir, p.normalized()));
      shot->SetTag(team1 ? "Team1AntiAir" : "Team2AntiAir");
      shot->SetLayer(world.layers().NameToLayer(team1 ? "Team1Fire" : "Team2Fire"));
      auto* sb = shot->GetComponent<ShotBehavior>();
      sb->damageMin = 1;
      sb->damageMax = 4;
      live.push_back(shot);
    }
  }

  void Step() {
    world.Tick(kDt);
    Refill();
  }

  World world;
  World::Scope scope;
  int wanted;
  std::vector<GameObject*> side1, side2;
  std::vector<Ref<GameObject>> live;
};

void BM_CombatStep(benchmark::State& state) {
  const int shots = static_cast<int>(state.range(0));
  CombatScene scene(shots, state.range(1) != 0);
  for (int i = 0; i < 50; ++i) scene.Step();  // warm: shots of every age in flight
  const double before = bench::TotalHealth(scene.world);
  for (auto _ : state) scene.Step();
  const double lost = before - bench::TotalHealth(scene.world);
  state.counters["shots_in_flight"] = static_cast<double>(scene.live.size());
  state.counters["hp_lost_per_step"] = lost / static_cast<double>(state.iterations());
}
// Second argument 1: with the night-side trigger zone of the main scene, which half the ships
// are inside.
BENCHMARK(BM_CombatStep)->Args({0, 0})->Args({1000, 0})->Args({0, 1})->Args({1000, 1})->Iterations(1000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zeph

BENCHMARK_MAIN();
