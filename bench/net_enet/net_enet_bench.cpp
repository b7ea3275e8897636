// The ENet transport against a vesk server in this process on loopback: the round trip of a
// remote call from one client to another and back, and the main-thread cost of one send tick's
// streams (encode, batch, hand to the network thread).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "bench/support/loopback_traffic.h"
#include "platform/core/log.h"
#include "platform/net/enet/enet_transport.h"
#include "server/vesk/server.h"

namespace zeph {
namespace {

struct Pair {
  Pair() {
    vesk::ServerConfig cfg = bench::QuietServerConfig();
    cfg.maxEventsPerSecond = cfg.maxCallsPerSecond = cfg.maxStreamMessagesPerSecond = 1000000;  // a benchmark, not a player
    server = bench::StartQuietServer("net_enet_bench", cfg);
    if (!server) std::abort();
    const std::string address = bench::AddressOf(*server);
    a.Connect({address, "1014", "Ann"});
    b.Connect({address, "1014", "Bob"});
    Until(a, [](const NetEvent& e) { return std::holds_alternative<net_event::ConnectedToMaster>(e); });
    Until(b, [](const NetEvent& e) { return std::holds_alternative<net_event::ConnectedToMaster>(e); });
    RoomOptions six;
    six.maxPlayers = 6;
    a.CreateRoom("Bench", six, PlayerInit{"Ann", {}});
    Until(a, [](const NetEvent& e) { return std::holds_alternative<net_event::JoinedRoom>(e); });
    b.JoinRoom("Bench", PlayerInit{"Bob", {}});
    Until(b, [](const NetEvent& e) { return std::holds_alternative<net_event::JoinedRoom>(e); });
    Until(a, [](const NetEvent& e) { return std::holds_alternative<net_event::PlayerEntered>(e); });
  }
  // Polls t (spinning) until an event satisfies pred; false after 2 s.
  template <class Pred>
  bool Until(EnetTransport& t, Pred pred) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (;;) {
      events.clear();
      t.Poll(events);
      for (const NetEvent& e : events)
        if (pred(e)) return true;
      if (std::chrono::steady_clock::now() > end) return false;
    }
  }
  std::unique_ptr<vesk::VeskServer> server;
  EnetTransport a, b;
  std::vector<NetEvent> events;
};

bool IsRpc(const NetEvent& e) { return std::holds_alternative<net_event::Rpc>(e); }

void BM_RemoteCallRoundTrip(benchmark::State& state) {
  Log::SetConsole(false);
  Pair p;
  const std::vector<NetValue> args{std::string("Ann"), 1, 0, 2, 1};
  for (auto _ : state) {
    p.a.SendRpc(RpcMessage{1001, "VeskRpcSyncVars", args, NetTarget::Others, NetDelivery::Others, false});
    p.a.Flush();  // the send tick
    if (!p.Until(p.b, IsRpc)) state.SkipWithError("no call at B");
    p.b.SendRpc(RpcMessage{2001, "VeskRpcSyncVars", args, NetTarget::Others, NetDelivery::Others, false});
    p.b.Flush();
    if (!p.Until(p.a, IsRpc)) state.SkipWithError("no call back at A");
  }
}
BENCHMARK(BM_RemoteCallRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_SendTickOfStreams(benchmark::State& state) {
  Log::SetConsole(false);
  Pair p;
  const int views = static_cast<int>(state.range(0));
  // A transform-sync pose: position and rotation.
  const std::vector<NetValue> pose{Vector3(1, 2, 3), Quaternion::identity()};
  for (auto _ : state) {
    for (int v = 1; v <= views; ++v) p.a.SendStream(StreamMessage{v, pose, false});
    p.a.Flush();
  }
  state.SetItemsProcessed(state.iterations() * views);
}
BENCHMARK(BM_SendTickOfStreams)->Arg(8)->Arg(64)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zeph

BENCHMARK_MAIN();
