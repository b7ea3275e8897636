// Self-hosted play through the menus: headless game Worlds booted like the program, a real
// zeph-master on loopback. One player hosts a game (it is registered and kept up to date with
// its player count), another finds it in the list and joins it through the signalling channel's
// bursts; both end in the host's room, and the registration goes when the host leaves.
#include <gtest/gtest.h>

#include <csignal>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "game/combat/ship_catch_up.h"
#include "game/combat/ship_health.h"
#include "game/flight/third_person_input.h"
#include "game/flow/app_context.h"
#include "game/flow/game_manager.h"
#include "game/flow/game_world.h"
#include "game/net/master_server_client.h"
#include "game/net/self_hosted_play.h"
#include "game/net/signalling_client.h"
#include "platform/core/log.h"
#include "platform/engine/storage/settings_store.h"
#include "platform/engine/transform.h"
#include "platform/net/client/net_service.h"
#include "platform/net/client/net_view.h"
#include "platform/net/client/player.h"
#include "platform/net/enet/enet_transport.h"
#include "platform/physics/rigidbody.h"
#include "server/vesk/embedded/embedded_server.h"
#include "support/ui_driver.h"
#include "tests/server/master/master_process.h"

namespace zeph {
namespace {

using master::test::CertDir;
using master::test::Master;
using test::GameWorld;
namespace ui = test::ui;
using namespace std::chrono_literals;

const std::string kMenu = "Canvas/MPPanel/";
const std::string kList = "Canvas/MPPanel/ServerList/Viewport/MPRoomList";

class SelfHostedMenu : public ::testing::Test {
 protected:
  void SetUp() override { vesk::InstallEmbeddedServer(); }
  void TearDown() override {
    while (!games.empty()) games.pop_back();
  }

  // A fresh install pointed at the test's master, on the self-hosted menu with its name typed.
  GameWorld& Launch(const std::string& name) {
    auto g = std::make_unique<GameWorld>(":memory:", 200 + games.size());
    SettingsStore& st = g->world.settings();
    st.SetString(kMasterUrlSetting, "https://127.0.0.1:" + std::to_string(master.port));
    st.SetString(kMasterWebSocketSetting, "wss://127.0.0.1:" + std::to_string(master.port) + "/ws");
    st.SetString(kMasterTrustedCertSetting, (CertDir() / "ca.pem").string());
    st.SetString(kStunHostSetting, "127.0.0.1");
    st.SetInt(kStunPortSetting, master.stunPort);
    st.SetString(kSelfHostedBindSetting, "127.0.0.1");
    EXPECT_TRUE(g->Boot());
    World& w = g->world;
    EXPECT_TRUE(ui::Click(w, "Canvas/StartCanvas/SelfHostedButton"));
    w.Run(2);
    if (Shown(w, "Canvas/PolicyPanel")) {
      EXPECT_TRUE(ui::Click(w, "Canvas/PolicyPanel/AgreeButton"));
    }
    EXPECT_EQ(g->gm()->gameState, GameState::INMPMENU);
    EXPECT_TRUE(Shown(w, "Canvas/MPPanel"));
    EXPECT_TRUE(ui::TypeInto(w, kMenu + "NameField", name));
    games.push_back(std::move(g));
    return *games.back();
  }

  static bool Shown(World& w, const std::string& path) {
    GameObject* go = ui::Find(w, path);
    return go && go->activeInHierarchy();
  }
  static SelfHostedPlay& Play(GameWorld& g) { return *g.gm()->gameObject().GetComponent<SelfHostedPlay>(); }
  static NetService& Net(GameWorld& g) { return g.world.ctx<NetService>(); }
  // The list's entries on screen.
  static std::vector<std::string> Entries(GameWorld& g) {
    std::vector<std::string> out;
    GameObject* list = ui::Find(g.world, kList);
    if (!list) return out;
    for (Transform* child : list->transform().children())
      if (child->gameObject().activeSelf() && !child->gameObject().destroyRequested())
        out.push_back(ui::LabelText(g.world, kList + "/" + child->gameObject().name() + "/Label"));
    return out;
  }

  bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 15s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      for (auto& g : games) g->world.Tick(1.0f / 60.0f);
      if (done()) return true;
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(1ms);
    }
  }

  // Ann hosts "Alpha"; Bob, launched then, finds it and joins: both in the host's lobby.
  void HostAndJoin(GameWorld*& ann, GameWorld*& bob) {
    ann = &Launch("Ann");
    ASSERT_TRUE(PumpUntil([&] { return Play(*ann).HasChannel() && ui::LabelText(ann->world, kMenu + "ListStatus") != ""; }));
    ASSERT_TRUE(ui::Click(ann->world, kMenu + "CreateButton"));
    ASSERT_TRUE(ui::TypeInto(ann->world, "Canvas/CreateGameDialog/RoomField", "Alpha"));
    ASSERT_TRUE(ui::Click(ann->world, "Canvas/CreateGameDialog/HostButton"));
    ASSERT_TRUE(PumpUntil([&] { return ann->gm()->gameState == GameState::INROOM && Play(*ann).registeredId() != 0; }));
    bob = &Launch("Bob");
    ASSERT_TRUE(PumpUntil([&] { return Entries(*bob).size() == 1; }));
    ASSERT_TRUE(ui::Click(bob->world, kList + "/MPRoomButton (1)"));
    ASSERT_TRUE(ui::Click(bob->world, kMenu + "JoinButton"));
    ASSERT_TRUE(PumpUntil([&] {
      Room* a = Net(*ann).CurrentRoom();
      return a && a->PlayerCount() == 2 && bob->gm()->gameState == GameState::INROOM;
    })) << ui::LabelText(bob->world, kMenu + "ListStatus");
  }
  // The network goes away under g's room connection, without a word to the server.
  static void Sever(GameWorld& g) {
    auto* enet = dynamic_cast<EnetTransport*>(Net(g).CurrentTransport());
    ASSERT_NE(enet, nullptr);
    enet->Sever();
  }

  Master master;
  std::vector<std::unique_ptr<GameWorld>> games;
};

TEST_F(SelfHostedMenu, ALostConnectionToAHostedGameIsTakenBackElseTheMenuSaysWhy) {
  LogCapture log;
  GameWorld* host = nullptr;
  GameWorld* joiner = nullptr;
  ASSERT_NO_FATAL_FAILURE(HostAndJoin(host, joiner));
  GameWorld& ann = *host;
  GameWorld& bob = *joiner;
  const int actor = Net(bob).LocalPlayer().ActorNumber();
  const int port = bob.world.ctx<SelfHostedStatics>().privatePort;
  const std::string burst = "from: " + std::to_string(port) + " sending to address: ";
  ASSERT_EQ(log.Count(burst), 1);

  // Bob's network goes: he comes back into the host's room as the same player, from his game port.
  ASSERT_NO_FATAL_FAILURE(Sever(bob));
  ASSERT_TRUE(PumpUntil([&] { return bob.gm()->Rejoining(); }, 30s)) << "no rejoin began";
  ASSERT_TRUE(PumpUntil([&] {
    Room* a = Net(ann).CurrentRoom();
    Player* p = a ? a->GetPlayer(actor) : nullptr;
    return !bob.gm()->Rejoining() && Net(bob).InRoom() && p && !p->IsInactive();
  }, 30s)) << "Bob did not come back";
  EXPECT_TRUE(log.Contains("self-hosted: taking the room back at " + bob.gm()->serverip + " from local port " +
                           std::to_string(port)));
  EXPECT_EQ(log.Count(burst), 2) << "the path was punched again from the game port";
  EXPECT_FALSE(log.Contains("stopped:")) << "a burst failed";
  EXPECT_EQ(Net(bob).LocalPlayer().ActorNumber(), actor);
  EXPECT_TRUE(Net(bob).LocalPlayer().HasRejoined());
  EXPECT_EQ(bob.gm()->gameState, GameState::INROOM);
  EXPECT_TRUE(Shown(bob.world, "Canvas/MPLobbyPanel"));
  EXPECT_EQ(Net(ann).CurrentRoom()->PlayerCount(), 2);

  // Lost again, and the host is gone meanwhile: Bob is back on the game list, told why.
  ASSERT_NO_FATAL_FAILURE(Sever(bob));
  ann.world.ctx<BackKey>().Press();
  ASSERT_TRUE(PumpUntil([&] { return ann.gm()->gameState == GameState::INMPMENU; }));
  ASSERT_TRUE(PumpUntil([&] {
    if (Shown(bob.world, "Canvas/PolicyPanel")) {
      EXPECT_TRUE(ui::Click(bob.world, "Canvas/PolicyPanel/AgreeButton"));
    }
    return bob.gm() && bob.gm()->gameState == GameState::INMPMENU && Shown(bob.world, "Canvas/MPPanel");
  }, 60s)) << "Bob did not get back to the game list";
  EXPECT_TRUE(log.Contains("Connection to the game lost: "));
  const PlayerNotices& notices = bob.world.ctx<PlayerNotices>();
  auto told = [&](const std::vector<std::string>& v) {
    for (const std::string& t : v)
      if (t.rfind("Connection to the game lost: ", 0) == 0) return true;
    return false;
  };
  EXPECT_TRUE(told(notices.told) || told(notices.pending)) << "the player is told why";
  EXPECT_FALSE(Net(bob).InRoom());
}

TEST_F(SelfHostedMenu, AHostedGameIsListedJoinedThroughTheBurstsAndRemovedWhenTheHostLeaves) {
  LogCapture log;
  GameWorld& ann = Launch("Ann");
  ASSERT_TRUE(PumpUntil([&] { return ui::LabelText(ann.world, kMenu + "ListStatus") == "No games listed: create one"; }));
  ASSERT_TRUE(PumpUntil([&] { return Play(ann).HasChannel() && ann.world.ctx<NetService>().ConnectionState() != ClientState::Joined; }));

  ASSERT_TRUE(ui::Click(ann.world, kMenu + "CreateButton"));
  ASSERT_TRUE(Shown(ann.world, "Canvas/CreateGameDialog"));
  ASSERT_TRUE(ui::TypeInto(ann.world, "Canvas/CreateGameDialog/RoomField", "Alpha"));
  ASSERT_TRUE(ui::Click(ann.world, "Canvas/CreateGameDialog/HostButton"));
  EXPECT_EQ(ann.gm()->gameState, GameState::CONNECTING);
  EXPECT_TRUE(Shown(ann.world, "Canvas/ConnectingPanel"));
  ASSERT_TRUE(PumpUntil([&] { return ann.gm()->gameState == GameState::INROOM && Play(ann).registeredId() != 0; }))
      << ui::LabelText(ann.world, kMenu + "ListStatus");
  const int64_t id = Play(ann).registeredId();
  EXPECT_TRUE(Shown(ann.world, "Canvas/MPLobbyPanel"));
  const SelfHostedStatics& hostStatics = ann.world.ctx<SelfHostedStatics>();
  auto record = master.Find(id);
  ASSERT_TRUE(record);
  EXPECT_EQ((*record)["gameName"], "Alpha");
  EXPECT_EQ((*record)["playerCount"], 1);
  EXPECT_EQ((*record)["maxPlayers"], 6);
  EXPECT_EQ((*record)["ipaddress"], "127.0.0.1");
  EXPECT_EQ((*record)["port"], hostStatics.publicPort);
  EXPECT_EQ(hostStatics.publicPort, hostStatics.privatePort) << "no address translation on loopback";
  ASSERT_TRUE(PumpUntil([&] { return log.Contains("OnMessage! hosting:" + std::to_string(id)); }));

  GameWorld& bob = Launch("Bob");
  ASSERT_TRUE(PumpUntil([&] { return Entries(bob).size() == 1; }));
  EXPECT_EQ(Entries(bob)[0], "Alpha   1/6");
  EXPECT_EQ(ui::LabelText(bob.world, kMenu + "ListStatus"), "1 game listed");
  ASSERT_TRUE(ui::Click(bob.world, kList + "/MPRoomButton (1)"));
  EXPECT_EQ(bob.gm()->serverip, "127.0.0.1:" + std::to_string(hostStatics.publicPort));
  EXPECT_EQ(bob.world.ctx<SelfHostedStatics>().ServerId, id);
  ASSERT_TRUE(ui::Click(bob.world, kMenu + "JoinButton"));
  EXPECT_EQ(bob.gm()->gameState, GameState::CONNECTING);

  ASSERT_TRUE(PumpUntil([&] {
    Room* a = Net(ann).CurrentRoom();
    Room* b = Net(bob).CurrentRoom();
    return a && b && a->PlayerCount() == 2 && b->PlayerCount() == 2 && bob.gm()->gameState == GameState::INROOM;
  })) << ui::LabelText(bob.world, kMenu + "ListStatus");
  EXPECT_EQ(Net(bob).CurrentRoom()->Name(), Net(ann).CurrentRoom()->Name());
  EXPECT_TRUE(Shown(bob.world, "Canvas/MPLobbyPanel"));
  // Each side was told the other's address and sent its burst from its game port.
  const SelfHostedStatics& joinStatics = bob.world.ctx<SelfHostedStatics>();
  EXPECT_TRUE(log.Contains("OnMessage! connect:127.0.0.1:" + std::to_string(joinStatics.publicPort)));
  EXPECT_TRUE(log.Contains("OnMessage! connect:127.0.0.1:" + std::to_string(hostStatics.publicPort)));
  EXPECT_TRUE(log.Contains("from: " + std::to_string(hostStatics.privatePort) + " sending to address: 127.0.0.1 port: " +
                           std::to_string(joinStatics.publicPort)));
  EXPECT_TRUE(log.Contains("from: " + std::to_string(joinStatics.privatePort) + " sending to address: 127.0.0.1 port: " +
                           std::to_string(hostStatics.publicPort)));
  EXPECT_FALSE(log.Contains("stopped:")) << "a burst failed";
  // The registration follows the room's player count.
  ASSERT_TRUE(PumpUntil([&] {
    auto r = master.Find(id);
    return r && (*r)["playerCount"] == 2;
  }));

  // The match runs on the host's server as online: both ready, the host opens hero selection.
  const std::string lobby = "Canvas/MPLobbyPanel/";
  ASSERT_TRUE(ui::Click(ann.world, lobby + "ReadyButton"));
  ASSERT_TRUE(ui::Click(bob.world, lobby + "ReadyButton"));
  ASSERT_TRUE(PumpUntil([&] { return Shown(ann.world, lobby + "StartButton"); }));
  ASSERT_TRUE(ui::Click(ann.world, lobby + "StartButton"));
  ASSERT_TRUE(PumpUntil([&] {
    return Shown(ann.world, "Canvas/HeroSelectPanel/SelectButton") && Shown(bob.world, "Canvas/HeroSelectPanel/SelectButton");
  })) << "hero selection did not open on both";

  // The host leaves: its game is no longer listed, and the joined player is not left in it.
  ann.world.ctx<BackKey>().Press();
  ASSERT_TRUE(PumpUntil([&] {
    return ann.gm()->gameState == GameState::INMPMENU && log.Contains("Remove registration complete!");
  }));
  EXPECT_FALSE(master.Find(id));
  EXPECT_TRUE(Shown(ann.world, "Canvas/MPPanel"));
  EXPECT_EQ(Play(ann).phase(), SelfHostedPlay::Phase::Idle);
  ASSERT_TRUE(PumpUntil([&] { return !Net(bob).InRoom(); }));
}

TEST_F(SelfHostedMenu, AShipWhoseConnectionGoesInAHostedMatchComesBackAsTheHostSeesIt) {
  GameWorld* host = nullptr;
  GameWorld* joiner = nullptr;
  ASSERT_NO_FATAL_FAILURE(HostAndJoin(host, joiner));
  GameWorld& ann = *host;
  GameWorld& bob = *joiner;
  const std::string lobby = "Canvas/MPLobbyPanel/", heroes = "Canvas/HeroSelectPanel/";
  // Both lobbies list both players (their entering properties have travelled) before Ready.
  ASSERT_TRUE(PumpUntil([&] {
    return ui::LabelText(ann.world, lobby + "Slot2/Name") == "Bob" && ui::LabelText(bob.world, lobby + "Slot1/Name") == "Ann";
  })) << "[" << ui::LabelText(ann.world, lobby + "Slot1/Name") << "|" << ui::LabelText(ann.world, lobby + "Slot2/Name") << "] ["
      << ui::LabelText(bob.world, lobby + "Slot1/Name") << "|" << ui::LabelText(bob.world, lobby + "Slot2/Name") << "]";
  ASSERT_TRUE(ui::Click(ann.world, lobby + "ReadyButton"));
  ASSERT_TRUE(ui::Click(bob.world, lobby + "ReadyButton"));
  ASSERT_TRUE(PumpUntil([&] { return Shown(ann.world, lobby + "StartButton"); }));
  ASSERT_TRUE(ui::Click(ann.world, lobby + "StartButton"));
  ASSERT_TRUE(PumpUntil([&] { return Shown(ann.world, heroes + "SelectButton") && Shown(bob.world, heroes + "SelectButton"); }));
  ASSERT_TRUE(ui::Click(ann.world, heroes + "SelectButton"));
  ASSERT_TRUE(ui::Click(bob.world, heroes + "SelectButton"));
  auto ship = [](GameWorld& g) { return ThirdPersonInput::LocalPlayerInstance(g.world); };
  ASSERT_TRUE(PumpUntil([&] { return ship(ann) && ship(bob); }, 30s)) << "the match did not start";
  const int bob1 = Net(bob).LocalPlayer().ActorNumber();
  auto annsCopy = [&]() -> ShipHealth* {
    for (ShipHealth* h : ann.world.FindObjectsOfType<ShipHealth>())
      if (auto* v = h->GetComponent<NetView>(); v && v->OwnerActorNr() == bob1 && h->IsPlayerShip()) return h;
    return nullptr;
  };
  ASSERT_TRUE(PumpUntil([&] { return annsCopy() != nullptr; }));
  // Out of the base, whose station would repair the hull, and seen there by the host.
  const Vector3 out = ship(bob)->transform().position() + Vector3(40, 0, 0);
  ship(bob)->transform().SetPosition(out);
  if (auto* body = ship(bob)->GetComponent<Rigidbody>()) body->SetPosition(out);
  ASSERT_TRUE(PumpUntil([&] {
    return Vector3::Distance(annsCopy()->transform().position(), ship(bob)->transform().position()) < 1;
  }));
  // The host's copy, which decides, takes a hit while Bob is away.
  ASSERT_NO_FATAL_FAILURE(Sever(bob));
  {
    World::Scope s(ann.world);
    annsCopy()->TakeDamage(90, 0);
  }
  ASSERT_TRUE(PumpUntil([&] {
    return !bob.gm()->Rejoining() && Net(bob).InRoom() && ship(bob) &&
           ship(bob)->GetComponent<ShipCatchUp>()->caughtUp() == 1;
  }, 30s)) << "Bob's ship did not come back from the host's room";
  EXPECT_TRUE(Net(bob).LocalPlayer().HasRejoined());
  EXPECT_NEAR(ship(bob)->GetComponent<ShipHealth>()->currentHealth, annsCopy()->currentHealth, 2);
  EXPECT_LT(ship(bob)->GetComponent<ShipHealth>()->currentHealth,
            static_cast<float>(annsCopy()->startingHealth) - 60);
  EXPECT_LT(Vector3::Distance(ship(bob)->transform().position(), annsCopy()->transform().position()), 1);
  EXPECT_TRUE(bob.gm()->gameState == GameState::PLAYING || bob.gm()->gameState == GameState::PAUSED);
}

TEST_F(SelfHostedMenu, EmptyFieldsDoNothingAndRefreshClearsTheList) {
  // A game registered from this address without a host on the channel: listed, not joinable.
  const auto put = master::test::Request(master.port, master::test::http::verb::put, "/api/servers/77",
                                         R"({"port":5000,"playerCount":1,"maxPlayers":6,"gameName":"Ghost","ipaddress":"","serverId":77})");
  ASSERT_EQ(put.status, 200) << put.body;
  GameWorld& g = Launch("Cid");
  ASSERT_TRUE(PumpUntil([&] { return Entries(g).size() == 1; }));

  // No game name: hosting does nothing.
  ASSERT_TRUE(ui::Click(g.world, kMenu + "CreateButton"));
  ASSERT_TRUE(ui::Click(g.world, "Canvas/CreateGameDialog/HostButton"));
  EXPECT_EQ(g.gm()->gameState, GameState::INMPMENU);
  EXPECT_EQ(Play(g).phase(), SelfHostedPlay::Phase::Idle);
  ASSERT_TRUE(ui::Click(g.world, "Canvas/CreateGameDialog/CancelButton"));
  EXPECT_FALSE(Shown(g.world, "Canvas/CreateGameDialog"));
  // No game chosen: joining does nothing.
  ASSERT_TRUE(ui::Click(g.world, kMenu + "JoinButton"));
  EXPECT_EQ(g.gm()->gameState, GameState::INMPMENU);
  EXPECT_EQ(Play(g).phase(), SelfHostedPlay::Phase::Idle);

  // Refresh empties the list at once, then fills it again.
  {
    World::Scope s(g.world);
    g.gm()->RefreshServerList();
  }
  EXPECT_TRUE(Entries(g).empty());
  ASSERT_TRUE(PumpUntil([&] { return Entries(g).size() == 1; }));

  // Joining a game whose host is not on the channel: the master's refusal is shown on the menu.
  ASSERT_TRUE(ui::Click(g.world, kList + "/MPRoomButton (1)"));
  EXPECT_EQ(g.gm()->serverip, "127.0.0.1:5000");
  ASSERT_TRUE(ui::Click(g.world, kMenu + "JoinButton"));
  ASSERT_TRUE(PumpUntil([&] { return g.gm()->gameState == GameState::INMPMENU; }));
  EXPECT_EQ(ui::LabelText(g.world, kMenu + "ListStatus").rfind("The master server refused:", 0), 0u)
      << ui::LabelText(g.world, kMenu + "ListStatus");
  EXPECT_FALSE(Net(g).InRoom());
}

TEST_F(SelfHostedMenu, AnUnreachableMasterIsToldOnTheMenu) {
  master.proc.Signal(SIGTERM);
  ASSERT_TRUE(master.proc.Wait(5s));
  GameWorld& g = Launch("Dee");
  ASSERT_TRUE(PumpUntil([&] {
    return ui::LabelText(g.world, kMenu + "ListStatus").rfind("The master server did not answer:", 0) == 0;
  }));
  EXPECT_TRUE(Entries(g).empty());
}

}  // namespace
}  // namespace zeph
