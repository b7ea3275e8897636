// Client Worlds in one room, over either network (test_network.h): the first creates the room and
// is its master client, the others join it. TwoClientTest names its two `master` and `other`;
// RoomClientsTest keeps any number in `clients`, where a test may end one (reset) mid-test.
//
//   struct Client : test::NetClient {
//     Client(const test::TestNetwork& n, std::string nick, uint64_t seed) : NetClient(n, std::move(nick), seed) {}
//   };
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

#include "content/game_content.h"
#include "platform/core/math.h"
#include "platform/engine/game_object.h"
#include "platform/engine/world.h"
#include "platform/net/client/net_service.h"
#include "platform/net/client/net_view.h"
#include "support/test_network.h"
#include "support/test_world.h"

namespace zeph::test {

// A client World on the network with the game's layers; a test's client adds its templates.
struct NetClient {
  NetClient(const TestNetwork& network, std::string nick, uint64_t seed)
      : world(TestOptions(seed)), net(world.ctx<NetService>()) {
    World::Scope scope(world);
    content::DefineGameLayers(world);
    network.Attach(net, std::move(nick));
  }
  // The component of this client's copy of a view, null when it has no copy.
  template <class T>
  T* Find(int viewId) {
    World::Scope s(world);
    NetView* v = NetView::Find(viewId);
    return v ? v->GetComponent<T>() : nullptr;
  }

  World world;
  NetService& net;
};

// Connects every client; the first creates `room`, then the others join at random. Fails with
// the step that did not happen.
template <class C>
::testing::AssertionResult IntoOneRoom(const std::vector<C*>& clients, const std::string& room,
                                       std::chrono::milliseconds limit) {
  for (C* c : clients)
    if (!c->net.ConnectUsingSettings()) return ::testing::AssertionFailure() << "a client did not start connecting";
  if (!PumpUntil(clients, [&] {
        for (C* c : clients)
          if (!c->net.IsConnectedAndReady()) return false;
        return true;
      }, limit))
    return ::testing::AssertionFailure() << "not every client reached the server";
  C& first = *clients.front();
  if (!first.net.CreateRoom(room, 6)) return ::testing::AssertionFailure() << "the room was not asked for";
  if (!PumpUntil(clients, [&] { return first.net.InRoom(); }, limit))
    return ::testing::AssertionFailure() << "the first client did not get its room";
  for (size_t i = 1; i < clients.size(); ++i)
    if (!clients[i]->net.JoinRandomRoom()) return ::testing::AssertionFailure() << "client " << i << " did not ask to join";
  const bool together = PumpUntil(clients, [&] {
    for (C* c : clients)
      if (!c->net.InRoom()) return false;
    return first.net.CurrentRoom()->PlayerCount() == static_cast<int>(clients.size());
  }, limit);
  if (!together) return ::testing::AssertionFailure() << "not every client got into the room";
  return ::testing::AssertionSuccess();
}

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
    ASSERT_TRUE(IntoOneRoom(both(), room_, std::chrono::seconds(5)));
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

// `count` clients "Pilot0", "Pilot1", ... (seeds 1, 2, ...) in one room, the first its master.
template <class Client>
class RoomClientsTest : public ::testing::TestWithParam<Network> {
 protected:
  RoomClientsTest(int count, std::string room) : room_(std::move(room)) {
    network.Start(GetParam());
    for (int i = 0; i < count; ++i)
      clients.push_back(std::make_unique<Client>(network, "Pilot" + std::to_string(i), static_cast<uint64_t>(i + 1)));
  }

  void SetUp() override {
    ZEPH_SKIP_WITHOUT_VESK();
    ASSERT_TRUE(IntoOneRoom(Running(), room_, std::chrono::seconds(10)));
    ASSERT_TRUE(clients[0]->net.IsMasterClient());
  }

  // The clients still there.
  std::vector<Client*> Running() {
    std::vector<Client*> out;
    for (auto& c : clients)
      if (c) out.push_back(c.get());
    return out;
  }
  bool PumpUntil(const std::function<bool()>& done) { return test::PumpUntil(Running(), done, std::chrono::seconds(10)); }
  void Pump(int frames) { test::Pump(Running(), frames); }

  TestNetwork network;
  std::vector<std::unique_ptr<Client>> clients;  // clients go before the server

 private:
  std::string room_;
};

}  // namespace zeph::test
