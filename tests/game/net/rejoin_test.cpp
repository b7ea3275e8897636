// A player whose connection goes comes back into the same room and carries on: in the lobby with
// its slot, in a match with its own ship, its slot and its team's lives.
#include <gtest/gtest.h>

#include <thread>

#include "game/combat/ability_manager.h"
#include "game/combat/ship_catch_up.h"
#include "game/common/item_manager.h"
#include "game/items/equipment_manager.h"
#include "game/items/mp_inventory.h"
#include "game/common/ship_hooks.h"
#include "game/net/hero_select.h"
#include "game/net/match_state.h"
#include "game/net/room_player.h"
#include "online_fixture.h"
#include "game/ui/player_gui_ref.h"
#include "platform/core/log.h"
#include "platform/physics/rigidbody.h"
#include "platform/ui/slider.h"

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
  // The copy in w of the ship whose owner is actor `owner`.
  static ShipHealth* ShipOf(GameWorld& w, int owner) {
    for (ShipHealth* h : w.world.FindObjectsOfType<ShipHealth>()) {
      auto* view = h->GetComponent<NetView>();
      if (view && view->OwnerActorNr() == owner && h->IsPlayerShip()) return h;
    }
    return nullptr;
  }
  // Damage from the master's copy, as a hit would deal it.
  static void Hit(GameWorld& master, int owner, int amount) {
    World::Scope s(master.world);
    ShipOf(master, owner)->TakeDamage(amount, 0);
  }
  static float HudHull(GameWorld& g) { return PlayerGUIRef::Instance(g.world)->healthSlider->value; }
  static void MoveShip(GameWorld& g, Vector3 to) {
    GameObject* ship = Ship(g);
    ship->transform().SetPosition(to);
    if (auto* body = ship->GetComponent<Rigidbody>()) body->SetPosition(to);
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

TEST_F(Rejoin, AReturningShipTakesTheMastersHullAndPlaceAndDiesWithItsCopies) {
  GameWorld& a = Join("Ann");
  GameWorld& b = Join("Bob");
  GameWorld& c = Join("Cid");
  ReadyAndStart();
  const int bob = Net(b).LocalPlayer().ActorNumber();
  const float full = static_cast<float>(ShipOf(a, bob)->startingHealth);
  // Out of the base, whose station would repair the hull.
  const Vector3 spawn = Ship(b)->transform().position();
  MoveShip(b, spawn + Vector3(40, 0, 0));
  Pump(30);
  Hit(a, bob, 100);
  ASSERT_TRUE(PumpUntil([&] {
    for (auto& g : clients)
      if (ShipOf(*g, bob)->currentHealth > full - 99 ||
          Vector3::Distance(ShipOf(*g, bob)->transform().position(), Ship(b)->transform().position()) > 1)
        return false;
    return true;
  })) << "the hit and the move did not reach every copy: " << ShipOf(a, bob)->currentHealth << " "
      << Vector3::Distance(ShipOf(a, bob)->transform().position(), Ship(b)->transform().position());
  ASSERT_GT(Vector3::Distance(Ship(b)->transform().position(), spawn), 20);

  // A cloak in Bob's online bag is a bag skill of his ship on every copy.
  std::shared_ptr<const Item> cloak;
  for (const auto& item : ItemManager::Instance(b.world)->items())
    if (item->name == "Cloak") cloak = item;
  ASSERT_NE(cloak, nullptr);
  if (Shown(b.world, "Canvas/MenuMusic/InventoryPanel/ResumeButton")) {
    ASSERT_TRUE(ui::Click(b.world, "Canvas/MenuMusic/InventoryPanel/ResumeButton"));
  }
  {
    World::Scope bs(b.world);
    ASSERT_TRUE(MPInventory::Instance(b.world)->Add(cloak));
  }
  auto bagSkill = [&](GameObject* ship) {
    return ship ? ship->GetComponent<AbilityManager>()->bagAbilities[0].m_skillPrefab.name : std::string();
  };
  ASSERT_TRUE(PumpUntil([&] { return bagSkill(&ShipOf(a, bob)->gameObject()) == "CloakSkill"; }))
      << "the bag skill did not reach Ann's copy";
  const std::vector<int> equipment = Ship(b)->GetComponent<EquipmentManager>()->EquipmentIndices();

  // A purchase spends on Bob's own copy alone.
  auto* stock = Ship(b)->GetComponent<ResourceStockHooks>();
  ASSERT_NE(stock, nullptr);
  const int metal = stock->RefinedMetal() - 100, mineral = stock->RefinedMineral() - 20;
  stock->SpendMetal(100);
  stock->SpendMineral(20);

  // While Bob is away the master's copy takes another hit; Bob's own copy never hears of it.
  const int actor = bob;
  Sever(b);
  Hit(a, bob, 60);
  ASSERT_TRUE(PumpUntil([&] { return !b.gm() || b.gm()->Rejoining(); }));
  ASSERT_TRUE(PumpUntil([&] {
    return b.gm() && Net(b).InRoom() && !b.gm()->Rejoining() && Net(a).CurrentRoom()->GetPlayer(actor) &&
           !Net(a).CurrentRoom()->GetPlayer(actor)->IsInactive() && Ship(b) &&
           Ship(b)->GetComponent<ShipCatchUp>()->caughtUp() == 1;
  }, std::chrono::seconds(20))) << "Bob's ship did not come back and catch up";
  ShipHealth* mine = Ship(b)->GetComponent<ShipHealth>();
  ShipHealth* masters = ShipOf(a, bob);
  const Vector3 away = masters->transform().position();  // where the others last saw it
  // Every copy regenerates on its own clock: a point apart at most.
  EXPECT_NEAR(mine->currentHealth, masters->currentHealth, 2);
  EXPECT_LT(mine->currentHealth, full - 130) << "both hits count on Bob's own copy";
  EXPECT_NEAR(HudHull(b), masters->currentHealth / full * 100, 1) << "Bob's HUD shows the master's hull";
  EXPECT_LT(Vector3::Distance(Ship(b)->transform().position(), away), 1) << "Bob's ship is where the others saw it";
  EXPECT_GT(Vector3::Distance(Ship(b)->transform().position(), spawn), 20) << "not at its spawn point";
  EXPECT_EQ(Ship(b)->GetComponent<ResourceStockHooks>()->RefinedMetal(), metal) << "Bob keeps what he spent";
  EXPECT_EQ(Ship(b)->GetComponent<ResourceStockHooks>()->RefinedMineral(), mineral);
  EXPECT_EQ(Ship(b)->GetComponent<EquipmentManager>()->EquipmentIndices(), equipment);
  EXPECT_EQ(bagSkill(Ship(b)), "CloakSkill") << "Bob's bag skill is on his ship again";
  EXPECT_EQ(bagSkill(&ShipOf(a, bob)->gameObject()), "CloakSkill");
  EXPECT_EQ(bagSkill(&ShipOf(c, bob)->gameObject()), "CloakSkill");
  Pump(30);
  EXPECT_LT(Vector3::Distance(ShipOf(c, bob)->transform().position(), away), 2) << "and it did not jump home";

  // A later kill: a hit that leaves little on every copy, then one that ends it everywhere.
  const float before = masters->currentHealth;
  Hit(a, bob, static_cast<int>(before) - 30);
  ASSERT_TRUE(PumpUntil([&] {
    for (auto& g : clients)
      if (ShipOf(*g, bob)->currentHealth > 40) return false;
    return true;
  })) << "the hit did not reach every copy";
  for (auto& g : clients) EXPECT_FALSE(ShipOf(*g, bob)->isDead);
  EXPECT_NEAR(mine->currentHealth, masters->currentHealth, 2);
  EXPECT_NEAR(HudHull(b), masters->currentHealth / full * 100, 1);
  Hit(a, bob, 60);
  ASSERT_TRUE(PumpUntil([&] {
    for (auto& g : clients)
      if (!ShipOf(*g, bob)->isDead) return false;
    return true;
  })) << "the kill is not decided the same everywhere";
}

TEST_F(Rejoin, AShipKilledWhileItsOwnerWasAwayComesBackDeadAndRespawnsWithTheOthers) {
  GameWorld& a = Join("Ann");
  GameWorld& b = Join("Bob");
  ReadyAndStart();
  const int bob = Net(b).LocalPlayer().ActorNumber();
  Sever(b);
  Hit(a, bob, 100000);
  ASSERT_TRUE(PumpUntil([&] { return ShipOf(a, bob)->isDead; }));
  ASSERT_TRUE(PumpUntil([&] {
    return b.gm() && Net(b).InRoom() && !b.gm()->Rejoining() && Ship(b) &&
           Ship(b)->GetComponent<ShipCatchUp>()->caughtUp() == 1;
  }, std::chrono::seconds(20))) << "Bob's ship did not come back and catch up";
  ShipHealth* mine = Ship(b)->GetComponent<ShipHealth>();
  ASSERT_TRUE(ShipOf(a, bob)->isDead) << "the respawn came before the rejoin: nothing left to test";
  EXPECT_TRUE(mine->isDead) << "Bob's own copy is dead as the master's";
  EXPECT_NEAR(mine->RespawnIn(), ShipOf(a, bob)->RespawnIn(), 0.5f);
  EXPECT_FALSE(mine->playerModel->activeSelf()) << "hidden while dead";
  ASSERT_TRUE(PumpUntil([&] { return !ShipOf(a, bob)->isDead; }, std::chrono::seconds(20)));
  EXPECT_TRUE(PumpUntil([&] { return !mine->isDead; }, std::chrono::milliseconds(500))) << "respawned with the master's copy";
  EXPECT_EQ(mine->currentHealth, static_cast<float>(mine->startingHealth));
}

TEST_F(Rejoin, AnOwnerAskingForItsShipInALoopGetsOneAnswerASecond) {
  GameWorld& a = Join("Ann");
  GameWorld& b = Join("Bob");
  ReadyAndStart();
  const int bob = Net(b).LocalPlayer().ActorNumber();
  auto* answers = ShipOf(a, bob)->GetComponent<ShipCatchUp>();
  auto ask = [&](int times) {
    World::Scope s(b.world);
    for (int i = 0; i < times; ++i) Ship(b)->GetComponent<NetView>()->RPC("VeskRpcAskShipState", NetTarget::MasterClient);
  };
  ask(20);
  Pump(20);
  EXPECT_EQ(answers->answered(), 1) << "twenty asks within a second, one answer";
  EXPECT_EQ(Ship(b)->GetComponent<ShipCatchUp>()->caughtUp(), 0) << "an owner that is not waiting takes nothing";
  Seconds(1.2f);
  ask(1);
  ASSERT_TRUE(PumpUntil([&] { return answers->answered() == 2; }));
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
