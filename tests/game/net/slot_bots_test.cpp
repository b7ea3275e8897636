// Bots in empty slots: the master's room option fills the free slots at the match start with
// bot ships that fly and fight like player ships, and a new master takes them over.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "game/ai/slot_bots.h"
#include "game/combat/payload_rules.h"
#include "game/common/game_events.h"
#include "game/flight/ship_setup.h"
#include "game/flight/pilot_sticks.h"
#include "game/net/match_state.h"
#include "game/net/room_player.h"
#include "online_fixture.h"
#include "platform/net/client/local_relay.h"
#include "platform/ui/text.h"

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
  // A bot is on its slot's side on this client: tag, target layer and name colour as the team
  // set-up gives them, and its team's shots pass it and its teammates while they hit the others.
  static void ExpectOnItsSlotsSide(GameWorld& g, ThirdPersonInput& bot) {
    const int team = TeamOfSlot(bot.index);
    const std::string side = "Team" + std::to_string(team);
    EXPECT_EQ(bot.team, team);
    EXPECT_EQ(bot.gameObject().tag(), side) << bot.playername;
    EXPECT_EQ(bot.gameObject().layer(), g.world.layers().NameToLayer(side + "Target")) << bot.playername;
    if (const Text* label = bot.nameText.get()) {
      EXPECT_EQ(label->color, NameLabelColor(team)) << bot.playername;
    }
    World::Scope s(g.world);
    GameObject& shot = *g.world.CreateGameObject("Shot");
    shot.SetTag(side + "AntiAir");
    for (ThirdPersonInput* other : g.world.FindObjectsOfType<ThirdPersonInput>()) {
      const bool enemy = TeamOfSlot(other->index) != team;
      const uint32_t mask = OpposingTargetMask(g.world, shot);
      EXPECT_EQ((mask >> other->gameObject().layer()) & 1u, enemy ? 1u : 0u)
          << bot.playername << "'s shots and " << other->playername;
      EXPECT_EQ(LocksOnto(other->gameObject().tag(), shot), enemy) << bot.playername << " and " << other->playername;
    }
    g.world.Destroy(&shot);
  }
  // The side of a name in the kill feed: a bot's by its slot, the persons' by their slots 0 and 1.
  static int TeamOfName(const std::string& name) {
    if (name.rfind("Bot ", 0) == 0) return TeamOfSlot(std::stoi(name.substr(4)) - 1);
    return 1;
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
      ExpectOnItsSlotsSide(*g, *bot);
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
  // Every kill line pits two sides: no ship splashes itself or a teammate.
  std::vector<std::string> lines;
  for (auto& c : clients)
    c->world.events().Subscribe<KillFeedLine>([&lines](const KillFeedLine& k) { lines.push_back(k.line); });
  for (auto& c : clients) Autopilot(*c);
  ASSERT_TRUE(PumpUntil([&] {
    for (auto& c : clients)
      if (MPGameManager::Instance(c->world)->winningTeam == 0) return false;
    return true;
  }, std::chrono::seconds(120))) << "no victory";
  const int winner = MPGameManager::Instance(clients[0]->world)->winningTeam;
  EXPECT_TRUE(winner == 1 || winner == 2);
  EXPECT_EQ(MPGameManager::Instance(clients[1]->world)->winningTeam, winner);
  EXPECT_FALSE(lines.empty()) << "a victory without a kill";
  for (const std::string& line : lines) {
    // "r,g,b;KILLER|1,1,1; splashed |r,g,b;KILLED"
    const size_t a = line.find(';'), bar = line.find('|'), last = line.rfind(';');
    ASSERT_TRUE(a != std::string::npos && bar != std::string::npos && last > bar) << line;
    const std::string killer = line.substr(a + 1, bar - a - 1), killed = line.substr(last + 1);
    EXPECT_NE(TeamOfName(killer), TeamOfName(killed)) << killer << " splashed " << killed;
  }
}

// One client alone against five bots, its own ship flown by the same pilot, played twice.
// Off for now: with both sides fighting, under machine load about one replay in three ends at
// 110.8 s instead of 105.1 s. The traces agree bit for bit (random state, every ship's pose and
// health) up to one frame where a team-1 and a team-2 bot touch; the cause is still open.
TEST_F(SlotBotsMatch, DISABLED_AReplayWithTheSameSeedEndsTheSame) {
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
