// VeskNode: the room logic of one worker.
//
// Sections: 1. sessions and dispatch, 2. handshake, 3. joining and leaving, 4. in-room
// requests, 5. members and rooms, 6. timers and shutdown, 7. output helpers.
#include "server/vesk/node.h"
#include "server/vesk/room_player_rules.h"

#include <algorithm>
#include <optional>

#include "platform/core/log.h"

namespace zeph::vesk {

namespace w = net::wire;
using w::ErrorCode;
using w::MessageType;

namespace {
// Times passed around as now are in microseconds, while the settings are in milliseconds and get
// multiplied by 1000 where they meet.
constexpr int64_t kSecondUs = 1'000'000;

// Goes through the full length without stopping at the first difference, so the time taken does
// not tell how much of a guess matched. Only a difference in length returns early.
bool SecretsEqual(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// Nil means "remove" in a change set. In a first set of properties there is nothing to remove, so
// nils are dropped before the set is measured and stored.
void StripNils(net::Properties& p) {
  std::erase_if(p, [](const auto& kv) { return kv.second.isNil(); });
}

// Applies a change set (nil removes) to a copy.
net::Properties Merged(const net::Properties& base, const net::Properties& changed) {
  // Working on a copy lets the caller measure the result and refuse it with the live set
  // untouched. For example {a: 1, b: 2} changed by {a: nil, c: 3} gives {b: 2, c: 3}.
  net::Properties out = base;
  for (const auto& [k, v] : changed) {
    if (v.isNil()) out.erase(k);
    else out.insert_or_assign(k, v);
  }
  return out;
}
}  // namespace

VeskNode::VeskNode(const ServerConfig& config, Directory& directory, ProcessShared& shared,
                   int workerIndex, uint64_t seed)
    : cfg_(config), dir_(directory), shared_(shared), worker_(workerIndex), rng_(seed) {
  // at() throws for an index without an entry, so the shared worker list must be filled in before
  // a node is built.
  self_ = shared_.workers.at(workerIndex).record;
  masterKeys_ = net::ParseKeyList(cfg_.masterRoomProperties);
}

VeskNode::~VeskNode() = default;

// ---------------------------------------------------------------- 1. sessions and dispatch

void VeskNode::OnConnect(PeerId peer, int64_t now, std::string remote) {
  Session s;
  s.peer = peer;
  s.remote = std::move(remote);
  s.connectedUs = now;
  s.windowStartUs = now;
  sessions_[peer] = std::move(s);
  // The connect time goes in along with the peer, so Tick can tell this session from a later one
  // under the same id. Entries are appended in connect order, which lets Tick look at the front
  // alone.
  handshakes_.emplace_back(now, peer);
  // Load counts connections from here on, before any Hello, and OnDisconnect takes it back.
  ++shared_.workers[worker_].load;
}

namespace {
const char* RateKindName(int kind) {
  static constexpr const char* kNames[] = {"events", "calls", "stream messages"};
  // The index follows RateKind and must stay in step with the caps array in RollRateWindow.
  return kNames[kind];
}
}  // namespace

// Closes the one-second window when the first message after its end arrives; no timer does it.
// Returns false when the session was kicked, and the caller must then stop handling the message.
bool VeskNode::RollRateWindow(Session& s, int64_t now) {
  if (now - s.windowStartUs < kSecondUs) return true;
  if (s.windowDrops > 0) {
    // A strike is a window with at least one drop. With rateStrikes at 3, drops in three windows
    // in a row lead to the kick when the third one is closed.
    if (++s.strikes >= cfg_.rateStrikes) {
      std::string kinds;
      const uint32_t caps[3] = {cfg_.maxEventsPerSecond, cfg_.maxCallsPerSecond, cfg_.maxStreamMessagesPerSecond};
      // The noticed flags still describe the window being closed, so the message names just the
      // kinds that went over in it.
      for (int k = 0; k < 3; ++k)
        if (s.windowNoticed[k]) kinds += Format("{0}{1} {2}", kinds.empty() ? "" : ", ", caps[k], RateKindName(k));
      Kick(s, ErrorCode::Kicked, Format("more than {0} per second for {1} seconds in a row", kinds, s.strikes), now);
      return false;
    }
  } else {
    s.strikes = 0;
  }
  // Example: drops in a window begun at 0 s and the next message at 2.5 s. The strike is counted
  // above, then cleared, because a whole second without messages lies in between.
  if (now - s.windowStartUs >= 2 * kSecondUs) s.strikes = 0;  // a quiet second in between
  s.windowStartUs = now;
  s.windowDrops = 0;
  for (int k = 0; k < 3; ++k) {
    s.windowCount[k] = 0;
    s.windowNoticed[k] = false;
  }
  return true;
}

// Charges n units of a kind and returns how many of them still fit. With a cap of 240, 230 used
// and n = 20, it returns 10, counts 10 drops and leaves the count at 250.
uint32_t VeskNode::TakeRate(Session& s, RateKind kind, uint32_t n) {
  const uint32_t cap = kind == kCalls            ? cfg_.maxCallsPerSecond
                       : kind == kStreamMessages ? cfg_.maxStreamMessagesPerSecond
                                                 : cfg_.maxEventsPerSecond;
  uint32_t& count = s.windowCount[kind];
  const uint32_t fit = count >= cap ? 0 : std::min(n, cap - count);
  // Sticks at the maximum instead of wrapping, since a wrapped count would open the cap again
  // within the same window.
  count = count + n < count ? UINT32_MAX : count + n;
  if (fit == n) return n;
  const uint32_t dropped = n - fit;
  s.windowDrops += dropped;
  counters_.droppedRate += dropped;
  // One notice per kind and window, so a flood of messages is not answered by a flood of errors.
  if (!s.windowNoticed[kind] && s.welcomed)
    ErrorTo(s, ErrorCode::RateLimited,
            Format("more than {0} {1} per second; the excess is dropped", cap, RateKindName(kind)),
            MessageType::Hello);
  s.windowNoticed[kind] = true;
  return fit;
}

void VeskNode::OnReceive(PeerId peer, uint8_t channel, std::span<const uint8_t> bytes, int64_t now) {
  auto it = sessions_.find(peer);
  if (it == sessions_.end()) return;
  Session& s = it->second;
  // A closing session stays in the map until OnDisconnect erases it; what still arrives from it is
  // counted and ignored.
  if (s.closing) {
    ++counters_.droppedOther;
    return;
  }
  ++counters_.messagesIn;
  counters_.bytesIn += bytes.size();
  // Rates are charged before the size check and the decoding, so oversized and malformed messages
  // use up the allowance as well.
  if (!RollRateWindow(s, now)) return;
  // Each kind has its own cap: a batch's calls are counted once it is read, but a batch that
  // arrives with the call cap already spent is dropped unread.
  const std::optional<MessageType> type = w::PeekType(bytes);
  if (type == MessageType::RpcBatch) {
    // With the cap spent TakeRate returns 0; it is called for its side effect, recording the drop
    // so that it counts towards a strike.
    if (s.windowCount[kCalls] >= cfg_.maxCallsPerSecond && TakeRate(s, kCalls, 1) == 0) return;
  } else {
    // A message whose type cannot be read falls under the events cap.
    const RateKind kind = type == MessageType::Stream ? kStreamMessages
                          : type == MessageType::Rpc  ? kCalls
                                                      : kOtherMessages;
    if (TakeRate(s, kind, 1) == 0) return;
    if (kind == kCalls) ++counters_.callsIn;
  }
  if (bytes.size() > cfg_.maxMessageBytes) {
    ++counters_.droppedOversized;
    if (s.welcomed)
      ErrorTo(s, ErrorCode::TooLarge,
              Format("message of {0} bytes is above the limit of {1}", bytes.size(), cfg_.maxMessageBytes),
              w::PeekType(bytes).value_or(MessageType::Hello));
    return;
  }
  w::ClientMessage m;
  w::DecodeStatus st = w::DecodeClientMessage(bytes, m);
  const bool isStream = st && std::holds_alternative<w::Stream>(m);
  // Overwriting the status sends a message on the wrong channel down the malformed path below.
  // Streams may come on either channel.
  if (st && !isStream && channel != w::kReliableChannel) st = {false, "only state streams may use the stream channel"};
  // OnStream reads this to learn whether the sender chose the reliable channel.
  channel_ = channel;
  if (!st) {
    ++counters_.droppedMalformed;
    // Before the Welcome a bad message ends the connection; afterwards it costs the sender an
    // error reply and the session goes on.
    if (!s.welcomed) {
      Kick(s, ErrorCode::Malformed, "the first message must be a valid Hello", now);
      return;
    }
    ErrorTo(s, ErrorCode::Malformed, st.error, w::PeekType(bytes).value_or(MessageType::Hello));
    return;
  }
  if (!s.welcomed && !std::holds_alternative<w::Hello>(m)) {
    ++counters_.droppedOther;
    Kick(s, ErrorCode::Malformed, "the first message must be Hello", now);
    return;
  }
  Handle(s, std::move(m), now);
}

void VeskNode::Handle(Session& s, w::ClientMessage&& msg, int64_t now) {
  // The branches are chosen at compile time and there is no final else: a message type added to
  // the variant without a branch here would compile and be ignored.
  std::visit(
      [&](auto& m) {
        using T = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<T, w::Hello>) OnHello(s, m);
        else if constexpr (std::is_same_v<T, w::Ping>) SendTo(s.peer, w::Pong{m.clientTimeMs, static_cast<uint64_t>(now / 1000)}, now);
        else if constexpr (std::is_same_v<T, w::CreateRoom>) OnCreate(s, m, now);
        else if constexpr (std::is_same_v<T, w::JoinRandomRoom>) OnJoinRandom(s, m, now);
        else if constexpr (std::is_same_v<T, w::JoinRoom>) OnJoin(s, m, now);
        else if constexpr (std::is_same_v<T, w::RejoinRoom>) OnRejoin(s, m, now);
        else if constexpr (std::is_same_v<T, w::LeaveRoom>) OnLeave(s, m, now);
        else if constexpr (std::is_same_v<T, w::SetPlayerProperties>) OnSetPlayerProperties(s, m, now);
        else if constexpr (std::is_same_v<T, w::SetRoomProperties>) OnSetRoomProperties(s, m, now);
        else if constexpr (std::is_same_v<T, w::SetNickname>) OnSetNickname(s, m, now);
        else if constexpr (std::is_same_v<T, w::SetRoomState>) OnSetRoomState(s, m, now);
        else if constexpr (std::is_same_v<T, w::Rpc>) OnRpc(s, m, now);
        else if constexpr (std::is_same_v<T, w::Instantiate>) OnInstantiate(s, m, now);
        else if constexpr (std::is_same_v<T, w::Destroy>) OnDestroy(s, m, now);
        else if constexpr (std::is_same_v<T, w::Stream>) OnStream(s, m, now);
        else if constexpr (std::is_same_v<T, w::LoadLevel>) OnLoadLevel(s, m, now);
        else if constexpr (std::is_same_v<T, w::RpcBatch>) OnRpcBatch(s, m, now);
      },
      msg);
}

// ---------------------------------------------------------------- 2. handshake

void VeskNode::OnHello(Session& s, w::Hello& m) {
  if (s.welcomed) {
    ++counters_.droppedMalformed;
    ErrorTo(s, ErrorCode::Malformed, "Hello was already received", MessageType::Hello);
    return;
  }
  // Ends a handshake: the reason is sent ahead of the disconnect, which carries the same code. The
  // session keeps welcomed at false, so OnDisconnect does not lower a player count that was never
  // raised.
  auto refuse = [&](ErrorCode code, std::string why) {
    ++counters_.refusedHandshakes;
    Log::Info("vesk refused node={0} peer={1} code={2} reason={3}", self_.id, s.remote,
              w::ErrorCodeName(code), Quote(why));
    SendTo(s.peer, w::Refused{code, why});
    out_.Disconnect(s.peer, static_cast<uint32_t>(code));
    s.closing = true;
  };
  if (m.protocolVersion != w::kProtocolVersion)
    return refuse(ErrorCode::ProtocolMismatch,
                  Format("protocol version {0} is not spoken here (this server speaks {1})",
                         m.protocolVersion, w::kProtocolVersion));
  if (std::find(cfg_.gameVersions.begin(), cfg_.gameVersions.end(), m.gameVersion) == cfg_.gameVersions.end()) {
    // Builds a quoted list for the reply, such as "1014", "1015".
    std::string served;
    for (const std::string& v : cfg_.gameVersions) served += (served.empty() ? "\"" : ", \"") + v + "\"";
    return refuse(ErrorCode::GameVersionMismatch,
                  Format("game version \"{0}\" is not served here (this server serves {1})",
                         m.gameVersion, served));
  }
  if (shared_.sessions.load() >= cfg_.maxPlayers)
    return refuse(ErrorCode::ServerFull, "the server is full");
  // Raised together with welcomed, the flag OnDisconnect goes by when it lowers the count again.
  ++shared_.sessions;
  s.welcomed = true;
  s.nickname = std::move(m.nickname);
  SendTo(s.peer, w::Welcome{w::kProtocolVersion, self_.id, cfg_.maxMessageBytes, cfg_.maxEventsPerSecond,
                            cfg_.maxCallsPerSecond, cfg_.maxStreamMessagesPerSecond});
}

// ---------------------------------------------------------------- 3. joining and leaving

namespace {
// Checks a create request; ErrorCode::Ok when fine.
ErrorCode CheckCreate(const ServerConfig& cfg, w::CreateRoom& m, std::string& why) {
  // Zero asks for the configured maximum and is written back into the request, so the caller sees
  // the final number. With a limit of 16, a request of 0 becomes 16 and 17 is refused.
  if (m.maxPlayers == 0) m.maxPlayers = cfg.maxPlayersPerRoom;
  if (m.maxPlayers < 1 || m.maxPlayers > cfg.maxPlayersPerRoom) {
    why = Format("max players must be 1..{0}", cfg.maxPlayersPerRoom);
    return ErrorCode::InvalidArgument;
  }
  // A value of -1 passes through unchanged here; CreateLocalRoom replaces it with the configured
  // default.
  for (int32_t* ttl : {&m.options.playerTtlMs, &m.options.emptyRoomTtlMs}) {
    if (*ttl < -1 || *ttl > cfg.maxTtlMs) {
      why = Format("time to live must be -1 (default) or 0..{0} ms", cfg.maxTtlMs);
      return ErrorCode::InvalidArgument;
    }
  }
  StripNils(m.options.customProperties);
  if (w::EncodedSize(m.options.customProperties) > cfg.maxRoomPropertyBytes) {
    why = Format("room properties above {0} bytes", cfg.maxRoomPropertyBytes);
    return ErrorCode::TooLarge;
  }
  return ErrorCode::Ok;
}
}  // namespace

void VeskNode::OnCreate(Session& s, w::CreateRoom& m, int64_t now) {
  if (s.room) return JoinFailedTo(s, MessageType::CreateRoom, ErrorCode::AlreadyInRoom, "already in a room");
  std::string why;
  ErrorCode err = CheckCreate(cfg_, m, why);
  StripNils(m.playerProperties);
  if (err == ErrorCode::Ok && w::EncodedSize(m.playerProperties) > cfg_.maxPlayerPropertyBytes) {
    err = ErrorCode::TooLarge;
    why = Format("player properties above {0} bytes", cfg_.maxPlayerPropertyBytes);
  }
  if (err != ErrorCode::Ok) return JoinFailedTo(s, MessageType::CreateRoom, err, why);
  // Named before a worker is picked, so a redirect can carry the name along. Six bytes give 12 hex
  // digits.
  if (m.name.empty()) m.name = "room-" + NewToken(6);
  // A request without a token has not been placed yet. A redirected one comes back with the token
  // "placed" and stays where it lands, which keeps clients from being passed around as loads
  // shift.
  if (m.token.empty()) {
    // Spread new rooms over the workers of this process.
    const int target = PickWorkerForNewRoom();
    if (target != worker_) {
      const NodeRecord& r = shared_.workers[target].record;
      return Redirect(s, Placement{m.name, r.id, r.host, r.port}, "placed", w::RedirectAction::Create);
    }
  }
  Room* room = CreateLocalRoom(s, m, now, err, why);
  if (!room) return JoinFailedTo(s, MessageType::CreateRoom, err, why);
  // The created flag lets the creator into a room that was created closed.
  JoinLocal(s, *room, std::move(m.playerProperties), true, now);
}

Room* VeskNode::CreateLocalRoom(Session& s, w::CreateRoom& m, int64_t now, ErrorCode& err, std::string& why) {
  if (shared_.rooms.load() >= cfg_.maxRooms) {
    err = ErrorCode::RoomLimit;
    why = "the server holds as many rooms as it may";
    return nullptr;
  }
  RoomRecord rec{m.name, self_.id, m.maxPlayers, 0, m.options.isOpen, m.options.isVisible};
  // The claim comes before anything local is built, because the directory is what keeps names
  // unique across nodes. A failure up to here leaves nothing to undo.
  DirStatus st = dir_.ClaimRoom(rec);
  if (st != DirStatus::Ok) {
    err = st == DirStatus::Taken ? ErrorCode::RoomExists : ErrorCode::DirectoryUnavailable;
    why = st == DirStatus::Taken ? Format("a room named {0} exists", Quote(m.name))
                                 : std::string("the room directory is unavailable");
    return nullptr;
  }
  // Paired with the decrement in CloseRoom.
  ++shared_.rooms;
  auto room = std::make_unique<Room>();
  // Timers carry this id along with the name, so one left from an earlier room cannot act on a
  // later room of the same name.
  room->id = nextRoomId_++;
  room->name = m.name;
  room->maxPlayers = m.maxPlayers;
  room->isOpen = m.options.isOpen;
  room->isVisible = m.options.isVisible;
  room->playerTtlMs = m.options.playerTtlMs < 0 ? cfg_.playerTtlMs : m.options.playerTtlMs;
  room->emptyRoomTtlMs = m.options.emptyRoomTtlMs < 0 ? cfg_.emptyRoomTtlMs : m.options.emptyRoomTtlMs;
  room->properties = std::move(m.options.customProperties);
  room->propertyBytes = w::EncodedSize(room->properties);
  room->emptySinceUs = now;
  // Sessions and the stream list keep raw Room pointers. They stay valid while the map grows
  // because the room sits behind a unique_ptr.
  Room* r = room.get();
  rooms_.emplace(r->name, std::move(room));
  // The room starts empty, so if its creator fails to get in, this timer closes it.
  EmptyRoomTimer(*r);
  ++counters_.roomsCreated;
  Log::Info("vesk room_created node={0} room={1} max={2} by={3}", self_.id, Quote(r->name),
            r->maxPlayers, s.remote);
  return r;
}

void VeskNode::OnJoinRandom(Session& s, w::JoinRandomRoom& m, int64_t now) {
  if (s.room) return JoinFailedTo(s, MessageType::JoinRandomRoom, ErrorCode::AlreadyInRoom, "already in a room");
  StripNils(m.playerProperties);
  if (w::EncodedSize(m.playerProperties) > cfg_.maxPlayerPropertyBytes)
    return JoinFailedTo(s, MessageType::JoinRandomRoom, ErrorCode::TooLarge, "player properties too large");
  // A place is reserved even when the room turns out to be local, so local and redirected joins
  // compete for places under the same rule.
  const std::string token = NewToken(16);
  DirStatus st = DirStatus::NotFound;
  std::optional<Placement> p = dir_.ReserveRandom(m.maxPlayers, token, cfg_.reservationTtlMs, &st);
  if (!p) {
    if (st == DirStatus::Unavailable)
      return JoinFailedTo(s, MessageType::JoinRandomRoom, ErrorCode::DirectoryUnavailable,
                          "the room directory is unavailable");
    return JoinFailedTo(s, MessageType::JoinRandomRoom, ErrorCode::NoMatchFound, "No match found");
  }
  // The reservation stays open and its token travels with the client, which hands it to the other
  // node in a JoinRoom.
  if (p->node != self_.id) return Redirect(s, *p, token, w::RedirectAction::Join);
  // Turns the reserved place into a counted one; JoinLocal then publishes the real count.
  dir_.ConsumeReservation(p->room, token);
  auto it = rooms_.find(p->room);
  // The directory's record can outlive the room on this worker, so the lookup has to allow for a
  // miss.
  if (it == rooms_.end())
    return JoinFailedTo(s, MessageType::JoinRandomRoom, ErrorCode::NoMatchFound, "No match found");
  JoinLocal(s, *it->second, std::move(m.playerProperties), false, now);
}

void VeskNode::OnJoin(Session& s, w::JoinRoom& m, int64_t now) {
  if (s.room) return JoinFailedTo(s, MessageType::JoinRoom, ErrorCode::AlreadyInRoom, "already in a room");
  StripNils(m.playerProperties);
  if (w::EncodedSize(m.playerProperties) > cfg_.maxPlayerPropertyBytes)
    return JoinFailedTo(s, MessageType::JoinRoom, ErrorCode::TooLarge, "player properties too large");
  // A token means the place is already reserved and just has to be consumed. Without one the join
  // reserves here first, and then either redirects with the new token or consumes it at once.
  if (!m.token.empty()) {
    // Redirected here by another node, which reserved the place.
    if (!dir_.ConsumeReservation(m.name, m.token))
      return JoinFailedTo(s, MessageType::JoinRoom, ErrorCode::ReservationInvalid,
                          "the reserved place is unknown or expired");
  } else {
    const std::string token = NewToken(16);
    Placement p;
    DirStatus st = dir_.ReserveNamed(m.name, token, cfg_.reservationTtlMs, p);
    switch (st) {
      case DirStatus::Ok: break;
      case DirStatus::Full:
        return JoinFailedTo(s, MessageType::JoinRoom, ErrorCode::RoomFull, Format("room {0} is full", Quote(m.name)));
      case DirStatus::Closed:
        return JoinFailedTo(s, MessageType::JoinRoom, ErrorCode::RoomClosed, Format("room {0} is closed", Quote(m.name)));
      case DirStatus::Unavailable:
        return JoinFailedTo(s, MessageType::JoinRoom, ErrorCode::DirectoryUnavailable, "the room directory is unavailable");
      default:
        return JoinFailedTo(s, MessageType::JoinRoom, ErrorCode::RoomNotFound, Format("room {0} not found", Quote(m.name)));
    }
    if (p.node != self_.id) return Redirect(s, p, token, w::RedirectAction::Join);
    dir_.ConsumeReservation(m.name, token);
  }
  auto it = rooms_.find(m.name);
  if (it == rooms_.end())
    return JoinFailedTo(s, MessageType::JoinRoom, ErrorCode::RoomNotFound, Format("room {0} not found", Quote(m.name)));
  JoinLocal(s, *it->second, std::move(m.playerProperties), false, now);
}

void VeskNode::OnRejoin(Session& s, w::RejoinRoom& m, int64_t now) {
  if (s.room) return JoinFailedTo(s, MessageType::RejoinRoom, ErrorCode::AlreadyInRoom, "already in a room");
  auto it = rooms_.find(m.name);
  if (it == rooms_.end()) {
    Placement p;
    // Only a request without a token is sent on. The redirect adds the token "rejoin", so a second
    // miss ends in an error instead of another hop.
    if (m.token.empty() && dir_.Locate(m.name, p) == DirStatus::Ok && p.node != self_.id)
      return Redirect(s, p, "rejoin", w::RedirectAction::Rejoin);
    return JoinFailedTo(s, MessageType::RejoinRoom, ErrorCode::RoomNotFound, Format("room {0} not found", Quote(m.name)));
  }
  Room& room = *it->second;
  Actor* a = room.FindActor(m.actorNumber);
  // The window is compared with the time as well, because Tick removes expired actors in steps and
  // may not have reached this one. The reply is the same for an unknown actor, a wrong secret and
  // a late return.
  if (!a || !SecretsEqual(a->secret, m.secret) || (!a->active && a->inactiveUntilUs <= now)) {
    ++counters_.droppedForbidden;
    return JoinFailedTo(s, MessageType::RejoinRoom, ErrorCode::RejoinRefused,
                        "no such inactive player, wrong secret or rejoin window passed");
  }
  if (a->active) {
    // The old connection has not timed out yet: this one takes its place.
    auto old = sessions_.find(a->peer);
    if (old != sessions_.end() && old->second.peer != s.peer) {
      Session& o = old->second;
      SendTo(o.peer, w::Closing{ErrorCode::Kicked, "replaced by a rejoin from another connection"});
      out_.Disconnect(o.peer, static_cast<uint32_t>(ErrorCode::Kicked));
      // Detaches the old session from the actor. Otherwise its later OnDisconnect would remove the
      // actor that the new connection has just taken over.
      o.room = nullptr;
      o.actor = 0;
      o.closing = true;
    }
  }
  RejoinLocal(s, room, *a, now);
}

void VeskNode::OnLeave(Session& s, const w::LeaveRoom& m, int64_t now) {
  if (!s.room) {
    ++counters_.droppedOther;
    return ErrorTo(s, ErrorCode::NotInRoom, "not in a room", MessageType::LeaveRoom);
  }
  Room& room = *s.room;
  const int32_t nr = s.actor;
  // The session is detached before the actor goes, so room and actor number are copied first.
  // RemoveActor does not close the room, which keeps the reference valid.
  s.room = nullptr;
  s.actor = 0;
  SendTo(s.peer, w::Left{});
  // With a player ttl of 0 the actor is removed for good, even if the client asked to become
  // inactive.
  RemoveActor(room, nr, m.becomeInactive && room.playerTtlMs > 0, now);
}

// ---------------------------------------------------------------- 4. in-room requests

void VeskNode::OnSetPlayerProperties(Session& s, w::SetPlayerProperties& m, int64_t now) {
  if (!s.room) {
    ++counters_.droppedOther;
    return ErrorTo(s, ErrorCode::NotInRoom, "not in a room", MessageType::SetPlayerProperties);
  }
  if (m.actorNumber != s.actor)
    return Forbidden(s, MessageType::SetPlayerProperties,
                     Format("actor {0} may not change the properties of actor {1}", s.actor, m.actorNumber), now);
  if (cfg_.checkRoomPlayerProperties)
    if (std::string why = CheckRoomPlayerProperties(*s.room, s.actor, m.properties); !why.empty())
      return Forbidden(s, MessageType::SetPlayerProperties, std::move(why), now);
  // A session with a room has its actor in that room; the two fields are set and cleared together,
  // so the pointer is not tested.
  Actor& a = *s.room->FindActor(s.actor);
  net::Properties merged = Merged(a.properties, m.properties);
  const size_t size = w::EncodedSize(merged);
  if (size > cfg_.maxPlayerPropertyBytes)
    return ErrorTo(s, ErrorCode::TooLarge, Format("player properties above {0} bytes", cfg_.maxPlayerPropertyBytes),
                   MessageType::SetPlayerProperties, now);
  a.properties = std::move(merged);
  a.propertyBytes = size;
  // Members get the change set with its nils, not the merged result, so they can apply removals
  // too. The 0 leaves nobody out: the sender hears its own change.
  SendToRoom(*s.room, w::PlayerPropertiesChanged{s.actor, std::move(m.properties), s.actor}, 0, now);
}

void VeskNode::OnSetRoomProperties(Session& s, w::SetRoomProperties& m, int64_t now) {
  if (!s.room) {
    ++counters_.droppedOther;
    return ErrorTo(s, ErrorCode::NotInRoom, "not in a room", MessageType::SetRoomProperties);
  }
  Room& room = *s.room;
  // One listed key refuses the whole change set, so a mix of allowed and master-only keys is not
  // half applied.
  if (s.actor != room.master)
    for (const auto& [key, v] : m.properties)
      if (net::KeyListed(masterKeys_, key))
        return Forbidden(s, MessageType::SetRoomProperties,
                         Format("only the master client may change room property {0}", Quote(key)), now);
  net::Properties merged = Merged(room.properties, m.properties);
  const size_t size = w::EncodedSize(merged);
  if (size > cfg_.maxRoomPropertyBytes)
    return ErrorTo(s, ErrorCode::TooLarge, Format("room properties above {0} bytes", cfg_.maxRoomPropertyBytes),
                   MessageType::SetRoomProperties, now);
  room.properties = std::move(merged);
  room.propertyBytes = size;
  SendToRoom(room, w::RoomPropertiesChanged{std::move(m.properties), s.actor}, 0, now);
}

void VeskNode::OnSetNickname(Session& s, w::SetNickname& m, int64_t now) {
  // Kept on the session even outside a room, where JoinLocal and RejoinLocal pick it up later.
  s.nickname = m.nickname;
  if (!s.room) return;
  s.room->FindActor(s.actor)->nickname = m.nickname;
  SendToRoom(*s.room, w::NicknameChanged{s.actor, std::move(m.nickname)}, 0, now);
}

void VeskNode::OnSetRoomState(Session& s, const w::SetRoomState& m, int64_t now) {
  if (!s.room) {
    ++counters_.droppedOther;
    return ErrorTo(s, ErrorCode::NotInRoom, "not in a room", MessageType::SetRoomState);
  }
  Room& room = *s.room;
  if (s.actor != room.master)
    return Forbidden(s, MessageType::SetRoomState, "only the master client may open or hide the room", now);
  room.isOpen = m.isOpen;
  room.isVisible = m.isVisible;
  // The directory has to learn of this, since its random search skips closed and hidden rooms.
  PublishRoom(room);
  SendToRoom(room, w::RoomStateChanged{m.isOpen, m.isVisible, s.actor}, 0, now);
}

void VeskNode::OnRpc(Session& s, w::Rpc& m, int64_t now) {
  if (!s.room) {
    ++counters_.droppedOther;
    return ErrorTo(s, ErrorCode::NotInRoom, "not in a room", MessageType::Rpc);
  }
  Room& room = *s.room;
  const net::NetTarget target = m.target;
  const int32_t viewId = m.viewId;
  // Encoded once: the same bytes in scratch_ are multicast and then stored by BufferCall, so
  // nothing in between may encode into scratch_.
  w::EncodeTo(w::ServerMessage(w::RpcEvent{s.actor, viewId, std::move(m.method), target, std::move(m.args)}), scratch_);
  // Via-server targets include the sender, whose own copy then arrives in the same relay as the
  // others'. A master-only call goes to nobody while the room has no active master, and the
  // remaining targets leave the sender out.
  switch (target) {
    case net::NetTarget::AllViaServer:
    case net::NetTarget::AllBufferedViaServer: room.ActivePeers(peers_); break;
    case net::NetTarget::MasterClient: {
      peers_.clear();
      if (const Actor* master = room.FindActor(room.master); master && master->active) peers_.push_back(master->peer);
      break;
    }
    default: room.ActivePeers(peers_, s.actor); break;
  }
  out_.Multicast(peers_, scratch_, now);
  if (net::IsBuffered(target) && !BufferCall(s, room, viewId, now))
    ErrorTo(s, ErrorCode::BufferFull, "the room's buffer is full: the call was relayed but not stored",
            MessageType::Rpc, now);
}

bool VeskNode::BufferCall(Session& s, Room& room, int32_t viewId, int64_t /*now*/) {
  // scratch_ holds the encoded event to store.
  if (room.bufferBytes + scratch_.size() > cfg_.maxBufferedBytes || room.buffer.size() >= cfg_.maxBufferedEntries) {
    // The caller has relayed the call by now, so a refusal costs later joiners the call but not
    // the present members.
    ++counters_.bufferRefused;
    return false;
  }
  const NetObject* o = room.ObjectOfView(viewId);
  // Stores the view's object with the entry, or 0 when the view belongs to none. The bytes are
  // shared, so later joiners are served from this one copy.
  room.buffer.push_back(BufferEntry{room.nextSeq++, s.actor, o ? o->primary : 0, false,
                                    std::make_shared<const w::Bytes>(scratch_)});
  room.bufferBytes += scratch_.size();
  return true;
}

void VeskNode::OnRpcBatch(Session& s, w::RpcBatch& m, int64_t now) {
  // The batch is charged by its calls, not as one message: if 10 of 20 still fit, the first 10 are
  // kept in order and the rest fall away.
  const uint32_t fit = TakeRate(s, kCalls, static_cast<uint32_t>(m.calls.size()));
  m.calls.resize(fit);
  counters_.callsIn += fit;
  if (!s.room) {
    ++counters_.droppedOther;
    return ErrorTo(s, ErrorCode::NotInRoom, "not in a room", MessageType::RpcBatch);
  }
  if (m.calls.empty()) return;
  Room& room = *s.room;
  // A name gets the room's next number on first use, announced to every member before any call
  // uses it; a number the room has not given is refused. With the table full, names stay names.
  w::MethodsNumbered added{static_cast<uint32_t>(room.methods.size()), {}};
  size_t unknown = 0;
  std::erase_if(m.calls, [&](w::RpcCall& c) {
    if (!c.method.byName()) {
      // Numbers are handed out from 0 upwards without gaps, so being below the table's size is
      // enough to be known.
      if (c.method.number < room.methods.size()) return false;
      ++unknown;
      return true;
    }
    auto it = room.methodNumbers.find(c.method.name);
    if (it == room.methodNumbers.end()) {
      // Keeps the call under its name when the table is full.
      if (room.methods.size() >= w::limits::kMaxRoomMethods) return false;
      it = room.methodNumbers.emplace(c.method.name, static_cast<uint32_t>(room.methods.size())).first;
      room.methods.push_back(c.method.name);
      added.names.push_back(c.method.name);
      ++counters_.methodsNumbered;
    }
    // From here on the call travels by number. A name used twice in a batch is added on its first
    // use and found by the second.
    c.method.number = it->second;
    c.method.name.clear();
    return false;
  });
  if (unknown > 0) {
    ++counters_.droppedMalformed;
    ErrorTo(s, ErrorCode::InvalidArgument,
            Format("{0} calls name a method number this room has not given", unknown), MessageType::RpcBatch, now);
  }
  // Sent ahead of the relays, and to the sender as well, so it can use the numbers in its next
  // batch. Later joiners get the table in Joined.
  if (!added.names.empty()) SendToRoom(room, std::move(added), 0, now);
  if (m.calls.empty()) return;

  // Who gets which calls: the others get All/Others (buffered or not), everyone the via-server
  // ones, the master its MasterClient ones. Members with the same share get one relay.
  struct Share {
    std::vector<uint16_t> calls;
    std::vector<PeerId> peers;
  };
  std::vector<Share> shares;
  const Actor* master = room.FindActor(room.master);
  std::vector<uint16_t> mine;
  for (const auto& [nr, a] : room.actors) {
    if (!a.active) continue;
    mine.clear();
    for (size_t i = 0; i < m.calls.size(); ++i) {
      const net::NetTarget t = m.calls[i].target;
      const bool via = t == net::NetTarget::AllViaServer || t == net::NetTarget::AllBufferedViaServer;
      const bool gets = via || (t == net::NetTarget::MasterClient ? master && master->number == nr && master->active
                                                                  : nr != s.actor);
      if (gets) mine.push_back(static_cast<uint16_t>(i));
    }
    if (mine.empty()) continue;
    auto same = std::find_if(shares.begin(), shares.end(), [&](const Share& x) { return x.calls == mine; });
    if (same == shares.end()) {
      shares.push_back(Share{mine, {}});
      same = shares.end() - 1;
    }
    same->peers.push_back(a.peer);
  }
  const bool fromMaster = s.actor == room.master;
  w::RpcBatchEvent relay{s.actor, fromMaster, {}};
  for (const Share& share : shares) {
    relay.calls.clear();
    for (uint16_t i : share.calls) relay.calls.push_back(m.calls[i]);
    // The event is moved into the message for encoding and taken back afterwards, so its call list
    // keeps its memory for the next share.
    w::ServerMessage msg(std::move(relay));
    w::EncodeTo(msg, scratch_);
    relay = std::move(std::get<w::RpcBatchEvent>(msg));
    out_.Multicast(share.peers, scratch_, now);
  }
  // Buffered calls are stored one by one, so each can go with its object or its sender.
  bool full = false;
  // Comes after the relays because the calls are moved out here.
  for (w::RpcCall& c : m.calls) {
    if (!net::IsBuffered(c.target)) continue;
    const int32_t viewId = c.viewId;
    w::EncodeTo(w::ServerMessage(w::RpcBatchEvent{s.actor, fromMaster, {std::move(c)}}), scratch_);
    // Goes on after a refusal, since a smaller call may still fit under the byte limit. The sender
    // gets one error for the batch.
    if (!BufferCall(s, room, viewId, now)) full = true;
  }
  if (full)
    ErrorTo(s, ErrorCode::BufferFull, "the room's buffer is full: calls were relayed but not stored",
            MessageType::RpcBatch, now);
}

void VeskNode::OnInstantiate(Session& s, w::Instantiate& m, int64_t now) {
  if (!s.room) {
    ++counters_.droppedOther;
    return ErrorTo(s, ErrorCode::NotInRoom, "not in a room", MessageType::Instantiate);
  }
  Room& room = *s.room;
  // The first view id is the object's key in the room, so the list must not be empty here.
  const int32_t primary = m.viewIds.front();
  auto refuse = [&](ErrorCode code, std::string why) {
    if (code == ErrorCode::BufferFull) ++counters_.bufferRefused;
    else ++counters_.droppedForbidden;
    ErrorTo(s, code, std::move(why), MessageType::Instantiate, now);
    // Along with the error, the sender is told that the object is gone, under the id it chose
    // itself.
    SendTo(s.peer, w::Destroyed{primary, w::DestroyCause::Refused, 0}, now);
  };
  if (m.roomOwned && s.actor != room.master)
    return refuse(ErrorCode::Forbidden, "only the master client may create room objects");
  const int32_t owner = m.roomOwned ? 0 : s.actor;
  // If kViewIdsPerActor were 1000, actor 2 would own 2001..2999 and the room, as owner 0, 1..999.
  // Separate ranges let clients pick ids without asking and without clashing with each other.
  const int32_t lo = owner * w::kViewIdsPerActor + 1, hi = owner * w::kViewIdsPerActor + w::kViewIdsPerActor - 1;
  for (size_t i = 0; i < m.viewIds.size(); ++i) {
    const int32_t v = m.viewIds[i];
    if (v < lo || v > hi)
      return refuse(ErrorCode::ViewIdInvalid, Format("view id {0} is outside {1}..{2}", v, lo, hi));
    // Catches an id held by an existing object as well as one repeated earlier in the same list.
    if (room.viewToObject.count(v) || std::find(m.viewIds.begin(), m.viewIds.begin() + i, v) != m.viewIds.begin() + i)
      return refuse(ErrorCode::ViewIdInvalid, Format("view id {0} is in use", v));
  }
  // Copies the view ids before the event below moves them away.
  NetObject obj{primary, owner, s.actor, m.viewIds};
  w::EncodeTo(w::ServerMessage(w::Instantiated{owner, s.actor, std::move(m.templateName), m.position, m.rotation,
                                               std::move(m.viewIds), m.group, std::move(m.data)}),
              scratch_);
  // Tested before anything is stored, so a refused object leaves no trace in the room. A creation
  // has to be buffered, or later joiners would miss the object.
  if (room.bufferBytes + scratch_.size() > cfg_.maxBufferedBytes || room.buffer.size() >= cfg_.maxBufferedEntries)
    return refuse(ErrorCode::BufferFull, "the room's buffer is full: the object was not created");
  NetObject& stored = room.objects.emplace(primary, std::move(obj)).first->second;
  // The view table points into room.objects, so that container must keep its elements in place.
  for (int32_t v : stored.viewIds) room.viewToObject[v] = &stored;
  // The flag marks the entry as a creation; BufferCall stores its entries with false.
  room.buffer.push_back(BufferEntry{room.nextSeq++, s.actor, primary, true, std::make_shared<const w::Bytes>(scratch_)});
  room.bufferBytes += scratch_.size();
  room.ActivePeers(peers_, s.actor);
  out_.Multicast(peers_, scratch_, now);
}

void VeskNode::OnDestroy(Session& s, const w::Destroy& m, int64_t now) {
  if (!s.room) {
    ++counters_.droppedOther;
    return ErrorTo(s, ErrorCode::NotInRoom, "not in a room", MessageType::Destroy);
  }
  Room& room = *s.room;
  const NetObject* o = room.ObjectOfView(m.viewId);
  if (!o)
    return ErrorTo(s, ErrorCode::ObjectNotFound, Format("no object has view id {0}", m.viewId), MessageType::Destroy, now);
  // Being master gives power over room objects alone; another player's object stays out of its
  // reach.
  if (!(o->owner == s.actor || (o->owner == 0 && s.actor == room.master)))
    return Forbidden(s, MessageType::Destroy,
                     Format("actor {0} may not destroy view {1} (owner {2})", s.actor, m.viewId, o->owner), now);
  // Copied because o points at the object that RemoveObject takes away.
  const int32_t primary = o->primary;
  room.RemoveObject(primary);
  SendToRoom(room, w::Destroyed{primary, w::DestroyCause::Requested, s.actor}, s.actor, now);
}

void VeskNode::OnStream(Session& s, w::Stream& m, int64_t now) {
  if (!s.room) {
    ++counters_.droppedOther;
    return;
  }
  Room& room = *s.room;
  const int32_t a = s.actor;
  // Judged entry by entry: foreign views are cut out and the rest of the message goes on. A view
  // without an object is accepted from the master alone.
  std::erase_if(m.entries, [&](const w::StreamEntry& e) {
    const NetObject* o = room.ObjectOfView(e.viewId);
    const bool allowed = o ? (o->owner == a || (o->owner == 0 && a == room.master)) : a == room.master;
    if (!allowed) ++counters_.droppedForbidden;
    return !allowed;
  });
  if (m.entries.empty()) return;
  const bool reliable = channel_ == w::kReliableChannel;
  // At most two batches wait for each sender, one per channel, so merging does not move state from
  // one channel to the other.
  auto pending = std::find_if(room.pendingStreams.begin(), room.pendingStreams.end(),
                              [&](const PendingStream& p) { return p.sender == a && p.reliable == reliable; });
  if (pending == room.pendingStreams.end()) {
    // Lists the room for the next Flush when its first batch starts to wait.
    if (room.pendingStreams.empty()) roomsWithStreams_.push_back(&room);
    room.pendingStreams.push_back(PendingStream{a, reliable, std::move(m.entries), now});
    return;
  }
  // Not sent yet: the newer state of a view replaces the older one.
  pending->receivedUs = now;
  for (w::StreamEntry& e : m.entries) {
    // Example: views 7 and 8 are waiting and a new message brings 8 and 9. The batch becomes 7, 8
    // with the new values, and 9.
    auto same = std::find_if(pending->entries.begin(), pending->entries.end(),
                             [&](const w::StreamEntry& p) { return p.viewId == e.viewId; });
    if (same != pending->entries.end()) {
      same->values = std::move(e.values);
      ++counters_.streamsCoalesced;
    } else {
      pending->entries.push_back(std::move(e));
    }
  }
}

void VeskNode::OnLoadLevel(Session& s, w::LoadLevel& m, int64_t now) {
  if (!s.room) {
    ++counters_.droppedOther;
    return ErrorTo(s, ErrorCode::NotInRoom, "not in a room", MessageType::LoadLevel);
  }
  Room& room = *s.room;
  if (s.actor != room.master)
    return Forbidden(s, MessageType::LoadLevel, "only the master client sets the level", now);
  // Kept in the room so that later joiners find the level in Joined.
  room.level = m.level;
  SendToRoom(room, w::LevelChanged{std::move(m.level), s.actor}, s.actor, now);
}

// ---------------------------------------------------------------- 5. members and rooms

w::Joined VeskNode::JoinedFor(const Room& room, const Actor& a, bool created, bool rejoined) const {
  // Snapshot of the room for the arriving member, who must already be in room.actors to appear in
  // the list.
  w::Joined j;
  j.roomName = room.name;
  j.actorNumber = a.number;
  j.masterActorNumber = room.master;
  j.maxPlayers = room.maxPlayers;
  j.isOpen = room.isOpen;
  j.isVisible = room.isVisible;
  j.roomProperties = room.properties;
  for (const auto& [nr, x] : room.actors) j.actors.push_back({nr, x.nickname, x.properties, !x.active});
  j.level = room.level;
  // The secret goes to its own actor in this message; the member list leaves secrets out.
  j.rejoinSecret = a.secret;
  j.created = created;
  j.rejoined = rejoined;
  // Announces how many stored events follow, so callers send the whole buffer right after this
  // message without changing it.
  j.bufferedCount = static_cast<uint32_t>(room.buffer.size());
  j.playerTtlMs = room.playerTtlMs;
  j.emptyRoomTtlMs = room.emptyRoomTtlMs;
  j.methods = room.methods;
  return j;
}

void VeskNode::JoinLocal(Session& s, Room& room, net::Properties props, bool created, int64_t now) {
  // Inactive members hold their places too. Publishing the real count also corrects the directory,
  // which added one when the reservation was consumed.
  if (static_cast<int>(room.actors.size()) >= room.maxPlayers) {
    PublishRoom(room);
    return JoinFailedTo(s, created ? MessageType::CreateRoom : MessageType::JoinRoom, ErrorCode::RoomFull,
                        Format("room {0} is full", Quote(room.name)));
  }
  // Numbers are not reused, so a room that has given out the last one counts as closed to
  // newcomers.
  if ((!room.isOpen && !created) || room.nextActor > w::kMaxActorNumber) {
    PublishRoom(room);
    return JoinFailedTo(s, MessageType::JoinRoom, ErrorCode::RoomClosed, Format("room {0} is closed", Quote(room.name)));
  }
  if (cfg_.checkRoomPlayerProperties) {
    std::vector<std::string> why;
    // A join loses its unreadable properties and goes on, while the same mistake in
    // SetPlayerProperties is refused.
    StripRoomPlayerProperties(room, props, &why);
    for (const std::string& w : why) {
      ++counters_.droppedForbidden;
      Log::Info("vesk join_property_dropped node={0} room={1} peer={2} reason={3}", self_.id, Quote(room.name),
                s.remote, Quote(w));
    }
  }
  const int32_t nr = room.nextActor++;
  Actor a;
  a.number = nr;
  a.nickname = s.nickname;
  a.properties = std::move(props);
  a.propertyBytes = w::EncodedSize(a.properties);
  a.peer = s.peer;
  a.secret = NewToken(12);
  Actor& actor = room.actors.emplace(nr, std::move(a)).first->second;
  room.ActorsChanged();
  s.room = &room;
  s.actor = nr;
  room.emptySinceUs = 0;
  // Set before the snapshot below, so Joined already names the new master and no MasterSwitched is
  // needed.
  if (room.master == 0) room.master = nr;  // no other member is active
  // The order matters: first the room itself, then its stored events in sequence, and then the
  // word to the others, whose live messages build on that state.
  SendTo(s.peer, JoinedFor(room, actor, created, false), now);
  for (const BufferEntry& e : room.buffer) out_.SendShared(s.peer, e.bytes);
  SendToRoom(room, w::PlayerEntered{{nr, actor.nickname, actor.properties, false}, false}, nr, now);
  PublishRoom(room);
  ++counters_.joins;
  if (cfg_.logJoins)
    Log::Info("vesk joined node={0} room={1} actor={2} players={3} peer={4}", self_.id, Quote(room.name), nr,
              room.ActiveCount(), s.remote);
}

void VeskNode::RejoinLocal(Session& s, Room& room, Actor& a, int64_t now) {
  // An actor taken over while still active was never reported as gone, so the others get no
  // PlayerEntered for it.
  const bool wasActive = a.active;
  a.active = true;
  a.peer = s.peer;
  room.ActorsChanged();
  // The timer from the inactive spell stays queued; Tick finds the actor active and lets it pass.
  a.inactiveUntilUs = 0;
  if (!s.nickname.empty()) a.nickname = s.nickname;
  s.room = &room;
  s.actor = a.number;
  room.emptySinceUs = 0;
  SendTo(s.peer, JoinedFor(room, a, false, true), now);
  for (const BufferEntry& e : room.buffer) out_.SendShared(s.peer, e.bytes);
  if (!wasActive) SendToRoom(room, w::PlayerEntered{{a.number, a.nickname, a.properties, false}, true}, a.number, now);
  // Matters when no member was active: the master is then 0 or gone, and the returning actor takes
  // over. It learns this from MasterSwitched, since Joined was sent before. The number of actors
  // has not changed, so nothing is published.
  SwitchMasterIfNeeded(room, now);
  ++counters_.joins;
  if (cfg_.logJoins)
    Log::Info("vesk rejoined node={0} room={1} actor={2} peer={3}", self_.id, Quote(room.name), a.number, s.remote);
}

// Shared by leaving, disconnecting, kicking and the rejoin timer. It deals with the room's side
// alone: detaching the session is up to the caller. An unknown actor number does nothing.
void VeskNode::RemoveActor(Room& room, int32_t nr, bool inactive, int64_t now) {
  Actor* a = room.FindActor(nr);
  if (!a) return;
  // State not yet flushed goes with the sender. The list may become empty while the room stays in
  // roomsWithStreams_, which Flush copes with.
  std::erase_if(room.pendingStreams, [&](const PendingStream& p) { return p.sender == nr; });
  if (inactive) {
    // An inactive actor keeps its number, properties, objects and buffered calls, so a rejoin
    // finds them as they were.
    a->active = false;
    a->peer = 0;
    room.ActorsChanged();
    a->inactiveUntilUs = now + int64_t{room.playerTtlMs} * 1000;
    // With a player ttl of 10000 ms this falls due 10,000,000 us from now, and Tick then removes
    // the actor for good.
    timers_.push(Timer{a->inactiveUntilUs, room.id, room.name, nr});
    SendToRoom(room, w::PlayerLeft{nr, true}, nr, now);
  } else {
    // Player-owned objects go with their player; room objects stay.
    std::vector<int32_t> owned;
    // Keys are collected first, because RemoveObject changes the map being walked.
    for (const auto& [primary, o] : room.objects)
      if (o.owner == nr) owned.push_back(primary);
    for (int32_t primary : owned) {
      room.RemoveObject(primary);
      SendToRoom(room, w::Destroyed{primary, w::DestroyCause::OwnerLeft, 0}, nr, now);
    }
    room.RemoveCallsOf(nr);
    room.actors.erase(nr);
    room.ActorsChanged();
    SendToRoom(room, w::PlayerLeft{nr, false}, nr, now);
  }
  SwitchMasterIfNeeded(room, now);
  // Inactive members keep a room from being empty, so the empty-room time starts after the last
  // rejoin window has passed. The room is not closed here, since callers still hold a reference to
  // it.
  if (room.actors.empty()) {
    room.emptySinceUs = now;
    EmptyRoomTimer(room);
  }
  PublishRoom(room);
  if (cfg_.logJoins)
    Log::Info("vesk left node={0} room={1} actor={2} inactive={3} players={4}", self_.id, Quote(room.name), nr,
              inactive, room.ActiveCount());
}

void VeskNode::SwitchMasterIfNeeded(Room& room, int64_t now) {
  // An active master keeps the role. If actor 1 leaves and 2 takes over, 2 stays master when 1
  // rejoins.
  if (const Actor* m = room.FindActor(room.master); m && m->active) return;
  // Gives 0 when nobody is active. The room is then without a master until someone joins or
  // rejoins, and there is nobody to tell.
  const int32_t next = room.LowestActive();
  if (next == room.master) return;
  room.master = next;
  if (next != 0) SendToRoom(room, w::MasterSwitched{next}, 0, now);
}

void VeskNode::PublishRoom(const Room& room) {
  // The count includes inactive members, whose places must not be given away.
  dir_.UpdateRoom(RoomRecord{room.name, self_.id, room.maxPlayers, static_cast<int>(room.actors.size()),
                             room.isOpen, room.isVisible});
}

// No session may still point at the room: Tick closes rooms without actors, and Shutdown detaches
// its sessions first.
void VeskNode::CloseRoom(Room& room, const char* why) {
  dir_.RemoveRoom(room.name, self_.id);
  --shared_.rooms;
  ++counters_.roomsClosed;
  // Must come before the room is freed, or Flush would follow a dangling pointer. It removes
  // repeated entries too, which arise when a room's waiting streams are dropped and new ones
  // arrive before the flush.
  std::erase(roomsWithStreams_, &room);
  Log::Info("vesk room_closed node={0} room={1} reason={2}", self_.id, Quote(room.name), why);
  rooms_.erase(room.name);  // `room` is gone after this
}

void VeskNode::OnDisconnect(PeerId peer, uint32_t data, int64_t now) {
  auto it = sessions_.find(peer);
  if (it == sessions_.end()) return;
  Session& s = it->second;
  if (s.room) {
    Room& room = *s.room;
    // A lost connection leaves the actor inactive for its rejoin window; a deliberate leave, or a
    // room with a player ttl of 0, removes it at once.
    const bool keep = data != w::kDisconnectClientLeave && room.playerTtlMs > 0;
    RemoveActor(room, s.actor, keep, now);
  }
  // Sessions that never got a Welcome were not counted as players, but they did count towards the
  // worker's load.
  if (s.welcomed) --shared_.sessions;
  --shared_.workers[worker_].load;
  sessions_.erase(it);
}

// ---------------------------------------------------------------- 6. timers and shutdown

void VeskNode::Flush(int64_t /*now*/) {
  for (Room* room : roomsWithStreams_) {
    for (PendingStream& p : room->pendingStreams) {
      // Recipients are worked out now and not on receipt, so members who joined or left since are
      // treated as they stand.
      room->ActivePeers(peers_, p.sender);
      if (peers_.empty()) continue;
      Relay(p);
    }
    room->pendingStreams.clear();
  }
  roomsWithStreams_.clear();
}

namespace {
// An upper bound of an entry's share of an encoded relay: its array, view id and value list
// headers, then the values.
size_t RelayEntryBytes(const w::StreamEntry& e) {
  // Example: an entry whose values encode to 20 bytes is counted as 31. The estimate may be high
  // but must not be low, because Relay uses it to stay under the message cap.
  size_t n = 11;
  for (const net::Value& v : e.values) n += w::EncodedSize(v);
  return n;
}
constexpr size_t kRelayHeaderBytes = 32;  // message array, type, sender, entry list header
}  // namespace

void VeskNode::Relay(PendingStream& p) {
  const uint8_t channel = p.reliable ? w::kReliableChannel : w::kStreamChannel;
  const size_t cap = cfg_.maxMessageBytes;
  w::ServerMessage whole(w::StreamEvent{p.sender, std::move(p.entries)});
  std::vector<w::StreamEntry>& entries = std::get<w::StreamEvent>(whole).entries;
  // The common case: everything fits in one message and is encoded once. The real encoded size
  // decides here, not the estimate.
  if (entries.size() <= w::limits::kMaxStreamEntries) {
    w::EncodeTo(whole, scratch_);
    if (scratch_.size() <= cap) {
      out_.Multicast(peers_, scratch_, p.receivedUs, channel, p.reliable);
      return;
    }
  }
  // The receivers' decoder refuses more than kMaxStreamEntries entries, and nothing above the
  // message cap may go out: cut the tick's relay into pieces, in order, each view in one piece.
  // A lone entry above the cap still goes (its sender's message was under the cap).
  ++counters_.streamRelaysSplit;
  w::StreamEvent piece{p.sender, {}};
  size_t begin = 0;
  while (begin < entries.size()) {
    size_t end = begin, bytes = kRelayHeaderBytes;
    while (end < entries.size() && end - begin < w::limits::kMaxStreamEntries) {
      const size_t n = RelayEntryBytes(entries[end]);
      // The first entry of a piece is taken whatever its size, so the loop always moves on. With a
      // cap of 65536 and entries counted at 30000 each, two give 60032 and the third starts a new
      // piece.
      if (end > begin && bytes + n > cap) break;
      bytes += n;
      ++end;
    }
    piece.entries.assign(std::make_move_iterator(entries.begin() + begin),
                         std::make_move_iterator(entries.begin() + end));
    w::ServerMessage m(std::move(piece));
    w::EncodeTo(m, scratch_);
    out_.Multicast(peers_, scratch_, p.receivedUs, channel, p.reliable);
    // Takes the event back so that its list's memory serves the next piece.
    piece = std::move(std::get<w::StreamEvent>(m));
    begin = end;
  }
}

void VeskNode::EmptyRoomTimer(const Room& room) {
  // Actor 0 marks a timer for the room itself. Timers are not cancelled when someone joins; Tick
  // checks the room again when they fall due.
  timers_.push(Timer{room.emptySinceUs + int64_t{room.emptyRoomTtlMs} * 1000, room.id, room.name, 0});
}

void VeskNode::Tick(int64_t now) {
  // Runs at most every 50 ms, so timeouts may be noticed that much late.
  if (now - lastRoomTimersUs_ < 50'000) return;
  lastRoomTimersUs_ = now;
  const int64_t handshakeUs = int64_t{cfg_.handshakeTimeoutMs} * 1000;
  // The timeout is the same for everyone and the queue is in connect order, so the search can stop
  // at the first entry that is still young.
  while (!handshakes_.empty() && now - handshakes_.front().first > handshakeUs) {
    const auto [at, peer] = handshakes_.front();
    handshakes_.pop_front();
    auto it = sessions_.find(peer);
    if (it == sessions_.end()) continue;
    Session& s = it->second;
    // A different connect time means the peer id was reused, and the newer session has an entry of
    // its own.
    if (!s.welcomed && !s.closing && s.connectedUs == at) Kick(s, ErrorCode::HandshakeTimeout, "no Hello in time", now);
  }
  while (!timers_.empty() && timers_.top().dueUs <= now) {
    // Copied before the pop, since the handling below may push new timers.
    const Timer t = timers_.top();
    timers_.pop();
    auto it = rooms_.find(t.room);
    if (it == rooms_.end() || it->second->id != t.roomId) continue;  // closed, or a new room of that name
    Room& room = *it->second;
    if (t.actor != 0) {
      const Actor* a = room.FindActor(t.actor);
      // Skips an actor who has rejoined, or who left again and has a later deadline; that second
      // spell pushed its own timer.
      if (a && !a->active && a->inactiveUntilUs <= now) RemoveActor(room, t.actor, false, now);
    } else if (room.actors.empty() && now - room.emptySinceUs >= int64_t{room.emptyRoomTtlMs} * 1000) {
      CloseRoom(room, "empty");
    }
  }
}

void VeskNode::Shutdown(int64_t /*now*/, const std::string& reason) {
  // Sessions are detached before the rooms go, so a later OnDisconnect does not touch a freed
  // room. They stay in the map, and OnDisconnect still lowers the counters.
  for (auto& [peer, s] : sessions_) {
    if (s.closing) continue;
    SendTo(peer, w::Closing{ErrorCode::ServerClosing, reason});
    out_.Disconnect(peer, static_cast<uint32_t>(ErrorCode::ServerClosing));
    s.closing = true;
    s.room = nullptr;
    s.actor = 0;
  }
  // Collected first, because CloseRoom erases from the map.
  std::vector<Room*> all;
  for (auto& [name, room] : rooms_) all.push_back(room.get());
  for (Room* room : all) CloseRoom(*room, "shutdown");
}

NodeSnapshot VeskNode::Snapshot(bool gauges) const {
  NodeSnapshot snap;
  snap.rooms = static_cast<int>(rooms_.size());
  // Without gauges the walk over sessions and members is skipped and those fields keep their
  // initial values; counters and latency are filled in either way.
  if (gauges) {
    for (const auto& [peer, s] : sessions_) snap.sessions += s.welcomed && !s.closing ? 1 : 0;
    for (const auto& [name, room] : rooms_) {
      for (const auto& [nr, a] : room->actors) (a.active ? snap.players : snap.inactivePlayers)++;
      snap.bufferedBytes += room->bufferBytes;
    }
  }
  snap.counters = counters_;
  snap.latency = latency_;
  return snap;
}

const Room* VeskNode::FindRoom(std::string_view name) const {
  auto it = rooms_.find(std::string(name));
  // The pointer is good until the room is closed, so callers should not keep it across a Tick.
  return it == rooms_.end() ? nullptr : it->second.get();
}

// ---------------------------------------------------------------- 7. output helpers

void VeskNode::SendTo(PeerId peer, w::ServerMessage&& m, int64_t stamp) {
  // Uses a buffer of its own, so a single reply can be sent while scratch_ still holds an event to
  // relay or store.
  w::Bytes bytes;
  w::EncodeTo(m, bytes);
  out_.Send(peer, bytes, stamp);
}

void VeskNode::SendToRoom(Room& room, w::ServerMessage&& m, int32_t exceptActor, int64_t stamp) {
  // Overwrites peers_ and scratch_, so callers must be done with both. With nobody to receive it,
  // the message is not even encoded.
  room.ActivePeers(peers_, exceptActor);
  if (peers_.empty()) return;
  w::EncodeTo(m, scratch_);
  out_.Multicast(peers_, scratch_, stamp);
}

void VeskNode::ErrorTo(Session& s, ErrorCode code, std::string message, MessageType request, int64_t stamp) {
  SendTo(s.peer, w::Error{code, std::move(message), request}, stamp);
}

void VeskNode::JoinFailedTo(Session& s, MessageType request, ErrorCode code, std::string message) {
  SendTo(s.peer, w::JoinFailed{request, code, std::move(message)});
}

void VeskNode::Forbidden(Session& s, MessageType request, std::string message, int64_t now) {
  ++counters_.droppedForbidden;
  ErrorTo(s, ErrorCode::Forbidden, std::move(message), request, now);
}

// Takes the actor out for good, without a rejoin window. The session itself stays until
// OnDisconnect, so the caller's reference remains valid, but it should return without handling the
// message further.
void VeskNode::Kick(Session& s, ErrorCode code, const std::string& message, int64_t now) {
  ++counters_.kicked;
  Log::Warning("vesk kicked node={0} peer={1} code={2} reason={3}", self_.id, s.remote, w::ErrorCodeName(code),
               Quote(message));
  if (s.room) {
    Room& room = *s.room;
    const int32_t nr = s.actor;
    // Detached first, so that the later OnDisconnect finds no room and does not remove the actor a
    // second time.
    s.room = nullptr;
    s.actor = 0;
    RemoveActor(room, nr, false, now);
  }
  SendTo(s.peer, w::Closing{code, message});
  out_.Disconnect(s.peer, static_cast<uint32_t>(code));
  s.closing = true;
}

void VeskNode::Redirect(Session& s, const Placement& p, std::string token, w::RedirectAction action) {
  ++counters_.redirects;
  // Changes nothing in the session, which stays open and outside a room; the client does the
  // moving.
  SendTo(s.peer, w::Redirect{p.host, p.port, std::move(token), p.room, action});
}

std::string VeskNode::NewToken(size_t bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes * 2);
  uint64_t r = 0;
  for (size_t i = 0; i < bytes; ++i) {
    // One draw serves eight bytes, lowest first, so 16 bytes take two draws and 12 take two as
    // well, with half of the second left over. The result has two hex digits per byte.
    if (i % 8 == 0) r = rng_();
    out += kHex[(r >> 4) & 0xF];
    out += kHex[r & 0xF];
    r >>= 8;
  }
  return out;
}

int VeskNode::PickWorkerForNewRoom() const {
  if (shared_.workers.size() <= 1) return worker_;
  int best = worker_;
  int bestLoad = shared_.workers[worker_].load.load();
  for (size_t i = 0; i < shared_.workers.size(); ++i) {
    const int load = shared_.workers[i].load.load();
    // The strict comparison lets this worker win ties against the others.
    if (load < bestLoad) {
      best = static_cast<int>(i);
      bestLoad = load;
    }
  }
  // Stay unless another worker is clearly less busy (a redirect costs the client a reconnect).
  if (best != worker_ && shared_.workers[worker_].load.load() - bestLoad > 16) return best;
  return worker_;
}

std::string VeskNode::Quote(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    // Quotes and backslashes get a backslash in front, so a name containing a quote does not end
    // its log field early.
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

}  // namespace zeph::vesk
