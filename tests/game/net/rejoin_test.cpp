// A player whose connection goes comes back into the same room and carries on: in the lobby with
// its slot, in a match with its own ship, its slot and its team's lives.
#include <gtest/gtest.h>

#include <thread>

#include "game/net/hero_select.h"
#include "game/net/match_state.h"
#include "game/net/room_player.h"
#include "online_fixture.h"
#include "platform/core/log.h"

namespace zeph {
namespace {

using test::GameWorld;
using test::kLobby;
using test::KillShip;
namespace ui = test::ui;

class Rejoin : public test::OnlineMatch {
 protected:
  // The client's own ship in its World, or null.
  static GameObject* Ship(GameWorld& g) { return ThirdPersonInput::LocalPlayerInstance(g.world); }
  static int ShipView(GameWorld& g) {
    GameObject* ship = Ship(g);
    NetView* view = ship ? ship->GetComponent<NetView>() : nullptr;
    return view ? view->ViewID() : 0;
  }
  // The connection of g goes; it is back in the room once the others see it active again.
  void LoseConnectionAndComeBack(GameWorld& g) {
    const int actor = Net(g).LocalPlayer().ActorNumber();
    Sever(g);
    ASSERT_TRUE(PumpUntil([&] { return !g.gm() || g.gm()->Rejoining(); }));
    ASSERT_NE(g.gm(), nullptr) << "online play started again instead of a rejoin";
    ASSERT_TRUE(PumpUntil([&] {
      if (!g.gm() || !Net(g).InRoom() || g.gm()->Rejoining()) return false;
      for (auto& c : clients)
        if (!Net(*c).CurrentRoom() || !Net(*c).CurrentRoom()->GetPlayer(actor)) return false;
      return true;
    })) << "the connection did not come back";
    EXPECT_EQ(Net(g).LocalPlayer().ActorNumber(), actor) << "the old actor is back";
    EXPECT_TRUE(Net(g).LocalPlayer().HasRejoined());
  }
};

TEST_F(Rejoin, APlayerWhoseConnectionGoesInAMatchCarriesOnWithItsShipAndTheLives) {
  GameWorld& a = Join("Ann");
  GameWorld& b = Join("Bob");
  GameWorld& c = Join("Cid");
  ASSERT_TRUE(ui::Click(c.world, kLobby + "Slot4/PickButton (4)"));
  ASSERT_TRUE(PumpUntil([&] { return SlotName(a, 3) == "Cid"; }));
  ReadyAndStart();
  // Red uses a life before Bob's connection goes (the bases' guns may take more meanwhile).
  KillShip(a.world, Net(c).LocalPlayer().ActorNumber());
  ASSERT_TRUE(PumpUntil([&] {
    for (auto& g : clients)
      if (MPGameManager::Instance(g->world)->redLeft > 2) return false;
    return true;
  }, std::chrono::seconds(20)));
  const int bobShip = ShipView(b);
  ASSERT_NE(bobShip, 0);

  LogCapture log;
  LoseConnectionAndComeBack(b);
  ASSERT_TRUE(PumpUntil([&] { return ShipView(b) == bobShip; })) << "Bob's own ship did not come back";
  // Every client settles on one ship each and Bob's copy of the counts, however slow the network.
  ASSERT_TRUE(PumpUntil([&] {
    if (MPGameManager::Instance(b.world)->blueLeftSync != MPGameManager::Instance(a.world)->blueLeftSync) return false;
    for (auto& g : clients)
      if (g->world.FindObjectsOfType<ThirdPersonInput>().size() != 3u || Net(*g).CurrentRoom()->PlayerCount() != 3)
        return false;
    return true;
  })) << "the clients did not settle after the rejoin";
  Pump(30);
  EXPECT_TRUE(log.Contains("Connection lost: rejoining room"));
  EXPECT_TRUE(b.gm()->gameState == GameState::PLAYING || b.gm()->gameState == GameState::PAUSED)
      << "no restart of online play";
  EXPECT_FALSE(LevelManager::statics(b.world).startmultiplayer);
  auto* flight = Ship(b)->GetComponent<ThirdPersonInput>();
  EXPECT_EQ(flight->index, 1);
  EXPECT_EQ(flight->team, 1);
  EXPECT_EQ(flight->playername, "Bob");
  EXPECT_TRUE(Ship(b)->GetComponent<NetView>()->IsMine());
  EXPECT_LE(MPGameManager::Instance(b.world)->redLeft, 2) << "the life used before is still used";
  EXPECT_TRUE(PumpUntil([&] {
    return MPGameManager::Instance(b.world)->blueLeftSync == MPGameManager::Instance(a.world)->blueLeftSync;
  }));
  for (auto& g : clients) {
    EXPECT_EQ(g->world.FindObjectsOfType<ThirdPersonInput>().size(), 3u) << "one ship each, none twice";
    EXPECT_EQ(Net(*g).CurrentRoom()->PlayerCount(), 3);
  }

  // The match goes on with Bob in it: red's last ship dies for good and blue wins everywhere.
  for (auto& g : clients) MPGameManager::Instance(g->world)->redLeft = 0;
  KillShip(a.world, Net(c).LocalPlayer().ActorNumber());
  ASSERT_TRUE(PumpUntil([&] {
    for (auto& g : clients)
      if (MPGameManager::Instance(g->world)->winningTeam == 0) return false;
    return true;
  }, std::chrono::seconds(20)));
  EXPECT_EQ(MPGameManager::Instance(b.world)->winningTeam, 1);
  EXPECT_TRUE(Shown(b.world, "Canvas/MatchVictory"));
  EXPECT_TRUE(Shown(c.world, "Canvas/MatchDefeat"));
}

TEST_F(Rejoin, APlayerWhoseConnectionGoesInTheLobbyKeepsItsSlotAndStartsWithTheOthers) {
  GameWorld& a = Join("Ann");
  GameWorld& b = Join("Bob");
  ASSERT_TRUE(ui::Click(b.world, kLobby + "Slot5/PickButton (5)"));
  ASSERT_TRUE(PumpUntil([&] { return SlotName(a, 4) == "Bob"; }));
  LoseConnectionAndComeBack(b);
  Pump(30);
  EXPECT_EQ(b.gm()->gameState, GameState::INROOM);
  EXPECT_TRUE(Shown(b.world, "Canvas/MPLobbyPanel"));
  EXPECT_EQ(Slot(b), 4);
  EXPECT_EQ(SlotName(a, 4), "Bob");
  ASSERT_NE(ZephNetworkRoomPlayer::LocalPlayerInstance(b.world), nullptr) << "its record came back";
  EXPECT_EQ(ZephNetworkRoomPlayer::LocalPlayerInstance(b.world)->team, 2);
  int records = 0;
  for (ZephNetworkRoomPlayer* r : a.world.FindObjectsOfType<ZephNetworkRoomPlayer>()) records += r->playername == "Bob";
  EXPECT_EQ(records, 1) << "no second record";

  ReadyAndStart();
  GameObject* ship = Ship(b);
  ASSERT_NE(ship, nullptr);
  EXPECT_EQ(ship->GetComponent<ThirdPersonInput>()->team, 2);
  EXPECT_EQ(ship->GetComponent<ThirdPersonInput>()->index, 4);
}

TEST_F(Rejoin, APlayerAwayWhenTheMatchStartedStartsItsShipOnComingBack) {
  GameWorld& a = Join("Ann");
  GameWorld& b = Join("Bob");
  for (auto& c : clients) ASSERT_TRUE(ui::Click(c->world, kLobby + "ReadyButton"));
  ASSERT_TRUE(PumpUntil([&] { return Shown(a.world, kLobby + "StartButton"); }));
  ASSERT_TRUE(ui::Click(a.world, kLobby + "StartButton"));
  ASSERT_TRUE(PumpUntil([&] { return Shown(a.world, test::kHeroes + "SelectButton") && Shown(b.world, test::kHeroes + "SelectButton"); }));
  ASSERT_TRUE(ui::Click(b.world, test::kHeroes + "HeroesPanel/HeroSlot (2)"));
  ASSERT_TRUE(ui::Click(b.world, test::kHeroes + "SelectButton"));
  Pump(10);
  // Bob's network goes; while he is away Ann's countdown runs out and the match starts.
  Sever(b);
  HeroSelectManager::Instance(a.world)->timeLeft = 1.5f;
  const auto start = std::chrono::steady_clock::now();
  while (!Ship(a) && std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
    a.world.Tick(1.0f / 60.0f);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_NE(Ship(a), nullptr);
  ASSERT_TRUE(PumpUntil([&] { return Ship(b) != nullptr; }, std::chrono::seconds(20))) << "Bob never started";
  Pump(30);
  EXPECT_TRUE(Net(b).LocalPlayer().HasRejoined());
  EXPECT_EQ(Ship(b)->GetComponent<ThirdPersonInput>()->spacecraftindex, 1) << "the hero Bob chose";
  EXPECT_FALSE(Shown(b.world, "Canvas/HeroSelectPanel"));
  for (auto& g : clients) EXPECT_EQ(g->world.FindObjectsOfType<ThirdPersonInput>().size(), 2u);
}

}  // namespace
}  // namespace zeph
