/*
 * Shared support for network tests: components turn callbacks and remote calls into text lines in
 * a log held by their world, and templates and clients supply the objects and connections. Remote
 * methods are registered by name during static initialisation. A Client prepares its world,
 * transport and recorder when constructed; Connect then starts the connection, and Pump ticks the
 * worlds to move it along. Tests can compare the logged lines as text, so changing a format here
 * can break them.
 */
#include "net_test_support.h"

#include <nlohmann/json.hpp>

#include "platform/engine/reflect.h"
#include "platform/engine/templates.h"
#include "platform/net/client/player.h"
#include "platform/net/client/transform_sync.h"

namespace zeph::test {

ZEPH_REFLECT(Recorder, Component)
ZEPH_REFLECT(Gun, Component)
ZEPH_REFLECT(Counter, Component, a, b, c)

namespace {
// The lambda runs once, for its registrations; the bool only gives it something to initialise.
// Each entry ties the name used on the wire side of RPC to a method and to the kind of sender
// declared for it.
[[maybe_unused]] const bool kRegistered = [] {
  NetRpc<Gun>::Register("VeskRpcFire", &Gun::VeskRpcFire, RpcSender::Owner);
  NetRpc<Gun>::Register("VeskRpcSyncVars", &Gun::VeskRpcSyncVars, RpcSender::Owner);
  NetRpc<Gun>::Register("VeskRpcSyncCountdown", &Gun::VeskRpcSyncCountdown, RpcSender::Master);
  NetRpc<Gun>::Register("VeskRpcActivateEngine", &Gun::VeskRpcActivateEngine, RpcSender::Owner);
  NetRpc<Gun>::Register("VeskRpcTeleportRequest", &Gun::VeskRpcTeleportRequest, RpcSender::Owner);
  NetRpc<Gun>::Register("VeskRpcLoadEquipments", &Gun::VeskRpcLoadEquipments, RpcSender::Owner);
  NetRpc<Gun>::Register("VeskRpcLists", &Gun::VeskRpcLists, RpcSender::Anyone);
  NetRpc<Gun>::Register("VeskRpcMark", &Gun::VeskRpcMark, RpcSender::Anyone);
  NetRpc<Gun>::Register("VeskRpcChain", &Gun::VeskRpcChain, RpcSender::Anyone);
  NetRpc<Gun>::Register("VeskRpcDeath", &Gun::VeskRpcDeath, RpcSender::Master);
  return true;
}();

// Joins the entries as "key=value" with commas, in the table's own order, for example "a=1,b=2".
// The comma goes in front of each entry but the first, and an empty table gives an empty string.
std::string Keys(const PropertyTable& t) {
  std::string s;
  for (const auto& [k, v] : t) s += (s.empty() ? "" : ",") + k + "=" + v.ToString();
  return s;
}
}  // namespace

// Searching backwards from position 0 can match only at the start, so "Mark" finds "Mark 1 from 2"
// but not a line with Mark further in. An empty prefix returns all lines.
std::vector<std::string> NetLog::With(std::string_view prefix) const {
  std::vector<std::string> out;
  for (const auto& l : lines)
    if (l.rfind(prefix, 0) == 0) out.push_back(l);
  return out;
}

// ---------------------------------------------------------------- Recorder

void Recorder::Add(std::string s) { world().ctx<NetLog>().Add(std::move(s)); }
void Recorder::OnConnectedToMaster() { Add("ConnectedToMaster"); }
void Recorder::OnDisconnected(DisconnectCause cause) {
  Add("Disconnected " + std::string(DisconnectCauseName(cause)));
}
void Recorder::OnJoinRandomFailed(int code, const std::string& message) {
  Add("JoinRandomFailed " + std::to_string(code) + " " + message);
}
void Recorder::OnCreateRoomFailed(int code, const std::string& message) {
  Add("CreateRoomFailed " + std::to_string(code) + " " + message);
}
void Recorder::OnJoinRoomFailed(int code, const std::string& message) {
  Add("JoinRoomFailed " + std::to_string(code) + " " + message);
}
void Recorder::OnCreatedRoom() { Add("CreatedRoom"); }
void Recorder::OnJoinedRoom() { Add("JoinedRoom"); }
void Recorder::OnLeftRoom() { Add("LeftRoom"); }
// The suffix is added only for a returning player, so actor 2 gives "PlayerEntered 2" or
// "PlayerEntered 2 rejoined".
void Recorder::OnPlayerEnteredRoom(Player& p) {
  Add("PlayerEntered " + std::to_string(p.ActorNumber()) + (p.HasRejoined() ? " rejoined" : ""));
}
void Recorder::OnPlayerLeftRoom(Player& p) {
  Add("PlayerLeft " + std::to_string(p.ActorNumber()) + (p.IsInactive() ? " inactive" : ""));
}
void Recorder::OnMasterClientSwitched(Player& p) { Add("MasterSwitched " + std::to_string(p.ActorNumber())); }
// Only the entries passed as changed are logged, not the player's whole table.
void Recorder::OnPlayerPropertiesUpdate(Player& p, const PropertyTable& changed) {
  Add("PlayerProps " + std::to_string(p.ActorNumber()) + " " + Keys(changed));
}
void Recorder::OnRoomPropertiesUpdate(const PropertyTable& changed) { Add("RoomProps " + Keys(changed)); }

// ---------------------------------------------------------------- Gun

void Gun::Add(std::string s) { world().ctx<NetLog>().Add(std::move(s)); }
// The caller passes just the weapon; info is not one of the call's arguments, which is why a
// mismatch warning lists this signature as (string).
void Gun::VeskRpcFire(const std::string& weapon, const NetMessageInfo& info) {
  Add("Fire " + weapon + " from " + std::to_string(info.senderActor));
}
void Gun::VeskRpcSyncVars(std::string name, int team, int index, int craft, int type) {
  Add(Format("SyncVars {0} {1} {2} {3} {4}", name, team, index, craft, type));
}
void Gun::VeskRpcSyncCountdown(float seconds) { Add(Format("Countdown {0}", seconds)); }
void Gun::VeskRpcActivateEngine(bool on) { Add(Format("Engine {0}", on)); }
void Gun::VeskRpcTeleportRequest(Vector3 p, Quaternion r, Vector3 cam) {
  // The empty fourth argument leaves a space at the end of the line, which an exact comparison has
  // to include.
  Add(Format("Teleport {0} {1} {2} {3}", NetValue(p).ToString(), NetValue(r).ToString(),
             NetValue(cam).ToString(), ""));
}
void Gun::VeskRpcLoadEquipments(const std::vector<int>& items) {
  Add("Equip " + NetValue(items).ToString());
}
void Gun::VeskRpcLists(const std::vector<std::string>& names, const std::vector<float>& values,
                       const std::vector<bool>& flags) {
  Add("Lists " + NetValue(names).ToString() + " " + NetValue(values).ToString() + " " +
      NetValue(flags).ToString());
}
void Gun::VeskRpcMark(int n, const NetMessageInfo& info) {
  Add("Mark " + std::to_string(n) + " from " + std::to_string(info.senderActor));
}
// Sends a second remote call from inside the first. Only the copy that owns the view sends it, so
// one Mark goes out instead of one from each client that ran Chain. Adding 100 links the two
// lines: Chain 1 leads to Mark 101.
void Gun::VeskRpcChain(int n) {
  Add("Chain " + std::to_string(n));
  if (NetView* v = GetComponent<NetView>(); v && v->IsMine()) v->RPC("VeskRpcMark", NetTarget::All, n + 100);
}
// The count is kept per Gun, while the log line does not tell which object died.
void Gun::VeskRpcDeath() {
  ++deaths;
  Add("Death");
}

// ---------------------------------------------------------------- Counter

void Counter::OnNetSerializeView(NetStream& stream, const NetMessageInfo&) {
  if (stream.IsWriting()) {
    ++writes;
    stream.SendNext(a);
    stream.SendNext(b);
    stream.SendNext(c);
  } else {
    ++reads;
    stream.ReceiveNext(a);
    stream.ReceiveNext(b);
    stream.ReceiveNext(c);
  }
}

// ---------------------------------------------------------------- templates

void AddTestTemplates(World& world) {
  // Malformed JSON makes parse throw, whereas a template that is refused returns a message, which
  // fails the test but lets the remaining templates load.
  auto add = [&](const char* name, const char* doc) {
    const std::string error = world.templates().Add(name, nlohmann::json::parse(doc), name);
    EXPECT_EQ(error, "") << name;
  };
  add("Ship", R"({"name": "Ship", "tag": "Team1",
    "components": [{"type": "NetView"}, {"type": "Gun"}, {"type": "NetTransformSync"}],
    "children": [{"name": "Model", "children": [{"name": "Engines"}]}, {"name": "HitBox"}]})");
  // Both the root and its child have a NetView and a Gun, so a single instance brings two views.
  add("Twin", R"({"name": "Twin", "components": [{"type": "NetView"}, {"type": "Gun"}],
    "children": [{"name": "Turret", "components": [{"type": "NetView"}, {"type": "Gun"}]}]})");
  // It has no NetView, so a network Instantiate of it is refused.
  add("Plain", R"({"name": "Plain", "components": [{"type": "Gun"}]})");
  // It has a NetView but no Gun, so a Gun call such as VeskRpcMark finds no component to run it.
  add("Scoreboard", R"({"name": "Scoreboard",
    "components": [{"type": "NetView", "synchronization": "Unreliable"},
                   {"type": "Counter"}]})");
}

// ---------------------------------------------------------------- clients

Client::Client(const std::shared_ptr<LocalRelayServer>& relay, std::string nick, uint64_t seed)
    : world(TestOptions(seed)), net(world.ctx<NetService>()), log(world.ctx<NetLog>()) {
  World::Scope scope(world);
  // The transport has to be set before Connect is called. Clients built with the same relay share
  // one server.
  net.SetTransportFactory(relay->Factory());
  net.SetGameVersion("1014");
  net.SetNickName(std::move(nick));
  AddTestTemplates(world);
  // The recorder exists before Connect, so connection callbacks are logged from the first one.
  world.CreateGameObject("Recorder")->AddComponent<Recorder>();
}

// The list must include this client, since Pump ticks only the worlds it is given. One round is
// expected to be enough to reach the master state.
void Client::Connect(std::vector<Client*> all) {
  EXPECT_TRUE(net.ConnectUsingSettings());
  Pump(all, 1);
  EXPECT_EQ(net.ConnectionState(), ClientState::ConnectedToMaster);
}

// Each round ticks every client once in list order: two rounds of A and B run A, B, A, B. What B
// sends during its tick can reach A's tick only in the next round, so exchanges may need several
// rounds.
void Pump(const std::vector<Client*>& clients, int rounds) {
  for (int r = 0; r < rounds; ++r)
    for (Client* c : clients) c->world.Tick(1.0f / 60.0f);
}

}  // namespace zeph::test
