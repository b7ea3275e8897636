// Physics figures for a busy battle, through our layer and with Bullet alone on the same scene:
//   Linecasts: 2,000 shot segments per fixed step against 300 trigger bodies on target layers.
//   Step: 200 dynamic bodies with velocities set every step and rotation frozen, 300 triggers.
// The Bullet-alone runs build the same objects straight in Bullet (collision filter groups for
// layers, ClosestRayResultCallback for casts), so the ratio is our overhead.
#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

#include <unistd.h>
#include <memory>
#include <vector>

#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/engine/world.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics.h"
#include "platform/physics/rigidbody.h"

namespace zeph {
namespace {

constexpr int kTargets = 300;
constexpr int kCasts = 2000;
constexpr int kBodies = 200;
constexpr int kTriggers = 300;
constexpr float kDt = 0.02f;
constexpr int kWarmSteps = 100;  // a running game's broadphase trees are settled
constexpr int kTeam1Target = 8, kTeam2Target = 9, kShips = 10, kPickups = 11;

// The battle: a slab of space 100 x 30 x 100 above the ground.
Vector3 RandomPoint(Random& r) {
  return {r.Range(-50.0f, 50.0f), r.Range(0.0f, 30.0f), r.Range(-50.0f, 50.0f)};
}
Vector3 RandomDirection(Random& r) {
  for (;;) {
    Vector3 v{r.Range(-1.0f, 1.0f), r.Range(-1.0f, 1.0f), r.Range(-1.0f, 1.0f)};
    float m = v.magnitude();
    if (m > 0.1f && m <= 1) return v / m;
  }
}

// Shots: a start point and the point 2 units on (100 units/s for one step), each with the
// opposing team's target layer as its mask.
struct Segment {
  Vector3 from, to;
  int layer;
};
std::vector<Segment> MakeShots(Random& r) {
  std::vector<Segment> shots;
  for (int i = 0; i < kCasts; ++i) {
    Vector3 a = RandomPoint(r);
    shots.push_back({a, a + RandomDirection(r) * 2.0f, i % 2 ? kTeam1Target : kTeam2Target});
  }
  return shots;
}

// Orbits around the slab's centre keep the bodies in the battle however long the run.
Vector3 OrbitVelocity(Vector3 p) {
  Vector3 tangent = Vector3::Cross(Vector3::up(), Vector3(p.x, 0, p.z)).normalized();
  return tangent * 10.0f + Vector3(0, p.y < 15 ? 1.0f : -1.0f, 0);
}

World::Options BenchOptions() {
  World::Options o;
  o.settingsPath = ":memory:";
  return o;
}

// ---------------------------------------------------------------- our layer

// A ship's trigger hit box on a child, on its team's target layer.
void AddHitBox(World& world, GameObject* ship, int layer) {
  GameObject* box = world.CreateGameObject("HitBox");
  box->transform().SetParent(&ship->transform(), false);
  box->SetLayer(layer);
  auto* s = box->AddComponent<SphereCollider>();
  s->radius = 1.5f;
  s->isTrigger = true;
}

// A dynamic ship with a solid hull, rotation frozen as the flight model holds it.
GameObject* AddShip(World& world, Random& r) {
  GameObject* ship = world.CreateGameObject("Ship");
  ship->transform().SetPosition(RandomPoint(r));
  ship->SetLayer(kShips);
  auto* rb = ship->AddComponent<Rigidbody>();
  rb->useGravity = false;
  rb->freezeRotation = true;
  ship->AddComponent<SphereCollider>()->radius = 1;
  return ship;
}

void AddPickups(World& world, Random& r) {
  for (int i = 0; i < kTriggers; ++i) {
    GameObject* pickup = world.CreateGameObject("Pickup");
    pickup->transform().SetPosition(RandomPoint(r));
    pickup->SetLayer(kPickups);
    auto* s = pickup->AddComponent<SphereCollider>();
    s->radius = 2;
    s->isTrigger = true;
  }
}

// Every shot's segment test against the opposing team's hit boxes.
int64_t CountShotHits(const std::vector<Segment>& shots) {
  int64_t hits = 0;
  RaycastHit hit;
  for (const Segment& s : shots)
    if (Physics::Linecast(s.from, s.to, hit, 1u << s.layer) && hit.collider->isTrigger) ++hits;
  return hits;
}

void BM_Linecasts_Zeph(benchmark::State& state) {
  Log::SetConsole(false);
  World world(BenchOptions());
  World::Scope scope(world);
  Random r(7);
  for (int i = 0; i < kTargets; ++i) {
    GameObject* ship = world.CreateGameObject("Ship");
    ship->transform().SetPosition(RandomPoint(r));
    auto* rb = ship->AddComponent<Rigidbody>();
    rb->isKinematic = true;
    AddHitBox(world, ship, i % 2 ? kTeam1Target : kTeam2Target);
  }
  for (int i = 0; i < kWarmSteps; ++i) world.ctx<PhysicsWorld>().Step(kDt);
  const std::vector<Segment> shots = MakeShots(r);
  int64_t hits = 0;
  for (auto _ : state) {
    hits += CountShotHits(shots);
    benchmark::DoNotOptimize(hits);
  }
  state.counters["casts/step"] = kCasts;
  state.counters["hits/step"] = static_cast<double>(hits) / state.iterations();
}

void BM_Step_Zeph(benchmark::State& state) {
  Log::SetConsole(false);
  World world(BenchOptions());
  World::Scope scope(world);
  Random r(11);
  std::vector<Rigidbody*> bodies;
  for (int i = 0; i < kBodies; ++i) bodies.push_back(AddShip(world, r)->GetComponent<Rigidbody>());
  AddPickups(world, r);
  PhysicsWorld& physics = world.ctx<PhysicsWorld>();
  for (int i = 0; i < kWarmSteps; ++i) physics.Step(kDt);
  for (auto _ : state) {
    for (Rigidbody* rb : bodies) rb->SetVelocity(OrbitVelocity(rb->position()));
    physics.Step(kDt);
  }
  state.counters["bodies"] = kBodies;
  state.counters["triggers"] = kTriggers;
}

// The two together as a battle runs them: ships with a solid hull and a trigger hit box on a
// child (a compound body), pickups, and every shot's segment test each step.
void BM_Battle_Zeph(benchmark::State& state) {
  Log::SetConsole(false);
  World world(BenchOptions());
  World::Scope scope(world);
  Random r(13);
  std::vector<Rigidbody*> bodies;
  for (int i = 0; i < kBodies; ++i) {
    GameObject* ship = AddShip(world, r);
    AddHitBox(world, ship, i % 2 ? kTeam1Target : kTeam2Target);
    bodies.push_back(ship->GetComponent<Rigidbody>());
  }
  AddPickups(world, r);
  PhysicsWorld& physics = world.ctx<PhysicsWorld>();
  // Hit boxes never meet pickups or each other: only ships' hulls pick things up.
  for (int a : {kTeam1Target, kTeam2Target})
    for (int b : {kTeam1Target, kTeam2Target, kPickups}) physics.layerMatrix().SetReportsTriggers(a, b, false);
  for (int i = 0; i < kWarmSteps; ++i) physics.Step(kDt);
  const std::vector<Segment> shots = MakeShots(r);
  int64_t hits = 0;
  for (auto _ : state) {
    for (Rigidbody* rb : bodies) rb->SetVelocity(OrbitVelocity(rb->position()));
    physics.Step(kDt);
    if (state.range(0)) hits += CountShotHits(shots);
    benchmark::DoNotOptimize(hits);
  }
  state.counters["bodies"] = kBodies;
  state.counters["casts/step"] = state.range(0) ? kCasts : 0;
}

// ---------------------------------------------------------------- Bullet alone

struct BulletScene {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  std::vector<std::unique_ptr<btCollisionShape>> shapes;
  std::vector<std::unique_ptr<btCollisionObject>> objects;
  std::vector<btRigidBody*> bodies;

  BulletScene() { world.setGravity(btVector3(0, 0, 0)); }
  ~BulletScene() {
    for (auto& o : objects) world.removeCollisionObject(o.get());
  }
  btCollisionObject* AddTrigger(Vector3 p, float radius, int layer, bool kinematic) {
    shapes.push_back(std::make_unique<btSphereShape>(radius));
    auto o = std::make_unique<btCollisionObject>();
    o->setCollisionShape(shapes.back().get());
    o->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z)));
    o->setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE |
                         (kinematic ? btCollisionObject::CF_KINEMATIC_OBJECT
                                    : btCollisionObject::CF_STATIC_OBJECT));
    world.addCollisionObject(o.get(), 1 << layer, -1);
    objects.push_back(std::move(o));
    return objects.back().get();
  }
  btRigidBody* AddBody(Vector3 p, float radius, int layer) {
    shapes.push_back(std::make_unique<btSphereShape>(radius));
    btVector3 inertia;
    shapes.back()->calculateLocalInertia(1, inertia);
    btRigidBody::btRigidBodyConstructionInfo ci(1, nullptr, shapes.back().get(), inertia);
    ci.m_startWorldTransform.setOrigin(btVector3(p.x, p.y, p.z));
    auto b = std::make_unique<btRigidBody>(ci);
    b->setAngularFactor(btVector3(0, 0, 0));
    b->setActivationState(DISABLE_DEACTIVATION);
    world.addRigidBody(b.get(), 1 << layer, -1);
    bodies.push_back(b.get());
    objects.push_back(std::move(b));
    return bodies.back();
  }
};

void BM_Linecasts_Bullet(benchmark::State& state) {
  BulletScene scene;
  Random r(7);
  for (int i = 0; i < kTargets; ++i)
    scene.AddTrigger(RandomPoint(r), 1.5f, i % 2 ? kTeam1Target : kTeam2Target, true);
  for (int i = 0; i < kWarmSteps; ++i) scene.world.stepSimulation(kDt, 0, kDt);
  const std::vector<Segment> shots = MakeShots(r);
  int64_t hits = 0;
  for (auto _ : state) {
    for (const Segment& s : shots) {
      btVector3 from(s.from.x, s.from.y, s.from.z), to(s.to.x, s.to.y, s.to.z);
      btCollisionWorld::ClosestRayResultCallback cb(from, to);
      cb.m_collisionFilterGroup = -1;
      cb.m_collisionFilterMask = 1 << s.layer;
      scene.world.rayTest(from, to, cb);
      if (cb.hasHit()) ++hits;
    }
    benchmark::DoNotOptimize(hits);
  }
  state.counters["casts/step"] = kCasts;
  state.counters["hits/step"] = static_cast<double>(hits) / state.iterations();
}

void BM_Step_Bullet(benchmark::State& state) {
  BulletScene scene;
  Random r(11);
  for (int i = 0; i < kBodies; ++i) scene.AddBody(RandomPoint(r), 1, kShips);
  for (int i = 0; i < kTriggers; ++i) scene.AddTrigger(RandomPoint(r), 2, kPickups, false);
  for (int i = 0; i < kWarmSteps; ++i) scene.world.stepSimulation(kDt, 0, kDt);
  for (auto _ : state) {
    for (btRigidBody* b : scene.bodies) {
      const btVector3& o = b->getWorldTransform().getOrigin();
      Vector3 v = OrbitVelocity({o.x(), o.y(), o.z()});
      b->setLinearVelocity(btVector3(v.x, v.y, v.z));
    }
    scene.world.stepSimulation(kDt, 0, kDt);
  }
  state.counters["bodies"] = kBodies;
  state.counters["triggers"] = kTriggers;
}

// On a shared machine the fastest repetition is the one least disturbed by others.
double Fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

BENCHMARK(BM_Linecasts_Zeph)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_Linecasts_Bullet)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_Step_Zeph)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_Step_Bullet)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_Battle_Zeph)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", Fastest);

// The console table, then the closing figures: the fastest time of each run, the targets and
// our layer against Bullet alone.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  SummaryReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_Color : OO_None) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "min") continue;
      std::string name = r.run_name.function_name;
      if (!r.run_name.args.empty()) name += "/" + r.run_name.args;
      const double us = r.GetAdjustedRealTime();  // in the benchmark's unit: microseconds
      auto [it, added] = fastest_.try_emplace(name, us);
      if (!added) it->second = std::min(it->second, us);
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::ostream& out = GetOutputStream();
    out << "\nPhysics figures (fastest run, one core):\n";
    Line(out, "2,000 line casts per step, 300 trigger bodies", "BM_Linecasts_Zeph",
         "BM_Linecasts_Bullet", 1000);
    Line(out, "step: 200 dynamic bodies + 300 triggers", "BM_Step_Zeph", "BM_Step_Bullet", 500);
    for (const char* arg : {"0", "1"}) {
      auto it = fastest_.find(std::string("BM_Battle_Zeph/") + arg);
      if (it == fastest_.end()) continue;
      char buf[160];
      std::snprintf(buf, sizeof buf, "  %-46s ours %8.1f us\n",
                    *arg == '0' ? "battle step: ships with hit-box children" : "battle step + 2,000 line casts",
                    it->second);
      out << buf;
    }
  }

 private:
  void Line(std::ostream& out, const char* what, const std::string& ours,
            const std::string& bullet, double targetUs) {
    auto a = fastest_.find(ours), b = fastest_.find(bullet);
    if (a == fastest_.end() || b == fastest_.end()) return;
    char buf[256];
    std::snprintf(buf, sizeof buf,
                  "  %-46s ours %8.1f us (target < %.0f us: %s), Bullet alone %8.1f us, ratio %.2f\n",
                  what, a->second, targetUs, a->second < targetUs ? "met" : "MISSED", b->second,
                  a->second / b->second);
    out << buf;
  }
  std::map<std::string, double> fastest_;
};

}  // namespace
}  // namespace zeph

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  zeph::SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
