// Bad input: a warning naming what was wrong, nothing changed, no crash.
#include <gtest/gtest.h>

#include <functional>

#include "net_test_support.h"
#include "platform/net/client/player.h"

namespace zeph::test {
namespace {

// The references point into the World that RunCase owns, so a Ctx must not outlive that run.
// Setups may replace ship, and it stays null in cases not marked offline.
struct Ctx {
  World& world;
  NetService& net;
  NetView* ship = nullptr;   // a networked ship (offline cases)
  NetView* scene = nullptr;  // a view placed in the scene with a fixed id
};

// setup may be empty and is then skipped, but act is called without a check, so each case needs
// one. Effects of setup appear in both runs and so cancel out; only those of act can make the
// snapshots differ.
struct BadCase {
  const char* name;
  bool offline;  // in the offline room, or never connected
  std::function<void(Ctx&)> setup;
  std::function<void(Ctx&)> act;
  const char* warning;  // text the warning must contain
};

// What a case may not change: objects, views, properties, and what the game saw happen.
struct Snapshot {
  size_t objects, views;
  PropertyTable player, room;
  std::vector<std::string> log;
  bool operator==(const Snapshot&) const = default;
};

// The tables and log lines are copied into the result because the World they come from is gone
// once RunCase returns. Outside a room there is no property table to read, so an empty one stands
// in for it.
Snapshot Take(Ctx& c) {
  return Snapshot{c.world.liveObjectCount(), c.net.viewCount(), c.net.LocalPlayer().CustomProperties(),
                  c.net.CurrentRoom() ? c.net.CurrentRoom()->CustomProperties() : PropertyTable{},
                  c.world.ctx<NetLog>().lines};
}

// The warning is matched as a part of the logged text, so a case may give a fragment such as "not
// in a room". Ids in the texts depend on RunCase: the scene view is given 5, and the ship is
// expected to get 1001. One case mixes a valid PlayerTeam with an unsupported pos, so the refusal
// must cover the whole call and not set PlayerTeam. The negative-size case is not marked offline
// because its setup enters offline mode and leaves the room by itself.
const std::vector<BadCase>& Cases() {
  static const std::vector<BadCase> cases = {
      {"call on a destroyed view", true, [](Ctx& c) { c.net.Destroy(c.ship); },
       [](Ctx& c) { c.ship->RPC("VeskRpcFire", NetTarget::All, "WeaponL"); },
       "Remote call \"VeskRpcFire\" on the destroyed view 1001 ('Ship') dropped"},
      {"destroy a destroyed view", true, [](Ctx& c) { c.net.Destroy(c.ship); },
       [](Ctx& c) { c.net.Destroy(c.ship); }, "Destroy: view 1001 ('Ship') is already destroyed"},
      {"call before joining a room", false, nullptr,
       [](Ctx& c) { c.scene->RPC("VeskRpcMark", NetTarget::All, 1); },
       "Remote call \"VeskRpcMark\" on view 5 dropped: not in a room (state PeerCreated)"},
      {"via-server call before joining a room", false, nullptr,
       [](Ctx& c) { c.scene->RPC("VeskRpcMark", NetTarget::AllViaServer, 1); }, "not in a room"},
      {"instantiate an unknown template", true, nullptr,
       [](Ctx& c) { EXPECT_EQ(c.net.Instantiate("Shipp", {}, Quaternion::identity()), nullptr); },
       "Cannot instantiate \"Shipp\": no template of that name"},
      {"instantiate an unknown room object", true, nullptr,
       [](Ctx& c) { EXPECT_EQ(c.net.InstantiateRoomObject("../Ship", {}, Quaternion::identity()), nullptr); },
       "Cannot instantiate \"../Ship\": no template of that name"},
      {"instantiate before joining a room", false, nullptr,
       [](Ctx& c) { EXPECT_EQ(c.net.Instantiate("Ship", {}, Quaternion::identity()), nullptr); },
       "Cannot instantiate \"Ship\": not in a room (state PeerCreated)"},
      {"instantiate a template without a NetView", true, nullptr,
       [](Ctx& c) { EXPECT_EQ(c.net.Instantiate("Plain", {}, Quaternion::identity()), nullptr); },
       "Cannot instantiate \"Plain\": the template has no NetView"},
      {"player property of an unsupported type", true, nullptr,
       [](Ctx& c) { EXPECT_FALSE(c.net.LocalPlayer().SetCustomProperties({{"PlayerTeam", 2}, {"pos", Vector3(1, 2, 3)}})); },
       "SetCustomProperties of player 1 refused: property \"pos\" has the unsupported type Vector3"},
      {"player property of an unsupported type outside a room", false, nullptr,
       [](Ctx& c) { EXPECT_FALSE(c.net.LocalPlayer().SetCustomProperties({{"rot", Quaternion::identity()}})); },
       "property \"rot\" has the unsupported type Quaternion"},
      {"room property of an unsupported type", true, nullptr,
       [](Ctx& c) { EXPECT_FALSE(c.net.CurrentRoom()->SetCustomProperties({{"spawn", Vector3(0, 1, 0)}})); },
       "Room SetCustomProperties refused: property \"spawn\" has the unsupported type Vector3"},
      {"property with an empty key", true, nullptr,
       [](Ctx& c) { EXPECT_FALSE(c.net.LocalPlayer().SetCustomProperties({{"", 1}})); },
       "a property has an empty key"},
      {"unknown remote call", true, nullptr,
       [](Ctx& c) { EXPECT_FALSE(c.ship->RPC("VeskRpcFly", NetTarget::All)); },
       "Remote call \"VeskRpcFly\" on view 1001 dropped: no method of that name is registered"},
      {"remote call with wrong argument kinds", true, nullptr,
       [](Ctx& c) { EXPECT_FALSE(c.ship->RPC("VeskRpcFire", NetTarget::All, 5)); },
       "Remote call \"VeskRpcFire\" on view 1001 dropped: arguments (int) fit none of (string)"},
      {"remote call with too few arguments", true, nullptr,
       [](Ctx& c) { EXPECT_FALSE(c.ship->RPC("VeskRpcSyncVars", NetTarget::AllBuffered, "Ann")); },
       "arguments (string) fit none of (string, int, int, int, int)"},
      {"remote call on an object without that method", true,
       [](Ctx& c) { c.ship = c.net.InstantiateRoomObject("Scoreboard", {}, Quaternion::identity())->GetComponent<NetView>(); },
       [](Ctx& c) { c.ship->RPC("VeskRpcMark", NetTarget::All, 1); },
       "Remote call \"VeskRpcMark\" dropped: no component of 'Scoreboard' (view 999) has it"},
      {"destroy an object without a NetView", true,
       nullptr, [](Ctx& c) { EXPECT_FALSE(c.net.Destroy(c.world.Find("Recorder"))); },
       "Destroy: 'Recorder' has no NetView"},
      {"destroy nothing", true, nullptr, [](Ctx& c) { EXPECT_FALSE(c.net.Destroy(static_cast<GameObject*>(nullptr))); },
       "Destroy: no object given"},
      {"room with a negative size", false, [](Ctx& c) { c.net.SetOfflineMode(true); c.net.LeaveRoom(false); },
       [](Ctx& c) { EXPECT_FALSE(c.net.CreateRoom("Room 1", -1)); },
       "CreateRoom \"Room 1\" refused: maxPlayers -1 is negative"},
      {"join before connecting", false, nullptr, [](Ctx& c) { EXPECT_FALSE(c.net.JoinRandomRoom()); },
       "JoinRandomRoom refused: not ready for matchmaking (state PeerCreated)"},
  };
  return cases;
}

// Runs a case in a fresh World: its setup, then (when act) its bad call in the same frame, then
// two frames. The same run without the bad call is the measure of "nothing changed".
Snapshot RunCase(const BadCase& k, bool act, LogCapture* log) {
  World world(TestOptions());
  // Declared after world, so the scope ends before the World is destroyed.
  World::Scope scope(world);
  NetService& net = world.ctx<NetService>();
  // The templates must be in place before the ship is instantiated by name below.
  AddTestTemplates(world);
  // The recorder is added before any network activity so that its callbacks reach the log. One
  // case also looks it up by name as an object without a NetView.
  world.CreateGameObject("Recorder")->AddComponent<Recorder>();
  Ctx c{world, net};
  GameObject* placed = world.CreateGameObject("Lobby");
  // The Gun provides VeskRpcMark, so calls on the scene view before joining are dropped for the
  // missing room and not for a missing method.
  placed->AddComponent<Gun>();
  c.scene = placed->AddComponent<NetView>();
  // The id is set before registration, and the expected warnings name this view as 5.
  c.scene->viewID = 5;
  net.RegisterView(*c.scene);
  world.Run(1);
  if (k.offline) {
    // Offline mode comes first because Instantiate is refused outside a room.
    net.SetOfflineMode(true);
    c.ship = net.Instantiate("Ship", {}, Quaternion::identity())->GetComponent<NetView>();
  }
  // Setup runs after the ship exists, since some cases destroy it or swap it for another object.
  if (k.setup) k.setup(c);
  if (act) {
    // The log is shared with the control run and setup may warn too, so only the growth across the
    // bad call counts.
    const int before = log->Warnings();
    k.act(c);
    EXPECT_GT(log->Warnings(), before) << "no warning";
  }
  // Destruction is deferred to a tick, so effects that a bad call had queued show up in the
  // snapshot only after further frames. The control run gets the same two.
  world.Run(2);
  return Take(c);
}

TEST(BadInputTest, EachCaseWarnsNamingTheProblemAndChangesNothing) {
  for (const BadCase& k : Cases()) {
    SCOPED_TRACE(k.name);
    LogCapture log;
    // The control run does all but the bad call, so the expected state need not be written out for
    // each case.
    const Snapshot control = RunCase(k, false, &log);
    const Snapshot bad = RunCase(k, true, &log);
    EXPECT_TRUE(log.Contains(k.warning));
    // The parts are compared one by one, so a failure tells which of them changed.
    EXPECT_EQ(bad.objects, control.objects);
    EXPECT_EQ(bad.views, control.views);
    EXPECT_TRUE(bad.player == control.player);
    EXPECT_TRUE(bad.room == control.room);
    EXPECT_EQ(bad.log, control.log);
  }
}

}  // namespace
}  // namespace zeph::test
