// match_traffic: what one player of a 6-player match costs on the wire, through the game's own
// client path. Six headless client Worlds go online through EnetTransport (each with its own
// network thread and ENet host) to a vesk server in this process on loopback; each flies a ship
// (NetView "UnreliableOnChange" + NetTransformSync, as the PlayerShip template) that turns all
// the time, so every send tick has a new pose, and fires `--calls` remote calls per second to
// All. The figures are bytes per player per second up and down: ENet payload (the datagrams
// with ENet's own headers) and with the IPv4/UDP headers (28 bytes a datagram), followed by
// the encoded size of each message the match sends.
//
//   match_traffic [--seconds 5] [--rate 10] [--send-rate 30] [--calls 2] [--model-pose] [--ai 0]
//                 [--turrets 3] [--turret-interval 2]
//
// --model-pose adds the streamed pose of a family-1 model under the ship (two poses a view).
// --ai N makes the match a full one: the master client also drives N computer ships (room
// objects, as the master owns them), each streaming its pose and its turrets' aim every send
// tick and announcing each turret shot with a call to All, every turret firing once per
// --turret-interval seconds. The AI itself is not built: this is the traffic such a ship sends.
// Every player fires both weapons (--calls per weapon per second). The figures per client then
// name the master apart from the others: messages per second by kind (what the server's
// budgets count), calls per second and encoded bytes.
#include <CLI/CLI.hpp>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/log.h"
#include "platform/engine/reflect.h"
#include "platform/engine/templates.h"
#include "platform/engine/world.h"
#include "platform/net/client/net_service.h"
#include "platform/net/client/net_view.h"
#include "platform/net/client/rpc.h"
#include "platform/net/client/transform_sync.h"
#include "platform/net/enet/enet_transport.h"
#include "platform/net/wire/codec.h"
#include "server/vesk/server.h"
#include "bench/support/loopback_traffic.h"

namespace zeph {

// The ship's weapons: the call a firing ship makes.
class MatchGun : public Component {
 public:
  void VeskRpcFire(const std::string& weapon, const NetMessageInfo&) {
    if (!weapon.empty()) ++fired;
  }
  void MatchTurretFire(int turret) {
    if (turret >= 0) ++turretShots;
  }
  int fired = 0;
  int turretShots = 0;
};
ZEPH_REFLECT(MatchGun, Component)

namespace {

using Clock = std::chrono::steady_clock;

const bool kRegistered = [] {
  NetRpc<MatchGun>::Register("VeskRpcFire", &MatchGun::VeskRpcFire, RpcSender::Owner);
  // A computer ship's turret shot, announced by the master that drives the ship.
  NetRpc<MatchGun>::Register("MatchTurretFire", &MatchGun::MatchTurretFire, RpcSender::Owner);
  return true;
}();

struct Options {
  double seconds = 5;
  int rate = 10;
  double calls = 2;
  bool modelPose = false;
  int ai = 0;
  int sendRate = 30;
  int turrets = 3;
  double turretInterval = 2;
};

struct Pilot {
  Pilot(const std::string& address, int index, bool modelPose, int turretCount)
      : world(MakeOptions()), net(world.ctx<NetService>()), host(std::make_shared<net::VeskClientHost>()) {
    World::Scope scope(world);
    net.SetServerAddress(address);
    bench::UseHost(net, host, &transport);
    net.SetGameVersion("1014");
    net.SetNickName("Pilot" + std::to_string(index));
    const char* ship = R"({"name": "MatchShip", "components": [
        {"type": "NetView", "synchronization": "UnreliableOnChange"},
        {"type": "NetTransformSync"}, {"type": "MatchGun"}],
      "children": [{"name": "Model", "components": [{"type": "NetTransformSync"}]}]})";
    nlohmann::json doc = nlohmann::json::parse(ship);
    if (!modelPose) doc["children"][0].erase("components");
    world.templates().Add("MatchShip", doc, "MatchShip");
    nlohmann::json ai = nlohmann::json::parse(R"({"name": "MatchAI", "components": [
        {"type": "NetView", "synchronization": "UnreliableOnChange"},
        {"type": "NetTransformSync"}, {"type": "MatchGun"}]})");
    for (int k = 0; k < turretCount; ++k)
      ai["children"].push_back({{"name", "Turret" + std::to_string(k)},
                                {"components", {{{"type", "NetTransformSync"}, {"syncPosition", false}}}}});
    world.templates().Add("MatchAI", ai, "MatchAI");
    phase = 0.9f * static_cast<float>(index);
  }
  static World::Options MakeOptions() {
    World::Options o;
    o.settingsPath = ":memory:";
    return o;
  }

  World world;
  NetService& net;
  std::shared_ptr<net::VeskClientHost> host;
  EnetTransport* transport = nullptr;
  GameObject* ship = nullptr;
  float phase = 0;
  double nextCall = 0;
  struct Ai {
    GameObject* ship = nullptr;
    float phase = 0;
    std::vector<double> nextShot;  // per turret
  };
  std::vector<Ai> ais;  // the master's computer ships
};

// A pilot's sent messages by kind (what the server's budgets count).
net::MessageCounters Sent(const Pilot& p) { return p.transport->connection().SentMessages(); }

bool Pump(std::vector<std::unique_ptr<Pilot>>& players, const std::function<bool()>& done, double limitS) {
  const auto end = Clock::now() + std::chrono::duration<double>(limitS);
  while (Clock::now() < end) {
    for (auto& p : players) p->world.Tick(1.0f / 60.0f);
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return done();
}

// Encoded size of a client or server message.
template <class M>
size_t Size(const M& m) {
  return net::wire::Encode(m).size();
}

}  // namespace
}  // namespace zeph

int main(int argc, char** argv) {
  using namespace zeph;
  namespace w = net::wire;
  Options o;
  CLI::App app{"Bytes per player of a 6-player match through the game's client path"};
  app.add_option("--seconds", o.seconds, "measured seconds")->capture_default_str();
  app.add_option("--rate", o.rate, "stream sends per second")->capture_default_str();
  app.add_option("--calls", o.calls, "remote calls per player per second")->capture_default_str();
  app.add_flag("--model-pose", o.modelPose, "also stream a model pose under each ship");
  app.add_option("--send-rate", o.sendRate, "send ticks per second (0: every frame)")->capture_default_str();
  app.add_option("--ai", o.ai, "computer ships driven by the master client")->capture_default_str();
  app.add_option("--turrets", o.turrets, "turrets per computer ship")->capture_default_str();
  app.add_option("--turret-interval", o.turretInterval, "seconds between two shots of a turret")
      ->capture_default_str();
  CLI11_PARSE(app, argc, argv);
  Log::SetConsole(false);

  std::unique_ptr<vesk::VeskServer> server = bench::StartQuietServer("match_traffic");
  if (!server) return 1;
  const std::string address = bench::AddressOf(*server);

  std::vector<std::unique_ptr<Pilot>> players;
  for (int i = 0; i < 6; ++i) players.push_back(std::make_unique<Pilot>(address, i, o.modelPose, o.turrets));
  for (auto& p : players) {
    World::Scope s(p->world);
    p->net.SetSerializationRate(o.rate);
    p->net.SetSendRate(o.sendRate);
    p->net.ConnectUsingSettings();
  }
  auto all = [&](auto pred) {
    for (auto& p : players)
      if (!pred(*p)) return false;
    return true;
  };
  if (!Pump(players, [&] { return all([](Pilot& p) { return p.net.IsConnectedAndReady(); }); }, 5)) {
    std::fprintf(stderr, "match_traffic: not every player reached the server\n");
    return 1;
  }
  {
    World::Scope s(players[0]->world);
    players[0]->net.CreateRoom("Match", 6);
  }
  if (!Pump(players, [&] { return players[0]->net.InRoom(); }, 5)) return 1;
  for (size_t i = 1; i < players.size(); ++i) {
    World::Scope s(players[i]->world);
    players[i]->net.JoinRoom("Match");
  }
  if (!Pump(players, [&] { return all([](Pilot& p) { return p.net.InRoom(); }); }, 5)) {
    std::fprintf(stderr, "match_traffic: not every player got into the room\n");
    return 1;
  }
  for (auto& p : players) {
    World::Scope s(p->world);
    p->ship = p->net.Instantiate("MatchShip", Vector3(0, 0, 0), Quaternion::identity());
    if (o.modelPose && p->ship) {
      // As ship set-up does for a family-1 model: the ship's own observables, then the model's.
      NetView* v = NetView::Get(*p->ship);
      v->observed.push_back(p->ship->GetComponent<NetTransformSync>());
      v->observed.push_back(p->ship->transform().GetChild(0)->gameObject().GetComponent<NetTransformSync>());
    }
  }
  {
    Pilot& master = *players[0];
    World::Scope s(master.world);
    for (int i = 0; i < o.ai; ++i) {
      Pilot::Ai a;
      a.ship = master.net.InstantiateRoomObject("MatchAI", Vector3(0, 0, 0), Quaternion::identity());
      if (!a.ship) break;
      NetView* v = NetView::Get(*a.ship);
      v->observed.push_back(a.ship->GetComponent<NetTransformSync>());
      for (int k = 0; k < a.ship->transform().childCount(); ++k)
        v->observed.push_back(a.ship->transform().GetChild(k)->gameObject().GetComponent<NetTransformSync>());
      a.phase = 0.37f * static_cast<float>(i);
      for (int k = 0; k < o.turrets; ++k)
        a.nextShot.push_back(o.turretInterval * (static_cast<double>(i * o.turrets + k) / (o.ai * o.turrets)));
      master.ais.push_back(a);
    }
  }
  const size_t views = 6 + static_cast<size_t>(o.ai);
  if (!Pump(players, [&] { return all([&](Pilot& p) { return p.net.viewCount() == views; }); }, 5)) {
    std::fprintf(stderr, "match_traffic: the ships did not reach everyone\n");
    return 1;
  }

  // Real clients send on clocks of their own: spread the six send ticks over one interval, or
  // the server would see them all in one turn and bundle what no real match bundles.
  for (size_t i = 0; i < players.size(); ++i)
    for (int k = 0; k < static_cast<int>(i) * 60 / (o.rate * 6); ++k) players[i]->world.Tick(1.0f / 60.0f);

  // Flight at 60 frames a second of real time: each ship circles and banks, so its pose changes
  // every frame.
  const auto start = Clock::now();
  auto fly = [&](double untilS, bool fire) {
    const auto end = Clock::now() + std::chrono::duration<double>(untilS);
    auto next = Clock::now();
    while (Clock::now() < end) {
      const double t = std::chrono::duration<double>(Clock::now() - start).count();
      for (auto& p : players) {
        World::Scope s(p->world);
        const float a = static_cast<float>(t) * 0.8f + p->phase;
        Transform& tr = p->ship->transform();
        tr.SetPositionAndRotation(Vector3(std::cos(a) * 120.0f, 20.0f + std::sin(a * 3) * 5.0f, std::sin(a) * 120.0f),
                                  Quaternion::Euler(std::sin(a * 2) * 10.0f, -a * 57.29578f, std::sin(a) * 30.0f));
        if (auto* model = tr.childCount() ? tr.GetChild(0) : nullptr)
          model->SetLocalRotation(Quaternion::Euler(0, 0, std::sin(a * 5) * 20.0f));
        if (fire && o.calls > 0 && t >= p->nextCall) {
          if (NetView* v = NetView::Get(*p->ship)) {
            v->RPC("VeskRpcFire", NetTarget::All, std::string("WeaponL"));
            v->RPC("VeskRpcFire", NetTarget::All, std::string("WeaponR"));
          }
          p->nextCall = t + 1.0 / o.calls;
        }
        for (Pilot::Ai& ai : p->ais) {
          const float b = static_cast<float>(t) * 0.5f + ai.phase;
          Transform& at = ai.ship->transform();
          at.SetPositionAndRotation(Vector3(std::cos(b) * 90.0f, 30.0f, std::sin(b) * 90.0f),
                                    Quaternion::Euler(0, -b * 57.29578f, std::sin(b * 2) * 15.0f));
          for (int k = 0; k < at.childCount(); ++k)
            at.GetChild(k)->SetLocalRotation(Quaternion::Euler(std::sin(b * 3 + k) * 20.0f, std::cos(b + k) * 90.0f, 0));
          for (size_t k = 0; fire && k < ai.nextShot.size(); ++k) {
            if (t < ai.nextShot[k]) continue;
            NetView::Get(*ai.ship)->RPC("MatchTurretFire", NetTarget::All, static_cast<int>(k));
            ai.nextShot[k] = t + o.turretInterval;
          }
        }
        p->world.Tick(1.0f / 60.0f);
      }
      next += std::chrono::microseconds(16667);
      std::this_thread::sleep_until(next);
    }
  };
  fly(1.0, true);  // warm-up
  std::vector<net::TrafficCounters> before;
  std::vector<net::MessageCounters> sentBefore;
  for (auto& p : players) {
    before.push_back(p->host->HostTraffic());
    sentBefore.push_back(Sent(*p));
  }
  const auto t0 = Clock::now();
  fly(o.seconds, true);
  const double dt = std::chrono::duration<double>(Clock::now() - t0).count();
  bench::TrafficSum sum;
  for (size_t i = 0; i < players.size(); ++i) sum.Add(before[i], players[i]->host->HostTraffic());
  int fired = 0, turretShots = 0;
  for (auto& p : players) {
    World::Scope s(p->world);
    for (auto& q : players)
      if (NetView* v = p->net.FindView(NetView::Get(*q->ship)->viewID))
        if (auto* g = v->GetComponent<MatchGun>()) fired += g->fired;
    for (const Pilot::Ai& a : players[0]->ais)
      if (NetView* v = p->net.FindView(NetView::Get(*a.ship)->viewID))
        if (auto* g = v->GetComponent<MatchGun>()) turretShots += g->turretShots;
  }
  const double n = 6.0 * dt;
  std::printf(
      "match_traffic players=6 seconds=%.1f rate=%d send_rate=%d calls=%.1f model_pose=%d up_bytes_per_s=%.0f "
      "down_bytes_per_s=%.0f up_wire_bytes_per_s=%.0f down_wire_bytes_per_s=%.0f "
      "datagrams_up_per_s=%.1f datagrams_down_per_s=%.1f calls_received=%d\n",
      dt, o.rate, o.sendRate, o.calls, o.modelPose ? 1 : 0, sum.up / n, sum.down / n, sum.upWire / n, sum.downWire / n,
      sum.datagramsUp / n, sum.datagramsDown / n,
      fired);
  // Messages a client sent per second, by kind: the master apart from the others.
  auto rates = [&](size_t from, size_t to, const char* who) {
    net::MessageCounters d;
    for (size_t i = from; i < to; ++i) {
      const net::MessageCounters a = Sent(*players[i]), b = sentBefore[i];
      d.streamMessages += a.streamMessages - b.streamMessages;
      d.callMessages += a.callMessages - b.callMessages;
      d.calls += a.calls - b.calls;
      d.otherMessages += a.otherMessages - b.otherMessages;
      d.streamBytes += a.streamBytes - b.streamBytes;
      d.callBytes += a.callBytes - b.callBytes;
    }
    const double k = static_cast<double>(to - from) * dt;
    std::printf(
        "match_traffic client=%s ai=%d turrets=%d messages_per_s=%.1f stream_messages_per_s=%.1f "
        "call_messages_per_s=%.1f calls_per_s=%.1f other_messages_per_s=%.1f stream_bytes_per_s=%.0f "
        "call_bytes_per_s=%.0f\n",
        who, o.ai, o.turrets, static_cast<double>(d.streamMessages + d.callMessages + d.otherMessages) / k,
        static_cast<double>(d.streamMessages) / k, static_cast<double>(d.callMessages) / k,
        static_cast<double>(d.calls) / k, static_cast<double>(d.otherMessages) / k,
        static_cast<double>(d.streamBytes) / k, static_cast<double>(d.callBytes) / k);
  };
  rates(0, 1, "master");
  rates(1, players.size(), "other");
  std::printf("match_traffic turret_shots_received=%d\n", turretShots);

  // What one send tick and one call cost in encoded bytes (before the ENet command headers).
  const Transform& tr = players[1]->ship->transform();
  std::vector<net::Value> pose{net::Value(tr.position()), net::Value(tr.rotation())};
  if (o.modelPose) {
    pose.push_back(net::Value(tr.position()));
    pose.push_back(net::Value(tr.rotation()));
  }
  const int32_t view = 2 * w::kViewIdsPerActor + 1;
  const w::RpcCall numbered{view, {1, {}}, net::NetTarget::All, {net::Value("WeaponL")}};
  std::printf("match_traffic sizes batch_of_1=%zu batch_of_2=%zu batch_event_of_1=%zu\n",
              Size(w::ClientMessage(w::RpcBatch{{numbered}})), Size(w::ClientMessage(w::RpcBatch{{numbered, numbered}})),
              Size(w::ServerMessage(w::RpcBatchEvent{2, false, {numbered}})));
  std::printf(
      "match_traffic sizes stream=%zu stream_event=%zu rpc=%zu rpc_event=%zu\n",
      Size(w::ClientMessage(w::Stream{{{view, pose}}})),
      Size(w::ServerMessage(w::StreamEvent{2, {{view, pose}}})),
      Size(w::ClientMessage(w::Rpc{view, "VeskRpcFire", net::NetTarget::All, {net::Value("WeaponL")}})),
      Size(w::ServerMessage(w::RpcEvent{2, view, "VeskRpcFire", net::NetTarget::All, {net::Value("WeaponL")}})));
  players.clear();
  server->Stop();
  return 0;
}
