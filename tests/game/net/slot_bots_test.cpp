// Bots in empty slots: the master's room option fills the free slots at the match start with
// bot ships that fly and fight like player ships, and a new master takes them over.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "game/ai/slot_bots.h"
#include "game/flight/pilot_sticks.h"
#include "game/net/match_state.h"
#include "game/net/room_player.h"
#include "online_fixture.h"
#include "platform/net/client/local_relay.h"

namespace zeph::test {
namespace {

class SlotBotsMatch : public OnlineMatch {
 protected:
  // Ann (the master, slot 0, with the room option) and Bob (slot 1) in a started match.
  void StartTwo(int lives) {
    GameWorld& a = Launch("Ann");
    a.world.ctx<GameManagerStatics>().botsFillSlots = true;
    ASSERT_TRUE(ui::Click(a.world, "Canvas/VESKMPPanel/ConnectButton"));
    ASSERT_TRUE(PumpUntil([&] { return a.gm()->gameState == GameState::INROOM; }));
    Join("Bob");
    for (auto& c : clients) {
      MPGameManager* m = MPGameManager::Instance(c->world);
      m->Lives = m->blueLeft = m->redLeft = m->blueLeftSync = m->redLeftSync = lives;
    }
    ReadyAndStart();
    ASSERT_TRUE(PumpUntil([&] {
      for (auto& c : clients)
        if (Bots(*c).size() != 4) return false;
      return true;
    })) << "the four free slots were not filled on every client";
    Pump(30);
  }
  static std::vector<ThirdPersonInput*> Bots(GameWorld& g) {
    std::vector<ThirdPersonInput*> bots;
    for (ThirdPersonInput* s : g.world.FindObjectsOfType<ThirdPersonInput>())
      if (IsSlotBot(s->gameObject())) bots.push_back(s);
    return bots;
  }
  // The bots fly: most have left where they were (one may hold still near its target or wait
  // dead for its respawn), and only the owning client works their sticks.
  void ExpectLivingBotsMoved(GameWorld& g, std::map<int, Vector3>& start) {
    int moved = 0;
    for (ThirdPersonInput* bot : Bots(g))
      if (Vector3::Distance(start[bot->index], bot->transform().position()) > 5.0f) ++moved;
    EXPECT_GE(moved, 2);
    for (auto& c : clients) {
      if (!Net(*c).InRoom()) continue;
      int pushed = 0;
      for (ThirdPersonInput* bot : Bots(*c)) {
        const PilotSticks* sticks = bot->GetComponent<PilotSticks>();
        if (sticks->leftV != 0 || sticks->leftH != 0) ++pushed;
      }
      if (Net(*c).IsMasterClient()) EXPECT_GT(pushed, 0);
      else EXPECT_EQ(pushed, 0) << "a client drives bots it does not own";
    }
  }
  // The person's own ship flown by the same pilot: a match of six bots.
  static void Autopilot(GameWorld& g) {
    World::Scope s(g.world);
    GameObject* ship = ThirdPersonInput::LocalPlayerInstance(g.world);
    ASSERT_NE(ship, nullptr);
    ship->AddComponent<PilotSticks>();
    ship->AddComponent<SlotBotPilot>();
  }
};

TEST_F(SlotBotsMatch, FreeSlotsGetBotsOwnedByTheMaster) {
  StartTwo(3);
  GameWorld& a = *clients[0];
  GameWorld& b = *clients[1];
  for (auto* g : {&a, &b}) {
    std::set<int> slots;
    for (ThirdPersonInput* bot : Bots(*g)) {
      slots.insert(bot->index);
      EXPECT_EQ(bot->team, TeamOfSlot(bot->index));
      EXPECT_EQ(bot->playername, "Bot " + std::to_string(bot->index + 1));
      EXPECT_EQ(bot->GetComponent<NetView>()->IsMine(), g == &a) << "the master client flies the bots";
      EXPECT_NE(bot->GetComponent<SlotBotPilot>(), nullptr);
    }
    EXPECT_EQ(slots, (std::set<int>{2, 3, 4, 5}));
    // The person's ship stays the local one: HUD and camera are not handed to a bot.
    GameObject* mine = ThirdPersonInput::LocalPlayerInstance(g->world);
    ASSERT_NE(mine, nullptr);
    EXPECT_FALSE(IsSlotBot(*mine));
    EXPECT_TRUE(FlownByLocalPerson(*mine));
  }
  // The bots fly: each has left its spawn point on the client that does not own it.
  std::map<int, Vector3> start;
  for (ThirdPersonInput* bot : Bots(b)) start[bot->index] = bot->transform().position();
  Seconds(4);
  ExpectLivingBotsMoved(b, start);

  // The master leaves: Bob's client owns and flies the bots from then on.
  {
    World::Scope s(a.world);
    Net(a).Disconnect();
  }
  ASSERT_TRUE(PumpUntil([&] { return Net(b).IsMasterClient(); }));
  Pump(10);
  ASSERT_EQ(Bots(b).size(), 4u);
  for (ThirdPersonInput* bot : Bots(b)) EXPECT_TRUE(bot->GetComponent<NetView>()->IsMine());
  for (ThirdPersonInput* bot : Bots(b)) start[bot->index] = bot->transform().position();
  Seconds(3);
  ExpectLivingBotsMoved(b, start);
}

TEST_F(SlotBotsMatch, SixBotsFightToTheSameVictoryOnEveryClient) {
  StartTwo(0);
  for (auto& c : clients) Autopilot(*c);
  ASSERT_TRUE(PumpUntil([&] {
    for (auto& c : clients)
      if (MPGameManager::Instance(c->world)->winningTeam == 0) return false;
    return true;
  }, std::chrono::seconds(120))) << "no victory";
  const int winner = MPGameManager::Instance(clients[0]->world)->winningTeam;
  EXPECT_TRUE(winner == 1 || winner == 2);
  EXPECT_EQ(MPGameManager::Instance(clients[1]->world)->winningTeam, winner);
}

// One client alone against five bots, its own ship flown by the same pilot, played twice.
TEST_F(SlotBotsMatch, AReplayWithTheSameSeedEndsTheSame) {
  std::pair<int, float> runs[2];
  for (auto& run : runs) {
    GameWorld& a = Launch("Ann");
    a.world.ctx<GameManagerStatics>().botsFillSlots = true;
    // The room server in memory: its events reach the client at set frames, so a run repeats.
    auto relay = LocalRelayServer::Create();
    Net(a).SetTransportFactory(relay->Factory());
    ASSERT_TRUE(ui::Click(a.world, "Canvas/VESKMPPanel/ConnectButton"));
    ASSERT_TRUE(PumpUntil([&] { return a.gm()->gameState == GameState::INROOM; }));
    Pump(10);
    MPGameManager* m = MPGameManager::Instance(a.world);
    m->Lives = m->blueLeft = m->redLeft = m->blueLeftSync = m->redLeftSync = 0;
    ReadyAndStart();
    ASSERT_EQ(Bots(a).size(), 5u);
    Autopilot(a);
    const float t0 = a.world.time().time;
    ASSERT_TRUE(PumpUntil([&] { return m->winningTeam != 0; }, std::chrono::seconds(60))) << "no victory";
    run = {m->winningTeam, a.world.time().time - t0};
    clients.clear();  // the next run on a fresh install and a fresh relay
  }
  EXPECT_EQ(runs[1].first, runs[0].first);
  EXPECT_FLOAT_EQ(runs[1].second, runs[0].second);
}

TEST_F(SlotBotsMatch, APlayerWhoJoinsLaterTakesTheBotsPlace) {
  StartTwo(3);
  GameWorld& cy = Launch("Cy");
  ASSERT_TRUE(ui::Click(cy.world, "Canvas/VESKMPPanel/ConnectButton"));
  ASSERT_TRUE(PumpUntil([&] { return ThirdPersonInput::LocalPlayerInstance(cy.world) != nullptr; },
                        std::chrono::seconds(20)))
      << "Cy has no ship";
  // Cy takes the lowest free slot, 2, which a bot held: that bot goes on every client.
  ASSERT_TRUE(PumpUntil([&] {
    for (auto& c : clients)
      if (Bots(*c).size() != 3) return false;
    return true;
  })) << "the bot of Cy's slot stayed";
  Pump(20);
  GameObject* mine = ThirdPersonInput::LocalPlayerInstance(cy.world);
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(mine->GetComponent<ThirdPersonInput>()->index, 2);
  EXPECT_FALSE(IsSlotBot(*mine));
  for (auto& c : clients) {
    std::set<int> slots;
    for (ThirdPersonInput* bot : Bots(*c)) slots.insert(bot->index);
    EXPECT_EQ(slots, (std::set<int>{3, 4, 5}));
    EXPECT_EQ(c->world.FindObjectsOfType<ThirdPersonInput>().size(), 6u) << "three persons and three bots";
  }
}

TEST_F(SlotBotsMatch, WithoutTheOptionNoBotsJoin) {
  Join("Ann");
  Join("Bob");
  ReadyAndStart();
  Seconds(2);
  for (auto& c : clients) EXPECT_TRUE(Bots(*c).empty());
}

}  // namespace
}  // namespace zeph::test
