// Guided-projectile figures: 60 ships (30 a side, kinematic bodies with trigger hit boxes and
// ShipHealth, circling the planet) with 200 homing missiles and 100 proximity mines active among
// them, headless. One timed iteration is one frame of 0.02 s holding exactly one physics step:
// the missiles' lock and hit tests and homing, the mines' lock tests, circling and detonations,
// the blasts (area explosions) they leave, the damage into ShipHealth, the ships' moves and the
// physics step. Ended missiles and mines are replaced at once, so the counts stay. Arg 0 is the
// same scene without them, in the same run; the target with them is under 2 ms per physics step
// on one core (run under taskset -c N).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "content/game_content.h"
#include "game/combat/guided_shots.h"
#include "game/combat/ship_health.h"
#include "platform/engine/templates.h"
#include "bench/support/circling_ships.h"
#include "platform/engine/world.h"

namespace zeph {
namespace {

constexpr float kDt = 0.02f;
constexpr int kShips = 60;
constexpr int kMissiles = 200;
constexpr int kMines = 100;
constexpr float kBand = 79;

struct GuidedScene {
  explicit GuidedScene(bool payloads) : world(bench::BenchOptions(11)), scope(world), active(payloads) {
    content::DefineGameLayers(world);
    TemplateLibrary& t = world.templates();
    // The game's blast, missile and mine without their visuals (headless draws nothing).
    t.Add("BenchBlast", nlohmann::json{{"name", "BenchBlast"},
                                       {"components", {{{"type", "ExplosionBehavior"}, {"bulletSpeed", 0}, {"damageMin", 4}, {"damageMax", 8}}}}},
          "bench");
    t.Add("BenchMissile", nlohmann::json{{"name", "BenchMissile"},
                                         {"components", {{{"type", "MissileBehavior"}, {"bulletSpeed", 28}, {"MissileLifeTime", 5},
                                                          {"impactEFX", "BenchBlast"}}}}},
          "bench");
    t.Add("BenchMine", nlohmann::json{{"name", "BenchMine"},
                                      {"components", {{{"type", "MineBehavior"}, {"bulletSpeed", 6}, {"projectileRange", 50},
                                                       {"impactEFX", "BenchBlast"}}}}},
          "bench");
    bench::AddCirclingShips(world, kShips, kBand, side1, side2);
    world.Run(2, kDt);
    Refill();
  }

  static void Prune(std::vector<Ref<GameObject>>& v) {
    v.erase(std::remove_if(v.begin(), v.end(), [](const Ref<GameObject>& s) { return !s || s->destroyRequested(); }), v.end());
  }

  GameObject* Launch(const char* name, bool team1, Vector3 at, Vector3 dir) {
    GameObject* go = world.Instantiate(name, at, Quaternion::LookRotation(dir, at.normalized()));
    go->SetTag(team1 ? "Team1AntiAir" : "Team2AntiAir");
    go->SetLayer(world.layers().NameToLayer(team1 ? "Team1Fire" : "Team2Fire"));
    auto* sb = go->GetComponent<ShotBehavior>();
    sb->damageMin = 10;
    sb->damageMax = 20;
    sb->ownerId = 1;
    return go;
  }

  void Refill() {
    if (!active) return;
    Prune(missiles);
    Prune(mines);
    Random& r = world.random();
    while (static_cast<int>(missiles.size()) < kMissiles) {
      const bool team1 = r.value() < 0.5f;
      GameObject* a = (team1 ? side1 : side2)[r.Range(0, kShips / 2)];
      GameObject* b = (team1 ? side2 : side1)[r.Range(0, kShips / 2)];
      const Vector3 p = a->transform().position();
      const Vector3 dir = (b->transform().position() - p).normalized();
      missiles.push_back(Launch("BenchMissile", team1, p + dir * 4, dir));
    }
    while (static_cast<int>(mines.size()) < kMines) {
      // Laid where a ship of the side was, drifting slowly: the other side's ships run into them.
      const bool team1 = r.value() < 0.5f;
      GameObject* a = (team1 ? side1 : side2)[r.Range(0, kShips / 2)];
      const Vector3 p = a->transform().position() - a->transform().forward() * 6;
      mines.push_back(Launch("BenchMine", team1, p, -a->transform().forward()));
    }
  }

  void Step() {
    world.Tick(kDt);
    Refill();
  }

  World world;
  World::Scope scope;
  bool active;
  std::vector<GameObject*> side1, side2;
  std::vector<Ref<GameObject>> missiles, mines;
};

void BM_GuidedStep(benchmark::State& state) {
  GuidedScene scene(state.range(0) != 0);
  for (int i = 0; i < 100; ++i) scene.Step();  // warm: payloads of every age, some locked
  const double before = bench::TotalHealth(scene.world);
  int locked = 0;
  for (auto _ : state) scene.Step();
  const double lost = before - bench::TotalHealth(scene.world);
  for (MissileBehavior* m : scene.world.FindObjectsOfType<MissileBehavior>()) locked += m->targetLocked;
  for (MineBehavior* m : scene.world.FindObjectsOfType<MineBehavior>()) locked += m->targetLocked;
  state.counters["missiles"] = static_cast<double>(scene.missiles.size());
  state.counters["mines"] = static_cast<double>(scene.mines.size());
  state.counters["locked_at_end"] = locked;
  state.counters["hp_lost_per_step"] = lost / static_cast<double>(state.iterations());
}
BENCHMARK(BM_GuidedStep)->Arg(0)->Arg(1)->Iterations(1000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zeph

BENCHMARK_MAIN();
