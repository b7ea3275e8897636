// Enemy ships online: three clients in one room (over the in-memory relay and over a real vesk
// server on loopback). The master drives the room's enemy ship and streams its pose, cloak and
// turret aim; the other copies glide, never steer or shoot on their own, and fire exactly the
// shots they are told of; when the master leaves, the next master drives from the last pose.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "content/game_content.h"
#include "game/ai/ai_cannon_behavior.h"
#include "game/ai/carrier.h"
#include "game/ai/enemy_ai.h"
#include "game/combat/combat_rules.h"
#include "platform/engine/world.h"
#include "platform/net/client/net_service.h"
#include "platform/net/client/net_view.h"
#include "support/room_clients.h"
#include "support/test_network.h"
#include "support/test_world.h"

namespace zeph {
namespace {


// Three clients run in one process, each with its own World, and the tests pump them until a
// condition holds, so no test depends on how long the network takes. SetUp lets client 0 create
// the ship as a room object and waits for its copies; from then on one view id names the ship in
// each World. Pose and aim are compared only after Halt, because the copies of a moving ship trail
// behind it. Static lookups such as NetView::Find run inside a World::Scope for the client that is
// meant.
constexpr Vector3 kPlayerAt{0, 0, 20};

struct Client : test::NetClient {
  Client(const test::TestNetwork& network, std::string nick, uint64_t seed) : NetClient(network, std::move(nick), seed) {
    World::Scope scope(world);
    // Each client's own stand-in for the player the enemy hunts, at one place for all.
    GameObject* player = world.CreateGameObject("Player");
    player->SetTag("Team1");
    // This object is local to each World and is not sent; the shared position gives a ship taken
    // over by another client the same target.
    player->transform().SetPosition(kPlayerAt);
  }
  // Null until the ship's copy has reached this client, which is what SetUp waits on.
  EnemyAI* Ship(int viewId) { return Find<EnemyAI>(viewId); }
  // Counts shots spawned in this World, whether decided here or announced by the driver. The ship
  // must exist.
  int Shots(int viewId) { return Ship(viewId)->cannonController()->shotsSpawned(); }
};

class OnlineEnemyTest : public test::RoomClientsTest<Client> {
 protected:
  // Three, so that after the master has left there is still a new driver and a follower to
  // compare.
  OnlineEnemyTest() : RoomClientsTest(3, "Room 17") {}

  void SetUp() override {
    RoomClientsTest::SetUp();
    // A fatal failure or skip in the base SetUp returns only from that function, so without this
    // check the lines below would go on to use the clients.
    if (HasFatalFailure() || IsSkipped()) return;
    {
      World::Scope s(clients[0]->world);
      GameObject* ship = clients[0]->net.InstantiateRoomObject("EnemyStealthFighter", {0, 0, 0}, Quaternion::identity());
      ASSERT_NE(ship, nullptr);
      shipId = ship->GetComponent<NetView>()->ViewID();
    }
    ASSERT_TRUE(PumpUntil([&] { return clients[1]->Ship(shipId) && clients[2]->Ship(shipId); }));
  }

  Vector3 Position(Client& c) { return c.Ship(shipId)->transform().position(); }
  Quaternion Aim(Client& c) { return c.Ship(shipId)->cannonController()->m_cannonRot->rotation(); }
  // The follower's copy stands where the driver's does, its turret aimed alike.
  bool Matches(Client& driver, Client& follower) {
    // The shot counts must be equal, not close: with 6 on the driver and 5 on the follower after a
    // halt, one announcement was lost and the wait runs out.
    return Vector3::Distance(Position(driver), Position(follower)) < 1e-3f &&
           Quaternion::Angle(Aim(driver), Aim(follower)) < 0.01f && follower.Shots(shipId) == driver.Shots(shipId);
  }
  std::string Describe(Client& driver, Client& follower) {
    return "distance " + std::to_string(Vector3::Distance(Position(driver), Position(follower))) + ", aim off by " +
           std::to_string(Quaternion::Angle(Aim(driver), Aim(follower))) + " degrees, shots " +
           std::to_string(driver.Shots(shipId)) + " and " + std::to_string(follower.Shots(shipId)) + "; ";
  }
  // Stops the driver's ship, then waits out a volley already under way.
  void Halt(Client& driver) {
    {
      World::Scope s(driver.world);
      // Only the driver's copy is disabled; the followers take their pose from it and come to rest
      // once they have caught up.
      driver.Ship(shipId)->Disable(1000);
    }
    Pump(150);
  }

  int shipId = 0;
};

TEST_P(OnlineEnemyTest, TheMasterDrivesTheOthersGlideAndFireWhatTheyAreTold) {
  Client& master = *clients[0];
  const Vector3 start = Position(master);
  // The start comes from the master but the distance is measured on client 1, so the condition
  // shows that movement has crossed the network.
  ASSERT_TRUE(PumpUntil([&] { return master.Shots(shipId) >= 2 && Vector3::Distance(Position(*clients[1]), start) > 2; }));
  for (size_t i = 1; i < clients.size(); ++i) {
    // volleysStarted counts a copy's own decisions and shotsSpawned what it fired, so a follower
    // that obeys has 0 of the first and some of the second.
    EXPECT_EQ(clients[i]->Ship(shipId)->volleysStarted(), 0) << "a follower starts no volley of its own";
    // At least one, not the master's number: the ship is still firing and its latest announcements
    // may be on their way.
    EXPECT_GE(clients[i]->Shots(shipId), 1) << "the announced shots are fired on every copy";
  }
  {
    World::Scope s(master.world);
    master.Ship(shipId)->SetCloakOn();
  }
  ASSERT_TRUE(PumpUntil([&] {
    EnemyAI* copy = clients[2]->Ship(shipId);
    return copy->cloaking > 0.3f && !copy->visible();
  })) << "the cloak fades out on the other copies too";
  Halt(master);
  ASSERT_TRUE(PumpUntil([&] { return Matches(master, *clients[1]) && Matches(master, *clients[2]); }))
      << Describe(master, *clients[1]) << Describe(master, *clients[2]);
  EXPECT_EQ(clients[1]->Ship(shipId)->volleysStarted(), 0);
}

TEST_P(OnlineEnemyTest, WhenTheMasterLeavesTheNextMasterDrivesFromTheLastPose) {
  // The ship must already be fighting when its driver goes, so that the handover meets a ship in
  // action.
  ASSERT_TRUE(PumpUntil([&] { return clients[0]->Shots(shipId) >= 1; }));
  clients[0]->net.LeaveRoom(false);
  // The slot is null from here on; only clients 1 and 2 may be used.
  clients[0].reset();
  Client& next = *clients[1];
  Client& follower = *clients[2];
  ASSERT_TRUE(PumpUntil([&] { return next.net.IsMasterClient() || follower.net.IsMasterClient(); }));
  // Either remaining client may become master, so the roles are taken from the room and not from
  // the index.
  Client& driver = next.net.IsMasterClient() ? next : follower;
  Client& other = next.net.IsMasterClient() ? follower : next;
  ASSERT_NE(driver.Ship(shipId), nullptr) << "the room's ship stays when its driver leaves";
  const Vector3 takenAt = Position(driver);
  // The new driver's count already holds shots it fired as a follower, so only growth beyond this
  // number shows new fire.
  const int shotsBefore = driver.Shots(shipId);
  ASSERT_TRUE(PumpUntil([&] {
    return driver.Ship(shipId)->volleysStarted() > 0 && driver.Shots(shipId) > shotsBefore &&
           Vector3::Distance(Position(driver), takenAt) > 2;
  })) << "the new master steers and fires";
  EXPECT_EQ(other.Ship(shipId)->volleysStarted(), 0);
  Halt(driver);
  ASSERT_TRUE(PumpUntil([&] { return Matches(driver, other); })) << Describe(driver, other);
}

TEST_P(OnlineEnemyTest, AShotForAMissingTurretOrFromAFollowerIsRefused) {
  Client& master = *clients[0];
  Client& follower = *clients[1];
  // With the ship halted, no proper shot can change the counts compared below.
  Halt(master);
  Pump(30);
  const int before = follower.Shots(shipId);
  {
    World::Scope s(master.world);
    // The sender is the rightful driver, so this call does go out, and each receiver has to refuse
    // it for its turret index.
    NetView::Find(shipId)->RPC("VeskRpcCannonFire", NetTarget::Others, 7, Quaternion::identity());
  }
  {
    World::Scope s(follower.world);
    // This one is stopped at the sender: RPC returns false.
    EXPECT_FALSE(NetView::Find(shipId)->RPC("VeskRpcCannonFire", NetTarget::Others, 0, Quaternion::identity()))
        << "only the ship's driver may announce its shots";
  }
  // The one refusal expected on each client is for the master's bad turret index.
  ASSERT_TRUE(PumpUntil([&] { return RefusalCount(follower.world) == 1 && RefusalCount(clients[2]->world) == 1; }));
  Pump(30);
  EXPECT_EQ(follower.Shots(shipId), before);
  EXPECT_EQ(master.Shots(shipId), clients[2]->Shots(shipId));
}

// The carrier: only the master's launchers launch (room objects every client gets), only the
// master's carrier starts volleys, and every copy fires the turret shots it is told of.
TEST_P(OnlineEnemyTest, OnlyTheMastersCarrierLaunchesAndFiresTheOthersShowItAll) {
  int carrierId = 0;
  {
    World::Scope s(clients[0]->world);
    GameObject* carrier = clients[0]->net.InstantiateRoomObject("EnemyCarrier", {0, 0, 30}, Quaternion::identity());
    ASSERT_NE(carrier, nullptr);
    carrierId = carrier->GetComponent<NetView>()->ViewID();
  }
  // Null until the carrier's copy arrives, so it serves as a wait condition too; the shots lambda
  // needs it to be non-null.
  auto carrierOn = [&](Client& c) -> GameObject* {
    World::Scope s(c.world);
    NetView* v = NetView::Find(carrierId);
    return v ? &v->gameObject() : nullptr;
  };
  auto fighters = [](Client& c) {
    int n = 0;
    // The tag alone would count other Team2 objects too, so the name picks out the fighters; each
    // match adds 1.
    for (GameObject* e : c.world.FindGameObjectsWithTag("Team2")) n += e->name() == "EnemyFighter";
    return n;
  };
  auto shots = [&](Client& c) {
    int n = 0;
    for (const Ref<AICannonBehavior>& t : carrierOn(c)->GetComponent<EnemyCarrierAI>()->cannons) n += t->shotsSpawned();
    return n;
  };
  ASSERT_TRUE(PumpUntil([&] { return carrierOn(*clients[1]) && carrierOn(*clients[2]); }));
  // The carrier keeps launching and firing while the copies catch up, so all the equalities must
  // hold in one poll. Fighter counts of 2, 2 and 1 fail it, and the next poll reads everything
  // afresh.
  ASSERT_TRUE(PumpUntil([&] {
    const int launched = fighters(*clients[0]);
    return launched >= 1 && fighters(*clients[1]) == launched && fighters(*clients[2]) == launched &&
           shots(*clients[0]) >= 1 && shots(*clients[1]) == shots(*clients[0]) && shots(*clients[2]) == shots(*clients[0]);
  })) << "launched " << fighters(*clients[0]) << "/" << fighters(*clients[1]) << "/" << fighters(*clients[2])
      << ", shots " << shots(*clients[0]) << "/" << shots(*clients[1]) << "/" << shots(*clients[2]);
  for (size_t i = 1; i < clients.size(); ++i) {
    GameObject* copy = carrierOn(*clients[i]);
    // The fighters seen on this client came as room objects; launches counts only what its own
    // launcher sent out.
    EXPECT_EQ(copy->GetComponent<FighterSpawner>()->launches(), 0) << "a follower launches nothing of its own";
    EXPECT_EQ(copy->GetComponent<BomberSpawner>()->launches(), 0);
    EXPECT_EQ(copy->GetComponent<EnemyCarrierAI>()->volleysStarted(), 0);
  }
  EXPECT_GE(carrierOn(*clients[0])->GetComponent<FighterSpawner>()->launches(), 1);
}

INSTANTIATE_TEST_SUITE_P(Networks, OnlineEnemyTest, test::BothNetworks(), test::NetworkName);

}  // namespace
}  // namespace zeph
