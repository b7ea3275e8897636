// Online equipment: the owner's buffered announcement equips its ship the same way on every
// client, a late joiner included; bad announcements change nothing. Clients are headless Worlds
// talking through the in-memory relay or a real vesk server on loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "content/game_content.h"
#include "game/combat/weapon_controller.h"
#include "game/common/game_statics.h"
#include "game/ui/player_gui_ref.h"
#include "game/common/item_manager.h"
#include "game/flow/level_manager.h"
#include "game/flow/loader.h"
#include "game/items/equipment_manager.h"
#include "equipment_support.h"
#include "platform/core/log.h"
#include "platform/engine/game_object.h"
#include "platform/engine/templates.h"
#include "platform/engine/world.h"
#include "platform/net/client/net_service.h"
#include "platform/net/client/net_view.h"
#include "platform/net/client/player.h"
#include "support/test_network.h"
#include "support/test_world.h"

namespace zeph {
namespace {

using test::Network;
using test::NetworkName;

struct Client {
  Client(const test::TestNetwork& network, std::string nick, uint64_t seed)
      : world(test::TestOptions(seed)), net(world.ctx<NetService>()) {
    World::Scope scope(world);
    world.ctx<GameManagerStatics>().multiplayer = true;
    content::DefineGameLayers(world);
    world.CreateGameObject("ItemManager")->AddComponent<ItemManager>();
    world.CreateGameObject("LevelManager")->AddComponent<LevelManager>();
    world.CreateGameObject("HUD")->AddComponent<PlayerGUIRef>();
    Loader::LoadResources(world);
    nlohmann::json doc = {{"name", "EquipShip"},
                          {"components",
                           {{{"type", "NetView"}, {"synchronization", "Off"}},
                            {{"type", "EquipmentManager"}},
                            {{"type", "MountRecorder"}}}}};
    EXPECT_EQ(world.templates().Add("EquipShip", doc, "EquipShip"), "");
    network.Attach(net, std::move(nick));
  }
  GameObject* Ship(int viewId) {
    World::Scope s(world);
    NetView* v = NetView::Find(viewId);
    return v ? &v->gameObject() : nullptr;
  }
  // The ship's five slots by item name ("" for empty), or {} when the ship is not there.
  std::vector<std::string> Slots(int viewId) {
    GameObject* ship = Ship(viewId);
    if (!ship) return {};
    std::vector<std::string> out;
    for (auto& e : ship->GetComponent<EquipmentManager>()->currentEquipment) out.push_back(e ? e->name : "");
    return out;
  }
  World world;
  NetService& net;
};

using Clients = std::vector<Client*>;

using test::Pump;
using test::PumpUntil;

class OnlineEquipmentTest : public ::testing::TestWithParam<Network> {
 protected:
  OnlineEquipmentTest() {
    network.Start(GetParam());
    a = std::make_unique<Client>(network, "Ann", 1);
    b = std::make_unique<Client>(network, "Bob", 2);
    c = std::make_unique<Client>(network, "Cy", 3);
    ab = {a.get(), b.get()};
    all = {a.get(), b.get(), c.get()};
  }

  void SetUp() override {
    ZEPH_SKIP_WITHOUT_VESK();
    for (Client* x : ab) ASSERT_TRUE(x->net.ConnectUsingSettings());
    ASSERT_TRUE(PumpUntil(ab, [&] { return a->net.IsConnectedAndReady() && b->net.IsConnectedAndReady(); }));
    ASSERT_TRUE(a->net.CreateRoom("Room 4712", 6));
    ASSERT_TRUE(PumpUntil(ab, [&] { return a->net.InRoom(); }));
    ASSERT_TRUE(b->net.JoinRandomRoom());
    ASSERT_TRUE(PumpUntil(ab, [&] { return b->net.InRoom() && a->net.CurrentRoom()->PlayerCount() == 2; }));
  }

  // A's ship with the given items in its slots before it starts, as the match start copies them
  // from the room-player record.
  int SpawnAnnsShip(const std::vector<std::string>& items, const char* templ = "EquipShip") {
    World::Scope s(a->world);
    GameObject* ship = a->net.Instantiate(templ, {0, 80, 0}, Quaternion::identity());
    EXPECT_NE(ship, nullptr);
    if (!ship) return 0;
    auto* m = ship->GetComponent<EquipmentManager>();
    for (size_t i = 0; i < items.size(); ++i)
      m->currentEquipment[i] = items[i].empty() ? nullptr : test::ItemNamed(a->world, items[i]);
    return ship->GetComponent<NetView>()->ViewID();
  }

  void JoinLate() {
    ASSERT_TRUE(c->net.ConnectUsingSettings());
    ASSERT_TRUE(PumpUntil(all, [&] { return c->net.IsConnectedAndReady(); }));
    ASSERT_TRUE(c->net.JoinRandomRoom());
    ASSERT_TRUE(PumpUntil(all, [&] { return c->net.InRoom(); }));
  }

  // What client x's copy of the ship holds in its mounts and skill slots.
  static void ExpectParts(Client& x, int id, const std::vector<std::string>& items) {
    SCOPED_TRACE(x.net.NickName());
    GameObject* ship = x.Ship(id);
    ASSERT_NE(ship, nullptr);
    const MountRecorder& parts = *ship->GetComponent<MountRecorder>();
    for (int s = 0; s < 3; ++s)
      EXPECT_EQ(parts.skills[s] ? parts.skills[s]->name : "", items[s]) << "skill slot " << s;
    for (int mount = 0; mount < 2; ++mount) {
      auto item = items[3 + mount].empty() ? nullptr : test::ItemNamed(x.world, items[3 + mount]);
      EXPECT_EQ(parts.mounts[mount].shotPrefab, item ? item->shotPrefab : TemplateRef{}) << "mount " << mount;
      EXPECT_EQ(parts.mounts[mount].bulletCount, item ? item->bulletCount : 0) << "mount " << mount;
    }
  }

  test::TestNetwork network;
  std::unique_ptr<Client> a, b, c;
  Clients ab, all;
};

TEST_P(OnlineEquipmentTest, EveryClientAndALateJoinerEquipTheShipTheSameWay) {
  // A module saved after an empty module slot stays in its own slot everywhere.
  const std::vector<std::string> items = {"Cloak", "", "Pulse", "Shotgun", "Twin Laser"};
  const int id = SpawnAnnsShip(items);
  ASSERT_TRUE(PumpUntil(ab, [&] { return b->Slots(id) == items && a->Slots(id) == items; }));
  ExpectParts(*a, id, items);
  ExpectParts(*b, id, items);
  JoinLate();
  ASSERT_TRUE(PumpUntil(all, [&] { return c->Slots(id) == items; }));
  ExpectParts(*c, id, items);
  // Nothing of this reaches the local players' own save records.
  for (Client* x : all) {
    World::Scope s(x->world);
    EXPECT_EQ(LevelManager::Instance(x->world)->state.equippedItems, std::vector<int>(5, -1));
  }
}

// The game's own ship: its weapon controller's mounts on every client, a late joiner included.
TEST_P(OnlineEquipmentTest, ThePlayerShipsMountsAreTheSameOnEveryClient) {
  const std::vector<std::string> items = {"", "", "", "Shotgun", "Twin Laser"};
  const int id = SpawnAnnsShip(items, "PlayerShip");
  JoinLate();
  ASSERT_TRUE(PumpUntil(all, [&] { return b->Slots(id) == items && c->Slots(id) == items; }));
  for (Client* x : all) {
    SCOPED_TRACE(x->net.NickName());
    const auto& mounts = x->Ship(id)->GetComponent<WeaponController>()->Weapons;
    ASSERT_EQ(mounts.size(), 2u);
    for (int m = 0; m < 2; ++m) {
      const Equipment& e = *test::ItemNamed(x->world, items[3 + m]);
      EXPECT_EQ(mounts[m].m_shotPrefab, e.shotPrefab) << "mount " << m;
      EXPECT_FLOAT_EQ(mounts[m].fireRate, e.fireRate) << "mount " << m;
      EXPECT_FLOAT_EQ(mounts[m].bulletRate, e.bulletRate) << "mount " << m;
      EXPECT_EQ(mounts[m].bulletCount, e.bulletCount) << "mount " << m;
      EXPECT_EQ(mounts[m].damageMin, e.damageMin) << "mount " << m;
      EXPECT_EQ(mounts[m].damageMax, e.damageMax) << "mount " << m;
      EXPECT_TRUE(mounts[m].m_muzzle) << "the muzzle stays";
    }
  }
}

TEST_P(OnlineEquipmentTest, BadAnnouncementsAreRefusedAndChangeNothing) {
  const std::vector<std::string> items = {"", "", "", "Twin Laser", "Pulse Blaster"};
  const int id = SpawnAnnsShip(items);
  ASSERT_TRUE(PumpUntil(ab, [&] { return b->Slots(id) == items; }));
  const int ann = a->net.LocalPlayer().ActorNumber();

  LogCapture log;
  auto announce = [&](Client& from, std::vector<int> indices) {
    World::Scope s(from.world);
    NetView* view = NetView::Find(id);
    ASSERT_NE(view, nullptr);
    view->RPC("VeskRpcLoadEquipments", NetTarget::All, indices);
  };
  // From the owner: an index past the catalog, a weapon in a module slot, a short array.
  announce(*a, {-1, -1, -1, 999, -1});
  announce(*a, {test::IndexOf(a->world, "Twin Laser"), -1, -1, -1, -1});
  announce(*a, {-1, -1});
  ASSERT_TRUE(PumpUntil(ab, [&] { return b->world.ctx<EquipmentRefusals>().count == 3; }));
  EXPECT_EQ(a->world.ctx<EquipmentRefusals>().count, 3);
  // Warned once for the sender, on each client.
  const std::string warning = "VeskRpcLoadEquipments from player " + std::to_string(ann) + " refused";
  EXPECT_EQ(log.Count(warning), 2);
  EXPECT_TRUE(log.Contains("item index 999 names no equipment"));

  // From a player who does not own the ship: nothing changes anywhere.
  announce(*b, {-1, -1, -1, -1, -1});
  Pump(ab, 30);
  for (Client* x : ab) {
    EXPECT_EQ(x->Slots(id), items) << x->net.NickName();
    ExpectParts(*x, id, items);
  }
}

INSTANTIATE_TEST_SUITE_P(Networks, OnlineEquipmentTest, test::BothNetworks(), NetworkName);

}  // namespace
}  // namespace zeph
