/*
 * Runs a room server inside the process, so several clients can match, join rooms and exchange
 * events without a network. A transport attaches as a client, and answers to requests made under
 * its id are queued in that client's inbox until Take empties it. In-room requests find their
 * sender through RoomOf, pass the checks, change the RoomRec and then broadcast the result. A room
 * also buffers instantiations and buffered calls, which SendJoined replays to newcomers.
 * Departures go through Leave, which removes the member, picks a new master if needed and closes
 * the room once nobody in it is active.
 */
#include "platform/net/client/local_relay.h"

#include <algorithm>
#include <cstdio>
#include <random>

namespace zeph {

std::shared_ptr<LocalRelayServer> LocalRelayServer::Create() { return Create(Options()); }

std::shared_ptr<LocalRelayServer> LocalRelayServer::Create(Options options) {
  return std::shared_ptr<LocalRelayServer>(new LocalRelayServer(std::move(options)));
}

// shared_from_this needs an object already owned by a shared_ptr, which is how Create hands the
// server out.
std::unique_ptr<NetTransport> LocalRelayServer::NewTransport() {
  return std::make_unique<LocalRelayTransport>(shared_from_this());
}

std::function<std::unique_ptr<NetTransport>(const std::string&)> LocalRelayServer::Factory() {
  // The returned function holds only a weak reference, so keeping it does not keep the server
  // alive. Once the server is gone it returns null instead of a transport.
  std::weak_ptr<LocalRelayServer> weak = weak_from_this();
  return [weak](const std::string&) -> std::unique_ptr<NetTransport> {
    auto server = weak.lock();
    return server ? server->NewTransport() : nullptr;
  };
}

// id_ is initialised through server_, so server_ must stay declared before id_ in the class:
// members initialise in declaration order.
LocalRelayTransport::LocalRelayTransport(std::shared_ptr<LocalRelayServer> server)
    : server_(std::move(server)), id_(server_->Attach()) {}

LocalRelayTransport::~LocalRelayTransport() { server_->Detach(id_); }

// ---------------------------------------------------------------- helpers

int LocalRelayServer::RoomRec::ActiveCount() const {
  // Seats held for inactive players do not count, neither against maxPlayers nor towards keeping a
  // room open.
  return static_cast<int>(std::count_if(members.begin(), members.end(), [](auto& m) { return !m.inactive; }));
}

LocalRelayServer::Client* LocalRelayServer::FindClient(int id) {
  auto it = clients_.find(id);
  return it == clients_.end() ? nullptr : &it->second;
}

LocalRelayServer::RoomRec* LocalRelayServer::FindRoom(std::string_view name) const {
  for (auto& r : rooms_)
    if (r->name == name) return r.get();
  return nullptr;
}

// Returns null unless the client sits in an existing room as an active member. The member pointer
// goes into room.members, so it is stale once a member is added or erased; callers copy the actor
// number first.
LocalRelayServer::RoomRec* LocalRelayServer::RoomOf(int client, Member** member) {
  Client* c = FindClient(client);
  if (!c || c->room.empty()) return nullptr;
  RoomRec* r = FindRoom(c->room);
  if (!r) return nullptr;
  for (Member& m : r->members)
    if (m.actor == c->actor && !m.inactive) {
      if (member) *member = &m;
      return r;
    }
  return nullptr;
}

void LocalRelayServer::Push(int client, NetEvent e) {
  if (Client* c = FindClient(client)) c->inbox.push_back(std::move(e));
}

// Queues a separate copy for each active member. Push only appends to an inbox and runs no client
// code, so members cannot change during the loop.
void LocalRelayServer::Broadcast(RoomRec& room, const NetEvent& e, int exceptActor) {
  for (Member& m : room.members)
    if (!m.inactive && m.actor != exceptActor) Push(m.client, e);
}

void LocalRelayServer::Fail(int client, NetOperation op, int code, std::string message) {
  Push(client, net_event::OperationFailed{op, code, std::move(message)});
}

// Appends to out without clearing it, and empties the inbox so that an event is handed over once.
// An unknown client leaves out untouched.
void LocalRelayServer::Take(int client, std::vector<NetEvent>& out) {
  Client* c = FindClient(client);
  if (!c || c->inbox.empty()) return;
  for (NetEvent& e : c->inbox) out.push_back(std::move(e));
  c->inbox.clear();
}

// ---------------------------------------------------------------- connection

int LocalRelayServer::Attach() {
  const int id = nextClient_++;
  clients_[id];
  return id;
}

void LocalRelayServer::Detach(int client) {
  // Leaving comes before the erase because Leave finds the room through the client record. No
  // LeftRoom is queued, as the inbox disappears with the record.
  if (RoomOf(client)) Leave(client, /*inactive=*/false, /*tellLeaver=*/false);
  clients_.erase(client);
}

void LocalRelayServer::Connect(int client, const ConnectRequest& r) {
  Client* c = FindClient(client);
  if (!c) return;
  // An empty requiredGameVersion admits any version. If it is "1.2" and the client reports "1.1",
  // the client gets Disconnected and its connected flag is not set.
  if (!options_.requiredGameVersion.empty() && r.gameVersion != options_.requiredGameVersion) {
    Push(client, net_event::Disconnected{DisconnectCause::InvalidVersion,
                                         "game version \"" + r.gameVersion + "\" refused, the server runs \"" +
                                             options_.requiredGameVersion + "\""});
    return;
  }
  c->connected = true;
  c->version = r.gameVersion;
  Push(client, net_event::ConnectedToMaster{});
}

void LocalRelayServer::Disconnect(int client) {
  // Gives the seat up for good rather than holding it for a rejoin. The leaver gets no LeftRoom,
  // just the Disconnected below.
  if (RoomOf(client)) Leave(client, false, false);
  if (Client* c = FindClient(client)) {
    c->connected = false;
    Push(client, net_event::Disconnected{DisconnectCause::DisconnectByClientLogic, ""});
  }
}

bool LocalRelayServer::DropClient(std::string_view room, int actorNumber, bool keepInactive) {
  RoomRec* r = FindRoom(room);
  if (!r) return false;
  for (Member& m : r->members) {
    if (m.actor != actorNumber || m.inactive) continue;
    // Copied because Leave can erase this member and even free the whole room. For the same reason
    // the loop must return after Leave and not touch m or r again.
    const int client = m.client;
    // The seat is held only if keepInactive is set and the room itself keeps inactive players;
    // Leave combines the two.
    Leave(client, keepInactive, false);
    if (Client* c = FindClient(client)) {
      c->connected = false;
      Push(client, net_event::Disconnected{DisconnectCause::ClientTimeout, "the server stopped answering"});
    }
    return true;
  }
  return false;
}

// ---------------------------------------------------------------- rooms

void LocalRelayServer::JoinRandomRoom(int client, const PlayerInit& me) {
  Client* c = FindClient(client);
  if (!c || !c->connected || RoomOf(client)) {
    return Fail(client, NetOperation::JoinRandomRoom, NetErrorCode::AlreadyInRoom, "not ready for matchmaking");
  }
  // Rooms stay in creation order, so the oldest one that fits wins. With limits of 2 and 4 and two
  // active players in each, the first is skipped as full and the second is joined.
  for (auto& r : rooms_) {
    if (r->version != c->version || !r->open || !r->visible) continue;
    if (r->maxPlayers > 0 && r->ActiveCount() >= r->maxPlayers) continue;
    return Join(*r, client, me, false);
  }
  Fail(client, NetOperation::JoinRandomRoom, NetErrorCode::NoRandomMatchFound, "No match found");
}

void LocalRelayServer::CreateRoom(int client, std::string_view name, const RoomOptions& options,
                                  const PlayerInit& me) {
  Client* c = FindClient(client);
  if (!c || !c->connected || RoomOf(client))
    return Fail(client, NetOperation::CreateRoom, NetErrorCode::AlreadyInRoom, "not ready for matchmaking");
  std::string n(name);
  if (n.empty()) n = "Room#" + std::to_string(++roomCounter_);
  // FindRoom ignores the version, so a name is unique across all game versions, although JoinRoom
  // reports a room of another version as not found.
  if (FindRoom(n)) return Fail(client, NetOperation::CreateRoom, NetErrorCode::RoomNameTaken, "A room named \"" + n + "\" exists");
  // Checked before the room is stored. Join would refuse bad player properties too, but by then an
  // empty room would already be in the list.
  if (!CheckProperties(options.customProperties).empty() || !CheckProperties(me.properties).empty()) {
    ++refused_;
    return Fail(client, NetOperation::CreateRoom, NetErrorCode::InvalidArgument, "unsupported property type");
  }
  auto r = std::make_unique<RoomRec>();
  r->name = n;
  r->version = c->version;
  r->maxPlayers = options.maxPlayers;
  // Zero means no limit, so a server cap must replace it as well. With a cap of 8, requests for 0
  // or 20 become 8 and a request for 4 stays 4.
  if (options_.maxPlayersPerRoom > 0 && (r->maxPlayers == 0 || r->maxPlayers > options_.maxPlayersPerRoom))
    r->maxPlayers = options_.maxPlayersPerRoom;
  r->open = options.isOpen;
  r->visible = options.isVisible;
  r->props = options.customProperties;
  // Only whether the value is nonzero matters. A held seat lasts until its player rejoins,
  // ExpireInactive removes it or the room closes.
  r->keepsInactive = options.playerTtlMs != 0;
  // The reference stays valid after the move: the RoomRec lives on the heap and only its owning
  // pointer goes into rooms_.
  RoomRec& room = *r;
  rooms_.push_back(std::move(r));
  Join(room, client, me, true);
}

void LocalRelayServer::JoinRoom(int client, std::string_view name, const PlayerInit& me) {
  Client* c = FindClient(client);
  if (!c || !c->connected || RoomOf(client))
    return Fail(client, NetOperation::JoinRoom, NetErrorCode::AlreadyInRoom, "not ready for matchmaking");
  RoomRec* r = FindRoom(name);
  if (!r || r->version != c->version)
    return Fail(client, NetOperation::JoinRoom, NetErrorCode::RoomNotFound, "No room named \"" + std::string(name) + "\"");
  // Closed and full are told apart only after the version check, so a client of another version
  // learns nothing but "not found".
  if (!r->open) return Fail(client, NetOperation::JoinRoom, NetErrorCode::RoomClosed, "The room is closed");
  if (r->maxPlayers > 0 && r->ActiveCount() >= r->maxPlayers)
    return Fail(client, NetOperation::JoinRoom, NetErrorCode::RoomFull, "The room is full");
  Join(*r, client, me, false);
}

void LocalRelayServer::Join(RoomRec& room, int client, const PlayerInit& me, bool created) {
  if (!CheckProperties(me.properties).empty()) {
    ++refused_;
    return Fail(client, created ? NetOperation::CreateRoom : NetOperation::JoinRoom,
                NetErrorCode::InvalidArgument, "unsupported property type");
  }
  // The callers have already checked that the client exists, so the result is dereferenced without
  // a test.
  Client& c = *FindClient(client);
  Member m;
  // Numbers only go up within a room, so a newcomer never takes over the number of a player who
  // left, nor the views and buffered calls tied to it.
  m.actor = room.nextActor++;
  m.client = client;
  m.nick = me.nickName;
  m.props = me.properties;
  m.secret = NewSecret();
  // The member and the master must be in place before SendJoined, whose snapshot lists the joiner
  // among the players and names the master. The first member of a new room thus sees itself as
  // master.
  room.members.push_back(m);
  if (room.master == 0) room.master = m.actor;
  c.room = room.name;
  c.actor = m.actor;
  // The newcomer gets its snapshot and the replay before the others hear of it, so JoinedRoom
  // precedes any room event in its inbox.
  SendJoined(room, client, m, created, false);
  Broadcast(room, net_event::PlayerEntered{PlayerSnapshot{m.actor, m.nick, m.props}}, m.actor);
}

void LocalRelayServer::SendJoined(RoomRec& room, int client, const Member& m, bool created, bool rejoined) {
  net_event::JoinedRoom j;
  j.room = RoomSnapshot{room.name, room.maxPlayers, room.open, room.visible, room.props};
  j.localActor = m.actor;
  j.masterActor = room.master;
  j.created = created;
  j.level = room.level;
  j.rejoinSecret = m.secret;
  j.rejoined = rejoined;
  // Inactive players are listed too, with their flag, so a newcomer knows which seats may be taken
  // up again.
  for (const Member& o : room.members) j.players.push_back(PlayerSnapshot{o.actor, o.nick, o.props, o.inactive});
  Push(client, std::move(j));
  // The room's history first, in the order it happened.
  for (const Entry& e : room.buffer) Push(client, e.event);
}

std::string LocalRelayServer::NewSecret() {
  // Zero marks a state not yet seeded, and the final "| 1" keeps a fresh seed from being zero.
  if (secretState_ == 0) secretState_ = (uint64_t{std::random_device{}()} << 32) | std::random_device{}() | 1;
  // splitmix64: unguessable enough for an in-process test server
  uint64_t z = (secretState_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  char buf[17];
  // Sixteen zero-padded hex digits plus the terminator fill the 17 bytes exactly. The result is
  // never empty, which matters because RejoinRoom refuses a seat with an empty secret.
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(z));
  return buf;
}

void LocalRelayServer::RejoinRoom(int client, std::string_view name, int actorNumber, std::string_view secret) {
  Client* c = FindClient(client);
  if (!c || !c->connected || RoomOf(client))
    return Fail(client, NetOperation::RejoinRoom, NetErrorCode::AlreadyInRoom, "not ready for matchmaking");
  RoomRec* r = FindRoom(name);
  if (!r || r->version != c->version)
    return Fail(client, NetOperation::RejoinRoom, NetErrorCode::RoomNotFound, "No room named \"" + std::string(name) + "\"");
  auto it = std::find_if(r->members.begin(), r->members.end(), [&](auto& m) { return m.actor == actorNumber; });
  // An unknown actor and a wrong secret get the same answer. An expired seat falls under the first
  // case, since ExpireInactive erases the member.
  if (it == r->members.end() || it->secret.empty() || it->secret != secret) {
    ++refused_;
    return Fail(client, NetOperation::RejoinRoom, NetErrorCode::RejoinRefused,
                "no such inactive player, wrong secret or rejoin window passed");
  }
  Member& m = *it;
  const bool wasActive = !m.inactive;
  if (wasActive && m.client != client) {
    // The old connection is still there: this one takes its place.
    if (Client* old = FindClient(m.client)) {
      // RoomOf matches by actor number, not by client id. Without clearing these fields, a later
      // Detach or Disconnect of the old connection would still find this seat and remove the
      // player who has just taken it over.
      old->room.clear();
      old->actor = 0;
      old->connected = false;
      Push(m.client, net_event::Disconnected{DisconnectCause::DisconnectByServerLogic,
                                             "replaced by a rejoin from another connection"});
    }
  }
  m.inactive = false;
  m.client = client;
  c->room = r->name;
  c->actor = m.actor;
  if (r->master == 0) r->master = m.actor;
  SendJoined(*r, client, m, false, true);
  // If the seat was still active, the others never saw the player leave, so they are not told that
  // it entered. Otherwise the event carries true to mark a return.
  if (!wasActive) {
    net_event::PlayerEntered e{PlayerSnapshot{m.actor, m.nick, m.props}, true};
    Broadcast(*r, e, m.actor);
  }
}

void LocalRelayServer::LeaveRoom(int client, bool becomeInactive) {
  if (!RoomOf(client)) return;
  Leave(client, becomeInactive, true);
}

void LocalRelayServer::Leave(int client, bool inactive, bool tellLeaver) {
  Member* member = nullptr;
  RoomRec* room = RoomOf(client, &member);
  if (!room) return;
  // Both values are copied now because RemoveMember may erase the member, and the room is looked
  // up again by name at the end.
  const int actor = member->actor;
  const std::string name = room->name;
  // A request to stay inactive becomes a full departure when the room was created without a player
  // TTL.
  RemoveMember(*room, actor, inactive && room->keepsInactive);
  if (Client* c = FindClient(client)) {
    c->room.clear();
    c->actor = 0;
  }
  if (tellLeaver) Push(client, net_event::LeftRoom{});
  // Last, because it can free the room that the steps above still use.
  CloseIfEmpty(name);
}

void LocalRelayServer::RemoveMember(RoomRec& room, int actor, bool inactive) {
  auto it = std::find_if(room.members.begin(), room.members.end(), [&](auto& m) { return m.actor == actor; });
  if (it == room.members.end()) return;
  if (inactive) {
    it->inactive = true;
    it->client = 0;
  } else {
    // Its objects go with it, and so do the buffered calls it made; room objects stay.
    std::vector<int> gone;
    // The ids are collected first because erasing from viewOwner inside this loop would invalidate
    // its iterator. Room objects are owned by 0 and so never match.
    for (auto& [id, owner] : room.viewOwner)
      if (owner == actor) gone.push_back(id);
    for (int id : gone) room.viewOwner.erase(id);
    std::erase_if(room.buffer, [&](const Entry& e) {
      // An instantiation is not dropped by its sender alone: a room object the player created as
      // master must survive. It goes only if one of its views is in gone, and so do calls that
      // other players made on those views.
      if (e.sender == actor && !e.instantiation) return true;
      for (int id : e.viewIds)
        if (std::find(gone.begin(), gone.end(), id) != gone.end()) return true;
      return false;
    });
    room.members.erase(it);
  }
  // Held seats are announced with inactive set to true. If such a seat later expires, the others
  // get a second PlayerLeft with false.
  Broadcast(room, net_event::PlayerLeft{actor, inactive}, actor);
  if (room.master == actor) {
    room.master = 0;
    // The lowest active actor number becomes master: if 1 leaves and 4, 2 and an inactive 3
    // remain, it is 2. With nobody active, master stays 0 and no switch is sent.
    for (const Member& m : room.members)
      if (!m.inactive && (room.master == 0 || m.actor < room.master)) room.master = m.actor;
    if (room.master != 0) Broadcast(room, net_event::MasterSwitched{room.master});
  }
}

void LocalRelayServer::CloseIfEmpty(std::string_view name) {
  RoomRec* r = FindRoom(name);
  // Held seats do not keep a room alive. With one active and two inactive members, the departure
  // of the active one removes the room, both seats and the buffer.
  if (!r || r->ActiveCount() > 0) return;
  std::erase_if(rooms_, [&](auto& p) { return p.get() == r; });
}

void LocalRelayServer::ExpireInactive(std::string_view name) {
  RoomRec* r = FindRoom(name);
  if (!r) return;
  // Numbers are gathered before any removal because RemoveMember erases from the vector being
  // walked.
  std::vector<int> actors;
  for (const Member& m : r->members)
    if (m.inactive) actors.push_back(m.actor);
  for (int a : actors) RemoveMember(*r, a, false);
}

std::vector<std::string> LocalRelayServer::RoomNames() const {
  std::vector<std::string> out;
  for (auto& r : rooms_) out.push_back(r->name);
  return out;
}

int LocalRelayServer::BufferedCount(std::string_view name) const {
  RoomRec* r = FindRoom(name);
  // -1 means there is no such room; 0 means the room exists with nothing buffered.
  return r ? static_cast<int>(r->buffer.size()) : -1;
}

// ---------------------------------------------------------------- properties

void LocalRelayServer::UpdatePlayer(int client, const PlayerUpdate& u) {
  RoomRec* room = RoomOf(client);
  if (!room) return;
  // A client speaks for its own player only.
  auto it = std::find_if(room->members.begin(), room->members.end(),
                         [&](auto& m) { return m.actor == u.actorNumber && m.client == client; });
  // All checks come before the merge, so a refused update changes nothing and nobody is told.
  if (it == room->members.end() || !CheckProperties(u.properties).empty()) {
    ++refused_;
    return;
  }
  it->props.Merge(u.properties);
  if (u.nickName) it->nick = *u.nickName;
  Broadcast(*room, net_event::PlayerUpdated{u});
}

void LocalRelayServer::LoadLevel(int client, const NetValue& level) {
  Member* sender = nullptr;
  RoomRec* room = RoomOf(client, &sender);
  if (!room) return;
  if (room->master != sender->actor) {
    ++refused_;
    return;
  }
  // Stored as well as broadcast, so that later joiners receive it in JoinedRoom. The master is
  // left out of the broadcast because it asked for the change.
  room->level = level;
  Broadcast(*room, net_event::LevelChanged{level}, sender->actor);
}

void LocalRelayServer::UpdateRoom(int client, const RoomUpdate& u) {
  Member* sender = nullptr;
  RoomRec* room = RoomOf(client, &sender);
  if (!room) return;
  if (!CheckProperties(u.properties).empty()) {
    ++refused_;
    return;
  }
  // One master-only key refuses the whole update, including its unlisted keys. The check runs
  // before the merge so that no part of it is applied.
  if (room->master != sender->actor)
    for (const auto& [key, v] : u.properties)
      if (net::KeyListed(masterKeys_, key)) {
        ++refused_;
        return;
      }
  room->props.Merge(u.properties);
  if (u.isOpen) room->open = *u.isOpen;
  if (u.isVisible) room->visible = *u.isVisible;
  Broadcast(*room, net_event::RoomUpdated{u});
}

// ---------------------------------------------------------------- events

bool LocalRelayServer::MayControl(RoomRec& room, int actor, int viewId) const {
  // A view without an entry counts as owned by 0. Views owned by 0 are controlled by the current
  // master, so control of them moves along when the master changes.
  auto it = room.viewOwner.find(viewId);
  const int owner = it == room.viewOwner.end() ? 0 : it->second;  // scene views belong to the room
  return owner == actor || (owner == 0 && room.master == actor);
}

void LocalRelayServer::SendRpc(int client, const RpcMessage& m) {
  Member* sender = nullptr;
  RoomRec* room = RoomOf(client, &sender);
  if (!room) return;
  const int actor = sender->actor;
  // The method name and arguments are copied into the event because it outlives this call in
  // inboxes and the buffer. The last field records whether the sender is master now, and a replay
  // keeps that answer even after a switch.
  NetEvent e = net_event::Rpc{actor, m.viewId, std::string(m.method),
                              std::vector<NetValue>(m.args.begin(), m.args.end()), room->master == actor};
  switch (m.delivery) {
    case NetDelivery::Others: Broadcast(*room, e, actor); break;
    case NetDelivery::All: Broadcast(*room, e); break;
    case NetDelivery::MasterClient:
      for (Member& mem : room->members)
        if (mem.actor == room->master && !mem.inactive) Push(mem.client, e);
      break;
  }
  // Buffering does not depend on the delivery: a call sent to the master alone is also replayed to
  // later joiners. The move must stay last, since the broadcasts above read e.
  if (m.buffered) room->buffer.push_back(Entry{actor, {m.viewId}, false, std::move(e)});
}

void LocalRelayServer::SendInstantiate(int client, const InstantiateData& d) {
  Member* sender = nullptr;
  RoomRec* room = RoomOf(client, &sender);
  if (!room) return;
  const int actor = sender->actor;
  // A player may create objects for itself, and only the master may create them for the room, with
  // owner 0.
  bool ok = !d.viewIds.empty() && (d.ownerActor == actor || (d.ownerActor == 0 && room->master == actor));
  // Each owner has its own id range with both ends excluded. If kViewsPerActor were 1000, actor 2
  // could use 2001 to 2999 and the room 1 to 999. An id still in viewOwner is refused.
  const int base = d.ownerActor * kViewsPerActor;
  for (int id : d.viewIds)
    ok = ok && id > base && id < base + kViewsPerActor && !room->viewOwner.count(id);
  if (!ok) {
    ++refused_;
    return;
  }
  // Ownership is recorded before the broadcast and before any later request, since MayControl
  // relies on it for streams and destroys.
  for (int id : d.viewIds) room->viewOwner[id] = d.ownerActor;
  NetEvent e = net_event::Instantiate{actor, d};
  Broadcast(*room, e, actor);
  room->buffer.push_back(Entry{actor, d.viewIds, true, std::move(e)});
}

void LocalRelayServer::SendDestroy(int client, int viewId) {
  Member* sender = nullptr;
  RoomRec* room = RoomOf(client, &sender);
  if (!room) return;
  const int actor = sender->actor;
  // The master may destroy any view, including one owned by another player, which MayControl alone
  // would not allow.
  if (!MayControl(*room, actor, viewId) && room->master != actor) {
    ++refused_;
    return;
  }
  // The whole instantiation goes when its root view is destroyed, else only that view's calls.
  std::vector<int> gone{viewId};
  // For an object with views 1001 and 1002, destroying 1001 puts both into gone. Destroying 1002
  // matches no first id, so only 1002 is in gone and the instantiation stays buffered.
  for (const Entry& e : room->buffer)
    if (e.instantiation && !e.viewIds.empty() && e.viewIds.front() == viewId) gone = e.viewIds;
  for (int id : gone) room->viewOwner.erase(id);
  // front() is valid for every entry: SendInstantiate refuses an empty id list, and a buffered
  // call carries exactly one id.
  std::erase_if(room->buffer, [&](const Entry& e) {
    if (e.instantiation) return e.viewIds.front() == viewId;
    return std::find(gone.begin(), gone.end(), e.viewIds.front()) != gone.end();
  });
  Broadcast(*room, net_event::Destroy{actor, viewId}, actor);
}

void LocalRelayServer::SendStream(int client, const StreamMessage& m) {
  Member* sender = nullptr;
  RoomRec* room = RoomOf(client, &sender);
  if (!room) return;
  // Only the view's owner may stream, or the master for room views. Unlike SendDestroy, being
  // master is not enough for another player's view.
  if (!MayControl(*room, sender->actor, m.viewId)) {
    ++refused_;
    return;
  }
  // Streams are never buffered, so a later joiner sees a view's state only from the next message
  // on. The values are copied because the event waits in inboxes after this call returns.
  Broadcast(*room,
            net_event::Stream{sender->actor, m.viewId, std::vector<NetValue>(m.values.begin(), m.values.end())},
            sender->actor);
}

}  // namespace zeph
