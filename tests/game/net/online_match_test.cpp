// The online match played through the menus: up to six headless game Worlds, each booted like
// the program, join one room of a real vesk server on loopback, take slots, get ready, start,
// and fight to a winner.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "game/combat/ship_health.h"
#include "game/flight/third_person_input.h"
#include "game/flow/app_context.h"
#include "game/flow/game_manager.h"
#include "game/flow/level_manager.h"
#include "game/flow/game_world.h"
#include "game/net/chat_window.h"
#include "game/net/hero_select.h"
#include "game/net/lobby.h"
#include "game/net/match_state.h"
#include "game/net/room_player.h"
#include "game/ui/player_gui_ref.h"
#include "platform/ui/graphic.h"
#include "platform/ui/input_field.h"
#include "platform/ui/scroll_rect.h"
#include "platform/engine/storage/settings_store.h"
#include "platform/net/client/net_service.h"
#include "platform/net/client/net_view.h"
#include "platform/net/client/player.h"
#include "online_fixture.h"
#include "support/ui_driver.h"
#include "support/vesk_loopback.h"

namespace zeph {
namespace {

using test::GameWorld;
using test::kHeroes;
using test::kLobby;
using test::KillShip;
using test::OnlineMatch;
namespace ui = test::ui;

// Rooms of the room service are numbered, never named by a player: the online menu asks for the
// name alone, and the only room-name field is the one that names a hosted game.
TEST_F(OnlineMatch, TheOnlineMenuAsksForANameOnlyAndRoomsAreNumbered) {
  GameWorld& a = Launch("Ann");
  std::vector<std::string> fields;
  GameObject* menu = ui::Find(a.world, "Canvas/VESKMPPanel");
  ASSERT_NE(menu, nullptr);
  for (InputField* f : menu->GetComponentsInChildren<InputField>(true))
    fields.push_back(f->gameObject().name());
  EXPECT_EQ(fields, std::vector<std::string>{"NameField"});
  ASSERT_NE(a.gm()->roomName.get(), nullptr);
  Transform* parent = a.gm()->roomName->transform().parent();
  ASSERT_NE(parent, nullptr);
  EXPECT_EQ(parent->gameObject().name(), "CreateGameDialog") << "the field names the game to host";
  ASSERT_TRUE(ui::Click(a.world, "Canvas/VESKMPPanel/ConnectButton"));
  ASSERT_TRUE(PumpUntil([&] { return Net(a).InRoom(); }));
  const std::string room = Net(a).CurrentRoom()->Name();
  ASSERT_EQ(room.size(), 9u) << room;
  EXPECT_EQ(room.substr(0, 5), "Room ");
  const int number = std::stoi(room.substr(5));
  EXPECT_GE(number, 1000);
  EXPECT_LE(number, 9999);
}

TEST_F(OnlineMatch, PlayersTakeSlotsInJoinOrderAndTeamsFollowSlots) {
  GameWorld& a = Join("Ann");
  EXPECT_TRUE(Net(a).IsMasterClient());
  EXPECT_FALSE(Shown(a.world, "Canvas/ConnectingPanel"));
  GameWorld& b = Join("Bob");
  GameWorld& c = Join("Cid");
  GameWorld& d = Join("Dee");
  EXPECT_EQ(Slot(a), 0);
  EXPECT_EQ(Slot(b), 1);
  EXPECT_EQ(Slot(c), 2);
  EXPECT_EQ(Slot(d), 3);
  for (auto& g : clients) {
    EXPECT_EQ(SlotName(*g, 0), "Ann");
    EXPECT_EQ(SlotName(*g, 1), "Bob");
    EXPECT_EQ(SlotName(*g, 2), "Cid");
    EXPECT_EQ(SlotName(*g, 3), "Dee");
    EXPECT_EQ(SlotName(*g, 4), "");
  }
  const PropertyTable& dee = Net(d).LocalPlayer().CustomProperties();
  ASSERT_NE(dee.Get<int>(lobby_keys::kPlayerTeam), nullptr);
  EXPECT_EQ(*dee.Get<int>(lobby_keys::kPlayerTeam), 2);
  EXPECT_EQ(*Net(c).LocalPlayer().CustomProperties().Get<int>(lobby_keys::kPlayerTeam), 1);
  // The room-player records carry name and team to every client (buffered for late joiners).
  for (auto& g : clients) {
    int team2 = 0;
    for (ZephNetworkRoomPlayer* r : g->world.FindObjectsOfType<ZephNetworkRoomPlayer>())
      if (r->team == 2) {
        ++team2;
        EXPECT_EQ(r->playername, "Dee");
      }
    EXPECT_EQ(team2, 1);
  }

  // Bob (slot 1) picks the fifth place: slot 4, team 2. The first place is Ann's: nothing.
  ASSERT_TRUE(ui::Click(b.world, kLobby + "Slot5/PickButton (5)"));
  ASSERT_TRUE(PumpUntil([&] {
    return SlotName(a, 4) == "Bob" && SlotName(d, 4) == "Bob" && SlotName(c, 4) == "Bob";
  }));
  EXPECT_EQ(Slot(b), 4);
  EXPECT_EQ(*Net(b).LocalPlayer().CustomProperties().Get<int>(lobby_keys::kPlayerTeam), 2);
  EXPECT_EQ(SlotName(c, 1), "") << "the old slot is empty once the move is drawn";
  // A taken place offers no "Sit"; a press there anyway changes nothing.
  EXPECT_FALSE(ui::IsPressable(b.world, kLobby + "Slot1/PickButton (1)"));
  EXPECT_FALSE(ui::IsPressable(b.world, kLobby + "Slot5/PickButton (5)")) << "nor Bob's own";
  EXPECT_TRUE(ui::IsPressable(b.world, kLobby + "Slot2/PickButton (2)"));
  {
    World::Scope s(b.world);
    if (auto* lobby = ui::Find(b.world, "Canvas/MPLobbyPanel")->GetComponent<LobbyUIManager>()) lobby->VESKSwitchSlot(0);
  }
  Pump(30);
  EXPECT_EQ(Slot(b), 4);
  EXPECT_EQ(SlotName(d, 0), "Ann");
  EXPECT_EQ(SlotName(d, 4), "Bob");
}

TEST_F(OnlineMatch, TheBackKeyLeavesTheRoomAndALostConnectionStartsOnlinePlayAgain) {
  GameWorld& a = Join("Ann");
  GameWorld& b = Join("Bob");
  a.world.ctx<BackKey>().Press();
  ASSERT_TRUE(PumpUntil([&] { return a.gm()->gameState == GameState::INMPMENU && Net(b).CurrentRoom()->PlayerCount() == 1; }));
  EXPECT_TRUE(Shown(a.world, "Canvas/VESKMPPanel"));
  EXPECT_FALSE(Shown(a.world, "Canvas/MPLobbyPanel"));
  EXPECT_FALSE(Shown(a.world, "MessageCanvas/ChatWindow"));
  EXPECT_EQ(ui::LabelText(a.world, "Canvas/VESKMPPanel/NameField"), "Ann") << "the stored name is offered again";
  EXPECT_TRUE(Net(b).IsMasterClient());
  // Bob loses the connection in the lobby: the game starts again and lands on the online menu.
  {
    World::Scope s(b.world);
    Net(b).Disconnect();
  }
  // Consent given online is not stored, so the restarted game asks again first.
  ASSERT_TRUE(PumpUntil([&] { return Shown(b.world, "Canvas/PolicyPanel") || Shown(b.world, "Canvas/VESKMPPanel"); },
                        std::chrono::seconds(20)));
  if (Shown(b.world, "Canvas/PolicyPanel")) { ASSERT_TRUE(ui::Click(b.world, "Canvas/PolicyPanel/AgreeButton")); }
  ASSERT_TRUE(PumpUntil([&] {
    GameManager* gm = b.gm();
    return gm && gm->gameState == GameState::INMPMENU && Shown(b.world, "Canvas/VESKMPPanel");
  }));
  EXPECT_TRUE(LevelManager::statics(b.world).startmultiplayer);
  EXPECT_EQ(b.im()->spacecrafts().size(), a.im()->spacecrafts().size()) << "the catalogs are not loaded twice";
}

TEST_F(OnlineMatch, ANewcomerHidesTheStartUntilItIsReady) {
  GameWorld& a = Join("Ann");
  const std::string start = kLobby + "StartButton";
  ASSERT_TRUE(ui::Click(a.world, kLobby + "ReadyButton"));
  ASSERT_TRUE(PumpUntil([&] { return Shown(a.world, start); })) << "alone and ready";
  GameWorld& b = Join("Bob");
  EXPECT_FALSE(Shown(a.world, start)) << "Bob has not said he is ready";
  ASSERT_TRUE(ui::Click(b.world, kLobby + "ReadyButton"));
  ASSERT_TRUE(PumpUntil([&] { return Shown(a.world, start); }));
}

TEST_F(OnlineMatch, StartButtonOnlyForTheMasterWhenAllAreReady) {
  GameWorld& a = Join("Ann");
  GameWorld& b = Join("Bob");
  const std::string start = kLobby + "StartButton";
  EXPECT_FALSE(Shown(a.world, start));
  ASSERT_TRUE(ui::Click(a.world, kLobby + "ReadyButton"));
  Pump(30);
  EXPECT_FALSE(Shown(a.world, start)) << "Bob is not ready yet";
  EXPECT_TRUE(Shown(a.world, kLobby + "CancelButton"));
  EXPECT_EQ(ui::LabelText(b.world, kLobby + "Slot1/Ready"), "Ready");
  ASSERT_TRUE(ui::Click(b.world, kLobby + "ReadyButton"));
  ASSERT_TRUE(PumpUntil([&] { return Shown(a.world, start); }));
  EXPECT_FALSE(Shown(b.world, start)) << "only the master starts";
  ASSERT_TRUE(ui::Click(b.world, kLobby + "CancelButton"));
  ASSERT_TRUE(PumpUntil([&] { return !Shown(a.world, start); }));
  Pump(3);  // the slot list is redrawn just after
  EXPECT_EQ(ui::LabelText(a.world, kLobby + "Slot2/Ready"), "");
}

TEST_F(OnlineMatch, ASixthPlayerBringsTheStartButtonTenSecondsLaterAndALeaveTakesItAway) {
  for (const char* name : {"Ann", "Bob", "Cid", "Dee", "Eve"}) Join(name);
  GameWorld& f = Join("Fay");
  for (int slot = 0; slot < 6; ++slot) EXPECT_FALSE(SlotName(*clients[0], slot).empty()) << slot;
  const std::string start = kLobby + "StartButton";
  Seconds(9);
  EXPECT_FALSE(Shown(clients[0]->world, start)) << "nobody is ready yet";
  Seconds(1.5f);
  EXPECT_TRUE(Shown(clients[0]->world, start)) << "a full room may start, ready or not";
  for (size_t i = 1; i < clients.size(); ++i) EXPECT_FALSE(Shown(clients[i]->world, start));
  {
    World::Scope s(f.world);
    Net(f).LeaveRoom(false);
  }
  ASSERT_TRUE(PumpUntil([&] { return !Shown(clients[0]->world, start); }));
}

TEST_F(OnlineMatch, TheLastCapturePointOfATeamGivesTheOtherTeamTheMatch) {
  Join("Ann");
  GameWorld& b = Join("Bob");
  ASSERT_TRUE(ui::Click(b.world, kLobby + "Slot4/PickButton (4)"));
  ASSERT_TRUE(PumpUntil([&] { return SlotName(*clients[0], 3) == "Bob"; }));
  ReadyAndStart();
  {
    // The pause menu's way out says what it does in a match.
    World::Scope s(b.world);
    b.gm()->PauseGame();
    EXPECT_EQ(ui::LabelText(b.world, "Canvas/PausePanel/AbandonButton"), "Leave match");
    b.gm()->ContinueGame();
  }
  {
    World::Scope s(clients[0]->world);
    MPGameManager* m = MPGameManager::Instance(clients[0]->world);
    m->BlueCapturePoints = 1;
    m->RemoveBluePoints();  // a red beacon's tick at 1
  }
  ASSERT_TRUE(PumpUntil([&] { return MPGameManager::Instance(b.world)->winningTeam == 2; }));
  EXPECT_TRUE(Shown(b.world, "Canvas/MatchVictory"));
  EXPECT_TRUE(Shown(clients[0]->world, "Canvas/MatchDefeat"));
  // The end screen is not a dead end: Leave takes Bob out of the room, back to online play.
  ASSERT_TRUE(ui::Click(b.world, "Canvas/MatchVictory/LeaveButton"));
  ASSERT_TRUE(PumpUntil([&] { return Net(*clients[0]).CurrentRoom()->PlayerCount() == 1; }));
  EXPECT_TRUE(LevelManager::statics(b.world).startmultiplayer);
}

TEST_F(OnlineMatch, EveryShipStartsAtItsTeamsSpawnPointForItsSlot) {
  Join("Ann");
  Join("Bob");
  GameWorld& c = Join("Cid");
  ASSERT_TRUE(ui::Click(c.world, kLobby + "Slot4/PickButton (4)"));
  ASSERT_TRUE(PumpUntil([&] { return SlotName(*clients[0], 3) == "Cid"; }));
  ReadyAndStart();
  const int teams[] = {1, 1, 2};
  const int slots[] = {0, 1, 3};
  for (size_t i = 0; i < clients.size(); ++i) {
    World& w = clients[i]->world;
    GameObject* ship = ThirdPersonInput::LocalPlayerInstance(w);
    ASSERT_NE(ship, nullptr);
    auto* input = ship->GetComponent<ThirdPersonInput>();
    EXPECT_EQ(input->team, teams[i]);
    EXPECT_EQ(input->index, slots[i]);
    GameObject* spawn = GameManager::FindTeamSpawnPoint(w, teams[i], slots[i]);
    ASSERT_NE(spawn, nullptr);
    EXPECT_LT(Vector3::Distance(ship->transform().position(), spawn->transform().position()), 3.0f)
        << "client " << i;
    EXPECT_EQ(clients[i]->gm()->gameState == GameState::PLAYING || clients[i]->gm()->gameState == GameState::PAUSED, true);
    EXPECT_EQ(ZephNetworkRoomPlayer::LocalPlayerInstance(w), nullptr) << "the record goes once the ship is out";
    // The lobby keeps the local ship's view id and team.
    GameObject* own = ThirdPersonInput::LocalPlayerInstance(w);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(Lobby(*clients[i]).playernetId, static_cast<unsigned>(own->GetComponent<NetView>()->ViewID()));
    EXPECT_EQ(Lobby(*clients[i]).yourteam, own->GetComponent<ThirdPersonInput>()->team);
    // Each client sees all three ships.
    EXPECT_EQ(w.FindObjectsOfType<ThirdPersonInput>().size(), 3u);
  }
}


TEST_F(OnlineMatch, ATeamOutOfLivesLosesOnEveryClientAndANewMasterCarriesOn) {
  Join("Ann");
  GameWorld& b = Join("Bob");
  GameWorld& c = Join("Cid");
  ASSERT_TRUE(ui::Click(c.world, kLobby + "Slot4/PickButton (4)"));
  ASSERT_TRUE(PumpUntil([&] { return SlotName(*clients[0], 3) == "Cid"; }));
  ReadyAndStart();
  const int cid = Net(c).LocalPlayer().ActorNumber();
  // Red has one life: the first death respawns, the second is final.
  for (auto& g : clients) MPGameManager::Instance(g->world)->redLeft = 1;
  KillShip(clients[0]->world, cid);
  Seconds(11);
  for (auto& g : clients) EXPECT_EQ(MPGameManager::Instance(g->world)->redLeft, 0) << "one life used everywhere";
  EXPECT_EQ(MPGameManager::Instance(b.world)->winningTeam, 0);

  // The master leaves mid-match; Bob is the master from then on, with the same lives.
  {
    World::Scope s(clients[0]->world);
    Net(*clients[0]).Disconnect();
  }
  ASSERT_TRUE(PumpUntil([&] { return Net(b).IsMasterClient() && Net(c).CurrentRoom()->PlayerCount() == 2; }));
  EXPECT_EQ(MPGameManager::Instance(b.world)->redLeft, 0);
  KillShip(b.world, cid);
  ASSERT_TRUE(PumpUntil([&] { return MPGameManager::Instance(c.world)->winningTeam != 0; }, std::chrono::seconds(20)));
  EXPECT_EQ(MPGameManager::Instance(b.world)->winningTeam, 1);
  EXPECT_EQ(MPGameManager::Instance(c.world)->winningTeam, 1);
  EXPECT_TRUE(Shown(b.world, "Canvas/MatchVictory"));
  EXPECT_FALSE(Shown(b.world, "Canvas/MatchDefeat"));
  EXPECT_TRUE(Shown(c.world, "Canvas/MatchDefeat"));
  EXPECT_FALSE(Shown(c.world, "Canvas/MatchVictory"));
}

TEST(HeroCountdown, ShowsWholeSecondsWithHalvesToEven) {
  const std::pair<float, const char*> cases[] = {{10.5f, "10"}, {9.5f, "10"}, {8.5f, "8"}, {8.6f, "9"}, {0.0f, "0"}, {99.0f, "99"}};
  for (const auto& [seconds, shown] : cases) EXPECT_EQ(HeroSelectManager::CountdownText(seconds), shown) << seconds;
}

class HeroSelection : public OnlineMatch {
 protected:
  void Open() {
    for (auto& c : clients) ASSERT_TRUE(ui::Click(c->world, kLobby + "ReadyButton"));
    ASSERT_TRUE(PumpUntil([&] { return Shown(clients[0]->world, kLobby + "StartButton"); }));
    ASSERT_TRUE(ui::Click(clients[0]->world, kLobby + "StartButton"));
    ASSERT_TRUE(PumpUntil([&] {
      for (auto& c : clients)
        if (!Shown(c->world, kHeroes + "SelectButton") || !HeroSelectManager::Instance(c->world)->startCountdown)
          return false;
      return true;
    }));
  }
  static HeroSelectManager& Hs(GameWorld& g) { return *HeroSelectManager::Instance(g.world); }
};

TEST_F(HeroSelection, TheMastersCountdownHoldsEveryoneInStepAndCommitsTheUndecided) {
  Join("Ann");
  GameWorld& b = Join("Bob");
  Open();
  // Bob's clock has drifted two seconds behind; nobody commits.
  Hs(*clients[0]).timeLeft = 14;
  Hs(b).timeLeft = 16;
  ASSERT_TRUE(ui::Click(b.world, kHeroes + "HeroesPanel/HeroSlot (3)"));
  EXPECT_EQ(Hs(b).currentsc, 2);
  EXPECT_EQ(ui::LabelText(b.world, kHeroes + "HeroName"), b.im()->spacecrafts()[2]->name);
  ASSERT_TRUE(PumpUntil([&] { return Hs(*clients[0]).timeLeft < 8; }));
  EXPECT_EQ(ui::LabelText(b.world, kHeroes + "Countdown"), ui::LabelText(clients[0]->world, kHeroes + "Countdown"));
  EXPECT_NEAR(Hs(b).timeLeft, Hs(*clients[0]).timeLeft, 1.1f) << "the syncs pulled Bob in";
  EXPECT_FALSE(Hs(b).committed());
  // Below 2 s the sync commits everyone to the hero on display; at 1 s the match starts.
  ASSERT_TRUE(PumpUntil([&] { return ThirdPersonInput::LocalPlayerInstance(b.world) && ThirdPersonInput::LocalPlayerInstance(clients[0]->world); },
                        std::chrono::seconds(20)));
  EXPECT_TRUE(Hs(b).committed());
  EXPECT_EQ(*Net(b).LocalPlayer().CustomProperties().Get<int>(lobby_keys::kPlayerModel), 2);
  EXPECT_EQ(*Net(*clients[0]).LocalPlayer().CustomProperties().Get<int>(lobby_keys::kPlayerModel), 0);
  Pump(20);
  EXPECT_EQ(ThirdPersonInput::LocalPlayerInstance(b.world)->GetComponent<ThirdPersonInput>()->spacecraftindex, 2);
  // Ann sees Bob's ship with Bob's hero.
  int bobsHero = -1;
  for (ThirdPersonInput* ship : clients[0]->world.FindObjectsOfType<ThirdPersonInput>())
    if (ship->playername == "Bob") bobsHero = ship->spacecraftindex;
  EXPECT_EQ(bobsHero, 2);
}

TEST_F(HeroSelection, EveryoneCommittedCutsTheCountdownToFiveAndFillsTheTeamColumns) {
  Join("Ann");
  Join("Bob");
  Join("Cid");
  GameWorld& d = Join("Dee");  // slot 3: team 2
  Open();
  for (auto& c : clients) EXPECT_GT(Hs(*c).timeLeft, 60);
  ASSERT_TRUE(ui::Click(d.world, kHeroes + "HeroesPanel/HeroSlot (2)"));
  for (auto& c : clients) ASSERT_TRUE(ui::Click(c->world, kHeroes + "SelectButton"));
  EXPECT_FALSE(Shown(d.world, kHeroes + "SelectButton")) << "a committed player cannot change hero";
  ASSERT_TRUE(PumpUntil([&] {
    for (auto& c : clients)
      if (Hs(*c).timeLeft > 5) return false;
    return true;
  })) << "the countdown was not cut on every client";
  // Dee (slot 3) is the first cell of the red column on every client, with her pilot.
  const std::string pilot = d.im()->spacecrafts()[1]->piloticon.path;
  for (auto& c : clients) {
    Image* cell = ui::Find(c->world, kHeroes + "Red1/Image")->GetComponent<Image>();
    EXPECT_EQ(cell->sprite.path, pilot);
  }
  ASSERT_TRUE(PumpUntil([&] {
    for (auto& c : clients)
      if (!ThirdPersonInput::LocalPlayerInstance(c->world)) return false;
    return true;
  }, std::chrono::seconds(20)));
}

TEST_F(OnlineMatch, ALateJoinerReceivesEveryNameAndTeam) {
  Join("Ann");
  GameWorld& b = Join("Bob");
  ASSERT_TRUE(ui::Click(b.world, kLobby + "Slot6/PickButton (6)"));
  ASSERT_TRUE(PumpUntil([&] { return SlotName(*clients[0], 5) == "Bob"; }));
  Pump(10);
  GameWorld& c = Join("Cid");
  Pump(10);
  std::map<std::string, int> teams;
  for (ZephNetworkRoomPlayer* r : c.world.FindObjectsOfType<ZephNetworkRoomPlayer>()) teams[r->playername] = r->team;
  EXPECT_EQ(teams, (std::map<std::string, int>{{"Ann", 1}, {"Bob", 2}, {"Cid", 1}}));
  EXPECT_EQ(SlotName(c, 0), "Ann");
  EXPECT_EQ(SlotName(c, 5), "Bob");
  EXPECT_EQ(Slot(c), 2) << "the third player takes the room's count - 1";
}

TEST_F(OnlineMatch, TheServerRefusesBadRoomPlayerPropertiesAndATakenSlot) {
  GameWorld& a = Join("Ann");
  GameWorld& b = Join("Bob");
  const std::pair<const char*, NetValue> bad[] = {
      {"pNr", 0},  // Ann's slot
      {"pNr", 9},
      {"PlayerIndex", -1},
      {"PlayerTeam", 3},
      {"IsPlayerReady", 1},
      {"PlayerModel", "Aria"},
  };
  {
    World::Scope s(b.world);
    for (const auto& [key, value] : bad) Net(b).LocalPlayer().SetCustomProperties({{key, value}});
  }
  Pump(40);
  // Ann never saw any of it; Bob keeps slot 1 there.
  Player* bob = Net(a).FindPlayer(Net(b).LocalPlayer().ActorNumber());
  ASSERT_NE(bob, nullptr);
  EXPECT_EQ(bob->GetPlayerNumber(), 1);
  EXPECT_EQ(*bob->CustomProperties().Get<bool>(lobby_keys::kIsPlayerReady), false);
  EXPECT_EQ(*bob->CustomProperties().Get<int>(lobby_keys::kPlayerTeam), 1);
  EXPECT_EQ(SlotName(a, 1), "Bob");
  EXPECT_EQ(SlotName(a, 0), "Ann");
  // Bob's own table is rolled back to what the server holds, and his lobby shows it.
  const PropertyTable& mine = Net(b).LocalPlayer().CustomProperties();
  EXPECT_EQ(Net(b).LocalPlayer().GetPlayerNumber(), 1);
  EXPECT_EQ(*mine.Get<int>(lobby_keys::kPlayerIndex), 1);
  EXPECT_EQ(*mine.Get<int>(lobby_keys::kPlayerTeam), 1);
  EXPECT_EQ(*mine.Get<bool>(lobby_keys::kIsPlayerReady), false);
  EXPECT_EQ(mine.Find(lobby_keys::kPlayerModel), nullptr);
  EXPECT_EQ(SlotName(b, 1), "Bob");
  EXPECT_EQ(SlotName(b, 0), "Ann");
  // A good change still goes through.
  ASSERT_TRUE(ui::Click(b.world, kLobby + "Slot4/PickButton (4)"));
  ASSERT_TRUE(PumpUntil([&] { return SlotName(a, 3) == "Bob"; }));
}

TEST_F(OnlineMatch, AMembersRawMatchPhaseIsRefusedAndTheMastersGoesThrough) {
  GameWorld& a = Join("Ann");  // the master
  GameWorld& b = Join("Bob");
  GameWorld& c = Join("Cid");
  {
    World::Scope s(b.world);  // a modified client jumps the room into the match
    ASSERT_TRUE(Net(b).CurrentRoom()->SetCustomProperties({{lobby_keys::kMatchPhase, lobby_keys::kPhaseMatch}}));
  }
  Pump(30);
  for (GameWorld* g : {&a, &c}) {
    EXPECT_EQ(MatchPhaseOf(Net(*g).CurrentRoom()), lobby_keys::kPhaseLobby);
    EXPECT_TRUE(Shown(g->world, "Canvas/MPLobbyPanel")) << "still in the lobby";
  }
  {
    World::Scope s(a.world);
    ASSERT_TRUE(Net(a).CurrentRoom()->SetCustomProperties({{lobby_keys::kMatchPhase, lobby_keys::kPhaseHeroSelect}}));
  }
  ASSERT_TRUE(PumpUntil([&] {
    return MatchPhaseOf(Net(b).CurrentRoom()) == lobby_keys::kPhaseHeroSelect &&
           MatchPhaseOf(Net(c).CurrentRoom()) == lobby_keys::kPhaseHeroSelect;
  }));
}

TEST_F(OnlineMatch, AJoinerWhoseCountIsTakenGetsTheLowestFreeSlot) {
  Join("Ann");
  GameWorld& b = Join("Bob");
  GameWorld& c = Join("Cid");
  ASSERT_TRUE(ui::Click(c.world, kLobby + "Slot5/PickButton (5)"));  // Cid: 2 -> 4
  ASSERT_TRUE(PumpUntil([&] { return SlotName(b, 4) == "Cid"; }));
  {
    World::Scope s(b.world);
    Net(b).LeaveRoom(false);
  }
  ASSERT_TRUE(PumpUntil([&] { return Net(c).CurrentRoom()->PlayerCount() == 2; }));
  clients.erase(clients.begin() + 1);  // Bob's World goes (its scope ends out of order: none is open)
  GameWorld& d = Join("Dee");          // count 3 would give 2, which is free: 2
  EXPECT_EQ(Slot(d), 2);
  GameWorld& e = Join("Eve");  // count 4 would give 3: free
  EXPECT_EQ(Slot(e), 3);
  GameWorld& f = Join("Fay");  // count 5 would give 4, Cid's: the lowest free is 1
  EXPECT_EQ(Slot(f), 1);
}

TEST_F(OnlineMatch, TheServerDropsBadPropertiesAJoinerBrings) {
  GameWorld& a = Join("Ann");
  GameWorld& b = Launch("Bob");
  {
    World::Scope s(b.world);  // left over from an earlier room, or forged: Ann's slot, team 7
    Net(b).LocalPlayer().SetCustomProperties({{"pNr", 0}, {"PlayerTeam", 7}, {"Colour", "green"}});
  }
  ASSERT_TRUE(ui::Click(b.world, "Canvas/VESKMPPanel/ConnectButton"));
  ASSERT_TRUE(PumpUntil([&] { return Net(a).CurrentRoom()->PlayerCount() == 2 && SlotName(a, 1) == "Bob"; }));
  Player* bob = Net(a).FindPlayer(Net(b).LocalPlayer().ActorNumber());
  ASSERT_NE(bob, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return bob->CustomProperties().Get<int>(lobby_keys::kPlayerTeam) != nullptr; }));
  EXPECT_EQ(bob->GetPlayerNumber(), 1) << "the taken slot never arrived: Bob got a free one";
  EXPECT_EQ(*bob->CustomProperties().Get<int>(lobby_keys::kPlayerTeam), 1);
  const std::string* colour = bob->CustomProperties().Get<std::string>("Colour");
  ASSERT_NE(colour, nullptr) << "other keys pass";
  EXPECT_EQ(*colour, "green");
  EXPECT_EQ(SlotName(a, 0), "Ann");
}

class TrustingServer : public OnlineMatch {
 protected:
  void SetUp() override {
    serverChecks = false;  // what a client sees when a server lets nonsense through
    OnlineMatch::SetUp();
  }
};

TEST_F(TrustingServer, BadPlayerInputIsIgnoredAndTheRoomGoesOn) {
  GameWorld& a = Join("Ann");
  GameWorld& b = Join("Bob");
  GameWorld& c = Join("Cid");
  // Cid's client writes nonsense into its own properties: slot 9 of six, a team 7,
  // a ready mark that is no bool.
  {
    World::Scope s(c.world);
    ASSERT_TRUE(Net(c).LocalPlayer().SetCustomProperties({{"pNr", 9}, {lobby_keys::kPlayerTeam, 7}, {lobby_keys::kIsPlayerReady, 1}}));
  }
  Pump(30);
  for (GameWorld* g : {&a, &b}) {
    EXPECT_EQ(SlotName(*g, 2), "") << "Cid is in no slot";
    EXPECT_EQ(SlotName(*g, 0), "Ann");
    EXPECT_EQ(SlotName(*g, 1), "Bob");
  }
  // A ready mark for another player is refused by the client library itself.
  {
    World::Scope s(b.world);
    Player* ann = Net(b).FindPlayer(Net(a).LocalPlayer().ActorNumber());
    ASSERT_NE(ann, nullptr);
    EXPECT_FALSE(ann->SetCustomProperties({{lobby_keys::kIsPlayerReady, true}}));
  }
  // Ann and Bob ready: Cid's mark does not read, so the start stays hidden.
  ASSERT_TRUE(ui::Click(a.world, kLobby + "ReadyButton"));
  ASSERT_TRUE(ui::Click(b.world, kLobby + "ReadyButton"));
  Pump(30);
  EXPECT_FALSE(Shown(a.world, kLobby + "StartButton"));
  // A hero that does not exist, from the record's owner: ignored on every client.
  {
    World::Scope s(b.world);
    ZephNetworkRoomPlayer::LocalPlayerInstance(b.world)->SetScraft(99);
  }
  // A victory from a client that is not the master is not even sent.
  {
    World::Scope s(b.world);
    NetView* match = MPGameManager::Instance(b.world)->GetComponent<NetView>();
    EXPECT_FALSE(match->RPC("VeskRpcVictory", NetTarget::All, 2));
  }
  Pump(30);
  for (auto& g : clients) {
    EXPECT_EQ(MPGameManager::Instance(g->world)->winningTeam, 0);
    for (ZephNetworkRoomPlayer* r : g->world.FindObjectsOfType<ZephNetworkRoomPlayer>()) EXPECT_EQ(r->spacecraftindex, -1);
  }
  // Cid mends its properties; the room goes on.
  {
    World::Scope s(c.world);
    ASSERT_TRUE(ui::Click(c.world, kLobby + "Slot3/PickButton (3)"));
    ASSERT_TRUE(ui::Click(c.world, kLobby + "ReadyButton"));
  }
  ASSERT_TRUE(PumpUntil([&] { return Shown(a.world, kLobby + "StartButton"); }));
  Pump(3);
  EXPECT_EQ(SlotName(a, 2), "Cid");
}

const std::string kChat = "MessageCanvas/ChatWindow/";
const std::string kHistory = kChat + "History/Viewport/Content/HistoryText";

// Floating lines on screen in one World: (over the match view, over the lobby).
std::pair<int, int> FloatingLines(World& w) {
  int inGame = 0, lobby = 0;
  for (ChatTextFade* f : w.FindObjectsOfType<ChatTextFade>()) {
    Transform* parent = f->transform().parent();
    if (parent && parent->gameObject().name() == "Messages") ++inGame;
    if (parent && parent->gameObject().name() == "ChatLines") ++lobby;
  }
  return {inGame, lobby};
}

TEST_F(OnlineMatch, ChatLinesCarryTheSendersTeamColourAndShowMarkupAsTyped) {
  GameWorld& a = Join("Ann");
  GameWorld& b = Join("Bob");
  ASSERT_TRUE(ui::Click(b.world, kLobby + "Slot5/PickButton (5)"));  // Bob: team 2
  ASSERT_TRUE(PumpUntil([&] { return SlotName(a, 4) == "Bob"; }));
  Pump(5);
  ASSERT_TRUE(Shown(b.world, kChat + "ChatField"));
  ASSERT_TRUE(ui::TypeInto(b.world, kChat + "ChatField", "  hi  "));
  ASSERT_TRUE(ui::Click(b.world, kChat + "SendButton"));
  ASSERT_TRUE(PumpUntil([&] { return !ui::LabelText(a.world, kHistory).empty(); }));
  Pump(3);
  for (auto& g : clients) {
    EXPECT_EQ(ui::LabelText(g->world, kHistory), "<color=red>Bob: </color> hi\n");
    EXPECT_EQ(FloatingLines(g->world), std::make_pair(1, 1));
  }
  EXPECT_EQ(ui::LabelText(b.world, kChat + "ChatField"), "") << "the field is cleared";
  // White space alone sends nothing.
  ASSERT_TRUE(ui::TypeInto(b.world, kChat + "ChatField", "   "));
  ASSERT_TRUE(ui::Click(b.world, kChat + "SendButton"));
  Pump(20);
  EXPECT_EQ(FloatingLines(a.world), std::make_pair(1, 1));

  // Markup typed by a player is shown as the characters typed, in the history and the lines.
  ASSERT_TRUE(ui::TypeInto(a.world, kChat + "ChatField", "<size=90><color=red>big</color></noparse>x", true));
  ASSERT_TRUE(PumpUntil([&] { return ui::LabelText(b.world, kHistory).find("big") != std::string::npos; }));
  Pump(3);
  for (auto& g : clients)
    EXPECT_EQ(ui::VisibleText(g->world, kHistory), "Bob:  hi\nAnn:  <size=90><color=red>big</color></noparse>x\n");
  // Three lines make six floating lines per client; more than five: the oldest fades at once.
  std::vector<Ref<ChatTextFade>>& shown = ChatTextFade::displayedMessages(a.world);
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_FALSE(shown.front()->startFade);
  ASSERT_TRUE(ui::TypeInto(b.world, kChat + "ChatField", "gg", true));
  ASSERT_TRUE(PumpUntil([&] { return ChatTextFade::displayedMessages(a.world).size() == 6; }));
  Pump(2);
  EXPECT_TRUE(ChatTextFade::displayedMessages(a.world).front()->startFade);
  // The history view is at the bottom.
  EXPECT_NEAR(ui::Find(a.world, kChat + "History")->GetComponent<ScrollRect>()->verticalNormalizedPosition(), 0, 1e-3);
  // After 15 s and about 4 s of fading every line is gone.
  Seconds(21);
  EXPECT_EQ(FloatingLines(a.world), std::make_pair(0, 0));
  EXPECT_TRUE(ChatTextFade::displayedMessages(a.world).empty());
}

TEST(ChatLine, TheHistoryFormat) {
  EXPECT_EQ(ChatLine(2, "Ana", "hi"), "<color=red>Ana: </color> hi");
  EXPECT_EQ(ChatLine(1, "Bo", "gg"), "<color=blue>Bo: </color> gg");
  EXPECT_EQ(ChatLine(1, "<b>Bo", "x"), "<color=blue><noparse><b>Bo</noparse>: </color> x");
}

TEST_F(OnlineMatch, PlayersChatInTheMatchThroughTheirShips) {
  GameWorld& a = Join("Ann");
  GameWorld& b = Join("Bob");
  ReadyAndStart();
  ASSERT_TRUE(Shown(b.world, kChat + "ChatField")) << "the chat window stays up in the match";
  ASSERT_TRUE(ui::TypeInto(b.world, kChat + "ChatField", "go left", true));
  ASSERT_TRUE(PumpUntil([&] { return ui::LabelText(a.world, kHistory).find("go left") != std::string::npos; }));
  EXPECT_EQ(ui::LabelText(a.world, kHistory), "<color=blue>Bob: </color> go left\n");
}

}  // namespace
}  // namespace zeph
