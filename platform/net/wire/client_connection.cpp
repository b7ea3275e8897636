// VeskClientConnection and the network thread of VeskClientHost.
//
// Sections: 1. shared state, 2. host thread loop, 3. message handling on the network thread,
// 4. the caller-side API.
#include "platform/net/wire/client_connection.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/core/log.h"
#include "platform/net/wire/codec.h"
#include "platform/net/wire/enet_support.h"

namespace zeph::net {

using Clock = std::chrono::steady_clock;

const char* ConnectionStateName(ConnectionState s) {
  switch (s) {
    case ConnectionState::Disconnected: return "Disconnected";
    case ConnectionState::Connecting: return "Connecting";
    case ConnectionState::Handshaking: return "Handshaking";
    case ConnectionState::Connected: return "Connected";
    case ConnectionState::Redirecting: return "Redirecting";
    case ConnectionState::Disconnecting: return "Disconnecting";
  }
  // Reached only by a value outside the enumerators. Having no default label lets the compiler
  // warn when a new state is not named here.
  return "?";
}

const char* DisconnectCauseName(DisconnectCause c) {
  switch (c) {
    case DisconnectCause::None: return "None";
    case DisconnectCause::ClientRequest: return "ClientRequest";
    case DisconnectCause::ConnectFailed: return "ConnectFailed";
    case DisconnectCause::Timeout: return "Timeout";
    case DisconnectCause::Refused: return "Refused";
    case DisconnectCause::ServerClosing: return "ServerClosing";
    case DisconnectCause::Kicked: return "Kicked";
    case DisconnectCause::RedirectFailed: return "RedirectFailed";
    case DisconnectCause::ProtocolError: return "ProtocolError";
  }
  return "?";
}

// ---------------------------------------------------------------- 1. shared state

struct OutPacket {
  wire::Bytes bytes;
  uint8_t channel = wire::kReliableChannel;
  bool reliable = true;
};

// State of one connection, shared by the caller's object, the host's list and queued commands
// through shared_ptr. ENet peers hold only a raw pointer to it in their data field, so that field
// must be cleared before the core is let go. The caller writes state only to go from Disconnected
// to Connecting; the other transitions belong to the network thread.
struct VeskClientConnection::Core {
  VeskClientHost::Impl* host = nullptr;

  // Shared with the caller.
  std::mutex mu;
  std::condition_variable cv;
  std::deque<ClientEvent> events;
  std::string remote;
  std::atomic<ConnectionState> state{ConnectionState::Disconnected};
  std::atomic<uint32_t> rtt{0};
  std::atomic<uint64_t> bytesSent{0}, bytesReceived{0}, packetsSent{0}, packetsReceived{0};

  // Network thread only.
  ConnectionSettings settings;
  ENetPeer* peer = nullptr;
  bool welcomed = false;        // the first Welcome was passed on
  bool userDisconnect = false;
  bool abandoned = false;
  // Kept until ENet reports the disconnect, so that the final event carries the server's reason
  // instead of a plain timeout.
  std::optional<Disconnected> closeReason;  // from Refused or Closing
  std::optional<wire::Redirect> redirect;   // being followed
  // The redirected request itself is not in the held list, having already gone to the old node. It
  // is rebuilt from this copy.
  std::optional<wire::ClientMessage> lastRoomRequest;
  std::vector<OutPacket> held;              // sent once the redirect completes
  // The default value means no deadline, and Timers skips it.
  Clock::time_point deadline{};             // handshake or disconnect deadline

  void Push(ClientEvent e) {
    {
      std::lock_guard lock(mu);
      events.push_back(std::move(e));
    }
    cv.notify_all();
  }
};

// One order from the caller to the network thread. It owns a reference to the core, so a
// connection destroyed right after posting still has a live core when the order is executed.
struct Command {
  enum Kind { Connect, Send, Disconnect, Abandon, Sever } kind;
  Command(Kind k, std::shared_ptr<VeskClientConnection::Core> c) : kind(k), core(std::move(c)) {}
  std::shared_ptr<VeskClientConnection::Core> core;
  OutPacket packet;
  std::optional<wire::ClientMessage> roomRequest;  // kept for a redirect
  ConnectionSettings settings;                     // Connect only
};

// ENet is not thread-safe, so once the thread has started, only that thread uses the ENet host
// until it is joined. Other threads reach it through the command queue, and read results through
// the atomics, the activity counter and each core's event queue.
struct VeskClientHost::Impl {
  using Core = VeskClientConnection::Core;
  ENetHost* host = nullptr;
  int wakeFd = -1;
  std::thread thread;
  std::atomic<bool> stop{false};

  std::mutex mu;
  std::vector<Command> commands;
  bool wakePending = false;

  std::mutex activityMu;
  std::condition_variable activityCv;
  uint64_t activity = 0;

  std::vector<std::shared_ptr<Core>> cores;  // network thread only
  std::atomic<uint64_t> hostSent{0}, hostReceived{0}, hostPacketsSent{0}, hostPacketsReceived{0};

  // Queues a command and wakes the network thread out of poll. Commands run in the order they were
  // posted, which keeps a Send behind the Connect or room request that came before it.
  void Post(Command c) {
    bool wake = false;
    {
      std::lock_guard lock(mu);
      commands.push_back(std::move(c));
      // One wake-up covers a whole batch: of three commands posted before the thread takes the
      // queue, only the first writes to the eventfd. Run clears the flag under the same lock that
      // empties the queue, so a command posted later writes again.
      if (!wakePending) wake = wakePending = true;
    }
    if (wake) {
      uint64_t one = 1;
      [[maybe_unused]] ssize_t n = write(wakeFd, &one, sizeof one);
    }
  }
  void NotifyActivity() {
    {
      std::lock_guard lock(activityMu);
      ++activity;
    }
    activityCv.notify_all();
  }

  void Run();
  void Execute(Command& c);
  void StartConnect(Core& core, const std::string& host, uint16_t port);
  void SendNow(Core& core, const OutPacket& p);
  void Handle(ENetEvent& ev, bool& activityOut);
  void OnMessage(Core& core, wire::ServerMessage&& m, bool& activityOut);
  void Finish(Core& core, Disconnected d);
  void Timers(Clock::time_point now);
  void SendRoomRequestAfterRedirect(Core& core);
};

// ---------------------------------------------------------------- 2. host thread loop

VeskClientHost::VeskClientHost(size_t maxConnections, uint16_t localPort) : impl_(std::make_unique<Impl>()) {
  EnsureEnet();
  ENetAddress bindTo{};
  bindTo.host = ENET_HOST_ANY;
  bindTo.port = localPort;
  // Twice the peers: a redirect opens the new connection while the old one closes.
  impl_->host = enet_host_create(localPort ? &bindTo : nullptr, std::max<size_t>(1, maxConnections) * 2,
                                 wire::kChannelCount, 0, 0);
  if (impl_->host) {
    // ENet refuses larger packets in both directions, so a message over this size makes
    // enet_peer_send fail in SendNow.
    impl_->host->maximumPacketSize = wire::limits::kMaxMessageBytes;
    impl_->host->maximumWaitingData = 4 * wire::limits::kMaxMessageBytes;
  } else {
    Log::Error("vesk client: cannot create an ENet host");
  }
  // Lets poll wait for the socket and for posted commands together. Non-blocking, so the read in
  // Run cannot stall the thread.
  impl_->wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  impl_->thread = std::thread([impl = impl_.get()] { impl->Run(); });
}

bool VeskClientHost::ok() const { return impl_->host != nullptr; }

VeskClientHost::~VeskClientHost() {
  // The flag is set before the wake-up so the loop sees it as soon as poll returns. The ENet host
  // and the eventfd are released only after the join, because the thread uses both until it ends.
  impl_->stop = true;
  uint64_t one = 1;
  [[maybe_unused]] ssize_t n = write(impl_->wakeFd, &one, sizeof one);
  impl_->thread.join();
  if (impl_->host) enet_host_destroy(impl_->host);
  close(impl_->wakeFd);
}

bool VeskClientHost::WaitForActivity(std::chrono::milliseconds timeout) {
  std::unique_lock lock(impl_->activityMu);
  // Comparing with the count at entry, not with a flag, filters out spurious wake-ups and lets
  // several waiting threads notice the same activity without one consuming it for the others.
  uint64_t seen = impl_->activity;
  return impl_->activityCv.wait_for(lock, timeout, [&] { return impl_->activity != seen; });
}

TrafficCounters VeskClientHost::HostTraffic() const {
  return {impl_->hostSent.load(), impl_->hostReceived.load(), impl_->hostPacketsSent.load(),
          impl_->hostPacketsReceived.load()};
}

// Each turn waits, runs the queued commands, hands out ENet events, checks deadlines about every
// 10 ms, flushes, and then signals activity once for the whole turn. Commands come before the ENet
// service, so what they queue can leave in the same turn.
void VeskClientHost::Impl::Run() {
  auto lastTimers = Clock::now();
  while (!stop.load()) {
    // poll ignores a negative descriptor, so without an ENet host the thread still wakes for
    // commands.
    pollfd fds[2] = {{host ? host->socket : -1, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    // ENet does its resends, pings and timeouts only while it is serviced, so with a connection in
    // the list the wait is at most 5 ms even when the socket is quiet. A core stays in the list
    // after it disconnects, until Abandon removes it.
    poll(fds, 2, cores.empty() ? 50 : 5);
    if (fds[1].revents & POLLIN) {
      uint64_t v;
      [[maybe_unused]] ssize_t n = read(wakeFd, &v, sizeof v);
    }
    std::vector<Command> batch;
    {
      std::lock_guard lock(mu);
      // Swapping keeps the lock short: commands run without it, and callers can post meanwhile.
      batch.swap(commands);
      wakePending = false;
    }
    for (Command& c : batch) Execute(c);
    // Placed after the commands, so a Connect without an ENet host is still executed and ends in a
    // ConnectFailed event.
    if (!host) continue;

    bool active = false;
    ENetEvent ev;
    int r = enet_host_service(host, &ev, 0);
    while (r > 0) {
      Handle(ev, active);
      // Hands out events ENet has already queued, without going back to the socket.
      r = enet_host_check_events(host, &ev);
    }
    auto now = Clock::now();
    if (now - lastTimers >= std::chrono::milliseconds(10)) {
      Timers(now);
      lastTimers = now;
    }
    enet_host_flush(host);
    // ENet's own counters belong to this thread. The atomics are copies that HostTraffic can read
    // from another one.
    hostSent = host->totalSentData;
    hostReceived = host->totalReceivedData;
    hostPacketsSent = host->totalSentPackets;
    hostPacketsReceived = host->totalReceivedPackets;
    if (active) NotifyActivity();
  }
  // Leaving: tell the servers, best effort.
  if (host) {
    for (auto& core : cores)
      if (core->peer) enet_peer_disconnect(core->peer, wire::kDisconnectClientLeave);
    enet_host_flush(host);
  }
}

void VeskClientHost::Impl::Execute(Command& c) {
  Core& core = *c.core;
  switch (c.kind) {
    case Command::Connect: {
      // A reconnect finds its core already in the list. A second entry would make Timers visit it
      // twice, and the list would hold it twice.
      if (std::find(cores.begin(), cores.end(), c.core) == cores.end()) cores.push_back(c.core);
      core.settings = std::move(c.settings);
      // What the previous session left in these fields would distort the new one: a set welcomed
      // flag would swallow the Welcome event, and an old closeReason would be reported as the
      // cause of the next disconnect.
      core.welcomed = false;
      core.userDisconnect = false;
      core.closeReason.reset();
      core.redirect.reset();
      core.held.clear();
      StartConnect(core, core.settings.host, core.settings.port);
      break;
    }
    case Command::Send: {
      if (c.roomRequest) core.lastRoomRequest = std::move(c.roomRequest);
      // While a redirect is being followed, packets wait in order for the new node's Welcome. If
      // the connection has ended since Send accepted the packet, neither branch applies and it is
      // dropped, so a true from Send means queued, not delivered.
      if (core.redirect) {
        core.held.push_back(std::move(c.packet));
      } else if (core.peer && core.state == ConnectionState::Connected) {
        SendNow(core, c.packet);
      }
      break;
    }
    case Command::Disconnect: {
      core.userDisconnect = true;
      if (core.peer) {
        enet_peer_disconnect(core.peer, wire::kDisconnectClientLeave);
        core.state = ConnectionState::Disconnecting;
        // Bounds the wait for the server's acknowledgement. If none arrives within a second,
        // Timers finishes the connection with the same ClientRequest cause.
        core.deadline = Clock::now() + std::chrono::milliseconds(1000);
      } else if (core.state != ConnectionState::Disconnected) {
        Finish(core, {DisconnectCause::ClientRequest, wire::ErrorCode::Ok, "disconnected"});
      }
      break;
    }
    case Command::Sever: {
      // enet_peer_reset (inside Finish) sends nothing: the server only notices by its timeout.
      if (core.state != ConnectionState::Disconnected)
        Finish(core, {DisconnectCause::Timeout, wire::ErrorCode::Ok, "connection severed"});
      break;
    }
    case Command::Abandon: {
      core.abandoned = true;
      if (core.peer) {
        enet_peer_disconnect(core.peer, wire::kDisconnectClientLeave);
        // The list may hold the last lasting reference to this core. Events the peer still
        // produces then find a null pointer in Handle instead of a freed core.
        core.peer->data = nullptr;
        core.peer = nullptr;
      }
      std::erase(cores, c.core);
      break;
    }
  }
}

// Opens an ENet connection for a first connect or for a redirect; core.redirect tells which, and
// selects both the state and the failure cause. A name that does not resolve, a missing ENet host
// and a lack of free peers all end in Finish, so the caller learns of them through an event.
void VeskClientHost::Impl::StartConnect(Core& core, const std::string& hostName, uint16_t port) {
  ENetAddress addr{};
  ENetPeer* peer = nullptr;
  if (host && ResolveAddress(hostName, port, addr))
    peer = enet_host_connect(host, &addr, wire::kChannelCount, wire::kConnectMagic);
  if (!peer) {
    Finish(core, {core.redirect ? DisconnectCause::RedirectFailed : DisconnectCause::ConnectFailed,
                  wire::ErrorCode::Ok, "cannot connect to " + hostName + ":" + std::to_string(port)});
    return;
  }
  peer->data = &core;
  ConfigurePeerTimeout(peer, core.settings.connectTimeoutMs);
  core.peer = peer;
  core.state = core.redirect ? ConnectionState::Redirecting : ConnectionState::Connecting;
  // Set once for the whole attempt and not renewed when ENet connects: with 5000 ms, a connect
  // that takes 4000 leaves 1000 for the Welcome.
  core.deadline = Clock::now() + std::chrono::milliseconds(core.settings.connectTimeoutMs);
  std::lock_guard lock(core.mu);
  core.remote = FormatAddress(addr);
}

// Copies the bytes into an ENet packet and queues it on the current peer. The traffic counters
// grow only for packets ENet accepted, by payload size.
void VeskClientHost::Impl::SendNow(Core& core, const OutPacket& p) {
  ENetPacket* packet = enet_packet_create(p.bytes.data(), p.bytes.size(),
                                          p.reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
  if (!packet) return;
  if (enet_peer_send(core.peer, p.channel, packet) != 0) {
    // ENet takes ownership only when the send succeeds. After a failure the packet is still ours
    // to free.
    enet_packet_destroy(packet);
    return;
  }
  core.bytesSent += p.bytes.size();
  ++core.packetsSent;
}

// Ends a session: drops the peer, the redirect and the held packets, then publishes the final
// event. Commands, timers and ENet events all come here, which is why it signals host activity
// itself and not through Run's flag.
void VeskClientHost::Impl::Finish(Core& core, Disconnected d) {
  if (core.peer) {
    // enet_peer_reset frees the slot without producing an event, so no second Disconnected follows
    // from ENet. Clearing data first keeps the reused slot from pointing at this core.
    core.peer->data = nullptr;
    enet_peer_reset(core.peer);
    core.peer = nullptr;
  }
  core.redirect.reset();
  core.held.clear();
  {
    // Event and state change together, so a caller that sees Disconnected and reconnects
    // never receives this event afterwards.
    std::lock_guard lock(core.mu);
    if (!core.abandoned) core.events.push_back(std::move(d));
    core.state = ConnectionState::Disconnected;
  }
  core.cv.notify_all();
  NotifyActivity();
}

// Publishes round-trip times and ends attempts that ran out of time. A Connected core is skipped:
// ENet's peer timeout watches it instead.
void VeskClientHost::Impl::Timers(Clock::time_point now) {
  for (size_t i = 0; i < cores.size(); ++i) {
    Core& core = *cores[i];
    if (core.peer) core.rtt = core.peer->roundTripTime;
    ConnectionState s = core.state;
    bool waiting = s == ConnectionState::Connecting || s == ConnectionState::Handshaking ||
                   s == ConnectionState::Disconnecting ||
                   (s == ConnectionState::Redirecting);
    if (!waiting || core.deadline == Clock::time_point{} || now < core.deadline) continue;
    if (s == ConnectionState::Disconnecting) {
      Finish(core, {DisconnectCause::ClientRequest, wire::ErrorCode::Ok, "disconnected"});
    } else {
      Finish(core, {core.redirect ? DisconnectCause::RedirectFailed : DisconnectCause::ConnectFailed,
                    wire::ErrorCode::Ok, "no answer from the server"});
    }
  }
}

// ---------------------------------------------------------------- 3. network-thread handling

void VeskClientHost::Impl::Handle(ENetEvent& ev, bool& active) {
  // Null once a peer has been detached from its core. The checks against core->peer also filter
  // out a peer the core has since replaced, so late events of an old node cannot touch the current
  // session.
  Core* core = static_cast<Core*>(ev.peer->data);
  switch (ev.type) {
    case ENET_EVENT_TYPE_CONNECT: {
      if (!core || core->peer != ev.peer) {
        enet_peer_disconnect(ev.peer, wire::kDisconnectClientLeave);
        return;
      }
      // From here the tolerance for silence is the session's, not the connect timeout. The overall
      // deadline for the Welcome still runs.
      ConfigurePeerTimeout(ev.peer, core->settings.peerTimeoutMs);
      DisableUnreliableThrottle(ev.peer);
      // Redirecting stays visible through the new node's handshake, so Send keeps accepting
      // requests. In Handshaking it would refuse them.
      if (core->state != ConnectionState::Redirecting) core->state = ConnectionState::Handshaking;
      wire::Hello hello;
      hello.gameVersion = core->settings.gameVersion;
      hello.nickname = core->settings.nickname;
      SendNow(*core, {wire::Encode(wire::ClientMessage(hello)), wire::kReliableChannel, true});
      break;
    }
    case ENET_EVENT_TYPE_RECEIVE: {
      if (core && core->peer == ev.peer) {
        core->bytesReceived += ev.packet->dataLength;
        ++core->packetsReceived;
        wire::ServerMessage m;
        wire::DecodeStatus st = wire::DecodeServerMessage(
            std::span<const uint8_t>(ev.packet->data, ev.packet->dataLength), m);
        if (st) {
          OnMessage(*core, std::move(m), active);
        } else {
          Log::Warning("vesk client: dropped a message from the server that does not decode ({0})",
                       st.error);
        }
      }
      // ENet passes ownership of a received packet to the receiver, so it is freed on each path
      // here, including for ignored peers and messages that do not decode.
      enet_packet_destroy(ev.packet);
      break;
    }
    case ENET_EVENT_TYPE_DISCONNECT: {
      if (!core || core->peer != ev.peer) return;  // an old peer (redirect, abandoned)
      // ENet has already reset the peer when it reports this event. Clearing the pointer keeps
      // Finish from resetting it again.
      core->peer->data = nullptr;
      core->peer = nullptr;
      Disconnected d;
      // The order picks the most specific cause. The caller's own request wins, then what the
      // server said: after a Closing with ServerClosing the event says ServerClosing, although
      // ENet reports only a disconnect. Timeout is what remains when nothing else explains the
      // loss.
      if (core->userDisconnect) {
        d = {DisconnectCause::ClientRequest, wire::ErrorCode::Ok, "disconnected"};
      } else if (core->closeReason) {
        d = *core->closeReason;
      } else if (core->state == ConnectionState::Connecting) {
        d = {DisconnectCause::ConnectFailed, wire::ErrorCode::Ok, "no answer from the server"};
      } else if (core->redirect) {
        d = {DisconnectCause::RedirectFailed, wire::ErrorCode::Ok, "the redirected node did not answer"};
      } else {
        d = {DisconnectCause::Timeout, wire::ErrorCode::Ok, "the server stopped answering"};
      }
      Finish(*core, std::move(d));
      active = true;
      break;
    }
    default: break;
  }
}

// Repeats the redirected room request on the new node, with the room name and token the redirect
// supplied. It reads core.redirect, so it must run before OnMessage resets that.
void VeskClientHost::Impl::SendRoomRequestAfterRedirect(Core& core) {
  const wire::Redirect& r = *core.redirect;
  wire::ClientMessage m;
  const wire::ClientMessage* last = core.lastRoomRequest ? &*core.lastRoomRequest : nullptr;
  auto props = [&]() -> Properties {
    if (!last) return {};
    if (auto* c = std::get_if<wire::CreateRoom>(last)) return c->playerProperties;
    if (auto* j = std::get_if<wire::JoinRoom>(last)) return j->playerProperties;
    if (auto* j = std::get_if<wire::JoinRandomRoom>(last)) return j->playerProperties;
    return {};
  };
  switch (r.action) {
    case wire::RedirectAction::Create: {
      wire::CreateRoom c;
      // Starting from the caller's request keeps its options and player limit; only the name and
      // token are replaced.
      if (last && std::holds_alternative<wire::CreateRoom>(*last)) c = std::get<wire::CreateRoom>(*last);
      c.name = r.roomName;
      c.token = r.token;
      m = c;
      break;
    }
    case wire::RedirectAction::Rejoin: {
      wire::RejoinRoom j;
      // The actor number and secret come from the original request, since the redirect fills in
      // only the name and token.
      if (last && std::holds_alternative<wire::RejoinRoom>(*last)) j = std::get<wire::RejoinRoom>(*last);
      j.name = r.roomName;
      j.token = r.token;
      m = j;
      break;
    }
    case wire::RedirectAction::Join: {
      wire::JoinRoom j;
      j.name = r.roomName;
      // The action can differ from the original request: a JoinRandomRoom that the server matched
      // to a room comes back as Join, and its player properties must still travel along.
      j.playerProperties = props();
      j.token = r.token;
      m = j;
      break;
    }
  }
  SendNow(core, {wire::Encode(m), wire::kReliableChannel, true});
}

// Handles the messages that steer the connection itself and passes the rest to the caller's queue.
// Refused, Closing and Redirect return early, so they reach the caller only as a Disconnected or
// Redirected event.
void VeskClientHost::Impl::OnMessage(Core& core, wire::ServerMessage&& m, bool& active) {
  if (auto* w = std::get_if<wire::Welcome>(&m)) {
    if (w->protocolVersion != wire::kProtocolVersion) {
      // The disconnect completes later, so the reason is stored first for Handle to report when
      // ENet confirms it.
      core.closeReason = Disconnected{DisconnectCause::ProtocolError, wire::ErrorCode::ProtocolMismatch,
                                      "server speaks protocol " + std::to_string(w->protocolVersion)};
      enet_peer_disconnect(core.peer, 0);
      return;
    }
    core.state = ConnectionState::Connected;
    // Stops the connect deadline; otherwise Timers would still be armed with it in a later waiting
    // state.
    core.deadline = {};
    if (core.redirect) {
      // The room request goes first, so the packets held meanwhile arrive after it, in the order
      // the caller sent them. The return keeps the second node's Welcome from the caller.
      SendRoomRequestAfterRedirect(core);
      core.redirect.reset();
      for (const OutPacket& p : core.held) SendNow(core, p);
      core.held.clear();
      return;
    }
    if (core.welcomed) return;
    core.welcomed = true;
  } else if (auto* r = std::get_if<wire::Refused>(&m)) {
    Log::Warning("vesk client: the server refused the connection: {0}", r->message);
    core.closeReason = Disconnected{DisconnectCause::Refused, r->code, r->message};
    enet_peer_disconnect(core.peer, 0);
    return;
  } else if (auto* c = std::get_if<wire::Closing>(&m)) {
    DisconnectCause cause = c->code == wire::ErrorCode::ServerClosing ? DisconnectCause::ServerClosing
                                                                      : DisconnectCause::Kicked;
    if (cause == DisconnectCause::Kicked)
      Log::Warning("vesk client: removed by the server: {0}", c->message);
    // The peer is left open. The stored reason is used when the disconnect arrives.
    core.closeReason = Disconnected{cause, c->code, c->message};
    return;
  } else if (auto* r = std::get_if<wire::Redirect>(&m)) {
    // Queued before the new connection is tried, so if that fails at once the caller sees
    // Redirected first and Disconnected after it.
    core.Push(Redirected{r->host, r->port, r->roomName});
    active = true;
    ENetPeer* old = core.peer;
    // Detaches the old peer, so its own disconnect event is ignored and does not end the session
    // that is moving.
    old->data = nullptr;
    enet_peer_disconnect(old, wire::kDisconnectRedirect);
    core.peer = nullptr;
    // Must be set before StartConnect, which reads it to enter Redirecting and to report
    // RedirectFailed instead of ConnectFailed.
    core.redirect = *r;
    StartConnect(core, r->host, r->port);
    return;
  }
  std::visit(
      [&](auto&& x) {
        using T = std::decay_t<decltype(x)>;
        // Decided at compile time: a message type that is not an alternative of ClientEvent is
        // dropped here without a trace. A new server message therefore has to be added to that
        // variant to reach the caller.
        if constexpr (std::is_constructible_v<ClientEvent, T>) {
          core.Push(ClientEvent(std::forward<decltype(x)>(x)));
          active = true;
        }
      },
      std::move(m));
}

// ---------------------------------------------------------------- 4. caller-side API

VeskClientConnection::VeskClientConnection(std::shared_ptr<VeskClientHost> host)
    : host_(host ? std::move(host) : std::make_shared<VeskClientHost>(1)),
      core_(std::make_shared<Core>()) {
  core_->host = host_->impl();
}

VeskClientConnection::~VeskClientConnection() {
  // Only posts: the network thread detaches the peer. If this was the last user of the host, the
  // host's destructor follows, and Run disconnects the cores still in its list on its way out.
  host_->impl()->Post(Command(Command::Abandon, core_));
}

bool VeskClientConnection::Connect(const ConnectionSettings& settings) {
  {
    std::lock_guard lock(core_->mu);
    if (core_->state != ConnectionState::Disconnected) return false;
    // Changed here and not on the network thread, so a second Connect fails at once. Unread events
    // of the last session are discarded under the same lock.
    core_->state = ConnectionState::Connecting;
    core_->events.clear();
  }
  Command c(Command::Connect, core_);
  c.settings = settings;
  host_->impl()->Post(std::move(c));
  // True means the attempt was queued. A name that does not resolve or a host without a free peer
  // shows up later as a Disconnected event with ConnectFailed.
  return true;
}

void VeskClientConnection::Disconnect() {
  if (core_->state == ConnectionState::Disconnected) return;
  host_->impl()->Post(Command(Command::Disconnect, core_));
}

void VeskClientConnection::Sever() {
  if (core_->state == ConnectionState::Disconnected) return;
  host_->impl()->Post(Command(Command::Sever, core_));
}

ConnectionState VeskClientConnection::state() const { return core_->state.load(); }

// Encodes on the calling thread and posts the bytes, so the message need not outlive the call.
// Counting happens here too, which is why sent_ needs no lock.
bool VeskClientConnection::Send(const wire::ClientMessage& message) {
  ConnectionState s = core_->state;
  if (s != ConnectionState::Connected && s != ConnectionState::Redirecting) return false;
  Command c(Command::Send, core_);
  wire::EncodeTo(message, c.packet.bytes);
  CountSent(message, c.packet.bytes.size());
  // Stream updates go unreliably on their own channel, so a lost one is not resent and does not
  // hold up the reliable messages.
  if (std::holds_alternative<wire::Stream>(message)) {
    c.packet.channel = wire::kStreamChannel;
    c.packet.reliable = false;
  }
  if (std::holds_alternative<wire::CreateRoom>(message) ||
      std::holds_alternative<wire::JoinRoom>(message) ||
      std::holds_alternative<wire::JoinRandomRoom>(message) ||
      std::holds_alternative<wire::RejoinRoom>(message))
    c.roomRequest = message;
  host_->impl()->Post(std::move(c));
  return true;
}

// A batch counts as one message but as all its calls: five calls encoded in 120 bytes add 1 to
// callMessages, 5 to calls and 120 to callBytes.
void VeskClientConnection::CountSent(const wire::ClientMessage& m, size_t bytes) {
  if (std::holds_alternative<wire::Stream>(m)) {
    ++sent_.streamMessages;
    sent_.streamBytes += bytes;
  } else if (std::holds_alternative<wire::Rpc>(m)) {
    ++sent_.callMessages;
    ++sent_.calls;
    sent_.callBytes += bytes;
  } else if (const auto* b = std::get_if<wire::RpcBatch>(&m)) {
    ++sent_.callMessages;
    sent_.calls += b->calls.size();
    sent_.callBytes += bytes;
  } else {
    ++sent_.otherMessages;
    sent_.otherBytes += bytes;
  }
}

bool VeskClientConnection::SendRaw(std::span<const uint8_t> bytes, uint8_t channel, bool reliable) {
  // Stricter than Send: refused while Redirecting. These bytes are also left out of the message
  // counters, though SendNow counts them as traffic.
  if (core_->state != ConnectionState::Connected || channel >= wire::kChannelCount) return false;
  Command c(Command::Send, core_);
  c.packet.bytes.assign(bytes.begin(), bytes.end());
  c.packet.channel = channel;
  c.packet.reliable = reliable;
  host_->impl()->Post(std::move(c));
  return true;
}

bool VeskClientConnection::CreateRoom(const std::string& name, int32_t maxPlayers,
                                      const wire::RoomOptions& options,
                                      const Properties& playerProperties) {
  wire::CreateRoom m;
  m.name = name;
  m.maxPlayers = maxPlayers;
  m.options = options;
  m.playerProperties = playerProperties;
  return Send(m);
}
bool VeskClientConnection::JoinRandomRoom(const Properties& playerProperties, int32_t maxPlayers) {
  return Send(wire::JoinRandomRoom{maxPlayers, playerProperties});
}
bool VeskClientConnection::JoinRoom(const std::string& name, const Properties& playerProperties) {
  return Send(wire::JoinRoom{name, playerProperties, {}});
}
bool VeskClientConnection::RejoinRoom(const std::string& name, int32_t actorNumber,
                                      const std::string& secret) {
  return Send(wire::RejoinRoom{name, actorNumber, secret, {}});
}
bool VeskClientConnection::LeaveRoom(bool becomeInactive) { return Send(wire::LeaveRoom{becomeInactive}); }
bool VeskClientConnection::SetPlayerProperties(int32_t actorNumber, const Properties& changed) {
  return Send(wire::SetPlayerProperties{actorNumber, changed});
}
bool VeskClientConnection::SetRoomProperties(const Properties& changed) {
  return Send(wire::SetRoomProperties{changed});
}
bool VeskClientConnection::SetNickname(const std::string& nickname) {
  return Send(wire::SetNickname{nickname});
}
bool VeskClientConnection::SetRoomState(bool isOpen, bool isVisible) {
  return Send(wire::SetRoomState{isOpen, isVisible});
}
bool VeskClientConnection::RaiseRpc(int32_t viewId, const std::string& method, NetTarget target,
                                    const Args& args) {
  return Send(wire::Rpc{viewId, method, target, args});
}
bool VeskClientConnection::SendCalls(std::vector<wire::RpcCall> calls) {
  return Send(wire::RpcBatch{std::move(calls)});
}
bool VeskClientConnection::Instantiate(const wire::Instantiate& request) { return Send(request); }
bool VeskClientConnection::Destroy(int32_t viewId) { return Send(wire::Destroy{viewId}); }
bool VeskClientConnection::SendStream(std::vector<wire::StreamEntry> entries, bool reliable) {
  // The reliable case cannot go through Send, which puts a Stream message on the unreliable
  // channel. It is still counted as a stream message.
  if (!reliable) return Send(wire::Stream{std::move(entries)});
  ConnectionState s = core_->state;
  if (s != ConnectionState::Connected && s != ConnectionState::Redirecting) return false;
  Command c(Command::Send, core_);  // reliable channel by default
  wire::ClientMessage m(wire::Stream{std::move(entries)});
  wire::EncodeTo(m, c.packet.bytes);
  CountSent(m, c.packet.bytes.size());
  host_->impl()->Post(std::move(c));
  return true;
}
bool VeskClientConnection::LoadLevel(const Value& level) { return Send(wire::LoadLevel{level}); }
bool VeskClientConnection::Ping(uint32_t clientTimeMs) { return Send(wire::Ping{clientTimeMs}); }

bool VeskClientConnection::Poll(ClientEvent& out) {
  std::lock_guard lock(core_->mu);
  if (core_->events.empty()) return false;
  out = std::move(core_->events.front());
  core_->events.pop_front();
  return true;
}

size_t VeskClientConnection::PollAll(std::vector<ClientEvent>& out) {
  std::lock_guard lock(core_->mu);
  size_t n = core_->events.size();
  for (auto& e : core_->events) out.push_back(std::move(e));
  core_->events.clear();
  return n;
}

bool VeskClientConnection::WaitForEvent(std::chrono::milliseconds timeout) {
  std::unique_lock lock(core_->mu);
  // Tests the queue itself, so it returns at once when events are already waiting.
  return core_->cv.wait_for(lock, timeout, [&] { return !core_->events.empty(); });
}

// ENet's estimate as last copied by Timers. It keeps its last value once the peer is gone.
uint32_t VeskClientConnection::RoundTripTimeMs() const { return core_->rtt.load(); }

TrafficCounters VeskClientConnection::Traffic() const {
  // Totals over the life of this object: Connect does not reset them. Each is loaded separately,
  // so the four need not belong to the same instant.
  return {core_->bytesSent.load(), core_->bytesReceived.load(), core_->packetsSent.load(),
          core_->packetsReceived.load()};
}

std::string VeskClientConnection::RemoteAddress() const {
  // The network thread rewrites this string on each connect and redirect. It is set when the
  // attempt starts, not when the server answers.
  std::lock_guard lock(core_->mu);
  return core_->remote;
}

}  // namespace zeph::net
