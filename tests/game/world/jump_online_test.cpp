// A jump online: the owner's one remote call moves the ship on every client with the effects,
// a client that joins afterwards sees the ship where it is now, and nobody but the owner can
// move it. Over the in-memory relay and a real vesk server on loopback.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/net/client/net_view.h"
#include "platform/net/client/rpc.h"
#include "support/room_clients.h"
#include "support/test_network.h"
#include "support/test_world.h"
#include "warp_fixture.h"

namespace zeph {
namespace {


// Every client has a World of its own, and each constructor builds the same templates and scene in
// it. The bases therefore stand at the same coordinates on every client, and positions can be
// compared between worlds.
struct Client : test::NetClient {
  Client(const test::TestNetwork& network, std::string nick, uint64_t seed) : NetClient(network, std::move(nick), seed) {
    // Several worlds live in this one process, so the scope has to name this client's world before
    // any object is made for it.
    World::Scope scope(world);
    test::AddWarpTemplates(world);
    scene = std::make_unique<test::WarpScene>(world);
  }
  Teleporter* Ship(int viewId) { return Find<Teleporter>(viewId); }
  Vector3 ShipAt(int viewId) { return Ship(viewId)->transform().position(); }
  std::unique_ptr<test::WarpScene> scene;
};

class JumpOnlineTest : public test::TwoClientTest<Client> {
 protected:
  JumpOnlineTest() : TwoClientTest("Master", "Pilot", "Room 9021") {}

  void SetUp() override {
    TwoClientTest::SetUp();
    // A fatal failure or a skip in the base set-up does not stop this function by itself; without
    // the return the spawn would go ahead with no working room.
    if (HasFatalFailure() || IsSkipped()) return;
    shipId = SpawnOnOther("JumpShip", kSpawn);
    ASSERT_NE(shipId, 0);
    Pump(10);
  }

  // The late client counts from the moment it is constructed and is left out while the pointer is
  // still null.
  std::vector<Client*> clients() override {
    std::vector<Client*> all = both();
    if (late) all.push_back(late.get());
    return all;
  }
  Vector3 Base(Client& c) { return c.scene->base1->transform().position(); }

  static constexpr Vector3 kSpawn{50, 40, 30};
  // A second name for the base class's pointer, not a third client. Both names refer to the same
  // object.
  std::unique_ptr<Client>& pilot = other;
  std::unique_ptr<Client> late;
  int shipId = 0;
};

TEST_P(JumpOnlineTest, EveryClientMovesTheShipAndALateJoinerSeesItWhereItIsNow) {
  // The spawn point is about 69.6 units from the base at (0, 78, 0), so being close to the base
  // later proves that a jump took place.
  ASSERT_GT(Vector3::Distance(master->ShipAt(shipId), Base(*master)), 10);
  {
    World::Scope s(pilot->world);
    pilot->Ship(shipId)->ReturnToBase();
  }
  // The other client runs the same jump on its copy: parked far out, the flashes, then the base.
  ASSERT_TRUE(PumpUntil([&] { return master->Ship(shipId)->teleporting; }));
  EXPECT_EQ(master->Ship(shipId)->phase(), Teleporter::Phase::Parked);
  EXPECT_EQ(test::CountNamed(master->world, "TestFlash"), 1);
  EXPECT_EQ(test::CountNamed(master->world, "TestGateFlash"), 1);
  EXPECT_EQ(test::CountNamed(master->world, "TestStreak"), 0) << "the streak is the owner's alone";
  // Nothing in the scene stands anywhere near 10000 units out, so a copy at the parking spot is
  // what passes this wait.
  ASSERT_TRUE(PumpUntil([&] { return Vector3::Distance(master->ShipAt(shipId), Base(*master)) > 10000; }));
  // Each client runs the timetable on its own copy, so the two may finish on different frames and
  // both are waited for.
  ASSERT_TRUE(PumpUntil([&] {
    return !master->Ship(shipId)->teleporting && !pilot->Ship(shipId)->teleporting;
  }));
  Pump(10);
  EXPECT_LT(Vector3::Distance(pilot->ShipAt(shipId), Base(*pilot)), 0.05f);
  EXPECT_LT(Vector3::Distance(master->ShipAt(shipId), Base(*master)), 0.05f);
  EXPECT_EQ(master->net.RefusedCallCount(), 0u);
  EXPECT_EQ(Teleporter::refusals(master->world).count, 0);

  // Created only once the jump is over on both clients, so the late copy's place has to come from
  // the ship's current state.
  late = std::make_unique<Client>(network, "Late", 3);
  ASSERT_TRUE(late->net.ConnectUsingSettings());
  ASSERT_TRUE(PumpUntil([&] { return late->net.IsConnectedAndReady(); }));
  ASSERT_TRUE(late->net.JoinRandomRoom());
  ASSERT_TRUE(PumpUntil([&] { return late->net.InRoom() && late->Ship(shipId) != nullptr; }));
  ASSERT_TRUE(PumpUntil([&] { return Vector3::Distance(late->ShipAt(shipId), Base(*late)) < 0.05f; }))
      << "the late joiner's copy is at (" << late->ShipAt(shipId).x << ", " << late->ShipAt(shipId).y << ", "
      << late->ShipAt(shipId).z << ")";
  // Thirty more rounds give a replayed jump time to show itself after the position has first come
  // right.
  Pump(30);
  EXPECT_LT(Vector3::Distance(late->ShipAt(shipId), Base(*late)), 0.05f);
  EXPECT_FALSE(late->Ship(shipId)->teleporting) << "the jump is not replayed";
}

TEST_P(JumpOnlineTest, NoClientButTheOwnerMovesTheShip) {
  {
    World::Scope s(master->world);
    Teleporter* copy = master->Ship(shipId);
    // The destination, rotation and camera point are those of a real base, so ownership is what is
    // left to refuse the request.
    EXPECT_FALSE(copy->Teleport(Base(*master), Quaternion::identity(), master->scene->camPoint(master->scene->base1).position()));
    // A forged call: the sender's own check refuses it before it travels.
    copy->GetComponent<NetView>()->RPC("VeskRpcTeleportRequest", NetTarget::All, Base(*master), Quaternion::identity(),
                                       master->scene->camPoint(master->scene->base1).position());
  }
  // Leaves time for a forged call to arrive, had it been sent, before the positions are checked.
  Pump(60);
  EXPECT_GE(master->net.RefusedCallCount(), 1u);
  // The direct Teleport call accounts for this one refusal. The forged call is counted by the net
  // client above, and a total of 2 here would point to it having reached the teleporter.
  EXPECT_EQ(Teleporter::refusals(master->world).count, 1);
  for (Client* c : clients()) {
    EXPECT_FALSE(c->Ship(shipId)->teleporting);
    EXPECT_LT(Vector3::Distance(c->ShipAt(shipId), kSpawn), 0.05f);
  }
}

INSTANTIATE_TEST_SUITE_P(Networks, JumpOnlineTest, test::BothNetworks(), test::NetworkName);

}  // namespace
}  // namespace zeph
