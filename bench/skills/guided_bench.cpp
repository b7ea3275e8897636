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
#include "game/combat/stand_ins.h"
#include "platform/engine/templates.h"
#include "platform/engine/world.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"

namespace zeph {
namespace {

constexpr float kDt = 0.02f;
constexpr int kShips = 60;
constexpr int kMissiles = 200;
constexpr int kMines = 100;
constexpr float kBand = 79;

World::Options Options() {
  World::Options o;
  o.settingsPath = ":memory:";
  o.seed = 11;
  return o;
}

struct GuidedScene {
  explicit GuidedScene(bool payloads) : world(Options()), scope(world), active(payloads) {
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
    Random& r = world.random();
    for (int i = 0; i < kShips; ++i) {
      const int team = i % 2 + 1;
      GameObject* go = world.CreateGameObject("Ship" + std::to_string(i));
      go->SetTag("Team" + std::to_string(team));
      go->SetLayer(world.layers().NameToLayer(team == 1 ? "Team1Target" : "Team2Target"));
      Vector3 at = r.onUnitSphere();
      at.x = std::fabs(at.x) * (team == 1 ? 1 : -1) * 0.15f;
      at = at.normalized() * kBand;
      go->transform().SetPositionAndRotation(at, Quaternion::LookRotation(Vector3::Cross(at, {0, 1, 0}).normalized(), at.normalized()));
      auto* rb = go->AddComponent<Rigidbody>();
      rb->isKinematic = true;
      rb->useGravity = false;
      auto* hit = go->AddComponent<CapsuleCollider>();
      hit->isTrigger = true;
      hit->radius = 2;
      hit->height = 7;
      hit->direction = CapsuleDirection::Z;
      auto* h = go->AddComponent<ShipHealth>();
      h->startingHealth = 1000000;  // nothing dies: the ship count stays
      auto* patrol = go->AddComponent<OrbitPatrol>();
      patrol->axis = r.onUnitSphere();
      patrol->degreesPerSecond = 8;
      (team == 1 ? side1 : side2).push_back(go);
    }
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
  double lost = 0;
  for (ShipHealth* h : scene.world.FindObjectsOfType<ShipHealth>()) lost -= h->currentHealth;
  int locked = 0;
  for (auto _ : state) scene.Step();
  for (ShipHealth* h : scene.world.FindObjectsOfType<ShipHealth>()) lost += h->currentHealth;
  for (MissileBehavior* m : scene.world.FindObjectsOfType<MissileBehavior>()) locked += m->targetLocked;
  for (MineBehavior* m : scene.world.FindObjectsOfType<MineBehavior>()) locked += m->targetLocked;
  state.counters["missiles"] = static_cast<double>(scene.missiles.size());
  state.counters["mines"] = static_cast<double>(scene.mines.size());
  state.counters["locked_at_end"] = locked;
  state.counters["hp_lost_per_step"] = -lost / static_cast<double>(state.iterations());
}
BENCHMARK(BM_GuidedStep)->Arg(0)->Arg(1)->Iterations(1000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zeph

BENCHMARK_MAIN();
