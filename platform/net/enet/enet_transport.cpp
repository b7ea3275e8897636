// EnetTransport: requests become Vesk messages, connection events become NetEvents.
//
// Sections: values · options and installation · connection · requests · streams · events.
#include "platform/net/enet/enet_transport.h"

#include <charconv>
#include <mutex>
#include <type_traits>

#include "platform/core/log.h"
#include "platform/engine/storage/settings_store.h"
#include "platform/engine/world.h"
#include "platform/net/wire/codec.h"

namespace zeph {

namespace w = net::wire;

// ---------------------------------------------------------------- values

// The two value types share one storage on purpose: conversion is a copy, never a re-encoding.
static_assert(std::is_same_v<NetValue::Storage, net::Value::Storage>);
// SendRpc casts a target to the wire enum by number, so both enums must keep the same numbering.
static_assert(static_cast<int>(NetTarget::AllBufferedViaServer) ==
              static_cast<int>(net::NetTarget::AllBufferedViaServer));

namespace {

net::Value ToWire(const NetValue& v) { return net::Value(net::Value::Storage(v.storage())); }

// Takes the wire value as an rvalue so that strings and arrays are moved out of it, not copied;
// the source must not be read for its content afterwards.
NetValue FromWire(net::Value&& v) {
  return std::visit(
      [](auto&& x) -> NetValue {
        using T = std::decay_t<decltype(x)>;
        // NetValue has no constructor for std::monostate, so null needs its own branch.
        if constexpr (std::is_same_v<T, std::monostate>) {
          return NetValue();
        } else {
          return NetValue(std::move(x));
        }
      },
      std::move(v.storage()));
}

net::Args ToWire(std::span<const NetValue> values) {
  net::Args out;
  out.reserve(values.size());
  for (const NetValue& v : values) out.push_back(ToWire(v));
  return out;
}

std::vector<NetValue> FromWire(net::Args&& values) {
  std::vector<NetValue> out;
  out.reserve(values.size());
  for (net::Value& v : values) out.push_back(FromWire(std::move(v)));
  return out;
}

net::Properties ToWire(const PropertyTable& table) {
  net::Properties out;
  for (const auto& [k, v] : table) out.emplace(k, ToWire(v));
  return out;
}

PropertyTable FromWire(net::Properties&& props) {
  PropertyTable out;
  for (auto& [k, v] : props) out.Set(k, FromWire(std::move(v)));
  return out;
}

// The server drops a whole message for one value its decoder refuses (a NaN, an oversized
// string), so such values are caught here, where the warning can say which call it was.
bool ValidArgs(const net::Args& args, std::string* why) {
  // The count is tested first, so an overlong list is refused without looking at its values. why
  // may be null when the caller does not need the reason.
  if (args.size() > w::limits::kMaxArgs) {
    if (why) *why = Format("{0} values (at most {1})", args.size(), w::limits::kMaxArgs);
    return false;
  }
  for (const net::Value& v : args)
    if (!w::IsValidArgument(v, why)) return false;
  return true;
}

// One bad entry refuses the whole table. A nil value skips the value check because it only removes
// its key, but the key itself must still be valid.
bool ValidProperties(const net::Properties& props, std::string* why) {
  for (const auto& [k, v] : props) {
    if (k.empty() || k.size() > w::limits::kMaxKeyBytes) {
      if (why) *why = Format("key \"{0}\" is empty or longer than {1} bytes", k, w::limits::kMaxKeyBytes);
      return false;
    }
    if (!v.isNil() && !w::IsValidProperty(v, why)) return false;
  }
  return true;
}

// The first `max` bytes of s, not cutting a UTF-8 sequence.
std::string Clip(const std::string& s, size_t max) {
  if (s.size() <= max) return s;
  // s is longer than max here, so s[n] exists. While that byte is a UTF-8 continuation byte
  // (10xxxxxx), the cut would split a character, so it moves back. For the bytes 61 C3 A9 and max
  // 2, s[2] is A9, n drops to 1, and only 61 is kept.
  size_t n = max;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return s.substr(0, n);
}

// Compares exact spellings without resolving names. The IPv6 form is expected without brackets, as
// ParseServerAddress delivers it.
bool IsLoopbackHost(std::string_view host) {
  return host == "127.0.0.1" || host == "localhost" || host == "::1";
}

std::string NormalHost(std::string_view host) {
  return host == "localhost" ? std::string("127.0.0.1") : std::string(host);
}

DisconnectCause MapCause(const net::Disconnected& d) {
  using C = net::DisconnectCause;
  switch (d.cause) {
    case C::None: return DisconnectCause::None;
    case C::ClientRequest: return DisconnectCause::DisconnectByClientLogic;
    case C::ConnectFailed:
    case C::RedirectFailed: return DisconnectCause::ExceptionOnConnect;
    case C::Timeout: return DisconnectCause::ClientTimeout;
    // These two causes are too broad alone, so the error code decides: a protocol or game version
    // mismatch becomes InvalidVersion, a full server MaxPlayersReached, and anything else a
    // disconnect by the server.
    case C::Refused:
    case C::ProtocolError:
      if (d.code == w::ErrorCode::ProtocolMismatch || d.code == w::ErrorCode::GameVersionMismatch)
        return DisconnectCause::InvalidVersion;
      if (d.code == w::ErrorCode::ServerFull) return DisconnectCause::MaxPlayersReached;
      return DisconnectCause::DisconnectByServerLogic;
    case C::ServerClosing:
    case C::Kicked: return DisconnectCause::DisconnectByServerLogic;
  }
  return DisconnectCause::DisconnectByServerLogic;
}

// Plain joins and any request not listed here are reported as JoinRoom.
NetOperation OperationOf(w::MessageType request) {
  switch (request) {
    case w::MessageType::CreateRoom: return NetOperation::CreateRoom;
    case w::MessageType::JoinRandomRoom: return NetOperation::JoinRandomRoom;
    case w::MessageType::RejoinRoom: return NetOperation::RejoinRoom;
    default: return NetOperation::JoinRoom;
  }
}

PlayerSnapshot Snapshot(w::ActorInfo&& a) {
  return PlayerSnapshot{a.actorNumber, std::move(a.nickname), FromWire(std::move(a.properties)), a.inactive};
}

// One starter for the whole process, shared by all transports. Hold mu for every access to
// starter.
struct StarterSlot {
  std::mutex mu;
  LocalServerStarter starter;
};
// A function-local static is built on first use, so a starter can be registered even during static
// initialization.
StarterSlot& Starter() {
  static StarterSlot slot;
  return slot;
}

// Rough encoded size of one stream entry (the view id and the array headers included).
size_t EntryBytes(const w::StreamEntry& e) {
  // The total is compared with the server's message cap, so it has to grow along with what the
  // encoder writes.
  size_t n = 16;
  for (const net::Value& v : e.values) n += w::EncodedSize(v);
  return n;
}

}  // namespace

// host and port are written only on success. "game.example:5055" gives "game.example" and 5055,
// while ":5055" and "game.example:" are refused for a missing part.
bool ParseServerAddress(std::string_view address, std::string& host, uint16_t& port) {
  // The last colon separates the port, because a bracketed IPv6 host contains colons of its own.
  const size_t colon = address.rfind(':');
  if (colon == std::string_view::npos || colon == 0 || colon + 1 >= address.size()) return false;
  std::string_view h = address.substr(0, colon), p = address.substr(colon + 1);
  if (h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);  // "[::1]:5055"
  // Catches "[]:5055", whose host is empty only once the brackets are gone.
  if (h.empty()) return false;
  unsigned value = 0;
  auto [end, ec] = std::from_chars(p.data(), p.data() + p.size(), value);
  // from_chars stops at the first character that is not a digit, so end must reach the end of the
  // text: "5055x" is refused. The range test comes before the cast to 16 bits, where 65536 would
  // wrap to 0.
  if (ec != std::errc() || end != p.data() + p.size() || value == 0 || value > 65535) return false;
  host = std::string(h);
  port = static_cast<uint16_t>(value);
  return true;
}

// ---------------------------------------------------------------- options and installation

EnetTransportOptions EnetTransport::OptionsFromSettings(const SettingsStore& settings) {
  EnetTransportOptions o;
  auto read = [&](std::string_view key, uint32_t& field) {
    // The field's built-in value serves as the default, and a zero or negative setting leaves it
    // untouched. This also keeps a negative number from turning into a huge unsigned timeout.
    const int v = settings.GetInt(key, static_cast<int>(field));
    if (v > 0) field = static_cast<uint32_t>(v);
  };
  read(kConnectTimeoutSetting, o.connectTimeoutMs);
  read(kPeerTimeoutSetting, o.peerTimeoutMs);
  read(kLocalProbeSetting, o.localProbeMs);
  return o;
}

void EnetTransport::Install() {
  // Settings are read each time a transport is made, so a changed timeout applies to the next
  // transport, not to one that already exists.
  NetService::SetDefaultTransportFactory([](World& world, const std::string&) -> std::unique_ptr<NetTransport> {
    return std::make_unique<EnetTransport>(OptionsFromSettings(world.settings()));
  });
}

// An empty starter removes the current one; Connect then no longer probes for a local server.
void EnetTransport::SetLocalServerStarter(LocalServerStarter starter) {
  std::lock_guard lock(Starter().mu);
  Starter().starter = std::move(starter);
}

bool EnetTransport::HasLocalServerStarter() {
  std::lock_guard lock(Starter().mu);
  return static_cast<bool>(Starter().starter);
}

// conn_ is built from options_, since the parameter has been moved from, so options_ must stay
// declared before conn_. A supplied host takes precedence over localPort; a new host is made only
// when none is given and localPort is not zero.
EnetTransport::EnetTransport(EnetTransportOptions options)
    : options_(std::move(options)),
      conn_(options_.host || options_.localPort == 0 ? options_.host
                                                     : std::make_shared<net::VeskClientHost>(1, options_.localPort)) {}

EnetTransport::~EnetTransport() = default;

// ---------------------------------------------------------------- connection

void EnetTransport::Connect(const ConnectRequest& request) {
  // Kept beyond this call because TryLocalServer starts a second connection from the same request.
  request_ = request;
  if (request_.nickName.size() > w::limits::kMaxNicknameBytes) {
    Log::Warning("Nickname longer than {0} bytes: the server gets its first {0}", w::limits::kMaxNicknameBytes);
    request_.nickName = Clip(request_.nickName, w::limits::kMaxNicknameBytes);
  }
  // Remembers the name the server is given, so SyncNickName sends only a real change.
  serverNick_ = request_.nickName;
  ended_ = false;
  // Failures are queued in local_ and come out of the next Poll, since a request must not call
  // back into the service.
  if (!ParseServerAddress(request_.address, host_, port_)) {
    Log::Warning("Cannot connect: \"{0}\" is not a server address (host:port)", request_.address);
    local_.push_back(net_event::Disconnected{DisconnectCause::ExceptionOnConnect, "bad server address"});
    return;
  }
  std::string localHost;
  uint16_t localPort = 0;
  probing_ = HasLocalServerStarter() && IsLoopbackHost(host_) &&
             ParseServerAddress(options_.localServerAddress, localHost, localPort) &&
             NormalHost(localHost) == NormalHost(host_) && localPort == port_;
  if (!StartConnection(probing_ ? options_.localProbeMs : options_.connectTimeoutMs))
    local_.push_back(net_event::Disconnected{DisconnectCause::ExceptionOnConnect, "cannot start the connection"});
}

// Uses host_, port_ and request_ as Connect left them, so both the first attempt and the retry
// after a probe reach the same address. A true result means only that the attempt began; its
// outcome arrives through Poll.
bool EnetTransport::StartConnection(uint32_t connectTimeoutMs) {
  net::ConnectionSettings s;
  s.host = host_;
  s.port = port_;
  s.gameVersion = request_.gameVersion;
  s.nickname = request_.nickName;
  s.connectTimeoutMs = connectTimeoutMs;
  s.peerTimeoutMs = options_.peerTimeoutMs;
  return conn_.Connect(s);
}

bool EnetTransport::TryLocalServer() {
  // Cleared before the retry so that its failure is reported as a disconnect and does not start
  // the embedded server again.
  probing_ = false;
  LocalServerStarter starter;
  {
    // The starter is copied out and run without the lock. Otherwise other threads would wait for
    // the server to start, and a starter that touched the slot itself would deadlock on the mutex.
    std::lock_guard lock(Starter().mu);
    starter = Starter().starter;
  }
  // The starter may have been removed since Connect checked for it. False makes Translate report
  // the failed probe as the end of the connection.
  if (!starter) return false;
  std::string error;
  if (starter(LocalServerRequest{NormalHost(host_), port_, request_.gameVersion}, &error)) {
    startedLocal_ = true;
    Log::Info("No server answered at {0}: started the embedded server there", request_.address);
  } else {
    // The port may belong to a server that was only slow to answer the short probe: give it the
    // full connect timeout before giving up.
    Log::Warning("No server answered at {0} and the embedded server could not start: {1}", request_.address, error);
  }
  // Reached whether or not the embedded server started.
  return StartConnection(options_.connectTimeoutMs);
}

void EnetTransport::Disconnect() {
  // A connection that is already down has its Disconnected event queued (or delivered).
  conn_.Disconnect();
}

// ---------------------------------------------------------------- requests

bool EnetTransport::Sent(bool ok, std::string_view what) {
  // Only while the connection is going down; its Disconnected event follows.
  if (!ok) Log::Warning("{0} not sent: the connection is {1}", what, net::ConnectionStateName(conn_.state()));
  return ok;
}

void EnetTransport::SyncNickName(const std::string& nickName) {
  // The name is clipped as in Connect before comparing; an overlong name would otherwise differ
  // from serverNick_ and be sent again on every join.
  const std::string nick = Clip(nickName, w::limits::kMaxNicknameBytes);
  if (nick == serverNick_) return;
  // Recorded only when sent, so a failed send is tried again at the next sync.
  if (Sent(conn_.SetNickname(nick), "Nickname")) serverNick_ = nick;
}

// Batched remote calls go out first, so they reach the connection before the join that follows
// them. The nickname also precedes the join, so the server has it before it handles the request.
// CreateRoom and JoinRoom keep the same order.
void EnetTransport::JoinRandomRoom(const PlayerInit& me) {
  FlushCalls();
  SyncNickName(me.nickName);
  Sent(conn_.JoinRandomRoom(ToWire(me.properties)), "Join random room");
}

void EnetTransport::CreateRoom(std::string_view name, const RoomOptions& options, const PlayerInit& me) {
  FlushCalls();
  SyncNickName(me.nickName);
  w::RoomOptions o;
  o.isOpen = options.isOpen;
  o.isVisible = options.isVisible;
  o.playerTtlMs = options.playerTtlMs;
  o.customProperties = ToWire(options.customProperties);
  Sent(conn_.CreateRoom(std::string(name), options.maxPlayers, o, ToWire(me.properties)), "Create room");
}

void EnetTransport::JoinRoom(std::string_view name, const PlayerInit& me) {
  FlushCalls();
  SyncNickName(me.nickName);
  Sent(conn_.JoinRoom(std::string(name), ToWire(me.properties)), "Join room");
}

void EnetTransport::RejoinRoom(std::string_view name, int actorNumber, std::string_view secret) {
  FlushCalls();
  Sent(conn_.RejoinRoom(std::string(name), actorNumber, std::string(secret)), "Rejoin room");
}

// Calls still waiting in the batch belong to the current room, so they must leave before this
// request does.
void EnetTransport::LeaveRoom(bool becomeInactive) {
  FlushCalls();
  Sent(conn_.LeaveRoom(becomeInactive), "Leave room");
}

// Properties and nickname travel as separate messages. If one property is invalid, none of the set
// is sent, but the nickname still is.
void EnetTransport::UpdatePlayer(const PlayerUpdate& update) {
  FlushCalls();
  if (!update.properties.empty()) {
    net::Properties props = ToWire(update.properties);
    std::string why;
    if (!ValidProperties(props, &why)) {
      Log::Warning("Player properties of actor {0} not sent: {1}", update.actorNumber, why);
    } else {
      Sent(conn_.SetPlayerProperties(update.actorNumber, props), "Player properties");
    }
  }
  if (update.nickName) SyncNickName(*update.nickName);
}

void EnetTransport::UpdateRoom(const RoomUpdate& update) {
  FlushCalls();
  if (!update.properties.empty()) {
    net::Properties props = ToWire(update.properties);
    std::string why;
    if (!ValidProperties(props, &why)) {
      Log::Warning("Room properties not sent: {0}", why);
    } else {
      Sent(conn_.SetRoomProperties(props), "Room properties");
    }
  }
  // The message carries both flags, so one that is not given is filled from the last state the
  // server reported. Closing a visible room with only isOpen = false sends (false, true).
  if (update.isOpen || update.isVisible)
    Sent(conn_.SetRoomState(update.isOpen.value_or(roomOpen_), update.isVisible.value_or(roomVisible_)),
         "Room state");
}

void EnetTransport::LoadLevel(const NetValue& level) {
  FlushCalls();
  Sent(conn_.LoadLevel(ToWire(level)), "Level");
}

// Checks a call and adds it to the current batch; nothing is sent until Flush, a later request or
// a full batch calls FlushCalls. A call that cannot be sent is dropped with a warning, and the
// calls around it are unaffected.
void EnetTransport::SendRpc(const RpcMessage& m) {
  net::Args args = ToWire(m.args);
  std::string why;
  if (m.method.empty() || m.method.size() > w::limits::kMaxNameBytes) {
    Log::Warning("Remote call \"{0}\" not sent: the name must be 1..{1} bytes", m.method, w::limits::kMaxNameBytes);
    return;
  }
  if (!ValidArgs(args, &why)) {
    Log::Warning("Remote call \"{0}\" on view {1} not sent: {2}", m.method, m.viewId, why);
    return;
  }
  // The server knows every target: All and AllBuffered it relays to the others (the sender ran
  // its copy already), the via-server targets to everyone, MasterClient to the master.
  w::RpcCall call{m.viewId, {}, static_cast<net::NetTarget>(m.target), std::move(args)};
  // A method the room has already numbered travels as its number, which saves repeating the name;
  // any other travels by name. Exactly one of the two is filled in, and an empty name tells the
  // reader to use the number.
  if (auto it = methodNumbers_.find(std::string(m.method)); it != methodNumbers_.end())
    call.method.number = it->second;
  else
    call.method.name = std::string(m.method);
  size_t bytes = 16 + call.method.name.size();
  for (const net::Value& v : call.args) bytes += w::EncodedSize(v);
  // Sends the current batch when this call would not fit. With a cap of 1000, 900 bytes waiting
  // and a call of 100, 900 + 100 + 16 exceeds the cap, so the batch goes out and the call opens a
  // new one.
  if (!calls_.empty() && (calls_.size() >= w::limits::kMaxCallsPerBatch || callBytes_ + bytes + 16 > maxMessageBytes_))
    FlushCalls();
  // Checks the call on its own, because even an empty batch cannot hold one larger than the cap.
  if (bytes + 32 > maxMessageBytes_) {
    Log::Warning("Remote call \"{0}\" on view {1} not sent: larger than the server's message cap", m.method, m.viewId);
    return;
  }
  calls_.push_back(std::move(call));
  callBytes_ += bytes;
}

void EnetTransport::FlushCalls() {
  if (calls_.empty()) return;
  Sent(conn_.SendCalls(std::move(calls_)), "Remote calls");
  // A moved-from vector has no guaranteed content, so it is cleared explicitly. Calls that failed
  // to send are dropped here too, not kept for another try.
  calls_.clear();
  callBytes_ = 0;
}

// A method's number is its position in the list: {"Fire", "Jump"} gives Fire 0 and Jump 1. Numbers
// hold for one room only, so the table is replaced on joining and emptied on leaving. Both members
// must change together, as one serves sending and the other receiving.
void EnetTransport::ResetMethods(std::vector<std::string> names) {
  methodNames_ = std::move(names);
  methodNumbers_.clear();
  for (uint32_t i = 0; i < methodNames_.size(); ++i) methodNumbers_.emplace(methodNames_[i], i);
}

void EnetTransport::SendInstantiate(const InstantiateData& d) {
  FlushCalls();
  w::Instantiate m;
  m.templateName = d.templateName;
  m.position = d.position;
  m.rotation = d.rotation;
  m.viewIds.assign(d.viewIds.begin(), d.viewIds.end());
  // Owner 0 marks a room object; the wire message has only this flag and no owner number.
  m.roomOwned = d.ownerActor == 0;
  m.data = ToWire(d.data);
  std::string why;
  // The order matters for the warning: if the view count is wrong, ValidArgs is not run and why
  // stays empty, which selects the text about the count below.
  if (m.viewIds.empty() || m.viewIds.size() > w::limits::kMaxViewIdsPerObject || !ValidArgs(m.data, &why)) {
    Log::Warning("Instantiation of \"{0}\" not sent: {1}", d.templateName,
                 why.empty() ? Format("{0} views (1..{1})", m.viewIds.size(), w::limits::kMaxViewIdsPerObject) : why);
    return;
  }
  Sent(conn_.Instantiate(m), "Instantiation");
}

// Flushing first lets calls already made on the view leave before the message that removes it.
void EnetTransport::SendDestroy(int viewId) {
  FlushCalls();
  Sent(conn_.Destroy(viewId), "Destroy");
}

// ---------------------------------------------------------------- streams

void EnetTransport::SendStream(const StreamMessage& m) {
  // Entries wait in one of two lists until Flush. The values are converted now because the message
  // only borrows them.
  w::StreamEntry e{m.viewId, ToWire(m.values)};
  std::string why;
  if (e.values.size() > w::limits::kMaxStreamValues) {
    why = Format("{0} values (at most {1})", e.values.size(), w::limits::kMaxStreamValues);
  } else {
    // Stops at the first refused value; the reason left in why is what marks the entry as bad
    // further down.
    for (const net::Value& v : e.values)
      if (!w::IsValidArgument(v, &why)) break;
  }
  // An entry too large to fit a message alone must be refused here, since SendStreamBatch splits
  // between entries and never inside one.
  if (why.empty() && EntryBytes(e) + 64 > maxMessageBytes_) why = "larger than the server's message cap";
  if (!why.empty()) {
    Log::Warning("Stream of view {0} not sent: {1}", m.viewId, why);
    return;
  }
  (m.reliable ? reliableStreams_ : streams_).push_back(std::move(e));
}

void EnetTransport::Flush() {
  // Calls made during the tick go out ahead of its streams. The two stream lists stay separate
  // because reliability is set per message, not per entry.
  FlushCalls();
  if (!streams_.empty()) SendStreamBatch(streams_, false);
  if (!reliableStreams_.empty()) SendStreamBatch(reliableStreams_, true);
}

void EnetTransport::SendStreamBatch(std::vector<w::StreamEntry>& entries, bool reliable) {
  // One message per send tick, split only where the decoder's entry cap or the server's
  // message cap would refuse it.
  std::vector<w::StreamEntry> batch;
  size_t bytes = 16;
  for (w::StreamEntry& e : entries) {
    const size_t n = EntryBytes(e);
    // The size is tested before the entry is added. With a cap of 1000 and entries of 400, the sum
    // goes 16, 416, 816; a third would make 1216, so the first two are sent and it starts the next
    // message. The empty test prevents sending a message without entries.
    if (!batch.empty() && (batch.size() >= w::limits::kMaxStreamEntries || bytes + n > maxMessageBytes_)) {
      conn_.SendStream(std::move(batch), reliable);
      batch.clear();
      bytes = 16;
    }
    bytes += n;
    batch.push_back(std::move(e));
  }
  if (!batch.empty()) conn_.SendStream(std::move(batch), reliable);
  // The entries have been moved from, so they must not remain for the next tick.
  entries.clear();
}

// ---------------------------------------------------------------- events

void EnetTransport::Poll(std::vector<NetEvent>& out) {
  // Events raised by the transport itself come before those of the connection.
  for (NetEvent& e : local_) {
    if (std::holds_alternative<net_event::Disconnected>(e)) ended_ = true;
    out.push_back(std::move(e));
  }
  local_.clear();
  // Nothing may follow a Disconnected event, so the connection is not polled again until Connect
  // clears ended_.
  if (ended_) return;
  raw_.clear();
  conn_.PollAll(raw_);
  for (net::ClientEvent& e : raw_) {
    // Translate can set ended_ in the middle of the list; the remaining events are then discarded.
    if (ended_) break;
    Translate(e, out);
  }
}

// Turns one connection event into zero, one or several NetEvents, moving its contents out. On the
// way it updates what the sending side relies on: the message cap, the room flags and the method
// numbers.
void EnetTransport::Translate(net::ClientEvent& event, std::vector<NetEvent>& out) {
  std::visit(
      [&](auto&& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, w::Welcome>) {
          // A server has answered, so a later failure must not be mistaken for an unanswered
          // probe.
          probing_ = false;
          // Zero leaves the current cap in place.
          if (e.maxMessageBytes > 0) maxMessageBytes_ = e.maxMessageBytes;
          out.push_back(net_event::ConnectedToMaster{});
        } else if constexpr (std::is_same_v<E, w::Joined>) {
          // UpdateRoom falls back on these when the game changes only one flag.
          roomOpen_ = e.isOpen;
          roomVisible_ = e.isVisible;
          net_event::JoinedRoom j;
          j.room = RoomSnapshot{std::move(e.roomName), e.maxPlayers, e.isOpen, e.isVisible,
                                FromWire(std::move(e.roomProperties))};
          j.localActor = e.actorNumber;
          j.masterActor = e.masterActorNumber;
          for (w::ActorInfo& a : e.actors) j.players.push_back(Snapshot(std::move(a)));
          j.created = e.created;
          j.level = FromWire(std::move(e.level));
          j.rejoinSecret = std::move(e.rejoinSecret);
          j.rejoined = e.rejoined;
          // Loads the room's numbering before later events in the same poll are translated, as
          // their calls may refer to methods by number.
          ResetMethods(std::move(e.methods));
          out.push_back(std::move(j));
        } else if constexpr (std::is_same_v<E, w::JoinFailed>) {
          out.push_back(net_event::OperationFailed{OperationOf(e.request), static_cast<int>(e.code), std::move(e.message)});
        } else if constexpr (std::is_same_v<E, w::Left>) {
          ResetMethods({});
          out.push_back(net_event::LeftRoom{});
        } else if constexpr (std::is_same_v<E, w::PlayerEntered>) {
          out.push_back(net_event::PlayerEntered{Snapshot(std::move(e.actor)), e.rejoined});
        } else if constexpr (std::is_same_v<E, w::PlayerLeft>) {
          out.push_back(net_event::PlayerLeft{e.actorNumber, e.inactive});
        } else if constexpr (std::is_same_v<E, w::MasterSwitched>) {
          out.push_back(net_event::MasterSwitched{e.masterActorNumber});
        } else if constexpr (std::is_same_v<E, w::PlayerPropertiesChanged>) {
          // PlayerUpdated covers two wire messages: this one fills the properties and leaves the
          // nickname unset, the next does the reverse.
          out.push_back(net_event::PlayerUpdated{PlayerUpdate{e.actorNumber, FromWire(std::move(e.changed)), std::nullopt}});
        } else if constexpr (std::is_same_v<E, w::NicknameChanged>) {
          out.push_back(net_event::PlayerUpdated{PlayerUpdate{e.actorNumber, {}, std::move(e.nickname)}});
        } else if constexpr (std::is_same_v<E, w::RoomPropertiesChanged>) {
          out.push_back(net_event::RoomUpdated{RoomUpdate{FromWire(std::move(e.changed)), std::nullopt, std::nullopt}});
        } else if constexpr (std::is_same_v<E, w::RoomStateChanged>) {
          roomOpen_ = e.isOpen;
          roomVisible_ = e.isVisible;
          out.push_back(net_event::RoomUpdated{RoomUpdate{{}, e.isOpen, e.isVisible}});
        } else if constexpr (std::is_same_v<E, w::RpcEvent>) {
          // A call by name in a message of its own carries no master stamp.
          out.push_back(
              net_event::Rpc{e.sender, e.viewId, std::move(e.method), FromWire(std::move(e.args)), std::nullopt});
        } else if constexpr (std::is_same_v<E, w::MethodsNumbered>) {
          // Adds names from position first onward: first = 3 with {"Fire", "Jump"} sets Fire to 3
          // and Jump to 4. Growing the list can leave gaps, which hold empty names and count as
          // unknown below.
          for (size_t k = 0; k < e.names.size(); ++k) {
            const size_t n = e.first + k;
            if (n >= methodNames_.size()) methodNames_.resize(n + 1);
            methodNames_[n] = e.names[k];
            methodNumbers_[e.names[k]] = static_cast<uint32_t>(n);
          }
        } else if constexpr (std::is_same_v<E, w::RpcBatchEvent>) {
          for (w::RpcCall& c : e.calls) {
            std::string method = std::move(c.method.name);
            if (method.empty()) {
              // Both tests are needed: the number may lie beyond the list or in one of its gaps.
              // Only this call is skipped; the rest of the batch is still delivered.
              if (c.method.number >= methodNames_.size() || methodNames_[c.method.number].empty()) {
                Log::Warning("Remote call number {0} from actor {1} dropped: the room never named it",
                             c.method.number, e.sender);
                continue;
              }
              // Copied, not moved, because later calls look up the same entry.
              method = methodNames_[c.method.number];
            }
            out.push_back(
                net_event::Rpc{e.sender, c.viewId, std::move(method), FromWire(std::move(c.args)), e.senderIsMaster});
          }
        } else if constexpr (std::is_same_v<E, w::Instantiated>) {
          net_event::Instantiate i;
          // The creator and the owner are kept apart, since a room object has a creator but owner
          // 0.
          i.sender = e.creator;
          i.data.templateName = std::move(e.templateName);
          i.data.position = e.position;
          i.data.rotation = e.rotation;
          i.data.viewIds.assign(e.viewIds.begin(), e.viewIds.end());
          i.data.ownerActor = e.owner;
          i.data.data = FromWire(std::move(e.data));
          out.push_back(std::move(i));
        } else if constexpr (std::is_same_v<E, w::Destroyed>) {
          // A refusal is logged in addition to the event; the object is removed through the same
          // Destroy event in either case.
          if (e.cause == w::DestroyCause::Refused)
            Log::Warning("The server refused the object of view {0}: removed here", e.viewId);
          out.push_back(net_event::Destroy{e.byActor, e.viewId});
        } else if constexpr (std::is_same_v<E, w::StreamEvent>) {
          for (w::StreamEntry& s : e.entries)
            out.push_back(net_event::Stream{e.sender, s.viewId, FromWire(std::move(s.values))});
        } else if constexpr (std::is_same_v<E, w::LevelChanged>) {
          out.push_back(net_event::LevelChanged{FromWire(std::move(e.level))});
        } else if constexpr (std::is_same_v<E, w::Error>) {
          Log::Warning("The server refused {0}: {1} ({2})", w::MessageTypeName(e.request), e.message,
                       w::ErrorCodeName(e.code));
          // Other refusals end with the warning. This one also becomes an event, with the restored
          // table left empty for the service to fill.
          if (e.request == w::MessageType::SetPlayerProperties)
            out.push_back(net_event::PropertiesRefused{std::move(e.message), {}});
        } else if constexpr (std::is_same_v<E, net::Redirected>) {
          // Only logged: the service gets no event for the change of server.
          Log::Info("Following the server to {0}:{1} for room \"{2}\"", e.host, e.port, e.roomName);
        } else if constexpr (std::is_same_v<E, net::Disconnected>) {
          // An unanswered probe is not a disconnect yet. If TryLocalServer begins a new attempt,
          // the service hears nothing and ended_ stays false, so Poll goes on to deliver that
          // attempt's outcome.
          if (probing_ && e.cause == net::DisconnectCause::ConnectFailed) {
            if (TryLocalServer()) return;
            ended_ = true;
            out.push_back(net_event::Disconnected{DisconnectCause::ExceptionOnConnect, std::move(e.message)});
            return;
          }
          // Any other end also finishes the probe, without starting the embedded server.
          probing_ = false;
          const DisconnectCause cause = MapCause(e);
          if (e.cause == net::DisconnectCause::Refused || cause == DisconnectCause::InvalidVersion)
            Log::Warning("The server at {0} refused the connection ({1}): {2}", request_.address, cause, e.message);
          // Set together with the event so that Poll drops whatever is still in its list.
          ended_ = true;
          out.push_back(net_event::Disconnected{cause, std::move(e.message)});
        }
        // Pong: round trips are read from the connection.
      },
      event);
}

}  // namespace zeph
