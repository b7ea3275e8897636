// Players who arrive after the master moved the room on: during hero selection they choose with
// the others, during a match they start their ship at once; none is left alone in a lobby.
#include <gtest/gtest.h>

#include "game/net/match_state.h"
#include "game/net/room_player.h"
#include "online_fixture.h"

namespace zeph {
namespace {

using test::GameWorld;
using test::kHeroes;
using test::kLobby;
using test::KillShip;
namespace ui = test::ui;

class LateJoin : public test::OnlineMatch {
 protected:
  // Launches a player and presses Play online; waits until every client has it in the room.
  GameWorld& Arrive(const std::string& name) {
    GameWorld& g = Launch(name);
    EXPECT_TRUE(ui::Click(g.world, "Canvas/VESKMPPanel/ConnectButton"));
    const int n = static_cast<int>(clients.size());
    EXPECT_TRUE(PumpUntil([&] {
      for (auto& c : clients)
        if (!Net(*c).CurrentRoom() || Net(*c).CurrentRoom()->PlayerCount() != n) return false;
      return true;
    })) << name << " did not arrive";
    return g;
  }
  static GameObject* Ship(GameWorld& g) { return ThirdPersonInput::LocalPlayerInstance(g.world); }
};

TEST_F(LateJoin, APlayerArrivingDuringHeroSelectionChoosesWithTheOthers) {
  GameWorld& a = Join("Ann");
  Join("Bob");
  OpenHeroSelection();
  GameWorld& c = Arrive("Cid");
  ASSERT_TRUE(PumpUntil([&] { return Shown(c.world, kHeroes + "SelectButton"); })) << "Cid stays in the lobby";
  EXPECT_FALSE(Shown(c.world, "Canvas/MPLobbyPanel"));
  EXPECT_TRUE(HeroSelectManager::Instance(c.world)->startCountdown);
  EXPECT_EQ(Slot(c), 2);
  // Everyone commits: the countdown is cut for all three and the match starts with Cid in it.
  for (auto& g : clients) ASSERT_TRUE(ui::Click(g->world, kHeroes + "SelectButton"));
  ASSERT_TRUE(PumpUntil([&] {
    for (auto& g : clients)
      if (!Ship(*g)) return false;
    return true;
  }, std::chrono::seconds(20))) << "not every client spawned its ship";
  Pump(20);
  EXPECT_EQ(Ship(c)->GetComponent<ThirdPersonInput>()->index, 2);
  EXPECT_EQ(Ship(c)->GetComponent<ThirdPersonInput>()->team, 1);
  EXPECT_EQ(a.world.FindObjectsOfType<ThirdPersonInput>().size(), 3u);
}

TEST_F(LateJoin, APlayerArrivingDuringTheMatchStartsItsShipAtItsSpawnPointWithTheLivesLeft) {
  GameWorld& a = Join("Ann");
  GameWorld& b = Join("Bob");
  ReadyAndStart();
  // Blue uses a life before anyone new arrives.
  KillShip(a.world, Net(b).LocalPlayer().ActorNumber());
  ASSERT_TRUE(PumpUntil([&] { return MPGameManager::Instance(a.world)->blueLeft <= 2; }, std::chrono::seconds(20)));

  GameWorld& c = Arrive("Cid");
  ASSERT_TRUE(PumpUntil([&] { return Ship(c) != nullptr; }, std::chrono::seconds(20))) << "Cid has no ship";
  Pump(30);
  EXPECT_FALSE(Shown(c.world, "Canvas/MPLobbyPanel")) << "not left alone in the lobby";
  EXPECT_FALSE(Shown(c.world, "Canvas/HeroSelectPanel"));
  EXPECT_TRUE(c.gm()->gameState == GameState::PLAYING || c.gm()->gameState == GameState::PAUSED);
  auto* flight = Ship(c)->GetComponent<ThirdPersonInput>();
  EXPECT_EQ(flight->index, 2);
  EXPECT_EQ(flight->team, 1);
  EXPECT_EQ(flight->spacecraftindex, 0) << "the hero on display";
  GameObject* spawn = c.world.Find("T1Spawnpoint2");
  ASSERT_NE(spawn, nullptr);
  EXPECT_LT(Vector3::Distance(Ship(c)->transform().position(), spawn->transform().position()), 50.0f);
  for (auto& g : clients) EXPECT_EQ(g->world.FindObjectsOfType<ThirdPersonInput>().size(), 3u);
  ASSERT_TRUE(PumpUntil([&] {
    return MPGameManager::Instance(c.world)->blueLeft == MPGameManager::Instance(a.world)->blueLeft;
  })) << "the newcomer's lives follow the master's";
  EXPECT_LE(MPGameManager::Instance(c.world)->blueLeft, 2);
  EXPECT_TRUE(PumpUntil([&] {
    return MPGameManager::Instance(c.world)->blueLeftSync == MPGameManager::Instance(a.world)->blueLeftSync;
  }));
}

}  // namespace
}  // namespace zeph
