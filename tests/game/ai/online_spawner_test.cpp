// The level spawner online: three clients each load the same spawner; only the master places
// enemies (room objects), and when it leaves mid-way the next master goes on from the room's
// count and waits out the round under way, so the room ends with exactly EnemiesToSpawn.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "content/game_content.h"
#include "game/ai/carrier.h"
#include "game/ai/enemy_ai.h"
#include "platform/engine/world.h"
#include "platform/net/client/net_service.h"
#include "platform/net/client/net_view.h"
#include "support/room_clients.h"
#include "support/test_network.h"
#include "support/test_world.h"

namespace zeph {
namespace {


constexpr int kToSpawn = 6;

struct Client : test::NetClient {
  Client(const test::TestNetwork& network, std::string nick, uint64_t seed) : NetClient(network, std::move(nick), seed) {}
  // The spawner every client's level holds, started once the client is in the room.
  void LoadLevel() {
    World::Scope scope(world);
    GameObject* level = world.CreateGameObject("Level");
    GameObject* go = world.CreateGameObject("Spawner");
    go->transform().SetParent(&level->transform(), false);
    spawner = go->AddComponent<EnemySpawner>();
    spawner->enemyPrefabs = {TemplateRef{"EnemyFighter"}};
    spawner->EnemiesToSpawn = kToSpawn;
  }
  int Enemies() {
    World::Scope s(world);
    int n = 0;
    for (EnemyAI* ai : world.FindObjectsOfType<EnemyAI>()) n += NetView::Get(*ai) ? 1 : 0;
    return n;
  }
  EnemySpawner* spawner = nullptr;
};

class OnlineSpawnerTest : public test::RoomClientsTest<Client> {
 protected:
  OnlineSpawnerTest() : RoomClientsTest(3, "Room 31") {}
};

TEST_P(OnlineSpawnerTest, TheNextMasterGoesOnFromTheRoomsCountAndRoundTime) {
  for (Client* c : Running()) c->LoadLevel();
  Client& master = *clients[0];
  ASSERT_TRUE(PumpUntil([&] { return master.spawner->spawned == 2; }));
  for (size_t i = 1; i < clients.size(); ++i) {
    ASSERT_TRUE(PumpUntil([&] { return clients[i]->Enemies() == 2 && clients[i]->spawner->spawned == 2; }))
        << "a follower keeps the room's count; it has " << clients[i]->spawner->spawned;
    EXPECT_EQ(clients[i]->spawner->rounds(), 0) << "a follower places nothing";
  }
  // The master leaves mid-spawn, right after its second round.
  const float seenAt[] = {clients[1]->world.time().time, clients[2]->world.time().time};
  master.net.LeaveRoom(false);
  clients[0].reset();
  Client& a = *clients[1];
  Client& b = *clients[2];
  ASSERT_TRUE(PumpUntil([&] { return a.net.IsMasterClient() || b.net.IsMasterClient(); }));
  Client& next = a.net.IsMasterClient() ? a : b;
  Client& other = a.net.IsMasterClient() ? b : a;
  ASSERT_TRUE(PumpUntil([&] { return next.spawner->rounds() == 1; }));
  // The round under way is waited out, not started afresh nor skipped.
  const float gap = next.world.time().time - seenAt[&next == &a ? 0 : 1];
  EXPECT_GT(gap, 0.7f);
  EXPECT_LT(gap, 1.5f);
  ASSERT_TRUE(PumpUntil([&] { return next.spawner->spawned >= kToSpawn; }));
  Pump(150);
  EXPECT_EQ(next.spawner->spawned, kToSpawn);
  EXPECT_EQ(next.spawner->rounds(), kToSpawn - 2) << "the new master placed only what was left";
  EXPECT_EQ(next.Enemies(), kToSpawn);
  EXPECT_TRUE(PumpUntil([&] { return other.Enemies() == kToSpawn; })) << other.Enemies();
  EXPECT_EQ(other.spawner->rounds(), 0);
}

INSTANTIATE_TEST_SUITE_P(Networks, OnlineSpawnerTest, test::BothNetworks(), test::NetworkName);

}  // namespace
}  // namespace zeph
