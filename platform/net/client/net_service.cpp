// NetService: connection, rooms, players and the event loop. Objects, calls and streams are in
// net_objects.cpp.
#include "platform/net/client/net_service.h"

#include <algorithm>
#include <cassert>

#include "platform/core/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/storage/settings_store.h"
#include "platform/engine/world.h"
#include "platform/net/client/net_view.h"
#include "platform/net/client/offline_transport.h"

namespace zeph {

// local_ is one Player for the whole life of the service, while room_ is replaced on each entry
// and exit. Outside a room an empty Room stands in and the actor number is -1, so room_ can be
// read without a null test.
NetService::NetService(World& world) : world_(world) {
  local_ = std::make_shared<Player>(*this, -1, "", true);
  room_ = std::make_unique<Room>(*this);
}

// Callback targets and views may outlive the service, so the pointers they keep to it are cleared
// here. The null test covers slots emptied by RemoveCallbackTarget during a walk.
NetService::~NetService() {
  for (NetCallbacks* t : targets_)
    if (t) t->registeredWith_ = nullptr;
  for (auto& [id, v] : views_) {
    v->registered_ = false;
    v->service_ = nullptr;
  }
}

NetService& NetService::Get() {
  World* w = World::Current();
  assert(w && "NetService::Get needs a current World (inside a tick or a World::Scope)");
  return w->ctx<NetService>();
}

// ---------------------------------------------------------------- settings and connection

std::string NetService::ServerAddress() const {
  return world_.settings().GetString(kServerAddressSetting, kDefaultServerAddress);
}

void NetService::SetServerAddress(std::string_view address) {
  world_.settings().SetString(kServerAddressSetting, address);
}

bool NetService::IsConnected() const {
  switch (state_) {
    case ClientState::ConnectedToMaster:
    case ClientState::Joining:
    case ClientState::Joined:
    case ClientState::Leaving:
    case ClientState::Disconnecting:
      return true;
    default:
      return false;
  }
}

bool NetService::IsConnectedAndReady() const {
  return state_ == ClientState::ConnectedToMaster || state_ == ClientState::Joined;
}

namespace {
// A static inside a function is built on first use, so a factory can be set from another file's
// static initializer whatever the order of initialization. It is shared by all services of the
// process.
NetService::DefaultTransportFactory& DefaultFactory() {
  static NetService::DefaultTransportFactory factory;
  return factory;
}
}  // namespace

void NetService::SetDefaultTransportFactory(DefaultTransportFactory factory) {
  DefaultFactory() = std::move(factory);
}

bool NetService::HasDefaultTransportFactory() { return static_cast<bool>(DefaultFactory()); }

bool NetService::ConnectUsingSettings() { return ConnectTo(ServerAddress()); }

// The transport comes from the first source that is set: the argument, then this service's
// factory_, then the process-wide default. True means that the connection was started; its outcome
// arrives as an event.
bool NetService::ConnectTo(const std::string& address, std::unique_ptr<NetTransport> transport) {
  if (offline_) {
    Log::Warning("ConnectUsingSettings refused: offline mode is on; switch it off first");
    return false;
  }
  if (state_ != ClientState::PeerCreated && state_ != ClientState::Disconnected) {
    Log::Warning("ConnectUsingSettings refused: already connected (state {0})", ConnectionStateName());
    return false;
  }
  // The old transport moves to retired_ and is deleted at the next OnFrameStart, not in the middle
  // of whatever code led here.
  if (transport_) retired_.push_back(std::move(transport_));
  if (transport) {
    transport_ = std::move(transport);
  } else if (factory_) {
    transport_ = factory_(address);
  } else if (const DefaultTransportFactory& fallback = DefaultFactory(); fallback) {
    transport_ = fallback(world_, address);
  }
  state_ = ClientState::ConnectingToMaster;
  if (!transport_) {
    Log::Warning("ConnectUsingSettings: no online transport for {0}", address);
    // Besides returning false, the failure is queued as an event, so callback targets hear of it
    // like any other lost connection. The state stays ConnectingToMaster until Dispatch applies
    // the event, and a new attempt is refused until then.
    QueueLocal(net_event::Disconnected{DisconnectCause::ExceptionOnConnect, "no transport"});
    return false;
  }
  Log::Info("Connecting to {0} through {1} (game version {2})", address, transport_->name(), gameVersion_);
  transport_->Connect(ConnectRequest{address, gameVersion_, local_->nick_});
  AfterRequest();
  return true;
}

void NetService::Disconnect() {
  if (!transport_ || state_ == ClientState::PeerCreated || state_ == ClientState::Disconnected ||
      state_ == ClientState::Disconnecting)
    return;
  offline_ = false;
  state_ = ClientState::Disconnecting;
  // ClearRoom does not touch the ticket, so it has to be dropped here; ReconnectAndRejoin then
  // refuses after a wanted disconnect but works after a lost connection.
  rejoin_ = {};  // the server removes the player for good
  rejoinOnConnect_ = false;
  // The state stays Disconnecting until the transport's Disconnected event is applied; that event
  // clears the room and retires the transport.
  transport_->Disconnect();
  AfterRequest();
}

// ---------------------------------------------------------------- offline mode

bool NetService::SetOfflineMode(bool on) {
  if (on == offline_) return true;
  if (!on) {
    Disconnect();
    return true;
  }
  if (state_ != ClientState::PeerCreated && state_ != ClientState::Disconnected) {
    Log::Warning("Offline mode refused: the service is connected (state {0}); disconnect first",
                 ConnectionStateName());
    return false;
  }
  offline_ = true;
  if (transport_) retired_.push_back(std::move(transport_));
  transport_ = std::make_unique<OfflineTransport>();
  state_ = ClientState::ConnectingToMaster;
  transport_->Connect(ConnectRequest{"", gameVersion_, local_->nick_});
  AfterRequest();
  EnterOfflineRoom();
  return true;
}

// Goes straight to Joining without the state test of JoinRandomRoom, because SetOfflineMode has
// just put a fresh transport in place and connected it.
void NetService::EnterOfflineRoom() {
  state_ = ClientState::Joining;
  transport_->JoinRandomRoom(LocalInit());
  AfterRequest();
}

// ---------------------------------------------------------------- players

const std::string& NetService::NickName() const { return local_->nick_; }

// Outside a room the name is just stored, and LocalInit sends it with the next join. The update
// carries no properties, so its echo does not count as an answer to an entry in unansweredProps_.
void NetService::SetNickName(std::string name) {
  local_->nick_ = std::move(name);
  if (!InRoom()) return;
  PlayerUpdate u;
  u.actorNumber = local_->actor_;
  u.nickName = local_->nick_;
  transport_->UpdatePlayer(u);
  AfterRequest();
}

std::vector<Player*> NetService::PlayerList() const {
  std::vector<Player*> out;
  if (!InRoom()) return out;
  out.reserve(room_->players_.size());
  for (auto& p : room_->players_) out.push_back(p.get());
  return out;
}

std::vector<Player*> NetService::PlayerListOthers() const {
  std::vector<Player*> out;
  if (!InRoom()) return out;
  for (auto& p : room_->players_)
    if (!p->local_) out.push_back(p.get());
  return out;
}

Player* NetService::FindPlayer(int actorNumber) const {
  if (!InRoom()) return nullptr;
  return room_->GetPlayer(actorNumber);
}

Player* NetService::MasterClient() const { return InRoom() ? room_->GetPlayer(room_->master_) : nullptr; }

bool NetService::IsMasterClient() const { return InRoom() && room_->master_ == local_->actor_; }

PlayerInit NetService::LocalInit() const { return PlayerInit{local_->nick_, local_->props_}; }

// The change shows locally at once and is sent afterwards. If the server refuses it, ApplyState
// rolls it back, and the callback gets the restored values. True therefore means accepted for
// sending, not confirmed.
bool NetService::SendPlayerProperties(Player& player, const PropertyTable& changes) {
  const std::string error = CheckProperties(changes);
  if (!error.empty()) {
    Log::Warning("SetCustomProperties of player {0} refused: {1}", player.actor_, error);
    return false;
  }
  if (!player.local_) {
    // The server lets each client speak for its own player only.
    Log::Warning("SetCustomProperties of player {0} refused: only the local player's own", player.actor_);
    return false;
  }
  if (!InRoom()) {
    player.props_.Merge(changes);  // travels with the next join
    return true;
  }
  player.props_.Merge(changes);
  // Has to be queued before UpdatePlayer, because an immediate transport's answer is applied
  // inside AfterRequest and takes the front entry off. An empty change is not queued, matching
  // ApplyState, which ignores empty updates when it counts answers.
  if (!changes.empty()) unansweredProps_.push_back(changes);
  transport_->UpdatePlayer(PlayerUpdate{player.actor_, changes, std::nullopt});
  AfterRequest();
  return true;
}

bool NetService::SendRoomUpdate(const RoomUpdate& update) {
  const std::string error = CheckProperties(update.properties);
  if (!error.empty()) {
    Log::Warning("Room SetCustomProperties refused: {0}", error);
    return false;
  }
  if (!InRoom()) {
    Log::Warning("Room properties refused: not in a room (state {0})", ConnectionStateName());
    return false;
  }
  room_->props_.Merge(update.properties);
  if (update.isOpen) room_->open_ = *update.isOpen;
  if (update.isVisible) room_->visible_ = *update.isVisible;
  transport_->UpdateRoom(update);
  AfterRequest();
  return true;
}

// ---------------------------------------------------------------- rooms

bool NetService::JoinRandomRoom() {
  if (offline_ && InRoom()) {
    Log::Info("JoinRandomRoom: already in the offline room");
    return false;
  }
  if (state_ != ClientState::ConnectedToMaster) {
    Log::Warning("JoinRandomRoom refused: not ready for matchmaking (state {0})", ConnectionStateName());
    return false;
  }
  // Set before the request: on an immediate transport AfterRequest may already apply JoinedRoom,
  // and setting Joining later would overwrite Joined. True means that the request went out;
  // success or failure comes as an event.
  state_ = ClientState::Joining;
  transport_->JoinRandomRoom(LocalInit());
  AfterRequest();
  return true;
}

bool NetService::CreateRoom(std::string name, int maxPlayers) {
  RoomOptions o;
  o.maxPlayers = maxPlayers;
  return CreateRoom(std::move(name), o);
}

bool NetService::CreateRoom(std::string name, const RoomOptions& options) {
  if (offline_ && InRoom()) {
    Log::Info("CreateRoom: already in the offline room");
    return false;
  }
  if (state_ != ClientState::ConnectedToMaster) {
    Log::Warning("CreateRoom \"{0}\" refused: not ready for matchmaking (state {1})", name,
                 ConnectionStateName());
    return false;
  }
  if (options.maxPlayers < 0) {
    Log::Warning("CreateRoom \"{0}\" refused: maxPlayers {1} is negative", name, options.maxPlayers);
    return false;
  }
  if (std::string error = CheckProperties(options.customProperties); !error.empty()) {
    Log::Warning("CreateRoom \"{0}\" refused: {1}", name, error);
    return false;
  }
  state_ = ClientState::Joining;
  transport_->CreateRoom(name, options, LocalInit());
  AfterRequest();
  return true;
}

bool NetService::JoinRoom(std::string name) {
  if (offline_ && InRoom()) {
    Log::Info("JoinRoom: already in the offline room");
    return false;
  }
  if (state_ != ClientState::ConnectedToMaster) {
    Log::Warning("JoinRoom \"{0}\" refused: not ready for matchmaking (state {1})", name,
                 ConnectionStateName());
    return false;
  }
  state_ = ClientState::Joining;
  transport_->JoinRoom(name, LocalInit());
  AfterRequest();
  return true;
}

bool NetService::LeaveRoom(bool becomeInactive) {
  if (!InRoom()) {
    Log::Info("LeaveRoom: not in a room (state {0})", ConnectionStateName());
    return false;
  }
  state_ = ClientState::Leaving;
  // Leaving for good gives up the actor, so the ticket goes too. With becomeInactive it is kept,
  // and RejoinRoom can use it once the service is back at the master.
  if (!becomeInactive) rejoin_ = {};
  transport_->LeaveRoom(becomeInactive);
  AfterRequest();
  return true;
}

const std::string& NetService::RejoinableRoom() const { return rejoin_.room; }

bool NetService::RejoinRoom(std::string name) {
  if (offline_ && InRoom()) {
    Log::Info("RejoinRoom: already in the offline room");
    return false;
  }
  if (state_ != ClientState::ConnectedToMaster) {
    Log::Warning("RejoinRoom \"{0}\" refused: not ready for matchmaking (state {1})", name,
                 ConnectionStateName());
    return false;
  }
  if (rejoin_.room.empty() || rejoin_.room != name) {
    Log::Warning("RejoinRoom \"{0}\" refused: this client has no actor to take back there", name);
    // Queued in the form of a server refusal, so the game gets OnJoinRoomFailed for both. The
    // request was not started, so rejoining_ is not set here and the ticket for another room
    // survives.
    QueueLocal(net_event::OperationFailed{NetOperation::RejoinRoom, NetErrorCode::RejoinRefused,
                                          "No actor of this client to take back in room \"" + name + "\""});
    return false;
  }
  SendRejoin();
  return true;
}

// Needs a filled rejoin_. rejoining_ marks the request, so that a following OperationFailed is
// known to concern the ticket, which ApplyState drops if the actor or the room is gone.
void NetService::SendRejoin() {
  state_ = ClientState::Joining;
  rejoining_ = true;
  Log::Info("Rejoining room \"{0}\" as actor {1}", rejoin_.room, rejoin_.actor);
  transport_->RejoinRoom(rejoin_.room, rejoin_.actor, rejoin_.secret);
  AfterRequest();
}

bool NetService::ReconnectAndRejoin() { return ReconnectAndRejoin(ServerAddress()); }

// Works in two steps: ConnectTo starts the connection, and the flag makes the ConnectedToMaster
// branch of ApplyState send the rejoin. A failed ConnectTo leaves the flag alone, so a later plain
// connect does not rejoin.
bool NetService::ReconnectAndRejoin(const std::string& address, std::unique_ptr<NetTransport> transport) {
  if (offline_) {
    Log::Warning("ReconnectAndRejoin refused: offline mode is on");
    return false;
  }
  if (rejoin_.room.empty()) {
    Log::Warning("ReconnectAndRejoin refused: no room to rejoin");
    return false;
  }
  if (state_ != ClientState::PeerCreated && state_ != ClientState::Disconnected) {
    Log::Warning("ReconnectAndRejoin refused: still connected (state {0})", ConnectionStateName());
    return false;
  }
  if (!ConnectTo(address, std::move(transport))) return false;
  rejoinOnConnect_ = true;
  return true;
}

// Builds the room from the server's snapshot in a fresh Room, so nothing of an earlier room
// lingers. The local player keeps its Player object, and pointers the game holds to it stay valid.
void NetService::EnterRoom(const net_event::JoinedRoom& e) {
  room_ = std::make_unique<Room>(*this);
  room_->name_ = e.room.name;
  room_->maxPlayers_ = e.room.maxPlayers;
  room_->open_ = e.room.isOpen;
  room_->visible_ = e.room.isVisible;
  room_->props_ = e.room.properties;
  room_->master_ = e.masterActor;
  room_->level_ = e.level;
  local_->actor_ = e.localActor;
  local_->inactive_ = false;
  local_->rejoined_ = e.rejoined;
  for (const PlayerSnapshot& s : e.players) {
    if (s.actorNumber == e.localActor) {
      local_->props_ = s.properties;
      // What the server reports becomes the base for later rollbacks. Changes still waiting belong
      // to an earlier stay, and no answer to them is expected here.
      confirmedProps_ = s.properties;
      unansweredProps_.clear();
      room_->players_.push_back(local_);
    } else if (s.inactive) {
      room_->inactive_.push_back(MakePlayer(s));
      room_->inactive_.back()->inactive_ = true;
    } else {
      room_->players_.push_back(MakePlayer(s));
    }
  }
  if (std::none_of(room_->players_.begin(), room_->players_.end(),
                   [](auto& p) { return p->local_; }))
    room_->players_.push_back(local_);
  // ApplyState inserts newcomers with lower_bound, which needs this list sorted by actor number.
  std::sort(room_->players_.begin(), room_->players_.end(),
            [](auto& a, auto& b) { return a->actor_ < b->actor_; });
  // Both cursors start over with each room. AllocateViewIds skips ids that are still registered,
  // such as those of views already in the scene.
  nextActorView_ = 1;
  nextRoomView_ = kViewsPerActor - 1;
}

// The local properties are the confirmed ones with the unanswered changes laid on top, oldest
// first. With a confirmed score of 1 and changes to 2 and 3 waiting, the player shows 3. If the
// first is accepted, 2 is confirmed and 3 still shows; if the second is then refused, the player
// goes back to 2.
void NetService::RebuildLocalProperties() {
  PropertyTable props = confirmedProps_;
  for (const PropertyTable& change : unansweredProps_) props.Merge(change);
  local_->props_ = std::move(props);
}

// Used for leaving as well as for disconnecting. The local nickname and properties stay, as they
// travel with the next join. Views that were not instantiated over the network stay registered as
// well.
void NetService::ClearRoom() {
  DestroyAllInstantiated();
  unansweredProps_.clear();
  room_ = std::make_unique<Room>(*this);
  refusedLogged_.clear();  // actor numbers belong to the room
  local_->actor_ = -1;
  local_->inactive_ = false;
  local_->rejoined_ = false;
}

std::shared_ptr<Player> NetService::MakePlayer(const PlayerSnapshot& s) {
  auto p = std::make_shared<Player>(*this, s.actorNumber, s.nickName, false);
  p->props_ = s.properties;
  return p;
}

// Removes the player from whichever list has it and returns the shared pointer, so the record
// outlives the removal and can still be handed to callbacks. Null when the actor is in neither
// list.
std::shared_ptr<Player> NetService::TakePlayer(int actorNumber) {
  for (auto* list : {&room_->players_, &room_->inactive_}) {
    auto it = std::find_if(list->begin(), list->end(),
                           [&](auto& p) { return p->actor_ == actorNumber; });
    if (it != list->end()) {
      std::shared_ptr<Player> p = *it;
      list->erase(it);
      return p;
    }
  }
  return nullptr;
}

// ---------------------------------------------------------------- callbacks

void NetService::AddCallbackTarget(NetCallbacks* target) {
  if (!target) return;
  if (std::find(targets_.begin(), targets_.end(), target) != targets_.end()) return;
  // A target belongs to one service at a time; the old one lets go first, so that its destructor
  // does not later clear the new registration.
  if (target->registeredWith_ && target->registeredWith_ != this)
    target->registeredWith_->RemoveCallbackTarget(target);
  target->registeredWith_ = this;
  targets_.push_back(target);
}

void NetService::RemoveCallbackTarget(NetCallbacks* target) {
  auto it = std::find(targets_.begin(), targets_.end(), target);
  if (it == targets_.end()) return;
  target->registeredWith_ = nullptr;
  // Erasing during a walk would shift the later targets down by one, and ForEachTarget would skip
  // the next. The slot is emptied instead and removed when the outermost walk ends.
  if (dispatching_ > 0) {
    *it = nullptr;  // compacted when the walk is over
    targetHoles_ = true;
  } else {
    targets_.erase(it);
  }
}

template <class Fn>
void NetService::ForEachTarget(Fn&& fn) {
  ++dispatching_;
  const size_t n = targets_.size();  // targets added by a callback start with the next event
  for (size_t i = 0; i < n; ++i)
    if (NetCallbacks* t = targets_[i]) fn(*t);
  if (--dispatching_ == 0 && targetHoles_) {
    targets_.erase(std::remove(targets_.begin(), targets_.end(), nullptr), targets_.end());
    targetHoles_ = false;
  }
}

// ---------------------------------------------------------------- events

void NetService::QueueLocal(NetEvent event) {
  pending_.emplace_back();
  pending_.back().event = std::move(event);
}

// On an immediate transport the answers are already waiting, so their state changes are applied
// now and the caller sees the new state on return. The callbacks still wait for Dispatch, so a
// handler is not entered from inside the request that caused it.
void NetService::AfterRequest() {
  if (transport_ && transport_->immediate()) Drain(/*applyOnly=*/true);
}

void NetService::Drain(bool applyOnly) {
  if (!transport_) return;
  std::vector<NetEvent> events;
  // Polled into a local list first, because applying an event may retire the transport or send
  // another request, which drains again.
  transport_->Poll(events);
  for (NetEvent& e : events) {
    pending_.emplace_back();
    pending_.back().event = std::move(e);
    if (applyOnly) {
      Pending& p = pending_.back();  // deque: stays put while later events are appended
      p.applied = true;
      if (!ApplyState(p)) pending_.pop_back();
    }
  }
}

void NetService::Dispatch() {
  // Only what is queued now: events raised by these callbacks wait for the next frame, so an
  // offline echo of a call made in a handler cannot loop within one frame.
  size_t n = pending_.size();
  // The flag is read again for each event: when a callback loads a level, the walk stops there and
  // the remaining events stay queued, in order, for the new scene.
  while (n-- > 0 && !pending_.empty() && queueRunning_) {
    // Taken off the queue before it is handled, as callbacks may append events of their own.
    Pending p = std::move(pending_.front());
    pending_.pop_front();
    if (!p.applied && !ApplyState(p)) continue;
    RunCallbacks(p);
  }
}

void NetService::OnFrameStart(World&) {
  retired_.clear();
  // Polled even while the queue is halted, so arrivals collect in pending_. Their state changes
  // wait as well: Dispatch applies each one just before its callbacks, and handlers see the room
  // as it was at that event.
  if (transport_ && !transport_->immediate()) Drain(/*applyOnly=*/false);
  Dispatch();
}

void NetService::OnFrameEnd(World&) {
  if (resumeAfterLoad_) {
    // The scene requests of this frame ran before OnFrameEnd: events may flow into the new scene.
    resumeAfterLoad_ = false;
    queueRunning_ = true;
  }
  SerializeViews();
}

// Brings the service's own state up to date and fills p.player for RunCallbacks. False means that
// the event has no effect to report, for example a player update that arrives after the room was
// left, and its callbacks are skipped.
bool NetService::ApplyState(Pending& p) {
  using namespace net_event;
  return std::visit(
      [&](auto& e) -> bool {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, ConnectedToMaster>) {
          state_ = ClientState::ConnectedToMaster;
          if (rejoinOnConnect_) {
            // Straight back into the room: the game asked for that, not for matchmaking.
            rejoinOnConnect_ = false;
            SendRejoin();
            // False keeps OnConnectedToMaster from running; its handlers commonly start
            // matchmaking, which would collide with the rejoin.
            return false;
          }
        } else if constexpr (std::is_same_v<E, Disconnected>) {
          // rejoin_ is left alone, so after a lost connection ReconnectAndRejoin can still take
          // the actor back. Both rejoin flags below are cleared, as the request they stood for
          // died with the connection.
          ClearRoom();
          state_ = ClientState::Disconnected;
          offline_ = false;
          rejoining_ = false;
          rejoinOnConnect_ = false;
          if (transport_) retired_.push_back(std::move(transport_));
        } else if constexpr (std::is_same_v<E, OperationFailed>) {
          // Only a request in progress falls back to the master. A failure queued by RejoinRoom
          // itself finds the service there already.
          if (state_ == ClientState::Joining) state_ = ClientState::ConnectedToMaster;
          if (rejoining_) {
            // The actor (or its room) is gone for good; other refusals may pass.
            if (e.code == NetErrorCode::RejoinRefused || e.code == NetErrorCode::RoomNotFound) rejoin_ = {};
            rejoining_ = false;
          }
        } else if constexpr (std::is_same_v<E, JoinedRoom>) {
          EnterRoom(e);
          state_ = ClientState::Joined;
          rejoining_ = false;
          // Without a secret there is no way to take the actor back, so a ticket left from an
          // earlier room is dropped too.
          if (e.rejoinSecret.empty())
            rejoin_ = {};
          else
            rejoin_ = RejoinTicket{e.room.name, e.localActor, e.rejoinSecret};
        } else if constexpr (std::is_same_v<E, LeftRoom>) {
          ClearRoom();
          state_ = ClientState::ConnectedToMaster;
        } else if constexpr (std::is_same_v<E, PlayerEntered>) {
          if (!InRoom()) return false;
          TakePlayer(e.player.actorNumber);  // a rejoin replaces the inactive record
          p.player = MakePlayer(e.player);
          p.player->rejoined_ = e.rejoined;
          auto& list = room_->players_;
          // Keeps the list sorted: with actors 1, 2 and 5 present, a returning actor 3 goes in
          // before 5.
          auto at = std::lower_bound(list.begin(), list.end(), p.player->actor_,
                                     [](auto& q, int a) { return q->actor_ < a; });
          list.insert(at, p.player);
          // A newcomer has none of the streams that only go out on a change: send each again.
          for (auto& [id, view] : views_) view->lastSent_.clear();
        } else if constexpr (std::is_same_v<E, PlayerLeft>) {
          // The local player's own departure is reported by LeftRoom or Disconnected; taking it
          // out here would leave the room without local_.
          if (!InRoom() || e.actorNumber == local_->actor_) return false;
          p.player = TakePlayer(e.actorNumber);
          if (!p.player) return false;
          p.player->inactive_ = e.inactive;
          // An inactive player may come back, so its objects stay in place. When it leaves for
          // good, the objects it owns are destroyed, but not room objects it created.
          if (e.inactive)
            room_->inactive_.push_back(p.player);
          else
            DestroyObjectsOf(e.actorNumber);
        } else if constexpr (std::is_same_v<E, MasterSwitched>) {
          if (!InRoom()) return false;
          room_->master_ = e.masterActor;
          for (auto& q : room_->players_)
            if (q->actor_ == e.masterActor) p.player = q;
          if (!p.player) return false;
        } else if constexpr (std::is_same_v<E, PlayerUpdated>) {
          if (!InRoom()) return false;
          for (auto* list : {&room_->players_, &room_->inactive_})
            for (auto& q : *list)
              if (q->actor_ == e.update.actorNumber) p.player = q;
          if (!p.player) return false;
          if (p.player == local_ && !e.update.properties.empty()) {
            // Our own change, applied by the server: a newer unanswered one stays on top.
            confirmedProps_.Merge(e.update.properties);
            // Answers are matched to changes by order alone: the oldest unanswered change belongs
            // to this event. This relies on the server answering in the order of the requests.
            if (!unansweredProps_.empty()) unansweredProps_.pop_front();
            RebuildLocalProperties();
          } else {
            p.player->props_.Merge(e.update.properties);
          }
          if (e.update.nickName) p.player->nick_ = *e.update.nickName;
        } else if constexpr (std::is_same_v<E, PropertiesRefused>) {
          if (!InRoom() || unansweredProps_.empty()) return false;
          p.player = local_;
          const PropertyTable refused = std::move(unansweredProps_.front());
          unansweredProps_.pop_front();
          RebuildLocalProperties();
          // Its keys show what the server holds again (nil: no value).
          for (const auto& [key, value] : refused) {
            (void)value;
            // Reports the value after the rollback for each refused key. If hp 50 was refused and
            // 100 is confirmed, the callback gets 100; a key with neither a confirmed nor a
            // waiting value gets a nil value.
            const NetValue* now = local_->props_.Find(key);
            e.restored.Set(key, now ? *now : NetValue());
          }
          return true;
        } else if constexpr (std::is_same_v<E, LevelChanged>) {
          if (!InRoom()) return false;
          room_->level_ = e.level;
        } else if constexpr (std::is_same_v<E, RoomUpdated>) {
          if (!InRoom()) return false;
          room_->props_.Merge(e.update.properties);
          if (e.update.isOpen) room_->open_ = *e.update.isOpen;
          if (e.update.isVisible) room_->visible_ = *e.update.isVisible;
        }
        // Calls, instantiations, destructions and streams act when dispatched.
        return true;
      },
      p.event);
}

void NetService::RunCallbacks(Pending& p) {
  using namespace net_event;
  std::visit(
      [&](auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, ConnectedToMaster>) {
          ForEachTarget([](NetCallbacks& t) { t.OnConnectedToMaster(); });
        } else if constexpr (std::is_same_v<E, Disconnected>) {
          Log::Info("Disconnected: {0} {1}", DisconnectCauseName(e.cause), e.message);
          ForEachTarget([&](NetCallbacks& t) { t.OnDisconnected(e.cause); });
        } else if constexpr (std::is_same_v<E, OperationFailed>) {
          ForEachTarget([&](NetCallbacks& t) {
            switch (e.operation) {
              case NetOperation::JoinRandomRoom: t.OnJoinRandomFailed(e.code, e.message); break;
              case NetOperation::CreateRoom: t.OnCreateRoomFailed(e.code, e.message); break;
              case NetOperation::JoinRoom:
              case NetOperation::RejoinRoom: t.OnJoinRoomFailed(e.code, e.message); break;
            }
          });
        } else if constexpr (std::is_same_v<E, JoinedRoom>) {
          if (e.created) ForEachTarget([](NetCallbacks& t) { t.OnCreatedRoom(); });
          ForEachTarget([](NetCallbacks& t) { t.OnJoinedRoom(); });
          // A late joiner learns the level from the JoinedRoom event itself, so the check is made
          // here as well as on LevelChanged. It comes last, so handlers can still switch scene
          // synchronization on or off.
          CheckSceneSync();
        } else if constexpr (std::is_same_v<E, LeftRoom>) {
          ForEachTarget([](NetCallbacks& t) { t.OnLeftRoom(); });
          // Back at the master no separate ConnectedToMaster event is expected, so the callback is
          // made here. The state is tested again because an OnLeftRoom handler may have started
          // another join or disconnected.
          if (state_ == ClientState::ConnectedToMaster)
            ForEachTarget([](NetCallbacks& t) { t.OnConnectedToMaster(); });
        } else if constexpr (std::is_same_v<E, PlayerEntered>) {
          ForEachTarget([&](NetCallbacks& t) { t.OnPlayerEnteredRoom(*p.player); });
        } else if constexpr (std::is_same_v<E, PlayerLeft>) {
          ForEachTarget([&](NetCallbacks& t) { t.OnPlayerLeftRoom(*p.player); });
        } else if constexpr (std::is_same_v<E, MasterSwitched>) {
          ForEachTarget([&](NetCallbacks& t) { t.OnMasterClientSwitched(*p.player); });
        } else if constexpr (std::is_same_v<E, PlayerUpdated>) {
          ForEachTarget(
              [&](NetCallbacks& t) { t.OnPlayerPropertiesUpdate(*p.player, e.update.properties); });
        } else if constexpr (std::is_same_v<E, PropertiesRefused>) {
          Log::Warning("The server refused a change of this player's properties ({0}): rolled back", e.message);
          ForEachTarget([&](NetCallbacks& t) { t.OnPlayerPropertiesUpdate(*local_, e.restored); });
        } else if constexpr (std::is_same_v<E, RoomUpdated>) {
          ForEachTarget([&](NetCallbacks& t) { t.OnRoomPropertiesUpdate(e.update.properties); });
        } else if constexpr (std::is_same_v<E, LevelChanged>) {
          CheckSceneSync();
        } else if constexpr (std::is_same_v<E, Rpc>) {
          HandleRpc(e);
        } else if constexpr (std::is_same_v<E, net_event::Instantiate>) {
          HandleInstantiate(e);
        } else if constexpr (std::is_same_v<E, net_event::Destroy>) {
          HandleDestroy(e);
        } else if constexpr (std::is_same_v<E, Stream>) {
          HandleStream(e);
        }
      },
      p.event);
}

// ---------------------------------------------------------------- scene synchronisation

bool NetService::LoadLevel(std::string_view sceneName) { return LoadLevelValue(NetValue(sceneName)); }
bool NetService::LoadLevel(int buildIndex) { return LoadLevelValue(NetValue(buildIndex)); }

// A level is either a scene name or a build index. A value of another type, which an event could
// carry, counts as an unknown scene.
bool NetService::RequestSceneLoad(const NetValue& level) {
  if (const std::string* name = level.get<std::string>()) return world_.scenes().LoadScene(*name);
  if (const int* index = level.get<int>()) return world_.scenes().LoadScene(*index);
  return false;
}

bool NetService::LoadLevelValue(const NetValue& level) {
  // The load is requested first, so a scene unknown here is not announced to the room and the
  // event queue keeps running.
  if (!RequestSceneLoad(level)) {
    Log::Warning("LoadLevel: unknown scene {0}", level.ToString());
    return false;
  }
  if (InRoom() && autoSyncScene_ && IsMasterClient()) {
    room_->level_ = level;
    transport_->LoadLevel(level);
    AfterRequest();
  }
  // Remembered even outside a room or on the master, so CheckSceneSync does not load the same
  // level again if this client later follows another master.
  syncedLevel_ = level;
  // Arrivals wait until the scene is in, so they are not created in the scene being unloaded.
  queueRunning_ = false;
  resumeAfterLoad_ = true;
  return true;
}

void NetService::CheckSceneSync() {
  if (!autoSyncScene_ || !InRoom() || IsMasterClient()) return;
  const NetValue level = room_->level_;
  if (level.isNull() || level == syncedLevel_) return;
  // Noted before the tests below, so a level that is already open or unknown here is dealt with
  // once and not at each later check.
  syncedLevel_ = level;
  if (Scene* active = world_.scenes().GetActiveScene()) {
    // The active scene may have been opened without LoadLevel. If the master sends build index 2
    // and scene 2 is already active, it is not loaded a second time.
    const std::string* name = level.get<std::string>();
    const int* index = level.get<int>();
    if ((name && active->name() == *name) || (index && active->buildIndex() == *index)) return;
  }
  Log::Info("Loading the master client's level {0}", level.ToString());
  if (!RequestSceneLoad(level)) {
    Log::Warning("Scene synchronisation: unknown scene {0}", level.ToString());
    return;
  }
  // Halts Dispatch as LoadLevelValue does, so objects instantiated by the master wait for the new
  // scene; OnFrameEnd lets the queue run again.
  queueRunning_ = false;
  resumeAfterLoad_ = true;
}

}  // namespace zeph
