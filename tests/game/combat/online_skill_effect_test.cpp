// A skill's effect is the same on every client: two clients in one room (over the in-memory relay
// and over a real vesk server on loopback). The ship's owner raises its energy shield; each
// client spawns the shield on its own copy, and the master's hits are absorbed, then break
// through, alike on both copies.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "content/game_content.h"
#include "game/combat/ability_manager.h"
#include "game/combat/ship_health.h"
#include "game/common/item.h"
#include "platform/engine/templates.h"
#include "platform/engine/world.h"
#include "platform/net/client/net_service.h"
#include "platform/net/client/net_view.h"
#include "support/room_clients.h"
#include "support/test_network.h"
#include "support/test_world.h"

namespace zeph {
namespace {


struct Client : test::NetClient {
  Client(const test::TestNetwork& network, std::string nick, uint64_t seed) : NetClient(network, std::move(nick), seed) {
    World::Scope scope(world);
    world.templates().Add("NetShielded",
                          nlohmann::json{{"name", "NetShielded"},
                                         {"tag", "Team1"},
                                         {"components",
                                          {{{"type", "NetView"}, {"synchronization", "Off"}},
                                           {{"type", "ShipHealth"}, {"startingHealth", 100}, {"startingEnergy", 100}},
                                           {{"type", "AbilityManager"}}}}},
                          "test");
  }
  ShipHealth* Health(int viewId) { return Find<ShipHealth>(viewId); }
};

class OnlineSkillEffectTest : public test::TwoClientTest<Client> {
 protected:
  OnlineSkillEffectTest() : TwoClientTest("Master", "Owner", "Room 20") {}
  void SetUp() override {
    TwoClientTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    shipId = SpawnOnOther("NetShielded", {0, 0, 0});
    ASSERT_NE(shipId, 0);
    Pump(5);
    // The equipment manager fills the slot on every client alike.
    Equipment shield;
    shield.shotPrefab = TemplateRef{"ShieldSkill"};
    shield.shieldModifier = 50;
    shield.energyCost = 30;
    shield.bulletCount = 1;
    shield.duration = 60;
    shield.cooldown = 10;
    for (Client* c : both()) {
      World::Scope s(c->world);
      NetView::Find(shipId)->GetComponent<AbilityManager>()->equipAbility(shield, 0);
    }
  }
  void MasterHits(int amount) {
    World::Scope s(master->world);
    master->Health(shipId)->TakeDamage(amount, 7);
  }

  std::unique_ptr<Client>& owner = other;  // the ship's owner
  int shipId = 0;
};

TEST_P(OnlineSkillEffectTest, TheOwnersShieldAbsorbsTheMastersHitsAlikeOnBothCopies) {
  {
    World::Scope s(owner->world);
    NetView::Find(shipId)->GetComponent<AbilityManager>()->UseSkill(0);
  }
  ASSERT_TRUE(PumpUntil([&] { return master->Health(shipId)->shieldActive && owner->Health(shipId)->shieldActive; }));
  for (Client* c : both()) EXPECT_EQ(c->Health(shipId)->GetEnergy(), 70) << "each copy paid the cost";
  // 30 of the shield's 50 taken: the hull untouched on both.
  MasterHits(30);
  Pump(30);
  for (Client* c : both()) {
    EXPECT_FLOAT_EQ(c->Health(shipId)->currentHealth, 100);
    EXPECT_TRUE(c->Health(shipId)->shieldActive);
  }
  // 30 more: 20 left in the shield, 10 reach the hull; the shield is gone on both.
  MasterHits(30);
  ASSERT_TRUE(PumpUntil([&] { return owner->Health(shipId)->currentHealth < 100; }));
  Pump(30);
  for (Client* c : both()) {
    EXPECT_FLOAT_EQ(c->Health(shipId)->currentHealth, 90);
    EXPECT_FALSE(c->Health(shipId)->shieldActive);
  }
}

INSTANTIATE_TEST_SUITE_P(Networks, OnlineSkillEffectTest, test::BothNetworks(), test::NetworkName);

}  // namespace
}  // namespace zeph
