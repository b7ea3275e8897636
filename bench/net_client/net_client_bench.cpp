// Costs of the room service in offline mode: a local remote call with five arguments, and the
// networked instantiation of a ship-like template.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "platform/core/log.h"
#include "platform/engine/reflect.h"
#include "platform/engine/templates.h"
#include "platform/engine/world.h"
#include "platform/net/client/net_service.h"
#include "platform/net/client/net_view.h"
#include "platform/net/client/rpc.h"

namespace zeph {

// Stands in for the ship's identity component ("VeskRpcSyncVars": string, int, int, int, int).
class BenchIdentity : public Component {
 public:
  void VeskRpcSyncVars(const std::string& name, int team, int index, int craft, int type) {
    playername = name;
    sum += team + index + craft + type;
  }
  void VeskRpcFire(const std::string& weapon) { sum += static_cast<int>(weapon.size()); }
  std::string playername;
  int sum = 0;
};
// Other components a ship carries, with fields so the clone copies something.
class BenchPart : public Component {
 public:
  float speed = 10;
  int slots = 5;
  Vector3 offset{0, 1, 2};
  std::string label = "part";
};
ZEPH_REFLECT(BenchIdentity, Component, playername)
ZEPH_REFLECT(BenchPart, Component, speed, slots, offset, label)

namespace {

const bool kRegistered = [] {
  NetRpc<BenchIdentity>::Register("VeskRpcSyncVars", &BenchIdentity::VeskRpcSyncVars, RpcSender::Owner);
  NetRpc<BenchIdentity>::Register("VeskRpcFire", &BenchIdentity::VeskRpcFire, RpcSender::Owner);
  return true;
}();

// A ship: root with a view, transform sync, identity and six parts; eleven child objects.
const char* kShip = R"({"name": "BenchShip", "tag": "Team1",
  "components": [{"type": "NetView"}, {"type": "NetTransformSync"}, {"type": "BenchPart"},
                 {"type": "BenchPart"}, {"type": "BenchPart"}, {"type": "BenchIdentity"},
                 {"type": "BenchPart"}, {"type": "BenchPart"}, {"type": "BenchPart"}],
  "children": [
    {"name": "Model", "components": [{"type": "BenchPart"}], "children": [
      {"name": "Hull"}, {"name": "WingL"}, {"name": "WingR"},
      {"name": "Engines", "children": [{"name": "FlameL"}, {"name": "FlameR"}]}]},
    {"name": "HitBox", "components": [{"type": "BenchPart"}]},
    {"name": "WeaponL", "components": [{"type": "BenchPart"}]},
    {"name": "WeaponR", "components": [{"type": "BenchPart"}]},
    {"name": "NamePlate"}]})";

struct OfflineWorld {
  OfflineWorld() : world(Options()), scope(world), net(world.ctx<NetService>()) {
    Log::SetConsole(false);
    world.templates().Add("BenchShip", nlohmann::json::parse(kShip), "bench");
    net.SetOfflineMode(true);
    world.Run(1);
  }
  static World::Options Options() {
    World::Options o;
    o.settingsPath = ":memory:";
    return o;
  }
  World world;
  World::Scope scope;
  NetService& net;
};

void BM_LocalRpcFiveArgs(benchmark::State& state) {
  OfflineWorld w;
  NetView* view = w.net.Instantiate("BenchShip", {}, Quaternion::identity())->GetComponent<NetView>();
  const std::string name = "Pilot";
  int i = 0;
  for (auto _ : state) {
    bool ok = view->RPC("VeskRpcSyncVars", NetTarget::All, name, 1, ++i, 3, 4);
    benchmark::DoNotOptimize(ok);
  }
  benchmark::DoNotOptimize(view->GetComponent<BenchIdentity>()->sum);
}
BENCHMARK(BM_LocalRpcFiveArgs);

void BM_LocalRpcFiveArgsBuffered(benchmark::State& state) {
  OfflineWorld w;
  NetView* view = w.net.Instantiate("BenchShip", {}, Quaternion::identity())->GetComponent<NetView>();
  const std::string name = "Pilot";
  for (auto _ : state) {
    bool ok = view->RPC("VeskRpcSyncVars", NetTarget::AllBuffered, name, 1, 2, 3, 4);
    benchmark::DoNotOptimize(ok);
  }
}
BENCHMARK(BM_LocalRpcFiveArgsBuffered);

void BM_LocalRpcOneString(benchmark::State& state) {
  OfflineWorld w;
  NetView* view = w.net.Instantiate("BenchShip", {}, Quaternion::identity())->GetComponent<NetView>();
  for (auto _ : state) {
    bool ok = view->RPC("VeskRpcFire", NetTarget::All, "WeaponL");
    benchmark::DoNotOptimize(ok);
  }
}
BENCHMARK(BM_LocalRpcOneString);

// Networked instantiation of the ship, offline (ids, registration, clone, Awake/OnEnable).
void BM_InstantiateShipOffline(benchmark::State& state) {
  OfflineWorld w;
  int made = 0;
  for (auto _ : state) {
    GameObject* go = w.net.Instantiate("BenchShip", {1, 2, 3}, Quaternion::identity());
    benchmark::DoNotOptimize(go);
    if (++made % 256 == 0) {
      state.PauseTiming();
      w.net.LeaveRoom(false);  // removes every networked object at the end of the frame
      w.world.Run(1);
      w.net.JoinRandomRoom();
      state.ResumeTiming();
    }
  }
  state.counters["objects"] = 12;
}
BENCHMARK(BM_InstantiateShipOffline);

// The same template instantiated as a plain local object, for comparison.
void BM_InstantiateShipPlain(benchmark::State& state) {
  OfflineWorld w;
  std::vector<GameObject*> made;
  for (auto _ : state) {
    made.push_back(w.world.Instantiate("BenchShip", {1, 2, 3}, Quaternion::identity()));
    if (made.size() == 256) {
      state.PauseTiming();
      for (GameObject* go : made) w.world.Destroy(go);
      made.clear();
      w.world.Run(1);
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_InstantiateShipPlain);

}  // namespace
}  // namespace zeph

BENCHMARK_MAIN();
