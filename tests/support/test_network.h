// Online tests with several client Worlds, run over either network: the in-memory relay, or a
// real vesk server on loopback through the ENet transport (when the target defines
// ZEPH_TEST_VESK and links zeph_vesk and zeph_net_enet).
//
//   class MyTest : public ::testing::TestWithParam<test::Network> {
//     MyTest() { network.Start(GetParam()); a = std::make_unique<Client>(network, "Ann", 1); }
//     void SetUp() override { ZEPH_SKIP_WITHOUT_VESK(); ... }
//     test::TestNetwork network;       // declared before the clients: they leave first
//     std::unique_ptr<Client> a;
//   };
//   INSTANTIATE_TEST_SUITE_P(Networks, MyTest, test::BothNetworks(), test::NetworkName);
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/world.h"
#include "platform/net/client/local_relay.h"
#include "platform/net/client/net_service.h"
#ifdef ZEPH_TEST_VESK
#include "support/vesk_loopback.h"
#endif

namespace zeph::test {

enum class Network { Relay, Vesk };

inline std::string NetworkName(const testing::TestParamInfo<Network>& info) {
  return info.param == Network::Relay ? "Relay" : "VeskServer";
}

inline auto BothNetworks() { return testing::Values(Network::Relay, Network::Vesk); }

// A Vesk case in a build without the server is skipped, not failed.
#ifdef ZEPH_TEST_VESK
#define ZEPH_SKIP_WITHOUT_VESK() (void)0
#else
#define ZEPH_SKIP_WITHOUT_VESK()                                                  \
  if (GetParam() == ::zeph::test::Network::Vesk) GTEST_SKIP() << "server/vesk is not part of this build"
#endif

// The relay or the server the clients of one test talk through.
class TestNetwork {
 public:
  void Start(Network network) {
    if (network == Network::Relay) {
      relay_ = LocalRelayServer::Create();
      factory_ = relay_->Factory();
      return;
    }
#ifdef ZEPH_TEST_VESK
    server_ = std::make_unique<vesk::VeskServer>(LoopbackServerConfig());
    std::string error;
    EXPECT_TRUE(server_->Start(&error)) << error;
    address_ = LoopbackAddress(*server_);
    factory_ = EnetFactory();
#endif
  }

  // Points a client's net service at this network under a nick name.
  void Attach(NetService& net, std::string nick) const {
    if (!address_.empty()) net.SetServerAddress(address_);
    net.SetTransportFactory(factory_);
    net.SetGameVersion("1014");
    net.SetNickName(std::move(nick));
  }

 private:
  std::shared_ptr<LocalRelayServer> relay_;
#ifdef ZEPH_TEST_VESK
  std::unique_ptr<vesk::VeskServer> server_;
#endif
  NetService::TransportFactory factory_;
  std::string address_;
};

// Ticks every client World (1/60 s of game time each) until done() holds or the real-time limit
// passes; a real network's threads run in between. Returns done().
template <class C>
bool PumpUntil(const std::vector<C*>& clients, const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    for (C* c : clients) c->world.Tick(1.0f / 60.0f);
    if (done()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Ticks a number of frames, giving a real network time to deliver what is on its way.
template <class C>
void Pump(const std::vector<C*>& clients, int rounds) {
  for (int r = 0; r < rounds; ++r) {
    for (C* c : clients) c->world.Tick(1.0f / 60.0f);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace zeph::test
