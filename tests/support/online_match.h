// A whole online match for tests: headless game Worlds booted like the program, driven through
// their menus into one room of a real vesk server on loopback, ready, started, each flying its
// own ship.
//
//   class MyTest : public test::OnlineMatchTest {};
//   TEST_F(MyTest, X) { GameWorld& a = Join("Ann"); GameWorld& b = Join("Bob"); ReadyAndStart(); ... }
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "game/flight/third_person_input.h"
#include "game/flow/app_context.h"
#include "game/flow/game_manager.h"
#include "game/flow/game_world.h"
#include "game/net/lobby.h"
#include "platform/engine/storage/settings_store.h"
#include "platform/net/client/net_service.h"
#include "support/ui_driver.h"
#include "support/vesk_loopback.h"

namespace zeph::test {

class OnlineMatchTest : public ::testing::Test {
 protected:
  static constexpr const char* kLobby = "Canvas/MPLobbyPanel/";
  static constexpr const char* kHeroes = "Canvas/HeroSelectPanel/";

  void SetUp() override {
    vesk::ServerConfig cfg = LoopbackServerConfig();
    // The clients' virtual clocks run many times faster than real time: budgets widened as much.
    cfg.maxStreamMessagesPerSecond *= 20;
    cfg.maxCallsPerSecond *= 20;
    cfg.maxEventsPerSecond *= 20;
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
  static bool Shown(World& w, const std::string& path) {
    GameObject* go = ui::Find(w, path);
    return go && go->activeInHierarchy();
  }

  // A fresh install, booted, on the online menu with its name typed, then Play online: waits
  // until every client's room holds it.
  GameWorld& Join(const std::string& name) {
    auto g = std::make_unique<GameWorld>(":memory:", 100 + clients.size());
    EXPECT_TRUE(g->Boot());
    World& w = g->world;
    w.settings().SetString(kServerAddressSetting, address);
    w.ctx<NetService>().SetTransportFactory(EnetFactory());
    EXPECT_TRUE(ui::Click(w, "Canvas/StartCanvas/OnlineButton"));
    w.Run(2);
    if (Shown(w, "Canvas/PolicyPanel")) {
      EXPECT_TRUE(ui::Click(w, "Canvas/PolicyPanel/AgreeButton"));
    }
    EXPECT_TRUE(ui::TypeInto(w, "Canvas/VESKMPPanel/NameField", name));
    clients.push_back(std::move(g));
    GameWorld& joined = *clients.back();
    EXPECT_TRUE(ui::Click(joined.world, "Canvas/VESKMPPanel/ConnectButton"));
    const size_t n = clients.size();
    EXPECT_TRUE(PumpUntil([&] {
      for (auto& c : clients) {
        Room* room = Net(*c).CurrentRoom();
        if (!room || room->PlayerCount() != static_cast<int>(n) || c->gm()->gameState != GameState::INROOM) return false;
      }
      return true;
    })) << name << " did not join";
    Pump(20);
    return joined;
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

  // Everyone ready, the master starts, everyone commits the hero on display; returns once every
  // client flies its own ship.
  void ReadyAndStart() {
    const std::string lobby = kLobby, heroes = kHeroes;
    for (auto& c : clients) ASSERT_TRUE(ui::Click(c->world, lobby + "ReadyButton"));
    ASSERT_TRUE(PumpUntil([&] { return Shown(clients[0]->world, lobby + "StartButton"); }));
    ASSERT_TRUE(ui::Click(clients[0]->world, lobby + "StartButton"));
    ASSERT_TRUE(PumpUntil([&] {
      for (auto& c : clients)
        if (!Shown(c->world, heroes + "SelectButton")) return false;
      return true;
    })) << "hero selection did not open everywhere";
    for (auto& c : clients) ASSERT_TRUE(ui::Click(c->world, heroes + "SelectButton"));
    ASSERT_TRUE(PumpUntil([&] {
      for (auto& c : clients)
        if (!ThirdPersonInput::LocalPlayerInstance(c->world)) return false;
      return true;
    }, std::chrono::seconds(20))) << "not every client spawned its ship";
    Pump(30);
  }

  std::unique_ptr<vesk::VeskServer> server;
  std::string address;
  std::vector<std::unique_ptr<GameWorld>> clients;
};

}  // namespace zeph::test
