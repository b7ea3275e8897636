// The service in offline mode: one player, master client, a room at once, everything local.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "net_test_support.h"
#include "platform/engine/reflect.h"
#include "platform/engine/storage/settings_store.h"
#include "platform/engine/templates.h"
#include "platform/net/client/player.h"

namespace zeph::test {

// What a networked object's own components see at Awake.
class Probe : public Component {
 public:
  void Awake() override {
    NetView* v = GetComponent<NetView>();
    // -1 means no NetView was found, while the initial 0 would remain if Awake had not run;
    // neither can be mistaken for a real id such as 1001.
    viewIdAtAwake = v ? v->ViewID() : -1;
    mineAtAwake = v && v->IsMine();
  }
  int viewIdAtAwake = 0;
  bool mineAtAwake = false;
};
ZEPH_REFLECT(Probe, Component)

namespace {

// Gives tests a World with the test templates and one Recorder. Tests act through net, let Frames
// deliver what is pending, then compare log with the exact lines expected, so an extra or
// reordered callback fails as well as an absent one.
class OfflineTest : public WorldTest {
 protected:
  // net and log are references into the World's context, so they are valid just as long as world,
  // which the base class has built before these initialisers run.
  OfflineTest() : net(world.ctx<NetService>()), log(world.ctx<NetLog>()) {
    AddTestTemplates(world);
    world.templates().Add("Probe", nlohmann::json::parse(R"({"name": "Probe",
        "components": [{"type": "NetView"}, {"type": "Probe"}, {"type": "Gun"}]})"), "probe");
    recorder = world.CreateGameObject("Recorder")->AddComponent<Recorder>();
  }
  // Enters the offline room and uses one frame to deliver ConnectedToMaster, CreatedRoom and
  // JoinedRoom, then drops those lines so that a test's log starts empty. A failing ASSERT here
  // leaves this helper but not the calling test.
  void GoOffline() {
    ASSERT_TRUE(net.SetOfflineMode(true));
    Frames(1);
    log.lines.clear();
  }
  // Returns null if nothing was instantiated. In a fresh offline room the first view gets id 1001,
  // actor 1 times 1000 plus 1, which several tests use as a literal.
  NetView* Spawn(const char* name = "Ship") {
    GameObject* go = net.Instantiate(name, {1, 2, 3}, Quaternion::Euler(0, 90, 0));
    return go ? go->GetComponent<NetView>() : nullptr;
  }
  NetService& net;
  NetLog& log;
  Recorder* recorder = nullptr;
};

// State and callbacks are checked apart: the room, player and master client can be read as soon as
// SetOfflineMode returns, but the three callbacks are queued until a frame runs.
TEST_F(OfflineTest, OfflineModeIsInARoomAtOnceAndCallsBackAtTheNextFrame) {
  EXPECT_EQ(net.ConnectionStateName(), "PeerCreated");
  EXPECT_FALSE(net.IsConnected());
  ASSERT_TRUE(net.SetOfflineMode(true));
  EXPECT_TRUE(net.OfflineMode());
  EXPECT_TRUE(net.IsConnected());
  EXPECT_TRUE(net.InRoom());
  EXPECT_EQ(net.ConnectionStateName(), "Joined");
  EXPECT_EQ(net.LocalPlayer().ActorNumber(), 1);
  EXPECT_TRUE(net.IsMasterClient());
  EXPECT_TRUE(net.LocalPlayer().IsMasterClient());
  EXPECT_TRUE(net.LocalPlayer().IsLocal());
  ASSERT_EQ(net.PlayerList().size(), 1u);
  EXPECT_EQ(net.PlayerList()[0], &net.LocalPlayer());
  EXPECT_TRUE(net.PlayerListOthers().empty());
  EXPECT_EQ(net.MasterClient(), &net.LocalPlayer());
  ASSERT_NE(net.CurrentRoom(), nullptr);
  EXPECT_EQ(net.CurrentRoom()->Name(), "OfflineRoom");
  EXPECT_EQ(net.CurrentRoom()->PlayerCount(), 1);
  EXPECT_TRUE(log.lines.empty()) << "callbacks wait for the frame";
  Frames(1);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"ConnectedToMaster", "CreatedRoom", "JoinedRoom"}));
}

// The game's handler asks for a random room whenever it reaches the master server.
class JoinOnConnect : public NetBehaviour {
 public:
  void OnConnectedToMaster() override { joinAnswer = NetService::Get().JoinRandomRoom(); }
  // Starts as true so that a false afterwards shows both that the handler ran and that the request
  // was turned down.
  bool joinAnswer = true;
};

// By the time ConnectedToMaster is delivered the service is already in OfflineRoom, so a handler
// written for online matchmaking gets false, with no warning and no change of room.
TEST_F(OfflineTest, JoinRandomRoomInsideTheOfflineRoomChangesNothing) {
  auto* j = world.CreateGameObject("Join")->AddComponent<JoinOnConnect>();
  LogCapture capture;
  GoOffline();
  EXPECT_FALSE(j->joinAnswer);
  EXPECT_TRUE(net.InRoom());
  EXPECT_EQ(capture.Warnings(), 0);
  EXPECT_FALSE(net.CreateRoom("Room 1234", 6));
  EXPECT_EQ(net.CurrentRoom()->Name(), "OfflineRoom");
}

// LeaveRoom changes the state and clears the look-ups before it returns; destruction of the object
// and the LeftRoom and ConnectedToMaster callbacks come with the next frame.
TEST_F(OfflineTest, LeavingRemovesNetworkedObjectsAndAnotherRoomCanBeCreated) {
  GoOffline();
  NetView* ship = Spawn();
  ASSERT_NE(ship, nullptr);
  // A Ref turns false once its object is destroyed, so it can still be asked after the frame, when
  // the raw ship pointer must not be used.
  Ref<GameObject> shipObject = &ship->gameObject();
  ASSERT_TRUE(net.LeaveRoom(false));
  EXPECT_FALSE(net.InRoom());
  EXPECT_EQ(net.ConnectionState(), ClientState::ConnectedToMaster);
  EXPECT_EQ(net.FindView(1001), nullptr);
  EXPECT_EQ(net.CurrentRoom(), nullptr);
  EXPECT_EQ(net.LocalPlayer().ActorNumber(), -1);
  Frames(1);
  EXPECT_FALSE(shipObject);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"LeftRoom", "ConnectedToMaster"}));
  EXPECT_FALSE(net.LeaveRoom(true)) << "nothing to leave";

  ASSERT_TRUE(net.CreateRoom("Room 4321", 6));
  ASSERT_TRUE(net.InRoom());
  EXPECT_EQ(net.CurrentRoom()->Name(), "Room 4321");
  EXPECT_EQ(net.CurrentRoom()->MaxPlayers(), 6);
  EXPECT_TRUE(net.CurrentRoom()->IsOpen());
  EXPECT_TRUE(net.CurrentRoom()->IsVisible());
}

// Offline, both ways out are immediate: SetOfflineMode(false) and Disconnect end the connection
// and offline mode together. The ship goes with the session, at the next frame.
TEST_F(OfflineTest, SwitchingOfflineOffOrDisconnectingEndsTheSession) {
  GoOffline();
  Ref<GameObject> ship = &Spawn()->gameObject();
  EXPECT_TRUE(net.SetOfflineMode(false));
  EXPECT_FALSE(net.OfflineMode());
  EXPECT_FALSE(net.IsConnected());
  EXPECT_EQ(net.ConnectionStateName(), "Disconnected");
  Frames(1);
  EXPECT_FALSE(ship);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"Disconnected DisconnectByClientLogic"}));

  // Single-player start: disconnect, wait while connected, switch offline mode on.
  ASSERT_TRUE(net.SetOfflineMode(true));
  net.Disconnect();
  EXPECT_FALSE(net.IsConnected()) << "offline, the disconnection is immediate";
  EXPECT_FALSE(net.OfflineMode());
  ASSERT_TRUE(net.SetOfflineMode(true));
  EXPECT_NE(Spawn(), nullptr);
}

// Ids and ownership must be set before Awake runs, because components may read them there. Ids
// count up within the actor's block: two Probes take 1001 and 1002, then the two views of Twin
// take 1003 and 1004.
TEST_F(OfflineTest, InstantiatedViewsHaveTheirIdsAndOwnerBeforeAwake) {
  GoOffline();
  GameObject* a = net.Instantiate("Probe", {1, 2, 3}, Quaternion::Euler(0, 90, 0));
  GameObject* b = net.Instantiate("Probe", {}, Quaternion::identity());
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->GetComponent<Probe>()->viewIdAtAwake, 1001);
  EXPECT_TRUE(a->GetComponent<Probe>()->mineAtAwake);
  EXPECT_EQ(b->GetComponent<Probe>()->viewIdAtAwake, 1002);
  NetView* v = a->GetComponent<NetView>();
  EXPECT_EQ(v->ViewID(), 1001);
  EXPECT_EQ(v->OwnerActorNr(), 1);
  EXPECT_EQ(v->CreatorActorNr(), 1);
  EXPECT_EQ(v->Owner(), &net.LocalPlayer());
  EXPECT_TRUE(v->IsMine());
  EXPECT_FALSE(v->IsRoomView());
  EXPECT_FALSE(v->IsSceneView());
  EXPECT_EQ(v->TemplateName(), "Probe");
  EXPECT_EQ(a->name(), "Probe");
  EXPECT_EQ(a->transform().position(), Vector3(1, 2, 3));
  EXPECT_EQ(a->transform().rotation(), Quaternion::Euler(0, 90, 0));

  // Every view of the template, in hierarchy order; room objects from the top of 1..999.
  GameObject* twin = net.Instantiate("Twin", {}, Quaternion::identity());
  auto views = twin->GetComponentsInChildren<NetView>();
  ASSERT_EQ(views.size(), 2u);
  EXPECT_EQ(views[0]->ViewID(), 1003);
  EXPECT_EQ(views[1]->ViewID(), 1004);
  // Room objects draw from a separate block counted downwards, so this first one gets 999 and
  // leaves the actor's sequence alone.
  GameObject* room = net.InstantiateRoomObject("Ship", {}, Quaternion::identity(), {NetValue(7)});
  NetView* rv = room->GetComponent<NetView>();
  EXPECT_EQ(rv->ViewID(), 999);
  EXPECT_EQ(rv->OwnerActorNr(), 0);
  EXPECT_TRUE(rv->IsRoomView());
  EXPECT_TRUE(rv->IsMine()) << "the master client decides for room objects";
  // With owner number 0 there is no owning actor, so Owner() answers with the master client, here
  // the local player.
  EXPECT_EQ(rv->Owner(), &net.LocalPlayer());
  EXPECT_EQ(rv->InstantiationData(), (std::vector<NetValue>{7}));
}

// The view table and the objects end at different moments: Destroy through the service removes the
// ids at once, while the objects last until the frame ends.
TEST_F(OfflineTest, ViewsAreFoundByIdUntilDestroyedThroughTheService) {
  GoOffline();
  NetView* ship = Spawn();
  NetView* twin = Spawn("Twin");
  EXPECT_EQ(NetView::Find(1001), ship);
  EXPECT_EQ(NetView::Find(1002), twin);
  NetView* turret = NetView::Find(1003);
  ASSERT_NE(turret, nullptr);
  EXPECT_EQ(turret->gameObject().name(), "Turret");
  EXPECT_EQ(NetView::Get(turret->gameObject()), turret);
  // Model/Engines has no view of its own, so Get has to climb to the parent that carries one.
  EXPECT_EQ(NetView::Get(*ship->gameObject().transform().Find("Model/Engines")), ship);
  EXPECT_EQ(NetView::Find(4242), nullptr);
  EXPECT_EQ(net.viewCount(), 3u);

  Ref<GameObject> twinObject = &twin->gameObject();
  ASSERT_TRUE(net.Destroy(&twin->gameObject()));
  EXPECT_EQ(NetView::Find(1002), nullptr) << "gone from look-ups at once";
  EXPECT_EQ(NetView::Find(1003), nullptr) << "with its child views";
  EXPECT_TRUE(twin->IsDestroyed());
  EXPECT_TRUE(twinObject) << "the object itself goes at the end of the frame";
  Frames(1);
  EXPECT_FALSE(twinObject);
  EXPECT_EQ(net.viewCount(), 1u);

  // Destroyed by the World directly: the view leaves the table with it.
  world.Destroy(&ship->gameObject());
  Frames(1);
  EXPECT_EQ(NetView::Find(1001), nullptr);
}

// Registration is first come, first kept. A second call under the same name still returns true, so
// the result tells that the template exists, not that this source was used.
TEST_F(OfflineTest, TemplatesRegisterOnceUnderTheirName) {
  GoOffline();
  GameObject* source = world.CreateGameObject("Fighter");
  source->AddComponent<NetView>();
  source->SetTag("Team2");
  EXPECT_FALSE(net.HasTemplate("Fighter"));
  EXPECT_TRUE(net.UsesDefaultTemplateTable());
  EXPECT_TRUE(net.RegisterTemplate("Fighter", *source));
  EXPECT_TRUE(net.HasTemplate("Fighter"));
  EXPECT_TRUE(world.templates().Contains("Fighter"));

  GameObject* other = world.CreateGameObject("Other");
  other->AddComponent<NetView>();
  other->SetTag("Team1");
  EXPECT_TRUE(net.RegisterTemplate("Fighter", *other)) << "present afterwards";
  GameObject* f = net.InstantiateRoomObject("Fighter", {}, Quaternion::identity());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->tag(), "Team2") << "the first registration stays";
  EXPECT_EQ(f->name(), "Fighter");
}

// Seven calls show three paths. All, AllBuffered and MasterClient run inside RPC, so 2, 4 and 5
// come first; the ViaServer kinds wait for the frame, giving 1 then 3; Others and OthersBuffered
// have nobody to reach, so 6 and 7 do not appear.
TEST_F(OfflineTest, AllRunsBeforeReturningAndViaServerAtTheNextFrameInOrder) {
  GoOffline();
  NetView* v = Spawn();
  ASSERT_TRUE(v->RPC("VeskRpcMark", NetTarget::AllViaServer, 1));
  ASSERT_TRUE(v->RPC("VeskRpcMark", NetTarget::All, 2));
  EXPECT_EQ(log.With("Mark"), (std::vector<std::string>{"Mark 2 from 1"})) << "All ran inside RPC";
  ASSERT_TRUE(v->RPC("VeskRpcMark", NetTarget::AllBufferedViaServer, 3));
  ASSERT_TRUE(v->RPC("VeskRpcMark", NetTarget::AllBuffered, 4));
  ASSERT_TRUE(v->RPC("VeskRpcMark", NetTarget::MasterClient, 5));
  ASSERT_TRUE(v->RPC("VeskRpcMark", NetTarget::Others, 6));
  ASSERT_TRUE(v->RPC("VeskRpcMark", NetTarget::OthersBuffered, 7));
  EXPECT_EQ(log.With("Mark"), (std::vector<std::string>{"Mark 2 from 1", "Mark 4 from 1", "Mark 5 from 1"}));
  Frames(1);
  EXPECT_EQ(log.With("Mark"), (std::vector<std::string>{"Mark 2 from 1", "Mark 4 from 1", "Mark 5 from 1",
                                                         "Mark 1 from 1", "Mark 3 from 1"}));
  Frames(2);
  EXPECT_EQ(log.With("Mark").size(), 5u) << "nobody else to run Others";
}

// No frame is needed, since the calls here use All or AllBuffered and run before RPC returns. The
// log compares text, so it checks values and argument order as well as arrival.
TEST_F(OfflineTest, EveryArgumentKindArrives) {
  GoOffline();
  NetView* v = Spawn();
  v->RPC("VeskRpcFire", NetTarget::All, "WeaponR");
  v->RPC("VeskRpcSyncVars", NetTarget::AllBuffered, std::string("Ann"), 2, 4, 1, 0);
  v->RPC("VeskRpcSyncCountdown", NetTarget::All, 9);  // int into a float parameter
  v->RPC("VeskRpcActivateEngine", NetTarget::All, true);
  v->RPC("VeskRpcTeleportRequest", NetTarget::All, Vector3(1, 2, 3), Quaternion::identity(), Vector3(0, 5, 0));
  v->RPC("VeskRpcLoadEquipments", NetTarget::AllBuffered, std::vector<int>{3, -1, 7, -1, 2});
  v->RPC("VeskRpcLists", NetTarget::All, std::vector<std::string>{"a", "b"}, std::vector<float>{0.5f},
         std::vector<bool>{true});
  v->RPC("VeskRpcDeath", NetTarget::All);
  EXPECT_EQ(log.lines, (std::vector<std::string>{
                           "Fire WeaponR from 1",
                           "SyncVars Ann 2 4 1 0",
                           "Countdown 9",
                           "Engine True",
                           "Teleport (1, 2, 3) (0, 0, 0, 1) (0, 5, 0) ",
                           "Equip [3, -1, 7, -1, 2]",
                           "Lists [\"a\", \"b\"] [0.5] [true]",
                           "Death",
                       }));
}

// Chain sends Mark with 1 + 100 = 101. Both lines are there when the outer RPC returns, with no
// frame run, and Chain's line comes first.
TEST_F(OfflineTest, ACallMadeInsideAHandlerRunsAfterIt) {
  GoOffline();
  NetView* v = Spawn();
  v->RPC("VeskRpcChain", NetTarget::All, 1);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"Chain 1", "Mark 101 from 1"}));
}

// Values are readable right after they are set, while callbacks wait for the frame. Four sets give
// four callbacks in the order made, not one merged update.
TEST_F(OfflineTest, PropertiesChangeAtOnceAndCallBackWithTheChangedKeys) {
  GoOffline();
  Player& me = net.LocalPlayer();
  EXPECT_EQ(me.GetPlayerNumber(), -1);
  ASSERT_TRUE(me.SetPlayerNumber(0));
  EXPECT_EQ(me.GetPlayerNumber(), 0) << "readable straight after setting";
  ASSERT_TRUE(me.SetCustomProperties({{"PlayerTeam", 1}, {"IsPlayerReady", true}}));
  EXPECT_EQ(*me.CustomProperties().Get<int>("PlayerTeam"), 1);
  // A null value removes the key, yet the callback still reports it as null so listeners learn of
  // the removal.
  ASSERT_TRUE(me.SetCustomProperties({{"IsPlayerReady", nullptr}}));
  EXPECT_FALSE(me.CustomProperties().Contains("IsPlayerReady"));
  ASSERT_TRUE(net.CurrentRoom()->SetCustomProperties({{"capture", std::vector<int>{100, 100}}}));
  EXPECT_TRUE(log.lines.empty());
  Frames(1);
  // Within one update the keys are listed by name, so IsPlayerReady comes before PlayerTeam though
  // it was given second. The player number travels as the property pNr.
  EXPECT_EQ(log.lines, (std::vector<std::string>{"PlayerProps 1 pNr=0",
                                                 "PlayerProps 1 IsPlayerReady=true,PlayerTeam=1",
                                                 "PlayerProps 1 IsPlayerReady=null",
                                                 "RoomProps capture=[100, 100]"}));
  EXPECT_EQ(*net.CurrentRoom()->CustomProperties().Get<std::vector<int>>("capture"),
            (std::vector<int>{100, 100}));
  net.CurrentRoom()->SetIsOpen(false);
  EXPECT_FALSE(net.CurrentRoom()->IsOpen());
  EXPECT_TRUE(net.CurrentRoom()->IsVisible());
}

TEST_F(OfflineTest, APlayersTagObjectIsAWeakReference) {
  GoOffline();
  NetView* ship = Spawn();
  Player& me = net.LocalPlayer();
  EXPECT_EQ(me.TagObject(), nullptr);
  me.SetTagObject(&ship->gameObject());
  EXPECT_EQ(me.TagObjectAs<GameObject>(), &ship->gameObject());
  // The typed getter answers null when the tag is of another type: here it holds a GameObject, not
  // a Component.
  EXPECT_EQ(me.TagObjectAs<Component>(), nullptr);
  net.Destroy(ship);
  Frames(1);
  EXPECT_EQ(me.TagObject(), nullptr) << "no dangling pointer once the ship is gone";
}

// A nickname and number set before there is a room are kept on the local player, and joining must
// not reset them.
TEST_F(OfflineTest, LocalPropertiesAndNicknameTravelWithTheJoin) {
  net.SetNickName("Ann");
  ASSERT_TRUE(net.LocalPlayer().SetPlayerNumber(3));
  EXPECT_TRUE(log.lines.empty()) << "outside a room nothing calls back";
  GoOffline();
  EXPECT_EQ(net.LocalPlayer().GetPlayerNumber(), 3);
  EXPECT_EQ(net.LocalPlayer().NickName(), "Ann");
  EXPECT_EQ(net.NickName(), "Ann");
}

TEST_F(OfflineTest, CallbacksReachTargetsOnlyWhileEnabled) {
  struct Plain : NetCallbacks {
    int joined = 0;
    void OnJoinedRoom() override { ++joined; }
  };
  auto plain = std::make_unique<Plain>();
  net.AddCallbackTarget(plain.get());
  net.AddCallbackTarget(plain.get());  // once only
  // Disabled before the session starts, so the log must stay empty even though the plain target
  // hears the join.
  recorder->SetEnabled(false);
  ASSERT_TRUE(net.SetOfflineMode(true));
  Frames(1);
  EXPECT_EQ(plain->joined, 1);
  EXPECT_TRUE(log.lines.empty());
  // Destruction must take the target off the service's list, or the LeftRoom event below would
  // call into freed memory.
  plain.reset();  // unregisters itself
  recorder->SetEnabled(true);
  net.LeaveRoom(false);
  Frames(1);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"LeftRoom", "ConnectedToMaster"}));
}

// Removes itself and adds a newcomer while the service walks its targets.
class SelfRemover : public NetCallbacks {
 public:
  // Must be set before the event arrives, since the handler registers it without a check.
  NetCallbacks* newcomer = nullptr;
  int calls = 0;
  void OnConnectedToMaster() override {
    ++calls;
    NetService::Get().RemoveCallbackTarget(this);
    NetService::Get().AddCallbackTarget(newcomer);
  }
};

// The list of targets changes while it is being walked. The remover hears just the first event;
// its newcomer misses that one and starts with the next, so connected stays 0 and joined reaches
// 1.
TEST_F(OfflineTest, TargetsMayRegisterAndUnregisterInsideACallback) {
  struct Counting : NetCallbacks {
    int connected = 0, joined = 0;
    void OnConnectedToMaster() override { ++connected; }
    void OnJoinedRoom() override { ++joined; }
  } counting;
  SelfRemover remover;
  remover.newcomer = &counting;
  net.AddCallbackTarget(&remover);
  ASSERT_TRUE(net.SetOfflineMode(true));
  Frames(1);
  EXPECT_EQ(remover.calls, 1);
  EXPECT_EQ(counting.connected, 0) << "a target added by a callback starts with the next event";
  EXPECT_EQ(counting.joined, 1);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"ConnectedToMaster", "CreatedRoom", "JoinedRoom"}));
}

// Connecting without a transport fails in two steps: the call returns false and logs a message,
// but the state stays ConnectingToMaster until the next frame brings the Disconnected callback.
TEST_F(OfflineTest, ServerAddressIsASettingAndConnectingNeedsATransport) {
  EXPECT_EQ(net.ServerAddress(), "127.0.0.1:5055");
  net.SetServerAddress("10.0.0.7:6000");
  EXPECT_EQ(world.settings().GetString("VeskServerAddress"), "10.0.0.7:6000");
  EXPECT_EQ(net.ServerAddress(), "10.0.0.7:6000");
  net.SetGameVersion("1014");
  EXPECT_EQ(net.GameVersion(), "1014");
  LogCapture capture;
  EXPECT_FALSE(net.ConnectUsingSettings());
  EXPECT_TRUE(capture.Contains("no online transport for 10.0.0.7:6000"));
  EXPECT_EQ(net.ConnectionStateName(), "ConnectingToMaster");
  Frames(1);
  EXPECT_EQ(net.ConnectionStateName(), "Disconnected");
  EXPECT_EQ(log.lines, (std::vector<std::string>{"Disconnected ExceptionOnConnect"}));
  // Offline mode and ConnectUsingSettings exclude each other.
  ASSERT_TRUE(net.SetOfflineMode(true));
  EXPECT_FALSE(net.ConnectUsingSettings());
  EXPECT_TRUE(capture.Contains("offline mode is on"));
}

}  // namespace
}  // namespace zeph::test
