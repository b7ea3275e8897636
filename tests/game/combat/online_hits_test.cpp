// A hit counts once online: two clients in one room (over the in-memory relay and over a real
// vesk server on loopback); every client runs the shots and their hit tests, only the master
// turns a hit into damage, and a report from the other client changes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "content/game_content.h"
#include "game/combat/ability_manager.h"
#include "game/combat/guided_shots.h"
#include "game/combat/ship_health.h"
#include "game/common/item.h"
#include "game/combat/shot_behavior.h"
#include "game/combat/stealth_controller.h"
#include "game/combat/weapon_controller.h"
#include "platform/render/components/mesh_renderer.h"
#include "platform/engine/templates.h"
#include "platform/engine/world.h"
#include "platform/net/client/net_service.h"
#include "platform/net/client/net_view.h"
#include "platform/net/client/rpc.h"
#include "support/room_clients.h"
#include "support/test_network.h"
#include "support/test_world.h"

namespace zeph {
namespace {

using test::NetworkName;

// A target with a trigger hit box, a gunship whose left mount fires one 10-point bolt straight
// ahead, the bolt and its impact effect.
void AddTemplates(World& w) {
  // Runs two clients, each with its own world, in one room and compares their copies of the same
  // object, found by view id. Both worlds get the same templates first, since an object spawned by
  // name has to exist on either side. SetUp lets the master create the shared target and waits
  // until the other client has it. A test then acts inside the World::Scope of one client, pumps
  // the network and reads both copies. Where nothing should happen it pumps a fixed number of
  // rounds, so that a wrong message would have time to arrive.
  TemplateLibrary& t = w.templates();
  t.Add("NetSpark", nlohmann::json{{"name", "NetSpark"}}, "test");
  t.Add("NetBolt", nlohmann::json{{"name", "NetBolt"},
                                  {"components", {{{"type", "ShotBehaviorPlayer"}, {"bulletSpeed", 30}, {"impactEFX", "NetSpark"}}}}},
        "test");
  t.Add("NetTarget",
        nlohmann::json{{"name", "NetTarget"},
                       {"tag", "Team2"},
                       {"layer", "Team2Target"},
                       {"components",
                        {{{"type", "NetView"}, {"synchronization", "Off"}},
                         {{"type", "SphereCollider"}, {"isTrigger", true}, {"radius", 1}},
                         {{"type", "ShipHealth"}, {"startingHealth", 100}}}}},
        "test");
  // hpspCanvas and SkinModel are paths to the children declared at the end of this template, so
  // the names there and the paths here have to change together.
  t.Add("NetCloaker",
        nlohmann::json{{"name", "NetCloaker"},
                       {"tag", "Team1"},
                       {"layer", "Team1Target"},
                       {"components",
                        {{{"type", "NetView"}, {"synchronization", "Off"}},
                         {{"type", "SphereCollider"}, {"isTrigger", true}, {"radius", 1}},
                         {{"type", "ThirdPersonInput"}, {"team", 1}},
                         {{"type", "ShipHealth"}, {"startingHealth", 100}, {"hpspCanvas", "NetCloaker/Bars"}},
                         {{"type", "StealthController"}, {"SkinModel", "NetCloaker/Model"}}}},
                       {"children",
                        {{{"name", "Bars"}},
                         {{"name", "Model"}, {"components", {{{"type", "MeshRenderer"}}}}, {"children", {{{"name", "Wing"}}}}}}}},
        "test");
  // An empty object: spawning it can be counted but has no further effect on energy or health.
  t.Add("NetSkill", nlohmann::json{{"name", "NetSkill"}}, "test");
  t.Add("NetSkiller", nlohmann::json{{"name", "NetSkiller"},
                                     {"tag", "Team1"},
                                     {"components",
                                      {{{"type", "NetView"}, {"synchronization", "Off"}},
                                       {{"type", "ShipHealth"}, {"startingHealth", 100}, {"startingEnergy", 100}},
                                       {{"type", "AbilityManager"}}}}},
        "test");
  // Eight mines at fixed points around the skill object; the skill holds its pilot for 2 s.
  nlohmann::json points = nlohmann::json::array(), children = nlohmann::json::array();
  // x runs from -7 to 7 in steps of 2 (i = 0 gives -7, i = 7 gives 7). No two points share an x,
  // which lets a test pair up the mines of both clients by it.
  for (int i = 0; i < 8; ++i) {
    points.push_back("NetMineSkill/P" + std::to_string(i));
    children.push_back({{"name", "P" + std::to_string(i)}, {"position", {2.0 * i - 7, 0, 3}}});
  }
  // With speed 0 the mines stay where they are laid, so their positions can be compared even if
  // the clients spawned them at different moments.
  t.Add("NetMine", nlohmann::json{{"name", "NetMine"},
                                  {"components", {{{"type", "MineBehavior"}, {"bulletSpeed", 0}, {"impactEFX", "NetSpark"}}}}},
        "test");
  t.Add("NetMineSkill", nlohmann::json{{"name", "NetMineSkill"},
                                       {"components", {{{"type", "MineController"}, {"spawnpoints", points}, {"MissilePrefab", "NetMine"},
                                                        {"channeling", true}, {"channelingduration", 2}}}},
                                       {"children", children}},
        "test");
  t.Add("NetGunship", nlohmann::json{{"name", "NetGunship"},
                                     {"tag", "Team1"},
                                     {"components", {{{"type", "NetView"}, {"synchronization", "Off"}}, {{"type", "WeaponController"}}}}},
        "test");
}

struct Client : test::NetClient {
  Client(const test::TestNetwork& network, std::string nick, uint64_t seed) : NetClient(network, std::move(nick), seed) {
    // Both clients live in one process, so the scope makes this client's world the current one
    // while its templates are added.
    World::Scope scope(world);
    AddTemplates(world);
  }
};

class OnlineHitTest : public test::TwoClientTest<Client> {
 protected:
  OnlineHitTest() : TwoClientTest("Master", "Other", "Room 5150") {}

  void SetUp() override {
    TwoClientTest::SetUp();
    // A fatal assertion or a skip in the base SetUp only leaves that function. Without this check
    // the lines below would use clients that may not be connected.
    if (HasFatalFailure() || IsSkipped()) return;
    // The tests rely on these roles: `master` decides damage, and `other` is the one whose reports
    // must not count.
    ASSERT_TRUE(master->net.IsMasterClient());
    ASSERT_FALSE(other->net.IsMasterClient());
    {
      World::Scope s(master->world);
      // The target stands 10 units along +z, straight ahead of the gunships that tests place at
      // the origin.
      GameObject* t = master->net.InstantiateRoomObject("NetTarget", {0, 0, 10}, Quaternion::identity());
      ASSERT_NE(t, nullptr);
      targetId = t->GetComponent<NetView>()->ViewID();
    }
    // HealthOn dereferences the target on either client, so no test may start before the other
    // client has its copy.
    ASSERT_TRUE(PumpUntil([&] { return other->Find<ShipHealth>(targetId) != nullptr; }));
    Pump(5);
  }

  float HealthOn(Client& c) { return c.Find<ShipHealth>(targetId)->currentHealth; }

  // The other client's skill ship at `at` with `module` in slot 0 on every copy, and its owner's
  // first use of it. Returns the ship's view id, 0 if the master never saw the ship.
  int UseModuleOnOtherClientsShip(Vector3 at, const Equipment& module) {
    const int shipId = SpawnOnOther("NetSkiller", at);
    if (shipId == 0) return 0;
    // The module is put on both copies by hand, because each client spawns the skill object from
    // its own copy's slot.
    for (Client* c : both()) {
      World::Scope s(c->world);
      c->Find<AbilityManager>(shipId)->equipAbility(module, 0);
    }
    Pump(5);
    World::Scope s(other->world);
    // Only the owner makes the call; the master's copy has to follow through the network.
    other->Find<AbilityManager>(shipId)->UseSkill(0);
    return shipId;
  }

  // The target's view id, the same on both clients; objects themselves can't be shared, as each
  // world has its own.
  int targetId = 0;
};

TEST_P(OnlineHitTest, AHitReportedByTheOtherClientChangesNothing) {
  {
    World::Scope s(other->world);
    // The direct call runs on a client that is not the master, so it must leave even that client's
    // own copy at 100.
    other->Find<ShipHealth>(targetId)->TakeDamage(40, 7);
    // A forged damage call: the sender's own check refuses it before it travels.
    other->Find<NetView>(targetId)->RPC("VeskRpcTakeDamage", NetTarget::All, 40);
  }
  // There is no event to wait for when nothing should change, so a fixed number of rounds gives a
  // stray message time to show.
  Pump(60);
  EXPECT_FLOAT_EQ(HealthOn(*master), 100);
  EXPECT_FLOAT_EQ(HealthOn(*other), 100);
  EXPECT_EQ(other->Find<ShipHealth>(targetId)->lasthitId, 0u) << "kill credit is the master's alone";
  EXPECT_GE(other->net.RefusedCallCount(), 1u);
}

TEST_P(OnlineHitTest, TheMastersHitReachesEveryCopyOnce) {
  {
    World::Scope s(master->world);
    master->Find<ShipHealth>(targetId)->TakeDamage(25, 7);
  }
  // Waits for the damage to arrive, then pumps further: a hit applied twice would bring the health
  // down to 50 instead of 75.
  ASSERT_TRUE(PumpUntil([&] { return HealthOn(*other) < 100; }));
  Pump(30);
  EXPECT_FLOAT_EQ(HealthOn(*master), 75);
  EXPECT_FLOAT_EQ(HealthOn(*other), 75);
}

TEST_P(OnlineHitTest, AShotThatEveryClientSeesHitDamagesOnce) {
  // The other client's gunship fires one bolt; both clients spawn it and both see it hit.
  int gunId = 0;
  {
    World::Scope s(other->world);
    GameObject* gun = other->net.Instantiate("NetGunship", {0, 0, 0}, Quaternion::identity());
    ASSERT_NE(gun, nullptr);
    gunId = gun->GetComponent<NetView>()->ViewID();
  }
  ASSERT_TRUE(PumpUntil([&] { return master->Find<WeaponController>(gunId) != nullptr; }));
  // Each client fires its own copy of the bolt, so both copies need the mount loaded and the same
  // attack. The fixed damage of 10 makes the result exact.
  for (Client* c : both()) {
    World::Scope s(c->world);
    auto* w = c->Find<WeaponController>(gunId);
    w->LoadMount(0, WeaponMountLoad{TemplateRef{"NetBolt"}, 5, 0.1f, 1, 0, 0});
    w->SetAttack(10, 10, 0);
  }
  {
    World::Scope s(other->world);
    other->Find<WeaponController>(gunId)->ShootWeapon("WeaponL");
  }
  // The shot is awaited before the damage, so a failure shows whether the fire call or the hit
  // went missing.
  ASSERT_TRUE(PumpUntil([&] { return master->Find<WeaponController>(gunId)->shotsSpawned() == 1; }));
  ASSERT_TRUE(PumpUntil([&] { return HealthOn(*master) < 100 && HealthOn(*other) < 100; }));
  Pump(60);
  EXPECT_EQ(other->Find<WeaponController>(gunId)->shotsSpawned(), 1);
  // Both clients see the bolt hit, but only one hit may count: 90, where counting both would give
  // 80.
  EXPECT_FLOAT_EQ(HealthOn(*master), 90);
  EXPECT_FLOAT_EQ(HealthOn(*other), 90);
  // The kill credit names the view id of the gunship, not the client that worked out the hit.
  EXPECT_EQ(master->Find<ShipHealth>(targetId)->lasthitId, static_cast<uint32_t>(gunId));
}

TEST_P(OnlineHitTest, OnlyTheOwnerFiresItsShip) {
  int gunId = 0;
  {
    World::Scope s(other->world);
    gunId = other->net.Instantiate("NetGunship", {0, 0, 0}, Quaternion::identity())->GetComponent<NetView>()->ViewID();
  }
  ASSERT_TRUE(PumpUntil([&] { return master->Find<WeaponController>(gunId) != nullptr; }));
  // Both copies are loaded, so that a count of zero shots below means the call was refused and not
  // that the mount was empty.
  for (Client* c : both()) {
    World::Scope s(c->world);
    c->Find<WeaponController>(gunId)->LoadMount(0, WeaponMountLoad{TemplateRef{"NetBolt"}, 5, 0.1f, 1, 0, 0});
  }
  {
    World::Scope s(master->world);
    // The master has authority over damage but doesn't own this ship, and being master must not be
    // enough to fire it.
    master->Find<NetView>(gunId)->RPC("VeskRpcFire", NetTarget::All, std::string("WeaponL"));
  }
  Pump(60);
  EXPECT_EQ(master->Find<WeaponController>(gunId)->shotsSpawned(), 0);
  EXPECT_EQ(other->Find<WeaponController>(gunId)->shotsSpawned(), 0);
}

TEST_P(OnlineHitTest, ACloakIsFaintToItsTeamAndHiddenFromTheOther) {
  {
    World::Scope s(master->world);
    // The cloak looks different to friend and foe, so the two players are put in different teams
    // before the ship appears.
    master->net.LocalPlayer().SetCustomProperties({{"PlayerTeam", 1}});
  }
  {
    World::Scope s(other->world);
    other->net.LocalPlayer().SetCustomProperties({{"PlayerTeam", 2}});
  }
  int shipId = 0;
  {
    World::Scope s(master->world);
    // The ship is the master's and belongs to team 1, so the master sees it as a friend and the
    // other client as an enemy.
    shipId = master->net.Instantiate("NetCloaker", {0, 0, 30}, Quaternion::identity())->GetComponent<NetView>()->ViewID();
  }
  ASSERT_TRUE(PumpUntil([&] { return other->Find<StealthController>(shipId) != nullptr; }));
  Pump(5);
  // The cloak skill runs on every client's copy.
  for (Client* c : both()) {
    World::Scope s(c->world);
    c->Find<StealthController>(shipId)->ActivateCloak();
  }
  // Layers are looked up in the world of the client being checked, and the expected numbers below
  // come from that same world.
  const auto layerOf = [&](Client& c) { return c.Find<StealthController>(shipId)->gameObject().layer(); };
  const auto alpha = [&](Client& c) {
    return c.Find<StealthController>(shipId)->SkinModel->GetComponent<MeshRenderer>()->material.GetColor("_Color").a;
  };
  const auto barsShown = [&](Client& c) { return c.Find<ShipHealth>(shipId)->hpspCanvas->activeSelf(); };
  EXPECT_EQ(layerOf(*master), master->world.layers().NameToLayer("Team1Target")) << "its own team still sees it";
  EXPECT_TRUE(barsShown(*master));
  EXPECT_EQ(layerOf(*other), other->world.layers().NameToLayer("Stealth")) << "hidden from the other team";
  EXPECT_FALSE(barsShown(*other));
  // The material fades to 70/255, about 0.27, on both clients; what hides the ship from the other
  // team is the layer, not the alpha.
  for (Client* c : both()) EXPECT_NEAR(alpha(*c), 70 / 255.0f, 1e-4f);
  // Only the owner's switch-off counts; the other client's is refused before it travels.
  {
    World::Scope s(other->world);
    other->Find<StealthController>(shipId)->DeactivateCloak();
  }
  Pump(30);
  // Checked on the caller's own copy: the refused call must not switch the cloak off even locally.
  EXPECT_TRUE(other->Find<StealthController>(shipId)->isCloaked);
  {
    World::Scope s(master->world);
    master->Find<StealthController>(shipId)->DeactivateCloak();
  }
  // The owner's call does travel, and the other client's copy then gets back its layer, its bars
  // and full alpha.
  ASSERT_TRUE(PumpUntil([&] { return !other->Find<StealthController>(shipId)->isCloaked; }));
  EXPECT_FALSE(master->Find<StealthController>(shipId)->isCloaked);
  EXPECT_EQ(layerOf(*other), other->world.layers().NameToLayer("Team1Target"));
  EXPECT_TRUE(barsShown(*other));
  for (Client* c : both()) EXPECT_NEAR(alpha(*c), 1, 1e-4f);
}

TEST_P(OnlineHitTest, ASkillUsedByItsOwnerIsPaidAndSpawnedOnEveryClientAndNoOneElseCanUseIt) {
  Equipment module;
  module.shotPrefab = TemplateRef{"NetSkill"};
  module.energyCost = 30;
  module.cooldown = 5;
  module.bulletCount = 1;
  module.duration = 30;
  // The ship is placed at z = -20, well away from the shared target at z = 10.
  const int shipId = UseModuleOnOtherClientsShip({0, 0, -20}, module);
  ASSERT_NE(shipId, 0);
  ASSERT_TRUE(PumpUntil([&] { return master->Find<AbilityManager>(shipId)->skillObjectsSpawned() == 1; }));
  for (Client* c : both()) {
    EXPECT_EQ(c->Find<AbilityManager>(shipId)->skillObjectsSpawned(), 1);
    // Both copies start with 100 energy and pay 30, leaving 70; a copy charged twice would be at
    // 40.
    EXPECT_EQ(c->Find<ShipHealth>(shipId)->GetEnergy(), 70) << "every copy pays once";
  }
  // The master is not the ship's owner: its call is refused everywhere.
  const size_t refusedBefore = master->net.RefusedCallCount() + other->net.RefusedCallCount();
  {
    World::Scope s(master->world);
    master->Find<NetView>(shipId)->RPC("VeskRpcUseAbility", NetTarget::All, 0, shipId);
  }
  Pump(60);
  for (Client* c : both()) {
    EXPECT_EQ(c->Find<AbilityManager>(shipId)->skillObjectsSpawned(), 1);
    EXPECT_GT(c->Find<ShipHealth>(shipId)->GetEnergy(), 40) << "not paid a second time (the regeneration may add a little)";
  }
  EXPECT_EQ(master->Find<ShipHealth>(shipId)->GetEnergy(), other->Find<ShipHealth>(shipId)->GetEnergy());
  EXPECT_GT(master->net.RefusedCallCount() + other->net.RefusedCallCount(), refusedBefore) << "refused and counted";
}

TEST_P(OnlineHitTest, AControllersPayloadIsTheSameOnEveryClientAndOnlyTheOwnerIsHeld) {
  Equipment module;
  module.shotPrefab = TemplateRef{"NetMineSkill"};
  module.cooldown = 5;
  module.bulletCount = 1;
  module.duration = 30;
  module.damageMin = 35;
  module.damageMax = 50;
  const int shipId = UseModuleOnOtherClientsShip({5, 0, -20}, module);
  ASSERT_NE(shipId, 0);
  // The search runs in the scope of the client asked, so the mines of the two worlds don't mix.
  auto mines = [](Client& c) {
    World::Scope s(c.world);
    return c.world.FindObjectsOfType<MineBehavior>();
  };
  ASSERT_TRUE(PumpUntil([&] { return mines(*master).size() == 8 && mines(*other).size() == 8; }));
  // The two searches may return the mines in different orders. Sorting by x, which is unique for
  // each spawn point, makes index i mean the same mine on both clients.
  auto key = [](const MineBehavior* m) { return m->transform().position().x; };
  std::vector<MineBehavior*> a = mines(*master), b = mines(*other);
  std::sort(a.begin(), a.end(), [&](auto* l, auto* r) { return key(l) < key(r); });
  std::sort(b.begin(), b.end(), [&](auto* l, auto* r) { return key(l) < key(r); });
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i]->transform().position(), b[i]->transform().position());
    EXPECT_EQ(a[i]->damageMin, 35);
    EXPECT_EQ(b[i]->damageMax, 50);
    // The mines carry the ship's view id on both clients, so either copy of a mine names the same
    // owner.
    EXPECT_EQ(a[i]->ownerId, static_cast<uint32_t>(shipId));
    EXPECT_EQ(b[i]->ownerId, static_cast<uint32_t>(shipId));
    EXPECT_TRUE(a[i]->CompareTag("Team1AntiAir") && b[i]->CompareTag("Team1AntiAir"));
  }
  // The channelling call: the owner's copy holds its pilot, the master's copy of the ship does not.
  ASSERT_TRUE(PumpUntil([&] { return other->Find<AbilityManager>(shipId)->disableControls; }));
  Pump(10);
  EXPECT_FALSE(master->Find<AbilityManager>(shipId)->disableControls);
}

// Runs each test above once per network, so the rules are held to both on the in-memory relay and
// on the real server.
INSTANTIATE_TEST_SUITE_P(Networks, OnlineHitTest, test::BothNetworks(), NetworkName);

}  // namespace
}  // namespace zeph
