// VeskServer: workers with one ENet host each, a heartbeat thread and a stats thread.
//
// Sections: 1. a worker's loop, 2. start and stop, 3. stats.
#include "server/vesk/server.h"

#include <optional>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <unordered_map>

#include "platform/core/log.h"
#include "platform/net/wire/enet_support.h"
#include "server/vesk/memory_directory.h"
#include "server/vesk/node.h"
#include "server/vesk/peer_table.h"
#include "server/vesk/recv_batch.h"
#include "server/vesk/redis_directory.h"
#include "server/vesk/send_batch.h"
#include "server/vesk/send_pacer.h"

namespace zeph::vesk {

namespace w = net::wire;

namespace {
// Microseconds of the steady clock, so setting the system time moves no deadline. Every time the
// loop compares comes from here.
int64_t NowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Best effort: the second result is not checked, so a worker runs with whatever buffer size the
// kernel gave it.
void SetBuffer(int fd, int option, int forced, int bytes) {
  // SO_*BUFFORCE passes the system cap when allowed; the plain option otherwise.
  if (setsockopt(fd, SOL_SOCKET, forced, &bytes, sizeof bytes) != 0)
    setsockopt(fd, SOL_SOCKET, option, &bytes, sizeof bytes);
}
}  // namespace

// ---------------------------------------------------------------- 1. a worker's loop

struct Worker {
  // Set from another thread. Loop turns while it reads Run; Graceful adds the farewell after the
  // loop, Crash leaves without one.
  enum Mode { Run = 0, Graceful = 1, Crash = 2 };
  int index = 0;
  const ServerConfig* cfg = nullptr;
  ENetHost* host = nullptr;
  std::unique_ptr<PeerTable> table;
  std::unique_ptr<SendPacer> pacer;
  std::unique_ptr<SendBatch> batch;  // null: every datagram is its own system call
  std::unique_ptr<RecvBatch> recv;   // null: every datagram is read with its own system call
  // An eventfd that cuts the loop's sleep short when the mode changes. While output is held it is
  // the only descriptor the loop waits on.
  int wakeFd = -1;
  std::unique_ptr<VeskNode> node;
  std::thread thread;
  std::atomic<int> mode{Run};
  std::string stopReason;
  std::chrono::milliseconds grace{1000};

  // Only peers whose connect was accepted are here, from OnConnect until their disconnect event.
  // The same id sits in the ENet peer's data field, so the lookup works both ways.
  std::unordered_map<PeerId, ENetPeer*> peers;
  PeerId nextId = 1;
  uint64_t messagesOut = 0, bytesOut = 0, busyUs = 0;
  LatencyHistogram latency;
  // Receive times of relayed items queued in this turn. They become latency samples after the
  // flush and are then cleared.
  std::vector<int64_t> stamps;

  // Guards `published` alone. The counters above belong to the worker's thread, and other threads
  // see them only through the copy Publish makes.
  mutable std::mutex snapMu;
  NodeSnapshot published;

  // The host goes first, while the table still exists to release it; the members are destroyed
  // after this body. The thread must have been joined by then.
  ~Worker() {
    DestroyHost();
    if (wakeFd >= 0) close(wakeFd);
  }

  // May run twice: Abandon calls it and the destructor calls it again, when the null host makes it
  // return at once.
  void DestroyHost() {
    if (!host) return;
    if (table) table->Release();
    enet_host_destroy(host);
    host = nullptr;
  }

  // Datagrams the batch has already taken are no longer in the socket, so poll alone would miss
  // them. The zero timeout makes this a question, not a wait.
  bool SocketReadable() const {
    if (recv && recv->pending()) return true;
    pollfd p{host->socket, POLLIN, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
  }

  // One enet_host_service: what arrived is handled, and the streams it brought are relayed.
  // `readOnly` (while draining held input, after a full service this turn): ENet's send
  // passes walk no peer, since everything they would send (acknowledgements) goes with the
  // turn's send anyway; timeouts and pings wait for the next turn's first service. Not when
  // ENet's once-a-second bandwidth pass is due, which walks the peers too.
  void Service(bool readOnly = false) {
    // The 2 ms margin covers the clock moving on before ENet reads it. With ENet's interval of
    // 1000 ms, 997 ms since the last pass still allows a read-only service (999 < 1000), and 998
    // ms does not.
    readOnly = readOnly && recv &&
               enet_time_get() - host->bandwidthThrottleEpoch + 2 < ENET_HOST_BANDWIDTH_THROTTLE_INTERVAL;
    if (readOnly) recv->BeginReadOnly(host, host->peerCount);
    ENetEvent ev;
    // Timeout 0 returns at once with one event at most; enet_host_check_events then hands out the
    // rest without touching the socket. Emptying that queue matters, since enet_host_service
    // returns a queued event before it does any reading or sending. An error (negative) ends the
    // loop like an empty queue.
    int r = enet_host_service(host, &ev, 0);
    if (readOnly) recv->EndReadOnly();
    const int64_t now = NowUs();
    while (r > 0) {
      HandleEvent(ev, now);
      r = enet_host_check_events(host, &ev);
    }
    table->Fit();
    node->Flush(now);
  }

  // The eventfd stays readable until Loop reads it, so a wake that comes before the loop goes to
  // sleep is not lost, and several wakes merge into one.
  void Wake() {
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(wakeFd, &one, sizeof one);
  }

  // The peer's data field carries the session id from event to event: connect sets it, receive and
  // disconnect read it, and disconnect clears it. With 0 the node is not called.
  void HandleEvent(ENetEvent& ev, int64_t now) {
    switch (ev.type) {
      case ENET_EVENT_TYPE_CONNECT: {
        // A client of another protocol is turned away before it gets an id, so the node never
        // hears of it. enet_peer_disconnect_now raises no local event, hence nothing to undo
        // later.
        if (ev.data != w::kConnectMagic) {
          enet_peer_disconnect_now(ev.peer, static_cast<uint32_t>(w::ErrorCode::ProtocolMismatch));
          return;
        }
        PeerId id = nextId++;
        if (id == 0) id = nextId++;  // 0 marks a peer without a session
        // The number itself is kept in the pointer field; it points at nothing and needs no
        // freeing.
        ev.peer->data = reinterpret_cast<void*>(static_cast<uintptr_t>(id));
        peers[id] = ev.peer;
        net::ConfigurePeerTimeout(ev.peer, cfg->peerTimeoutMs);
        net::DisableUnreliableThrottle(ev.peer);
        node->OnConnect(id, now, net::FormatAddress(ev.peer->address));
        break;
      }
      case ENET_EVENT_TYPE_RECEIVE: {
        const auto id = static_cast<PeerId>(reinterpret_cast<uintptr_t>(ev.peer->data));
        if (id != 0)
          node->OnReceive(id, ev.channelID, std::span<const uint8_t>(ev.packet->data, ev.packet->dataLength), now);
        // A received packet belongs to the caller, so it is freed with or without a session. The
        // span given to OnReceive ends here too.
        enet_packet_destroy(ev.packet);
        break;
      }
      case ENET_EVENT_TYPE_DISCONNECT: {
        const auto id = static_cast<PeerId>(reinterpret_cast<uintptr_t>(ev.peer->data));
        if (id == 0) return;
        node->OnDisconnect(id, ev.data, now);
        peers.erase(id);
        // ENet reuses the slot for later connections, so the old id must not stay behind.
        ev.peer->data = nullptr;
        break;
      }
      default: break;
    }
  }

  // Hands the node's outbox to ENet; true when anything was queued.
  bool SendOutbox() {
    Outbox& out = node->outbox();
    if (out.empty()) return false;
    for (const Outbox::Item& item : out.items()) {
      std::span<const PeerId> to = out.PeersOf(item);
      // A disconnect names a single peer, the first in the list. The "later" form lets packets
      // already queued to that peer leave first, so a farewell placed earlier in the outbox still
      // arrives ahead of the disconnect.
      if (item.kind == Outbox::Item::Disconnect) {
        auto it = peers.find(to[0]);
        if (it != peers.end()) enet_peer_disconnect_later(it->second, item.disconnectData);
        continue;
      }
      std::span<const uint8_t> data = out.DataOf(item);
      // The bytes are copied once and one packet is shared by all recipients through ENet's
      // reference count. For 40 bytes to 3 connected peers, messagesOut grows by 3 and bytesOut by
      // 120.
      ENetPacket* packet =
          enet_packet_create(data.data(), data.size(), item.reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
      if (!packet) continue;
      uint64_t sent = 0;
      for (PeerId id : to) {
        auto it = peers.find(id);
        // Peers that left since the item was queued, or that an earlier item in this outbox is
        // disconnecting, are skipped.
        if (it == peers.end() || it->second->state != ENET_PEER_STATE_CONNECTED) continue;
        if (enet_peer_send(it->second, item.channel, packet) == 0) ++sent;
      }
      // Each successful enet_peer_send holds a reference, and ENet frees the packet when the last
      // one goes. If no peer took it, nobody else will free it.
      if (packet->referenceCount == 0) enet_packet_destroy(packet);
      messagesOut += sent;
      bytesOut += sent * data.size();
      if (item.receivedUs != 0 && sent) stamps.push_back(item.receivedUs);
    }
    out.Clear();
    return true;
  }

  // Counters every call; the gauges (a pass over every session and room, a millisecond with
  // thousands of players) only when `gauges` is set.
  void Publish(bool gauges = true) {
    NodeSnapshot s = node->Snapshot(gauges);
    // Without the gauge pass these four keep their last published values, so readers see slightly
    // old numbers and not gaps.
    if (!gauges) {
      std::lock_guard lock(snapMu);
      s.sessions = published.sessions;
      s.players = published.players;
      s.inactivePlayers = published.inactivePlayers;
      s.bufferedBytes = published.bufferedBytes;
    }
    s.counters.messagesOut = messagesOut;
    s.counters.bytesOut = bytesOut;
    const uint64_t enetDatagrams = host ? host->totalSentPackets : 0;
    if (batch) {
      // Datagrams not handed to the batch (none but the last flush at a graceful stop) each
      // took a call of their own; of those it took, joined ones left as one.
      const uint64_t alone = enetDatagrams > batch->added() ? enetDatagrams - batch->added() : 0;
      // Example: ENet counted 1000 datagrams and the batch was handed 990, so 10 went alone. If
      // the batch sent 900 after joining, in 40 calls and with none refused, this gives 910
      // datagrams and 50 calls.
      s.counters.datagramsOut = alone + batch->datagrams() + batch->refused();
      s.counters.sendCalls = alone + batch->calls();
      s.counters.datagramsMerged = batch->merged();
    } else {
      s.counters.datagramsOut = enetDatagrams;
      s.counters.sendCalls = enetDatagrams;
    }
    s.counters.datagramsIn = host ? host->totalReceivedPackets : 0;
    // Without a receive batch each datagram costs its own read, so the two counts are equal.
    s.counters.receiveCalls = recv ? recv->calls() : s.counters.datagramsIn;
    s.counters.busyUs = busyUs;
    s.counters.halfOpenDropped = table ? table->halfOpenExpired() + table->halfOpenEvicted() : 0;
    s.sendDelayUs = pacer ? pacer->intervalUs() : 0;
    s.peerSlotsWalked = table ? static_cast<int>(table->walked()) : 0;
    s.latency = latency;
    // The snapshot is built before the lock is taken, so readers wait only for a move. While the
    // loop runs, its thread is the only writer, so nothing can change between this lock and the
    // one above.
    std::lock_guard lock(snapMu);
    published = std::move(s);
  }

  // The worker thread's whole life. Each turn sleeps, reads the socket, ticks the node, sends if
  // the pacer says so and publishes now and then. Once the mode changes, a graceful stop says
  // goodbye, and a last Publish leaves the final figures for Snapshot.
  void Loop() {
    // ENet's reads of this worker's socket take what waits in one call, for the thread's life.
    std::optional<RecvBatch::Scope> receiving;
    if (recv) receiving.emplace(*recv);
    int64_t lastPublish = 0, lastGauges = 0;
    while (mode.load() == Run) {
      // Sending at once: wake for the socket, every turn sends. Holding output: sleep until the
      // send is due (the socket's queue holds what arrives meanwhile), then take what arrived,
      // for at most one interval, and send it all. Datagrams already taken from the socket but
      // not yet read by ENet do not wait for the socket.
      const bool hold = pacer->holding();
      const bool taken = recv && recv->pending();
      // Never more than 5 ms, so Tick runs regularly even without traffic. When holding, a wait of
      // 12'000 is cut to 5'000 and a negative one becomes 0; when sending at once, input already
      // taken means no sleep at all.
      const int64_t waitUs =
          hold ? std::clamp<int64_t>(pacer->WaitUs(NowUs()), 0, 5'000) : (taken ? 0 : 5'000);
      pollfd fds[2] = {{wakeFd, POLLIN, 0}, {host->socket, POLLIN, 0}};
      // At most 5'000'000 ns, well inside the range tv_nsec allows. The nanosecond timeout is why
      // this is ppoll: poll would round to whole milliseconds.
      const timespec timeout{0, static_cast<long>(waitUs * 1000)};
      // With a count of 1 only the first entry is watched, so wakeFd must stay at index 0. On a
      // timeout or an interrupting signal revents is still 0 and the turn simply goes on.
      ppoll(fds, hold ? 1 : 2, &timeout, nullptr);
      if (fds[0].revents & POLLIN) {
        uint64_t v;
        // Resets the eventfd's counter; left unread, it would end every later sleep at once.
        [[maybe_unused]] ssize_t n = read(wakeFd, &v, sizeof v);
      }
      const int64_t woke = NowUs();
      // Everything ENet sends in this turn goes to the kernel in one batch when the turn ends.
      std::optional<SendBatch::Scope> batching;
      if (batch) batching.emplace(*batch);
      Service();
      // Limits the draining below to one send interval, but at least 1 ms: an interval of 10'000
      // allows 10 ms, an interval of 0 gives 1 ms. Without a limit, steady input could put off the
      // send for as long as it lasts. Turns that wake before the send is due do not drain.
      const int64_t drainUs = std::max<int64_t>(pacer->intervalUs(), 1'000);
      while (hold && pacer->Due(NowUs()) && NowUs() - woke < drainUs && SocketReadable()) Service(true);
      // Read again because draining may have taken milliseconds; the sweep, the tick and the send
      // decision all use this time.
      const int64_t now = NowUs();
      if (table->SweepDue(now)) table->Sweep(now);
      // Before the send, so what the tick queues can leave in this same turn. If the send is not
      // due, the outbox keeps it for a later one.
      node->Tick(now);
      if (pacer->Due(now)) {
        if (SendOutbox()) {
          // SendOutbox only queues packets in ENet; without the flush they would wait for the next
          // service.
          enet_host_flush(host);
          const int64_t sentAt = NowUs();
          for (int64_t t : stamps) latency.Add(sentAt - t);
          stamps.clear();
        }
        // Also told when the outbox was empty, so a quiet interval counts as served.
        pacer->Sent(now);
      }
      // Closes the batch here and not at the end of the loop body, so that its sending falls
      // before Publish and inside the turn's measured time.
      batching.reset();
      if (now - lastPublish >= 100'000) {
        // Counters go out every 100 ms, gauges with them once 500 ms have passed. lastGauges must
        // be updated after this call, since both lines test its old value.
        Publish(now - lastGauges >= 500'000);
        if (now - lastGauges >= 500'000) lastGauges = now;
        lastPublish = now;
      }
      const int64_t end = NowUs();
      // The turn is counted from waking, so sleep is not part of the load given to the pacer or of
      // busyUs.
      pacer->AddTurn(end, end - woke);
      busyUs += static_cast<uint64_t>(end - woke);
    }
    if (mode.load() == Graceful) {
      // Shutdown leaves its farewells and disconnects in the outbox, so SendOutbox has to follow
      // it.
      node->Shutdown(NowUs(), stopReason);
      SendOutbox();
      enet_host_flush(host);
      // Milliseconds to microseconds: a grace of 1000 becomes 1'000'000.
      const int64_t deadline = NowUs() + grace.count() * 1000;
      // Each disconnect event takes a peer out of the map, so the loop ends as soon as all have
      // gone, or at the deadline if some never answer. One service waits up to 10 ms, which is
      // about how far the deadline can be overrun.
      while (!peers.empty() && NowUs() < deadline) {
        ENetEvent ev;
        int r = enet_host_service(host, &ev, 10);
        while (r > 0) {
          HandleEvent(ev, NowUs());
          r = enet_host_check_events(host, &ev);
        }
        // Handling an event can queue more output; the next service sends it, and the flush after
        // the loop covers the last round.
        SendOutbox();
      }
      enet_host_flush(host);
    }
    stamps.clear();
    Publish();
  }
};

struct VeskServer::Impl {
  ServerConfig cfg;
  std::string nodeName;
  ProcessShared shared;
  std::unique_ptr<Directory> sharedDirectory;            // in memory: one for all workers
  std::vector<std::unique_ptr<Directory>> ownDirectories;  // Redis: one per worker
  std::unique_ptr<Directory> heartbeatDirectory;         // Redis: the heartbeat thread's own
  // Declared after the config, the shared state and the directories, so the workers and their
  // nodes are destroyed before what they refer to.
  std::vector<std::unique_ptr<Worker>> workers;
  std::thread heartbeat, stats;
  std::mutex mu;
  std::condition_variable cv;
  // Guarded by mu; both background threads wait on it through cv.
  bool stopping = false;
  std::atomic<bool> running{false};
  ServerSnapshot atStart;
  std::chrono::steady_clock::time_point startedAt;

  Directory& DirectoryFor(int worker) {
    return sharedDirectory ? *sharedDirectory : *ownDirectories[worker];
  }
  Directory& HeartbeatDirectory() { return sharedDirectory ? *sharedDirectory : *heartbeatDirectory; }

  // Runs in Start and later on the heartbeat thread. Each worker's lock is held only to copy two
  // numbers and is released before the directory call, so a slow directory does not hold up that
  // worker's Publish.
  void Beat() {
    Directory& dir = HeartbeatDirectory();
    for (auto& wk : workers) {
      NodeRecord rec = shared.workers[wk->index].record;
      {
        std::lock_guard lock(wk->snapMu);
        rec.players = wk->published.players;
        rec.rooms = wk->published.rooms;
      }
      dir.Heartbeat(rec);
    }
  }

  // The flag is set under the mutex; otherwise a thread that had just tested it could miss the
  // notify and sleep a whole interval more. The joins wait for a heartbeat or stats line in
  // progress.
  void StopThreads() {
    {
      std::lock_guard lock(mu);
      stopping = true;
    }
    cv.notify_all();
    if (heartbeat.joinable()) heartbeat.join();
    if (stats.joinable()) stats.join();
  }
};

// ---------------------------------------------------------------- 2. start and stop

std::unique_ptr<Directory> MakeDirectory(const ServerConfig& cfg, std::string* error) {
  // Null means failure, and only the Redis branch returns it. The URL in the error text goes
  // through RedactRedisUrl first, since the caller may show or log it.
  if (cfg.redisUrl.empty()) return std::make_unique<MemoryDirectory>(cfg.nodeTimeoutMs);
  RedisAddress addr;
  if (!ParseRedisUrl(cfg.redisUrl, addr)) {
    if (error) *error = "cannot parse the Redis URL " + RedactRedisUrl(cfg.redisUrl);
    return nullptr;
  }
  auto dir = std::make_unique<RedisDirectory>(addr, cfg.nodeTimeoutMs);
  if (!dir->Connect(error)) return nullptr;
  return dir;
}

VeskServer::VeskServer(ServerConfig config) : impl_(std::make_unique<Impl>()) {
  impl_->cfg = std::move(config);
}

// A std::thread destroyed while still joinable ends the process, so a running server must be
// stopped first. After Stop or Abandon there is nothing left to do.
VeskServer::~VeskServer() {
  if (running()) Stop();
}

bool VeskServer::running() const { return impl_->running.load(); }
const ServerConfig& VeskServer::config() const { return impl_->cfg; }
const std::string& VeskServer::nodeName() const { return impl_->nodeName; }

// These are the ports actually bound, so a configured port of 0 shows up as the one the system
// chose.
std::vector<uint16_t> VeskServer::ports() const {
  std::vector<uint16_t> out;
  for (const auto& wk : impl_->shared.workers) out.push_back(wk.record.port);
  return out;
}

uint16_t VeskServer::port() const {
  return impl_->shared.workers.empty() ? 0 : impl_->shared.workers.front().record.port;
}

std::string VeskServer::SendDatagram(const std::string& ipv4, uint16_t port, const std::vector<uint8_t>& data) {
  if (!running() || impl_->workers.empty() || !impl_->workers.front()->host) return "the server is not running";
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  if (inet_pton(AF_INET, ipv4.c_str(), &to.sin_addr) != 1) return "not an IPv4 address: " + ipv4;
  // A datagram send on a socket is atomic in the kernel: the worker's own use of it is unaffected.
  const int fd = static_cast<int>(impl_->workers.front()->host->socket);
  if (sendto(fd, data.data(), data.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) < 0)
    return std::string("send failed: ") + std::strerror(errno);
  return {};
}

// The order is: check the config, reach the directory, bind all ports, build the nodes, send the
// first heartbeat, then start threads. Each step that can report an error comes before the first
// thread.
bool VeskServer::Start(std::string* error, StartError* kind) {
  Impl& s = *impl_;
  auto fail = [&](StartError k, std::string why) {
    if (error) *error = why;
    if (kind) *kind = k;
    s.workers.clear();
    s.shared.workers.clear();
    return false;
  };
  if (s.running) return fail(StartError::Internal, "already running");
  if (std::string bad = Validate(s.cfg); !bad.empty()) return fail(StartError::Config, bad);
  if (!net::EnsureEnet()) return fail(StartError::Internal, "ENet did not initialise");

  std::random_device rd;
  std::mt19937_64 rng((static_cast<uint64_t>(rd()) << 32) ^ rd());
  if (s.cfg.nodeName.empty()) {
    char buf[16];
    // Six hex digits from 24 random bits: 11 characters and the terminator fit the 16 bytes.
    snprintf(buf, sizeof buf, "vesk-%06x", static_cast<unsigned>(rng() & 0xFFFFFF));
    s.nodeName = buf;
  } else {
    s.nodeName = s.cfg.nodeName;
  }
  const int n = EffectiveWorkers(s.cfg);

  // The directory first: a node that cannot reach it must not accept players.
  std::string dirError;
  if (s.cfg.redisUrl.empty()) {
    s.sharedDirectory = MakeDirectory(s.cfg, &dirError);
  } else {
    // One more than there are workers: with 4, directories 0 to 3 go to the workers and number 4
    // to the heartbeat thread.
    for (int i = 0; i <= n; ++i) {
      auto d = MakeDirectory(s.cfg, &dirError);
      if (!d) return fail(StartError::Directory, dirError);
      if (i < n) s.ownDirectories.push_back(std::move(d));
      else s.heartbeatDirectory = std::move(d);
    }
  }
  if (s.cfg.redisUrl.empty() && !s.sharedDirectory) return fail(StartError::Directory, dirError);

  for (int i = 0; i < n; ++i) {
    ENetAddress addr{};
    if (enet_address_set_host_ip(&addr, s.cfg.bindAddress.c_str()) != 0)
      return fail(StartError::Config, "bind_address " + s.cfg.bindAddress + " is not an IPv4 address");
    // Port 5055 with 4 workers gives 5055 to 5058. With 0 it stays 0 for each, and the system
    // picks every port.
    addr.port = s.cfg.port == 0 ? 0 : static_cast<uint16_t>(s.cfg.port + i);
    ENetHost* host = enet_host_create(&addr, static_cast<size_t>(s.cfg.maxPeersPerWorker), w::kChannelCount, 0, 0);
    if (!host)
      return fail(StartError::Bind, "cannot listen on " + s.cfg.bindAddress + ":" + std::to_string(addr.port) +
                                        " (in use, or not allowed)");
    auto wk = std::make_unique<Worker>();
    wk->index = i;
    wk->cfg = &s.cfg;
    // From here the Worker owns the host, so dropping the worker also closes the socket.
    wk->host = host;
    wk->wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // Our own caps, not ENet's 32 MB defaults: a peer may not make us hold more than this.
    host->maximumPacketSize = 2 * s.cfg.maxMessageBytes;
    host->maximumWaitingData = 8 * s.cfg.maxMessageBytes;
    if (s.cfg.maxPeersPerIp > 0) host->duplicatePeers = static_cast<size_t>(s.cfg.maxPeersPerIp);
    wk->table = std::make_unique<PeerTable>(host, static_cast<size_t>(s.cfg.reservedPeers), s.cfg.halfOpenTimeoutMs);
    wk->pacer = std::make_unique<SendPacer>(int64_t{s.cfg.maxSendDelayMs} * 1000,
                                            int64_t{s.cfg.minSendDelayMs} * 1000);
    if (s.cfg.batchReceives) wk->recv = std::make_unique<RecvBatch>(host->socket);
    if (s.cfg.batchSends) {
      wk->batch = std::make_unique<SendBatch>(host->socket);
      // Joining reads ENet's plain header: not with checksums or compression (neither is set).
      if (s.cfg.mergeDatagrams && !host->checksum && !host->compressor.context)
        wk->batch->MergePeers(host->peers, static_cast<size_t>(s.cfg.maxPeersPerWorker));
    }
    // After enet_host_create, which sets buffer sizes of its own that these replace.
    SetBuffer(host->socket, SO_RCVBUF, SO_RCVBUFFORCE, static_cast<int>(s.cfg.socketBufferBytes));
    SetBuffer(host->socket, SO_SNDBUF, SO_SNDBUFFORCE, static_cast<int>(s.cfg.socketBufferBytes));
    ENetAddress bound{};
    enet_socket_get_address(host->socket, &bound);
    // Slots are added in worker order, so a worker's index also finds its slot, as Beat relies on.
    auto& slot = s.shared.workers.emplace_back();
    slot.record.id = n == 1 ? s.nodeName : s.nodeName + "-" + std::to_string(i);
    slot.record.host = s.cfg.publicHost;
    slot.record.port = bound.port;
    s.workers.push_back(std::move(wk));
  }
  // A second loop on purpose: the nodes are given the shared state once all slots are filled in,
  // when the vector no longer grows and moves them.
  for (auto& wk : s.workers)
    wk->node = std::make_unique<VeskNode>(s.cfg, s.DirectoryFor(wk->index), s.shared, wk->index, rng());
  s.Beat();  // known to the directory before the first client arrives

  s.stopping = false;
  s.running = true;
  s.startedAt = std::chrono::steady_clock::now();
  // Two busy workers the scheduler stacks on one core wait for each other's time slices
  // (milliseconds); with a core each they never do.
  std::vector<int> cores;
  if (cpu_set_t set; s.cfg.pinWorkers && sched_getaffinity(0, sizeof set, &set) == 0)
    for (int c = 0; c < CPU_SETSIZE; ++c)
      if (CPU_ISSET(c, &set)) cores.push_back(c);
  // Pins only with several workers and an allowed core for each. Cores 2, 3 and 6 with 2 workers
  // give cores 2 and 3; with 4 workers nobody is pinned.
  const bool pin = cores.size() >= s.workers.size() && s.workers.size() > 1;
  for (auto& wk : s.workers) {
    // Published from this thread before the worker's own exists, so the first Snapshot already has
    // the node's figures.
    wk->Publish();
    wk->thread = std::thread([w = wk.get()] { w->Loop(); });
    if (pin) {
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(cores[static_cast<size_t>(wk->index)], &one);
      // A refusal is ignored; the worker then runs where the scheduler puts it.
      pthread_setaffinity_np(wk->thread.native_handle(), sizeof one, &one);
    }
  }
  // The baseline from which Stop works out the figures of the whole run.
  s.atStart = Snapshot();
  s.heartbeat = std::thread([&s] {
    std::unique_lock lock(s.mu);
    // wait_for gives false on a timeout, which means another beat, and true once stopping is set.
    // The mutex is released during Beat so that StopThreads can set the flag meanwhile.
    while (!s.cv.wait_for(lock, std::chrono::milliseconds(s.cfg.heartbeatMs), [&] { return s.stopping; })) {
      lock.unlock();
      s.Beat();
      lock.lock();
    }
  });
  s.stats = std::thread([this, &s] {
    ServerSnapshot before = Snapshot();
    auto t0 = std::chrono::steady_clock::now();
    std::unique_lock lock(s.mu);
    while (!s.cv.wait_for(lock, std::chrono::seconds(s.cfg.statsIntervalS), [&] { return s.stopping; })) {
      lock.unlock();
      ServerSnapshot now = Snapshot();
      auto t1 = std::chrono::steady_clock::now();
      // Rates use the measured time, not the configured interval, since waking and taking the
      // snapshot add to it.
      Log::Info("{0}", StatsLine(now, before, std::chrono::duration<double>(t1 - t0).count()));
      before = std::move(now);
      t0 = t1;
      lock.lock();
    }
  });
  std::string portList;
  for (uint16_t p : ports()) portList += (portList.empty() ? "" : ",") + std::to_string(p);
  Log::Info("vesk started node={0} workers={1} ports={2} public_host={3} directory={4}", s.nodeName, n, portList,
            s.cfg.publicHost, s.cfg.redisUrl.empty() ? std::string("memory") : RedactRedisUrl(s.cfg.redisUrl));
  if (kind) *kind = StartError::None;
  return true;
}

void VeskServer::Stop(const std::string& reason, std::chrono::milliseconds grace) {
  Impl& s = *impl_;
  // The exchange lets a single caller through: a second Stop, or an Abandon at the same time,
  // returns at once.
  if (!s.running.exchange(false)) return;
  for (auto& wk : s.workers) {
    wk->stopReason = reason;
    wk->grace = grace;
    // Must come after the reason and the grace. Those are plain fields, and the worker reads them
    // only once it has seen this atomic store.
    wk->mode = Worker::Graceful;
    wk->Wake();
  }
  // All workers were signalled before the first join, so their grace periods overlap: 4 workers
  // with 1000 ms need about one second, not four.
  for (auto& wk : s.workers) wk->thread.join();
  s.StopThreads();
  // Only after the heartbeat thread has ended, or a late beat could put the node back into the
  // directory.
  for (const auto& slot : s.shared.workers) s.HeartbeatDirectory().RemoveNode(slot.record.id);
  ServerSnapshot end = Snapshot();
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - s.startedAt).count();
  Log::Info("vesk stopped node={0} reason=\"{1}\" seconds={2} run: {3}", s.nodeName, reason,
            static_cast<int64_t>(secs + 0.5), StatsLine(end, s.atStart, secs));
}

void VeskServer::Abandon() {
  Impl& s = *impl_;
  if (!s.running.exchange(false)) return;
  for (auto& wk : s.workers) {
    // Crash skips the farewell in Loop, and RemoveNode is not called either, so the records stay
    // until the directory lets them expire.
    wk->mode = Worker::Crash;
    wk->Wake();
  }
  for (auto& wk : s.workers) wk->thread.join();
  s.StopThreads();
  // The hosts go without a word: peers time out, the directory forgets the node by itself.
  for (auto& wk : s.workers) wk->DestroyHost();
}

// ---------------------------------------------------------------- 3. stats

ServerSnapshot VeskServer::Snapshot() const {
  // Each worker is copied under its own lock, one after another, so the parts may differ in age by
  // a publish interval.
  ServerSnapshot out;
  for (const auto& wk : impl_->workers) {
    NodeSnapshot s;
    {
      std::lock_guard lock(wk->snapMu);
      s = wk->published;
    }
    out.total.rooms += s.rooms;
    out.total.sessions += s.sessions;
    out.total.players += s.players;
    out.total.inactivePlayers += s.inactivePlayers;
    out.total.bufferedBytes += s.bufferedBytes;
    // The longest delay of any worker; a sum of delays would mean nothing.
    out.total.sendDelayUs = std::max(out.total.sendDelayUs, s.sendDelayUs);
    out.total.peerSlotsWalked += s.peerSlotsWalked;
    out.total.counters.Add(s.counters);
    out.total.latency.Merge(s.latency);
    out.workers.push_back(std::move(s));
  }
  return out;
}

std::string VeskServer::StatsLine(const ServerSnapshot& now, const ServerSnapshot& before, double seconds) const {
  const NodeCounters& c = now.total.counters;
  const NodeCounters& b = before.total.counters;
  const double dt = seconds > 0 ? seconds : 1;
  // Rounded to the nearest whole number: 1500 against 1000 over 2 seconds is 250 per second.
  auto rate = [&](uint64_t x, uint64_t y) { return static_cast<int64_t>((x - y) / dt + 0.5); };
  LatencyHistogram lat = now.total.latency.Since(before.total.latency);
  // The busiest worker's share of the interval spent in loop turns.
  int64_t busiest = 0;
  for (size_t i = 0; i < now.workers.size() && i < before.workers.size(); ++i) {
    const uint64_t busy = now.workers[i].counters.busyUs - before.workers[i].counters.busyUs;
    // Microseconds to percent: dt seconds are dt * 1e6 us, and a hundredth of that is dt * 1e4. So
    // 2'500'000 us busy in 10 s is 25.
    busiest = std::max<int64_t>(busiest, static_cast<int64_t>(busy / (dt * 1e4) + 0.5));
  }
  // Values fill the placeholders by position, so a new field must go to the same place in both
  // lists. Counters appear as differences or rates, gauges as they are now.
  return Format(
      "vesk stats node={0} rooms={1} players={2} inactive={3} sessions={4} in_per_s={5} out_per_s={6} "
      "bytes_in_per_s={7} bytes_out_per_s={8} drops={9} malformed={10} forbidden={11} rate_limited={12} "
      "oversized={13} other={14} buffer_refused={15} kicked={16} buffered_bytes={17} latency_p50_us={18} "
      "latency_p99_us={19} latency_max_us={20} coalesced={21} split={22} datagrams_out_per_s={23} "
      "send_delay_us={24} half_open_dropped={25} peer_slots_walked={26} calls_in_per_s={27} "
      "send_calls_per_s={28} datagrams_merged_per_s={29} datagrams_in_per_s={30} receive_calls_per_s={31} "
      "busy_pct_max={32}",
      impl_->nodeName, now.total.rooms, now.total.players, now.total.inactivePlayers, now.total.sessions,
      rate(c.messagesIn, b.messagesIn), rate(c.messagesOut, b.messagesOut), rate(c.bytesIn, b.bytesIn),
      rate(c.bytesOut, b.bytesOut), c.drops() - b.drops(), c.droppedMalformed - b.droppedMalformed,
      c.droppedForbidden - b.droppedForbidden, c.droppedRate - b.droppedRate,
      c.droppedOversized - b.droppedOversized, c.droppedOther - b.droppedOther, c.bufferRefused - b.bufferRefused,
      c.kicked - b.kicked, now.total.bufferedBytes, lat.Percentile(50), lat.Percentile(99), lat.max(),
      c.streamsCoalesced - b.streamsCoalesced, c.streamRelaysSplit - b.streamRelaysSplit,
      rate(c.datagramsOut, b.datagramsOut), now.total.sendDelayUs, c.halfOpenDropped - b.halfOpenDropped,
      now.total.peerSlotsWalked, rate(c.callsIn, b.callsIn), rate(c.sendCalls, b.sendCalls),
      rate(c.datagramsMerged, b.datagramsMerged), rate(c.datagramsIn, b.datagramsIn),
      rate(c.receiveCalls, b.receiveCalls), busiest);
}

}  // namespace zeph::vesk
