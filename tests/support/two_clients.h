// Two client Worlds in one room, over either network (test_network.h): the first creates the
// room and is its master client, the second joins it.
//
//   struct Client { Client(const test::TestNetwork&, std::string nick, uint64_t seed); World world; NetService& net; };
//   class MyTest : public test::TwoClientTest<Client> {
//     MyTest() : TwoClientTest("Master", "Pilot", "Room 9") {}
//   };
//   INSTANTIATE_TEST_SUITE_P(Networks, MyTest, test::BothNetworks(), test::NetworkName);
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/math.h"
#include "platform/engine/game_object.h"
#include "platform/engine/world.h"
#include "platform/net/client/net_service.h"
#include "platform/net/client/net_view.h"
#include "support/test_network.h"

namespace zeph::test {

template <class Client>
class TwoClientTest : public ::testing::TestWithParam<Network> {
 protected:
  TwoClientTest(std::string masterNick, std::string otherNick, std::string room) : room_(std::move(room)) {
    network.Start(GetParam());
    master = std::make_unique<Client>(network, std::move(masterNick), 1);
    other = std::make_unique<Client>(network, std::move(otherNick), 2);
  }

  void SetUp() override {
    ZEPH_SKIP_WITHOUT_VESK();
    for (Client* c : both()) ASSERT_TRUE(c->net.ConnectUsingSettings());
    ASSERT_TRUE(PumpUntil([&] { return master->net.IsConnectedAndReady() && other->net.IsConnectedAndReady(); }));
    ASSERT_TRUE(master->net.CreateRoom(room_, 6));
    ASSERT_TRUE(PumpUntil([&] { return master->net.InRoom(); }));
    ASSERT_TRUE(other->net.JoinRandomRoom());
    ASSERT_TRUE(PumpUntil([&] { return other->net.InRoom() && master->net.CurrentRoom()->PlayerCount() == 2; }));
  }

  std::vector<Client*> both() { return {master.get(), other.get()}; }
  // The clients the pumps tick; a test with a third client adds it here.
  virtual std::vector<Client*> clients() { return both(); }

  bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    return test::PumpUntil(clients(), done, limit);
  }
  void Pump(int rounds) { test::Pump(clients(), rounds); }

  // True where the client has a copy of the view.
  static bool Sees(Client& c, int viewId) {
    World::Scope s(c.world);
    return NetView::Find(viewId) != nullptr;
  }
  // The other client's player object from `prefab` at `at`; returns its view id once the master
  // has a copy, 0 if the master never saw it.
  int SpawnOnOther(const std::string& prefab, Vector3 at) {
    int viewId = 0;
    {
      World::Scope s(other->world);
      GameObject* go = other->net.Instantiate(prefab, at, Quaternion::identity());
      if (!go) return 0;
      viewId = go->GetComponent<NetView>()->ViewID();
    }
    return PumpUntil([&] { return Sees(*master, viewId); }) ? viewId : 0;
  }

  TestNetwork network;
  std::unique_ptr<Client> master, other;  // clients go before the server

 private:
  std::string room_;
};

}  // namespace zeph::test
