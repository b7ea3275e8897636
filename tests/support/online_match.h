// A whole online match for tests: headless game Worlds booted like the program, driven through
// their menus into one room of a real vesk server on loopback, ready, started, each flying its
// own ship.
//
//   class MyTest : public test::OnlineMatchTest {};
//   TEST_F(MyTest, X) { GameWorld& a = Join("Ann"); GameWorld& b = Join("Bob"); ReadyAndStart(); ... }
//
// Launch stops on the online menu (a test presses Play online itself); Sever cuts a client off.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "game/flight/third_person_input.h"
#include "game/flow/app_context.h"
#include "game/flow/game_manager.h"
#include "game/flow/game_world.h"
#include "game/net/lobby.h"
#include "game/net/room_player.h"
#include "platform/engine/storage/settings_store.h"
#include "platform/net/client/net_service.h"
#include "support/ui_driver.h"
#include "support/vesk_loopback.h"

namespace zeph::test {

inline const std::string kLobby = "Canvas/MPLobbyPanel/";
inline const std::string kHeroes = "Canvas/HeroSelectPanel/";

class OnlineMatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vesk::ServerConfig cfg = LoopbackServerConfig();
    // The clients' virtual clocks run many times faster than real time: budgets widened as much.
    cfg.maxStreamMessagesPerSecond *= 20;
    cfg.maxCallsPerSecond *= 20;
    cfg.maxEventsPerSecond *= 20;
    cfg.checkRoomPlayerProperties = serverChecks;
    server = std::make_unique<vesk::VeskServer>(cfg);
    std::string error;
    ASSERT_TRUE(server->Start(&error)) << error;
    address = LoopbackAddress(*server);
  }
  void TearDown() override {
    while (!clients.empty()) clients.pop_back();  // each World's scope ends in reverse order
    server.reset();
  }

  static NetService& Net(GameWorld& g) { return g.world.ctx<NetService>(); }
  static LobbyUIManager& Lobby(GameWorld& g) { return *LobbyUIManager::Instance(g.world); }
  static bool Shown(World& w, const std::string& path) {
    GameObject* go = ui::Find(w, path);
    return go && go->activeInHierarchy();
  }
  static int Slot(GameWorld& g) { return Net(g).LocalPlayer().GetPlayerNumber(); }
  static std::string SlotName(GameWorld& g, int slot) {
    return ui::LabelText(g.world, kLobby + "Slot" + std::to_string(slot + 1) + "/Name");
  }

  // A fresh install of the game, booted, on the online menu with its name typed.
  GameWorld& Launch(const std::string& name) {
    auto g = std::make_unique<GameWorld>(":memory:", 100 + clients.size());
    EXPECT_TRUE(g->Boot());
    World& w = g->world;
    w.settings().SetString(kServerAddressSetting, address);
    // The client's current transport is kept, so a test can cut its connection.
    EnetTransport** current = &transports[g.get()];
    w.ctx<NetService>().SetTransportFactory([current, make = EnetFactory()](const std::string& at) {
      std::unique_ptr<NetTransport> t = make(at);
      *current = dynamic_cast<EnetTransport*>(t.get());
      return t;
    });
    EXPECT_TRUE(ui::Click(w, "Canvas/StartCanvas/OnlineButton"));
    w.Run(2);
    if (Shown(w, "Canvas/PolicyPanel")) {
      EXPECT_TRUE(ui::Click(w, "Canvas/PolicyPanel/AgreeButton"));
    }
    EXPECT_EQ(g->gm()->gameState, GameState::INMPMENU);
    EXPECT_TRUE(ui::TypeInto(w, "Canvas/VESKMPPanel/NameField", name));
    EXPECT_EQ(ui::LabelText(w, "Canvas/VESKMPPanel/ConnectionStatus"), "    Connection Status: PeerCreated");
    clients.push_back(std::move(g));
    return *clients.back();
  }
  // Launches, presses Play online and waits until every client's room and lobby hold the player.
  GameWorld& Join(const std::string& name) {
    GameWorld& g = Launch(name);
    EXPECT_TRUE(ui::Click(g.world, "Canvas/VESKMPPanel/ConnectButton"));
    const size_t n = clients.size();
    EXPECT_TRUE(PumpUntil([&] {
      for (auto& c : clients) {
        Room* room = Net(*c).CurrentRoom();
        if (!room || room->PlayerCount() != static_cast<int>(n) || c->gm()->gameState != GameState::INROOM) return false;
      }
      return true;
    })) << name << " did not join";
    // Every lobby lists the newcomer (its properties have travelled).
    EXPECT_TRUE(PumpUntil([&] {
      for (auto& c : clients) {
        bool listed = false;
        for (int slot = 0; slot < kRoomSlots; ++slot) listed = listed || SlotName(*c, slot) == name;
        if (!listed) return false;
      }
      return true;
    })) << name << " is not listed everywhere";
    Pump(10);
    return g;
  }

  bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      for (auto& c : clients) c->world.Tick(1.0f / 60.0f);
      if (done()) return true;
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  void Pump(int rounds) {
    for (int r = 0; r < rounds; ++r) {
      for (auto& c : clients) c->world.Tick(1.0f / 60.0f);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  // Game seconds on every client (frames of 1/60 s), a little real time between rounds.
  void Seconds(float s) { Pump(static_cast<int>(s * 60)); }

  // Everyone ready, the master presses Start; returns once hero selection is open everywhere.
  void OpenHeroSelection() {
    for (auto& c : clients) ASSERT_TRUE(ui::Click(c->world, kLobby + "ReadyButton"));
    ASSERT_TRUE(PumpUntil([&] { return Shown(clients[0]->world, kLobby + "StartButton"); }));
    ASSERT_TRUE(ui::Click(clients[0]->world, kLobby + "StartButton"));
    ASSERT_TRUE(PumpUntil([&] {
      for (auto& c : clients)
        if (!Shown(c->world, kHeroes + "SelectButton")) return false;
      return true;
    })) << "hero selection did not open everywhere";
  }
  // Hero selection opened, then everyone commits to the hero on display (the countdown is cut to
  // 5 s); returns once every client flies its own ship.
  void ReadyAndStart() {
    ASSERT_NO_FATAL_FAILURE(OpenHeroSelection());
    for (auto& c : clients) ASSERT_TRUE(ui::Click(c->world, kHeroes + "SelectButton"));
    ASSERT_TRUE(PumpUntil([&] {
      for (auto& c : clients)
        if (!ThirdPersonInput::LocalPlayerInstance(c->world)) return false;
      return true;
    }, std::chrono::seconds(20))) << "not every client spawned its ship";
    Pump(30);
  }

  // The network goes away under the client, without a word to the server.
  void Sever(GameWorld& g) {
    ASSERT_NE(transports[&g], nullptr);
    transports[&g]->Sever();
  }

  bool serverChecks = true;  // the server's room-player property rules
  std::unique_ptr<vesk::VeskServer> server;
  std::string address;
  std::vector<std::unique_ptr<GameWorld>> clients;
  std::map<GameWorld*, EnetTransport*> transports;  // each client's current transport
};

}  // namespace zeph::test
