// The bases of an online match with two clients and a real vesk server on loopback: a beacon held
// by team 1 drains team 2's capture points to a victory seen alike on both clients, a drain from
// the client that is not the master is refused, and a load mined and refined by one ship gives
// the same load and stocks on both clients.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "game/ai/bases.h"
#include "game/ai/world_slider_bar.h"
#include "game/economy/mining.h"
#include "game/net/match_state.h"
#include "game/net/room_player.h"
#include "online_fixture.h"
#include "platform/core/log.h"
#include "platform/physics/rigidbody.h"
#include "platform/ui/slider.h"

namespace zeph {
namespace {

using test::GameWorld;
using test::kLobby;
namespace ui = test::ui;

class OnlineBases : public test::OnlineMatch {
 protected:
  // Ann (team 1, the master) and Bob (team 2) in a started match.
  void StartMatch() {
    Join("Ann");
    GameWorld& b = Join("Bob");
    ASSERT_TRUE(ui::Click(b.world, kLobby + "Slot4/PickButton (4)"));
    ASSERT_TRUE(PumpUntil([&] { return SlotName(*clients[0], 3) == "Bob"; }));
    ReadyAndStart();
  }
  GameWorld& Ann() { return *clients[0]; }
  GameWorld& Bob() { return *clients[1]; }
  static GameObject* Ship(GameWorld& g) { return ThirdPersonInput::LocalPlayerInstance(g.world); }
  static GameObject* Place(GameWorld& g, const std::string& path) { return g.world.Find("Planets/OnlineBases/" + path); }
  // Ticks every client while the owner holds its own ship at `at`, until done or the limit.
  bool HoldUntil(GameWorld& owner, Vector3 at, const std::function<bool()>& done,
                 std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      if (GameObject* ship = Ship(owner)) {
        ship->transform().SetPosition(at);
        if (auto* rb = ship->GetComponent<Rigidbody>()) rb->SetVelocity(Vector3::zero());
      }
      for (auto& c : clients) c->world.Tick(1.0f / 60.0f);
      if (done()) return true;
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  // The copy in g's World of the ship whose view id is viewId.
  static GameObject* ShipById(GameWorld& g, int viewId) {
    World::Scope s(g.world);
    NetView* v = NetView::Find(viewId);
    return v ? &v->gameObject() : nullptr;
  }
};

TEST_F(OnlineBases, ABeaconHeldByTeamOneDrainsTeamTwoToAVictoryOnBothClients) {
  StartMatch();
  for (GameWorld* g : {&Ann(), &Bob()}) {
    GameObject* beacon = Place(*g, "Beacons/Beacon1");
    ASSERT_NE(beacon, nullptr);
    EXPECT_TRUE(beacon->activeInHierarchy()) << "switched on by the command centre at the start";
  }
  MPGameManager* masterMatch = MPGameManager::Instance(Ann().world);
  MPGameManager* otherMatch = MPGameManager::Instance(Bob().world);
  {
    // A drain on the client that is not the master counts nothing and is logged once.
    LogCapture log;
    World::Scope s(Bob().world);
    otherMatch->RemoveRedPoints();
    otherMatch->RemoveRedPoints();
    EXPECT_EQ(otherMatch->RefusedDrains(), 2);
    EXPECT_EQ(log.Count("Capture point drain refused"), 1);
    EXPECT_EQ(otherMatch->RedCapturePoints, MPGameManager::kStartCapturePoints);
  }
  {
    World::Scope s(Ann().world);
    masterMatch->RedCapturePoints = 2;
  }
  ASSERT_TRUE(PumpUntil([&] { return otherMatch->RedCapturePoints == 2; })) << "the points reach the other client";
  const Vector3 at = Place(Ann(), "Beacons/Beacon1")->transform().position();
  Beacon* seenByBob = Place(Bob(), "Beacons/Beacon1")->GetComponent<Beacon>();
  bool bobSawTheCapture = false;
  ASSERT_TRUE(HoldUntil(Ann(), at, [&] {
    bobSawTheCapture = bobSawTheCapture || seenByBob->owningTeam == 1;
    return masterMatch->winningTeam == 1 && otherMatch->winningTeam == 1;
  }, std::chrono::seconds(90))) << "red points " << masterMatch->RedCapturePoints;
  EXPECT_TRUE(bobSawTheCapture) << "every client runs the capture for its display";
  // The beacon's own capture bars, in the world over it, show the hold on every client.
  for (GameWorld* g : {&Ann(), &Bob()}) {
    Beacon* b = Place(*g, "Beacons/Beacon1")->GetComponent<Beacon>();
    ASSERT_TRUE(b->blueSlider && b->redSlider);
    EXPECT_FLOAT_EQ(b->blueSlider->value, static_cast<float>(b->capturePoint));
    const auto* bar = b->blueSlider->GetComponent<WorldSliderBar>();
    ASSERT_NE(bar, nullptr);
    EXPECT_NEAR(bar->filled(), b->blueSlider->value / 100, 1e-4f);
    EXPECT_GT(bar->filled(), 0.5f);
    EXPECT_FLOAT_EQ(b->redSlider->GetComponent<WorldSliderBar>()->filled(), 0);
  }
  EXPECT_EQ(Place(Ann(), "Beacons/Beacon1")->GetComponent<Beacon>()->owningTeam, 1);
  EXPECT_EQ(masterMatch->RedCapturePoints, 0);
  EXPECT_EQ(masterMatch->BlueCapturePoints, MPGameManager::kStartCapturePoints);
  EXPECT_TRUE(PumpUntil([&] { return otherMatch->RedCapturePoints == 0; }));
  EXPECT_TRUE(Shown(Ann().world, "Canvas/MatchVictory"));
  EXPECT_TRUE(Shown(Bob().world, "Canvas/MatchDefeat"));
}

TEST_F(OnlineBases, ALoadMinedAndRefinedByOneShipIsTheSameOnBothClients) {
  StartMatch();
  GameObject* ship = Ship(Ann());
  ASSERT_NE(ship, nullptr);
  const int id = ship->GetComponent<NetView>()->ViewID();
  Mining* mine = ship->GetComponent<Mining>();
  ASSERT_NE(mine, nullptr);
  GameObject* copy = ShipById(Bob(), id);
  ASSERT_NE(copy, nullptr);
  Mining* theirs = copy->GetComponent<Mining>();
  ASSERT_NE(theirs, nullptr);
  {
    // Bob's client may not announce a load for Ann's ship: its own check refuses it, once logged.
    LogCapture log;
    World::Scope s(Bob().world);
    NetService& net = Bob().world.ctx<NetService>();
    const size_t before = net.RefusedCallCount();
    copy->GetComponent<NetView>()->RPC("VeskRpcMiningDone", NetTarget::All, 2);
    copy->GetComponent<NetView>()->RPC("VeskRpcRefined", NetTarget::All, 2, 400);
    EXPECT_EQ(net.RefusedCallCount(), before + 2);
    EXPECT_TRUE(log.Contains("refused: only"));
  }
  Pump(30);
  EXPECT_FALSE(mine->mined);
  EXPECT_FALSE(theirs->mined);
  EXPECT_EQ(mine->refinedMetal, 800);
  const Vector3 deposit = Place(Ann(), "Team1Base/Deposit")->transform().position();
  ASSERT_TRUE(HoldUntil(Ann(), deposit, [&] { return mine->mined && theirs->mined; })) << "progress " << mine->mineral;
  EXPECT_EQ(theirs->minedtype, mine->minedtype);
  EXPECT_EQ(theirs->crystal->activeSelf(), mine->crystal->activeSelf());
  EXPECT_EQ(theirs->ore->activeSelf(), mine->ore->activeSelf());
  const int kind = mine->minedtype;
  const int mineral = mine->refinedMineral, metal = mine->refinedMetal;
  const Vector3 refinery = Place(Ann(), "Team1Base/Refinery" + std::to_string(kind))->transform().position();
  // The deposit lies 6.5 units from the metal refinery, within reach of the ship's colliders:
  // fly clear of both first, as a pilot does, so the refinery's trigger is entered afresh.
  int away = 0;
  ASSERT_TRUE(HoldUntil(Ann(), deposit + (deposit - refinery).normalized() * 30, [&] { return ++away > 10; }));
  ASSERT_TRUE(HoldUntil(Ann(), refinery, [&] {
    return !mine->mined && !theirs->mined && theirs->refinedMineral + theirs->refinedMetal != mineral + metal;
  }));
  if (kind == 1) {
    EXPECT_GE(mine->refinedMineral - mineral, Mining::kMineralMin);
    EXPECT_LE(mine->refinedMineral - mineral, Mining::kMineralMax);
    EXPECT_EQ(mine->refinedMetal, metal);
  } else {
    EXPECT_GE(mine->refinedMetal - metal, Mining::kMetalMin);
    EXPECT_LE(mine->refinedMetal - metal, Mining::kMetalMax);
    EXPECT_EQ(mine->refinedMineral, mineral);
  }
  EXPECT_EQ(theirs->refinedMineral, mine->refinedMineral) << "the master's one draw on both clients";
  EXPECT_EQ(theirs->refinedMetal, mine->refinedMetal);
}

}  // namespace
}  // namespace zeph
