// vesk_load: drives many ENet clients from worker threads against a vesk-server process pinned
// to a few cores, and prints what the server costs and holds.
//
//   vesk_load --players 6000 --server-cores 0-1 --duration 10
//
// Phases, each against a fresh server:
//   match  one room of six, each player on its own ENet host: bytes per player per second up
//          and down (ENet payload, and with the IPv4/UDP headers).
//   dead   a room of six whose master's process vanishes: time until the others hear of it
//          (PlayerLeft) and of the new master (MasterSwitched); then the vanished player
//          rejoins and gets its properties and the buffered calls back.
//   load   N players in rooms of six, each sending `state-rate` state updates (unreliable) and
//          `call-rate` remote calls to All (reliable) per second: relayed messages per second,
//          drops and losses, the latency the server adds (its own receive-to-send histogram,
//          from its stats lines), client-to-client latency, and memory per idle connection
//          (server RSS once everyone sits idle in a room).
// Results are printed as "vesk_load <phase> key=value ..." lines; the load phase also prints
// the server's p99 and the clients' p99 of every second, so a one-second spike shows.
//
// --net veth runs the load phase across two network namespaces the program makes for itself
// (server 10.200.0.1, clients 10.200.0.2, joined by a veth pair) instead of loopback, so the
// kernel's delivery to the clients leaves the server's cores; it needs CAP_NET_ADMIN and
// removes both namespaces when done. --legacy-server drives a server binary that predates the
// per-address limit (it passes no flag such a binary would refuse).
//
// Sections: 1. options and helpers, 2. the server process, 3. a simulated player,
// 4. loader threads, 5. phases, 6. main.
#include <enet/enet.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/log.h"
#include "platform/net/wire/codec.h"
#include "platform/net/wire/enet_support.h"
#include "server/vesk/stats.h"

namespace {

namespace w = zeph::net::wire;
using zeph::net::Value;
using zeph::vesk::LatencyHistogram;
using Clock = std::chrono::steady_clock;

// ---------------------------------------------------------------- 1. options and helpers

struct Options {
  std::string server = VESK_SERVER_BIN;
  std::string serverCores = "0-1";
  std::string loaderCores;  // empty: every core the server does not use
  int players = 600;
  int threads = 0;  // 0: one per loader core, at most 16
  double duration = 10;
  double warmup = 2;
  double stateRate = 10;
  double callRate = 2;
  int workers = 0;  // 0: one per server core, and enough for the players
  int peerTimeoutMs = 3000;
  std::string phases = "match,dead,load";
  bool smoke = false;
  int nice = 0;  // scheduling priority of the server and the loader (negative: ahead of others)
  std::string net = "loopback";  // or "veth"
  bool rps = false;               // veth: the clients' end delivers on the loader cores
  bool legacyServer = false;
  std::string serverArgs;  // more flags for the server, space separated
  double churn = 0;  // connects (each followed by a leave) per second to worker 0 during the load
};

// Where the load phase's clients reach the server.
std::string g_serverHost = "127.0.0.1";
std::string g_serverNetns;  // the server's namespace in veth mode

int64_t NowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

std::vector<int> ParseCpuList(const std::string& list) {
  std::vector<int> out;
  std::stringstream ss(list);
  std::string part;
  while (std::getline(ss, part, ',')) {
    if (part.empty()) continue;
    const size_t dash = part.find('-');
    const int lo = std::stoi(part.substr(0, dash));
    const int hi = dash == std::string::npos ? lo : std::stoi(part.substr(dash + 1));
    for (int c = lo; c <= hi; ++c) out.push_back(c);
  }
  return out;
}

void PinThisThread(const std::vector<int>& cpus) {
  if (cpus.empty()) return;
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int c : cpus) CPU_SET(c, &set);
  pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

void Report(const std::string& phase, const std::vector<std::pair<std::string, std::string>>& kv) {
  std::string line = "vesk_load " + phase;
  for (const auto& [k, v] : kv) line += " " + k + "=" + v;
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

std::string Fixed(double v, int digits = 1) {
  char b[64];
  std::snprintf(b, sizeof b, "%.*f", digits, v);
  return b;
}

std::string Field(const std::string& line, const std::string& key) {
  const std::string k = " " + key + "=";
  size_t at = line.find(k);
  if (at == std::string::npos) return {};
  at += k.size();
  return line.substr(at, line.find(' ', at) - at);
}

// The kernel's UDP counters: datagrams dropped because a socket's receive buffer was full.
int64_t UdpRcvbufErrorsIn(std::istream& f) {
  std::string header, values;
  for (std::string line; std::getline(f, line);) {
    if (line.rfind("Udp:", 0) != 0) continue;
    if (header.empty()) header = line;
    else values = line;
  }
  std::stringstream hs(header), vs(values);
  for (std::string h, v; hs >> h && vs >> v;)
    if (h == "RcvbufErrors") return std::stoll(v);
  return 0;
}

// This process's network namespace, or (netns set) one the program made: `ip netns exec`
// reads it from inside, where the counters are.
int64_t UdpRcvbufErrors(const std::string& netns = {}) {
  if (netns.empty()) {
    std::ifstream f("/proc/net/snmp");
    return UdpRcvbufErrorsIn(f);
  }
  std::string text;
  if (FILE* p = popen(("ip netns exec " + netns + " cat /proc/net/snmp").c_str(), "r")) {
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) text.append(buf, n);
    pclose(p);
  }
  std::stringstream ss(text);
  return UdpRcvbufErrorsIn(ss);
}

// Busy, softirq and total jiffies of some cores (what else runs there shows as noise).
struct Jiffies {
  int64_t busy = 0, softirq = 0, total = 0;
};
Jiffies CoreJiffies(const std::vector<int>& cores) {
  std::ifstream f("/proc/stat");
  int64_t busy = 0, total = 0, softirq = 0;
  for (std::string line; std::getline(f, line);) {
    if (line.rfind("cpu", 0) != 0 || line.size() < 4 || !std::isdigit(static_cast<unsigned char>(line[3]))) continue;
    std::stringstream ss(line.substr(3));
    int cpu = -1;
    ss >> cpu;
    if (std::find(cores.begin(), cores.end(), cpu) == cores.end()) continue;
    int64_t v[10] = {};
    for (int64_t& x : v) ss >> x;
    for (int i = 0; i < 8; ++i) total += v[i];
    busy += v[0] + v[1] + v[2] + v[5] + v[6] + v[7];  // all but idle and iowait
    softirq += v[6];  // the kernel's packet delivery, whoever it is for
  }
  return {busy, softirq, total};
}

int64_t FieldInt(const std::string& line, const std::string& key) {
  const std::string v = Field(line, key);
  return v.empty() ? 0 : std::stoll(v);
}

// ---------------------------------------------------------------- 2. the server process

class ServerProcess {
 public:
  ~ServerProcess() { Stop(); }

  bool Start(const Options& o, int workers, int maxPlayers) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    std::vector<std::string> args = {
        "taskset", "-c", o.serverCores, o.server, "--port", "0", "--bind-address", "127.0.0.1",
        "--workers", std::to_string(workers), "--max-peers-per-worker", "4095",
        "--max-players", std::to_string(maxPlayers), "--max-rooms", std::to_string(maxPlayers / 2 + 10),
        "--stats-interval-s", "1", "--log-joins", "false", "--peer-timeout-ms", std::to_string(o.peerTimeoutMs),
        "--max-events-per-second", "1000"};
    if (!o.legacyServer) {
      args.insert(args.end(), {"--max-peers-per-ip", "0"});  // every client shares an address
      args.insert(args.end(), {"--max-calls-per-second", "1000", "--max-stream-messages-per-second", "1000"});
    }
    if (!g_serverNetns.empty()) {
      for (const char* k : {"--bind-address", "--public-host"}) {
        auto it = std::find(args.begin(), args.end(), k);
        if (it != args.end()) *(it + 1) = g_serverHost;
        else args.insert(args.end(), {k, g_serverHost});
      }
    }
    {
      std::stringstream extra(o.serverArgs);
      for (std::string a; extra >> a;) args.push_back(a);
    }
    if (o.nice != 0) args.insert(args.begin(), {"nice", "-n", std::to_string(o.nice)});
    if (!g_serverNetns.empty()) args.insert(args.begin(), {"ip", "netns", "exec", g_serverNetns});
    pid_ = fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      std::vector<char*> argv;
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      dup2(fds[1], STDERR_FILENO);
      dup2(fds[1], STDOUT_FILENO);
      close(fds[0]);
      close(fds[1]);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    close(fds[1]);
    reader_ = std::thread([this, fd = fds[0]] {
      std::string pending;
      char buf[8192];
      for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) {
        pending.append(buf, static_cast<size_t>(n));
        for (size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
          std::lock_guard lock(mu_);
          lines_.push_back({NowUs(), pending.substr(0, nl)});
          pending.erase(0, nl + 1);
        }
      }
      close(fd);
    });
    const int64_t deadline = NowUs() + 10'000'000;
    while (NowUs() < deadline) {
      {
        std::lock_guard lock(mu_);
        for (const auto& [t, l] : lines_) {
          if (l.find("vesk started") == std::string::npos) continue;
          std::stringstream ss(Field(l, "ports"));
          for (std::string p; std::getline(ss, p, ',');) ports_.push_back(static_cast<uint16_t>(std::stoi(p)));
          return !ports_.empty();
        }
        for (const auto& [t, l] : lines_)
          if (l.find("cannot start") != std::string::npos) {
            std::fprintf(stderr, "%s\n", l.c_str());
            return false;
          }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      for (int i = 0; i < 500 && waitpid(pid_, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (waitpid(pid_, &status, WNOHANG) == 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
      }
      pid_ = -1;
    }
    if (reader_.joinable()) reader_.join();
  }

  // CPU seconds the server has used (user and system).
  double CpuSeconds() const {
    std::ifstream f("/proc/" + std::to_string(pid_) + "/stat");
    std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const size_t close = all.rfind(')');
    if (close == std::string::npos) return 0;
    std::stringstream ss(all.substr(close + 2));
    std::string field;
    double utime = 0, stime = 0;
    for (int i = 3; ss >> field; ++i) {
      if (i == 14) utime = std::stod(field);
      if (i == 15) {
        stime = std::stod(field);
        break;
      }
    }
    return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
  }
  pid_t pid() const { return pid_; }

  // Resident memory in bytes.
  int64_t Rss() const {
    std::ifstream f("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(f, line);)
      if (line.rfind("VmRSS:", 0) == 0) return std::stoll(line.substr(6)) * 1024;
    return 0;
  }

  // Stats lines logged between two moments.
  std::vector<std::string> StatsBetween(int64_t fromUs, int64_t toUs) const {
    std::vector<std::string> out;
    std::lock_guard lock(mu_);
    for (const auto& [t, l] : lines_)
      if (t >= fromUs && t <= toUs && l.find("vesk stats") != std::string::npos) out.push_back(l);
    return out;
  }

  const std::vector<uint16_t>& ports() const { return ports_; }

 private:
  pid_t pid_ = -1;
  std::thread reader_;
  mutable std::mutex mu_;
  std::vector<std::pair<int64_t, std::string>> lines_;
  std::vector<uint16_t> ports_;
};

// ---------------------------------------------------------------- 3. a simulated player

struct Shared;

struct Player {
  enum State { Idle, Connecting, Welcomed, InRoom, Gone };
  int index = 0;
  int room = 0;
  bool creator = false;
  uint16_t port = 0;
  ENetHost* host = nullptr;  // the thread's host, or the player's own
  ENetPeer* peer = nullptr;
  State state = Idle;
  int32_t actor = 0;
  int32_t master = 0;
  std::string secret;
  bool autoJoin = true;  // create or join its room once welcomed
  bool asked = false;    // the join request went out
  // A redirect being followed: the request to repeat at the new node.
  std::optional<w::Redirect> redirect;
  // Traffic.
  int64_t nextStateUs = 0, nextCallUs = 0;
  int32_t seq = 0;
  // Read by the main thread while the loader threads count.
  std::atomic<uint64_t> sentStates{0}, sentCalls{0};
  std::atomic<uint64_t> gotStates{0}, gotCalls{0}, gotOther{0};
  uint32_t bufferedExpected = 0, bufferedGot = 0;
  int64_t joinedUs = 0;
  // Events a phase waits for, by time of arrival.
  int64_t leftUs = 0, masterUs = 0;
  int32_t leftActor = 0, newMaster = 0;
};

struct Shared {
  std::vector<std::atomic<int>> roomReady;  // creator joined: the others may join by name
  std::vector<std::atomic<int>> roomPort;   // where the room ended up (after any redirect)
  std::atomic<int> inRoom{0};
  std::atomic<int> failures{0};
  std::atomic<int> redirects{0};
  std::atomic<bool> traffic{false};
  std::atomic<bool> measuring{true};  // latencies are recorded only while set
  std::atomic<bool> stop{false};
  int64_t epochUs = NowUs();  // stamps in messages are microseconds since this, as int
  std::atomic<int64_t> measureFromUs{0};  // per-second figures count from here
  double stateRate = 10, callRate = 2;
  // The match phase sends what a ship's NetTransformSync writes (position and rotation) and
  // measures latency on the calls; the load phase adds velocity, a counter and a send stamp.
  bool shipPose = false;
  explicit Shared(int rooms) : roomReady(static_cast<size_t>(rooms)), roomPort(static_cast<size_t>(rooms)) {}
};

std::string RoomName(int r) { return "Load " + std::to_string(1000 + r); }

void Send(Player& p, const w::ClientMessage& m, bool reliable = true) {
  if (!p.peer) return;
  const w::Bytes b = w::Encode(m);
  ENetPacket* pk = enet_packet_create(b.data(), b.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
  if (enet_peer_send(p.peer, reliable ? w::kReliableChannel : w::kStreamChannel, pk) != 0) enet_packet_destroy(pk);
}

bool ConnectPeer(Player& p, const std::string& host, uint16_t port) {
  ENetAddress a{};
  zeph::net::ResolveAddress(host, port, a);
  p.peer = enet_host_connect(p.host, &a, w::kChannelCount, w::kConnectMagic);
  if (!p.peer) return false;
  p.peer->data = &p;
  p.state = Player::Connecting;
  return true;
}

void SendJoinRequest(Player& p);

// Sends the player's create or join once it is welcomed and its room exists.
void MaybeJoin(Player& p, Shared& sh) {
  if (p.state != Player::Welcomed || p.asked || !p.autoJoin) return;
  if (!p.creator && !p.redirect && sh.roomReady[p.room].load() == 0) return;
  p.asked = true;
  SendJoinRequest(p);
}

void SendJoinRequest(Player& p) {
  const zeph::net::Properties props = {{"pNr", Value(p.index % 6)}};
  if (p.redirect) {
    const w::Redirect r = *p.redirect;
    p.redirect.reset();
    if (r.action == w::RedirectAction::Create) Send(p, w::CreateRoom{r.roomName, 6, {}, props, r.token});
    else Send(p, w::JoinRoom{r.roomName, props, r.token});
    return;
  }
  if (p.creator) Send(p, w::CreateRoom{RoomName(p.room), 6, {}, props, ""});
  else Send(p, w::JoinRoom{RoomName(p.room), props, ""});
}

struct Recorder {
  LatencyHistogram c2c;  // sender's stamp to this receipt, microseconds
  std::vector<LatencyHistogram> bySecond;  // the same, per second of the measurement
  int64_t fromUs = 0;                      // start of the measurement
  void Add(int64_t now, int64_t micros) {
    c2c.Add(micros);
    if (fromUs == 0) return;
    const size_t sec = static_cast<size_t>(std::max<int64_t>(0, now - fromUs) / 1'000'000);
    if (sec >= 64) return;
    if (bySecond.size() <= sec) bySecond.resize(sec + 1);
    bySecond[sec].Add(micros);
  }
};

void OnMessage(Player& p, Shared& sh, Recorder& rec, std::span<const uint8_t> bytes, int64_t now) {
  w::ServerMessage m;
  if (!w::DecodeServerMessage(bytes, m)) {
    ++sh.failures;
    return;
  }
  std::visit(
      [&](auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, w::Welcome>) {
          p.state = Player::Welcomed;
          MaybeJoin(p, sh);
        } else if constexpr (std::is_same_v<T, w::Redirect>) {
          p.redirect = x;
          p.asked = false;
          ++sh.redirects;
          enet_peer_disconnect_later(p.peer, w::kDisconnectRedirect);
          p.peer->data = nullptr;
          p.peer = nullptr;
          ConnectPeer(p, x.host, x.port);
        } else if constexpr (std::is_same_v<T, w::Joined>) {
          p.state = Player::InRoom;
          p.actor = x.actorNumber;
          p.master = x.masterActorNumber;
          p.secret = x.rejoinSecret;
          p.bufferedExpected = x.bufferedCount;
          p.bufferedGot = 0;
          p.joinedUs = now;
          if (!x.rejoined) Send(p, w::Instantiate{"Ship", {}, {}, {p.actor * w::kViewIdsPerActor + 1}, false, 0, {}});
          if (p.creator) {
            sh.roomPort[p.room] = p.peer ? p.peer->address.port : p.port;
            sh.roomReady[p.room] = 1;
          }
          ++sh.inRoom;
        } else if constexpr (std::is_same_v<T, w::JoinFailed> || std::is_same_v<T, w::Refused> ||
                             std::is_same_v<T, w::Closing>) {
          ++sh.failures;
          std::fprintf(stderr, "player %d: %s %s\n", p.index, w::MessageTypeName(w::TypeOf(m)), x.message.c_str());
        } else if constexpr (std::is_same_v<T, w::StreamEvent>) {
          for (const w::StreamEntry& e : x.entries) {
            ++p.gotStates;
            if (e.values.size() >= 5)
              if (const int* stamp = e.values[4].template get<int>(); stamp && sh.measuring.load(std::memory_order_relaxed))
                rec.Add(now, now - sh.epochUs - *stamp);
          }
        } else if constexpr (std::is_same_v<T, w::RpcEvent>) {
          if (p.bufferedGot < p.bufferedExpected) ++p.bufferedGot;
          ++p.gotCalls;
          if (x.args.size() >= 3)
            if (const int* stamp = x.args[2].template get<int>(); stamp && sh.measuring.load(std::memory_order_relaxed))
              rec.Add(now, now - sh.epochUs - *stamp);
        } else if constexpr (std::is_same_v<T, w::Instantiated>) {
          if (p.bufferedGot < p.bufferedExpected) ++p.bufferedGot;
          ++p.gotOther;
        } else if constexpr (std::is_same_v<T, w::PlayerLeft>) {
          p.leftUs = now;
          p.leftActor = x.actorNumber;
        } else if constexpr (std::is_same_v<T, w::MasterSwitched>) {
          p.masterUs = now;
          p.newMaster = x.masterActorNumber;
          p.master = x.masterActorNumber;
        } else {
          ++p.gotOther;
        }
      },
      m);
}

void SendTraffic(Player& p, Shared& sh, int64_t now) {
  if (p.state != Player::InRoom || !sh.traffic.load(std::memory_order_relaxed)) return;
  const int32_t view = p.actor * w::kViewIdsPerActor + 1;
  const int stamp = static_cast<int>(now - sh.epochUs);
  const int64_t statePeriod = sh.stateRate > 0 ? static_cast<int64_t>(1e6 / sh.stateRate) : 0;
  const int64_t callPeriod = sh.callRate > 0 ? static_cast<int64_t>(1e6 / sh.callRate) : 0;
  if (p.nextStateUs == 0) {
    // Senders spread over the period, as real clients are; never two sends back to back (the
    // server would rightly keep only the newer state of the two).
    p.nextStateUs = now + (statePeriod ? (p.index * 7919LL) % statePeriod : 0);
    p.nextCallUs = now + (callPeriod ? (p.index * 104729LL) % callPeriod : 0);
  }
  if (sh.stateRate > 0 && now >= p.nextStateUs) {
    // What a ship's transform view writes: position, rotation, velocity, a counter, and the
    // send time for the receiver's latency figure.
    const float t = static_cast<float>(p.seq) * 0.1f;
    if (sh.shipPose) {
      const float a = t * 0.8f + static_cast<float>(p.index);
      Send(p,
           w::Stream{{{view,
                       {Value(zeph::Vector3(std::cos(a) * 120.0f, 20.0f, std::sin(a) * 120.0f)),
                        Value(zeph::Quaternion(0, std::sin(a * 0.5f), 0, std::cos(a * 0.5f)))}}}},
           false);
      ++p.seq;
    } else {
      Send(p,
           w::Stream{{{view,
                       {Value(zeph::Vector3(t, 10.0f, -t)), Value(zeph::Quaternion(0, 0.3826834f, 0, 0.9238795f)),
                        Value(zeph::Vector3(1.5f, 0, -1.5f)), Value(p.seq++), Value(stamp)}}}},
           false);
    }
    ++p.sentStates;
    p.nextStateUs = std::max(p.nextStateUs + statePeriod, now);
  }
  if (sh.callRate > 0 && now >= p.nextCallUs) {
    Send(p, w::Rpc{view, "VeskRpcFire", zeph::net::NetTarget::All, {Value("WeaponL"), Value(p.seq), Value(stamp)}});
    ++p.sentCalls;
    p.nextCallUs = std::max(p.nextCallUs + callPeriod, now);
  }
}

void ServiceHost(ENetHost* host, Shared& sh, Recorder& rec, int timeoutMs) {
  ENetEvent ev;
  int r = enet_host_service(host, &ev, static_cast<enet_uint32>(timeoutMs));
  const int64_t now = NowUs();
  while (r > 0) {
    Player* p = static_cast<Player*>(ev.peer->data);
    switch (ev.type) {
      case ENET_EVENT_TYPE_CONNECT:
        if (p) {
          zeph::net::ConfigurePeerTimeout(ev.peer, 15000);
          zeph::net::DisableUnreliableThrottle(ev.peer);
          Send(*p, w::Hello{w::kProtocolVersion, "1014", "load" + std::to_string(p->index)});
        }
        break;
      case ENET_EVENT_TYPE_RECEIVE:
        if (p) OnMessage(*p, sh, rec, {ev.packet->data, ev.packet->dataLength}, now);
        enet_packet_destroy(ev.packet);
        break;
      case ENET_EVENT_TYPE_DISCONNECT:
        if (p && p->peer == ev.peer) {
          p->peer = nullptr;
          p->state = Player::Gone;
          ++sh.failures;
        }
        break;
      default: break;
    }
    r = enet_host_check_events(host, &ev);
  }
}

void BigBuffers(ENetHost* host) {
  int bytes = 4 * 1024 * 1024;
  if (setsockopt(host->socket, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) != 0)
    setsockopt(host->socket, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
  if (setsockopt(host->socket, SOL_SOCKET, SO_SNDBUFFORCE, &bytes, sizeof bytes) != 0)
    setsockopt(host->socket, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
}

// ---------------------------------------------------------------- 4. loader threads

// One ENet host serving a slice of the players; connects them a few at a time, then sends
// their traffic on schedule.
struct LoaderThread {
  std::vector<Player*> players;
  ENetHost* host = nullptr;
  Recorder rec;
  std::thread thread;
  std::atomic<uint64_t> datagramsIn{0};  // what the host received (copied from ENet each turn)

  void Run(Shared& sh, const std::vector<int>& cpus) {
    PinThisThread(cpus);
    host = enet_host_create(nullptr, std::min<size_t>(players.size() * 2 + 8, ENET_PROTOCOL_MAXIMUM_PEER_ID),
                            w::kChannelCount, 0, 0);
    if (!host) {
      sh.failures += static_cast<int>(players.size());
      return;
    }
    host->maximumPacketSize = 4 * 1024 * 1024;
    BigBuffers(host);
    size_t next = 0;
    int64_t lastConnect = 0;
    while (!sh.stop.load()) {
      const int64_t now = NowUs();
      if (next < players.size() && now - lastConnect >= 2000) {
        // Creators connect first; the others once their room exists, to the worker that holds
        // it, as a client that found the room in a list would.
        for (int k = 0; k < 48 && next < players.size(); ++next) {
          Player& p = *players[next];
          if (p.host) continue;
          if (!p.creator && sh.roomReady[p.room].load() == 0) break;
          p.host = host;
          if (!p.creator) p.port = static_cast<uint16_t>(sh.roomPort[p.room].load());
          ConnectPeer(p, g_serverHost, p.port);
          ++k;
        }
        lastConnect = now;
      }
      if (rec.fromUs == 0) rec.fromUs = sh.measureFromUs.load(std::memory_order_relaxed);
      ServiceHost(host, sh, rec, 1);
      datagramsIn.store(host->totalReceivedPackets, std::memory_order_relaxed);
      for (Player* p : players) {
        MaybeJoin(*p, sh);
        SendTraffic(*p, sh, NowUs());
      }
      enet_host_flush(host);
    }
    for (Player* p : players)
      if (p->peer) enet_peer_disconnect_now(p->peer, w::kDisconnectClientLeave);
    enet_host_flush(host);
    enet_host_destroy(host);
    host = nullptr;
  }
};

// Two network namespaces of this run joined by a veth pair: the server's and the clients'.
// Only addresses inside them are used; both go when the run ends.
struct VethPair {
  static constexpr const char* kServerAddress = "10.200.0.1";
  static constexpr const char* kClientAddress = "10.200.0.2";
  std::string serverNs, clientNs, serverIf, clientIf;
  bool made = false;

  static bool Run(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }

  bool Create() {
    const std::string id = std::to_string(getpid());
    serverNs = "vesk-load-s-" + id;
    clientNs = "vesk-load-c-" + id;
    serverIf = "vls" + id;
    clientIf = "vlc" + id;
    made = true;
    return Run("ip netns add " + serverNs) && Run("ip netns add " + clientNs) &&
           Run("ip link add " + serverIf + " type veth peer name " + clientIf) &&
           Run("ip link set " + serverIf + " netns " + serverNs) && Run("ip link set " + clientIf + " netns " + clientNs) &&
           Run("ip -n " + serverNs + " addr add " + kServerAddress + "/24 dev " + serverIf) &&
           Run("ip -n " + clientNs + " addr add " + kClientAddress + "/24 dev " + clientIf) &&
           Run("ip -n " + serverNs + " link set " + serverIf + " up") &&
           Run("ip -n " + clientNs + " link set " + clientIf + " up") && Run("ip -n " + serverNs + " link set lo up") &&
           Run("ip -n " + clientNs + " link set lo up");
  }
  // Datagrams arriving at the clients' end are delivered on `cpus` (receive packet steering)
  // instead of on the sending core, as a network card in another machine would.
  bool SteerClientReceives(const std::vector<int>& cpus) const {
    uint64_t mask = 0;
    for (int c : cpus)
      if (c >= 0 && c < 64) mask |= uint64_t{1} << c;
    char hex[40];
    std::snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(mask));
    if (mask >> 32) {  // sysfs wants comma-separated 32-bit groups
      std::snprintf(hex, sizeof hex, "%llx,%08llx", static_cast<unsigned long long>(mask >> 32),
                    static_cast<unsigned long long>(mask & 0xFFFFFFFFu));
    }
    return Run("ip netns exec " + clientNs + " sh -c 'echo " + hex + " > /sys/class/net/" + clientIf +
               "/queues/rx-0/rps_cpus'");
  }
  // This thread (and the threads it starts from now on) joins the clients' namespace.
  bool EnterClientNs() const {
    const int fd = open(("/run/netns/" + clientNs).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = setns(fd, CLONE_NEWNET) == 0;
    close(fd);
    return ok;
  }
  ~VethPair() {
    if (!made) return;
    Run("ip netns del " + serverNs);  // the veth pair goes with its ends' namespaces
    Run("ip netns del " + clientNs);
  }
};

// ---------------------------------------------------------------- 5. phases

int WorkersFor(const Options& o, int players) {
  const int cores = static_cast<int>(ParseCpuList(o.serverCores).size());
  if (o.workers > 0) return o.workers;
  return std::max(std::max(cores, 1), (players + 3999) / 4000);
}

bool WaitFor(const std::function<bool()>& done, double seconds, const std::function<void()>& pump = {}) {
  const int64_t deadline = NowUs() + static_cast<int64_t>(seconds * 1e6);
  while (NowUs() < deadline) {
    if (done()) return true;
    if (pump) pump();
    else std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

// Six players, each on its own host, serviced by the calling thread.
struct SmallRoom {
  Shared sh{1};
  std::vector<Player> players = std::vector<Player>(6);
  Recorder rec;
  uint16_t port = 0;

  bool Enter(uint16_t serverPort) {
    port = serverPort;
    for (int i = 0; i < 6; ++i) {
      Player& p = players[i];
      p.index = i;
      p.creator = i == 0;
      p.port = port;
      p.host = enet_host_create(nullptr, 2, w::kChannelCount, 0, 0);
      if (!p.host) return false;
      if (i == 0) ConnectPeer(p, g_serverHost, port);
    }
    // The creator first, then the others.
    if (!WaitFor([&] { return sh.roomReady[0].load() == 1; }, 5, [&] { Pump(1); })) return false;
    for (int i = 1; i < 6; ++i) ConnectPeer(players[i], g_serverHost, port);
    return WaitFor([&] { return sh.inRoom.load() == 6; }, 5, [&] { Pump(1); });
  }
  void Pump(int timeoutMs) {
    for (Player& p : players) {
      if (!p.host) continue;
      ServiceHost(p.host, sh, rec, 0);
      MaybeJoin(p, sh);
      SendTraffic(p, sh, NowUs());
      enet_host_flush(p.host);
    }
    if (timeoutMs > 0) std::this_thread::sleep_for(std::chrono::microseconds(timeoutMs * 500));
  }
  ~SmallRoom() {
    for (Player& p : players) {
      if (!p.host) continue;
      if (p.peer) enet_peer_disconnect_now(p.peer, w::kDisconnectClientLeave);
      enet_host_flush(p.host);
      enet_host_destroy(p.host);
    }
  }
};

bool MatchPhase(const Options& o) {
  ServerProcess server;
  if (!server.Start(o, 1, 100)) return false;
  SmallRoom room;
  room.sh.stateRate = o.stateRate;
  room.sh.callRate = o.callRate;
  room.sh.shipPose = true;
  if (!room.Enter(server.ports()[0])) {
    std::fprintf(stderr, "match: the six players did not get into their room\n");
    return false;
  }
  room.sh.traffic = true;
  WaitFor([] { return false; }, std::min(1.0, o.warmup), [&] { room.Pump(1); });
  std::vector<std::array<uint64_t, 4>> start;
  for (Player& p : room.players)
    start.push_back({p.host->totalSentData, p.host->totalReceivedData, p.host->totalSentPackets,
                     p.host->totalReceivedPackets});
  const int64_t t0 = NowUs();
  const double seconds = o.smoke ? 1.0 : std::max(3.0, o.duration / 2);
  WaitFor([] { return false; }, seconds, [&] { room.Pump(1); });
  const double dt = (NowUs() - t0) / 1e6;
  double up = 0, down = 0, upWire = 0, downWire = 0;
  for (size_t i = 0; i < room.players.size(); ++i) {
    ENetHost* h = room.players[i].host;
    const double su = static_cast<double>(h->totalSentData - start[i][0]);
    const double sd = static_cast<double>(h->totalReceivedData - start[i][1]);
    up += su;
    down += sd;
    upWire += su + 28.0 * static_cast<double>(h->totalSentPackets - start[i][2]);
    downWire += sd + 28.0 * static_cast<double>(h->totalReceivedPackets - start[i][3]);
  }
  room.sh.traffic = false;
  WaitFor([] { return false; }, 0.5, [&] { room.Pump(1); });
  uint64_t sentStates = 0, gotStates = 0, sentCalls = 0, gotCalls = 0;
  for (const Player& p : room.players) {
    sentStates += p.sentStates;
    gotStates += p.gotStates;
    sentCalls += p.sentCalls;
    gotCalls += p.gotCalls;
  }
  const double n = static_cast<double>(room.players.size()) * dt;
  Report("match", {{"players", "6"},
                   {"seconds", Fixed(dt)},
                   {"up_bytes_per_s", Fixed(up / n, 0)},
                   {"down_bytes_per_s", Fixed(down / n, 0)},
                   {"up_wire_bytes_per_s", Fixed(upWire / n, 0)},
                   {"down_wire_bytes_per_s", Fixed(downWire / n, 0)},
                   {"lost_states", std::to_string(sentStates * 5 > gotStates ? sentStates * 5 - gotStates : 0)},
                   {"lost_calls", std::to_string(sentCalls * 5 > gotCalls ? sentCalls * 5 - gotCalls : 0)},
                   {"c2c_p50_us", std::to_string(room.rec.c2c.Percentile(50))},
                   {"c2c_p99_us", std::to_string(room.rec.c2c.Percentile(99))}});
  return room.sh.failures.load() == 0;
}

bool DeadPhase(const Options& o) {
  ServerProcess server;
  if (!server.Start(o, 1, 100)) return false;
  SmallRoom room;
  if (!room.Enter(server.ports()[0])) {
    std::fprintf(stderr, "dead: the six players did not get into their room\n");
    return false;
  }
  // Something to get back on a rejoin: properties and buffered calls of the master.
  Player& victim = room.players[0];
  Send(victim, w::SetPlayerProperties{victim.actor, {{"PlayerModel", Value("Falcon")}, {"PlayerTeam", Value(1)}}});
  for (int i = 0; i < 4; ++i)
    Send(victim, w::Rpc{victim.actor * w::kViewIdsPerActor + 1, "VeskRpcSyncVars", zeph::net::NetTarget::AllBuffered,
                        {Value(i), Value("Falcon")}});
  enet_host_flush(victim.host);
  WaitFor([&] { return room.players[5].gotCalls >= 4; }, 3, [&] { room.Pump(1); });
  // Gone without a word, as a crashed phone.
  const int32_t deadActor = victim.actor;
  enet_host_destroy(victim.host);
  victim.host = nullptr;
  victim.peer = nullptr;
  const int64_t killed = NowUs();
  const bool heard = WaitFor(
      [&] {
        for (size_t i = 1; i < room.players.size(); ++i)
          if (room.players[i].leftActor != deadActor || room.players[i].newMaster == 0) return false;
        return true;
      },
      o.peerTimeoutMs / 1000.0 + 5, [&] { room.Pump(1); });
  if (!heard) {
    std::fprintf(stderr, "dead: the others never heard of the vanished master\n");
    return false;
  }
  int64_t detected = 0, announced = 0;
  for (size_t i = 1; i < room.players.size(); ++i) {
    detected = std::max(detected, room.players[i].leftUs - killed);
    announced = std::max(announced, room.players[i].masterUs - room.players[i].leftUs);
  }
  // The vanished player comes back within its rejoin window.
  victim.host = enet_host_create(nullptr, 2, w::kChannelCount, 0, 0);
  victim.state = Player::Idle;
  victim.autoJoin = false;
  victim.bufferedExpected = 0;
  victim.bufferedGot = 0;
  const int64_t back = NowUs();
  ConnectPeer(victim, g_serverHost, room.port);
  bool asked = false;
  room.sh.inRoom = 0;
  const bool rejoined = WaitFor(
      [&] {
        return victim.state == Player::InRoom && victim.bufferedGot >= victim.bufferedExpected &&
               victim.bufferedExpected > 0;
      },
      5, [&] {
        if (victim.state == Player::Welcomed && !asked) {
          asked = true;
          Send(victim, w::RejoinRoom{RoomName(0), deadActor, victim.secret, ""});
        }
        room.Pump(1);
      });
  Report("dead", {{"peer_timeout_ms", std::to_string(o.peerTimeoutMs)},
                  {"dead_peer_detected_ms", std::to_string(detected / 1000)},
                  {"new_master_announced_after_ms", Fixed(announced / 1000.0, 2)},
                  {"new_master", std::to_string(room.players[1].newMaster)},
                  {"rejoined", rejoined ? "yes" : "no"},
                  {"rejoin_ms", Fixed((NowUs() - back) / 1000.0, 1)},
                  {"buffered_back", std::to_string(victim.bufferedGot)}});
  return rejoined;
}

// Clients that come and go while the load runs: each connects to `port`, says Hello, and leaves
// once welcomed, `perSecond` times a second.
class Churn {
 public:
  void Start(uint16_t port, double perSecond, const std::vector<int>& cpus) {
    if (perSecond <= 0) return;
    thread_ = std::thread([this, port, perSecond, cpus] {
      PinThisThread(cpus);
      ENetHost* host = enet_host_create(nullptr, 64, w::kChannelCount, 0, 0);
      if (!host) return;
      const int64_t period = static_cast<int64_t>(1e6 / perSecond);
      int64_t next = NowUs();
      while (!stop_.load()) {
        if (NowUs() >= next) {
          ENetAddress a{};
          zeph::net::ResolveAddress(g_serverHost, port, a);
          enet_host_connect(host, &a, w::kChannelCount, w::kConnectMagic);
          next += period;
        }
        ENetEvent ev;
        while (enet_host_service(host, &ev, 1) > 0) {
          if (ev.type == ENET_EVENT_TYPE_CONNECT) {
            const w::Bytes b = w::Encode(w::ClientMessage(w::Hello{w::kProtocolVersion, "1014", "churn"}));
            enet_peer_send(ev.peer, w::kReliableChannel, enet_packet_create(b.data(), b.size(), ENET_PACKET_FLAG_RELIABLE));
          } else if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
            enet_packet_destroy(ev.packet);
            enet_peer_disconnect_later(ev.peer, w::kDisconnectClientLeave);
            ++done;
          }
        }
      }
      enet_host_destroy(host);
    });
  }
  ~Churn() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  std::atomic<int> done{0};

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

bool LoadPhase(const Options& o, const std::vector<int>& loaderCpus, const std::vector<int>& serverCpus) {
  const int players = std::max(6, o.players / 6 * 6);
  const int rooms = players / 6;
  const int workers = WorkersFor(o, players);
  ServerProcess server;
  // Headroom: a redirected player holds a session at the old worker until its disconnect is done.
  if (!server.Start(o, workers, players * 2 + 64)) return false;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const int64_t rssEmpty = server.Rss();

  Shared sh(rooms);
  sh.measuring = false;
  sh.stateRate = o.stateRate;
  sh.callRate = o.callRate;
  std::vector<Player> all(static_cast<size_t>(players));
  int threads = o.threads > 0 ? o.threads : std::clamp(static_cast<int>(loaderCpus.size()), 1, 16);
  threads = std::min(threads, rooms);
  std::vector<LoaderThread> loaders(static_cast<size_t>(threads));
  // A room's six players share a loader thread and a server worker.
  for (int i = 0; i < players; ++i) {
    Player& p = all[i];
    p.index = i;
    p.room = i / 6;
    p.creator = i % 6 == 0;
    p.port = server.ports()[static_cast<size_t>(p.room % workers)];
    loaders[static_cast<size_t>(p.room % threads)].players.push_back(&p);
  }
  const int64_t joinStart = NowUs();
  for (LoaderThread& l : loaders) l.thread = std::thread([&l, &sh, &loaderCpus] { l.Run(sh, loaderCpus); });
  const bool joined = WaitFor([&] { return sh.inRoom.load() >= players || sh.failures.load() > 0; },
                              30 + players / 200.0);
  const double joinSeconds = (NowUs() - joinStart) / 1e6;
  bool ok = joined && sh.inRoom.load() >= players && sh.failures.load() == 0;
  if (!ok) std::fprintf(stderr, "load: %d of %d players in their rooms, %d failures\n", sh.inRoom.load(), players,
                        sh.failures.load());

  // Everyone idle in a room: memory per connection.
  std::this_thread::sleep_for(std::chrono::milliseconds(o.smoke ? 300 : 1000));
  const int64_t rssIdle = server.Rss();

  sh.traffic = true;
  std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int64_t>(o.warmup * 1000)));
  auto totals = [&] {
    std::array<uint64_t, 4> t{};
    for (const Player& p : all) {
      t[0] += p.sentStates;
      t[1] += p.sentCalls;
      t[2] += p.gotStates;
      t[3] += p.gotCalls;
    }
    return t;
  };
  // In veth mode the server's drops are counted in its own namespace.
  auto udpErrorsNow = [&] {
    return UdpRcvbufErrors() + (g_serverNetns.empty() ? 0 : UdpRcvbufErrors(g_serverNetns));
  };
  auto datagramsIn = [&] {
    uint64_t n = 0;
    for (const LoaderThread& l : loaders) n += l.datagramsIn.load(std::memory_order_relaxed);
    return n;
  };
  Churn churn;
  churn.Start(server.ports()[0], o.churn, loaderCpus);
  const int64_t udpErrorsBefore = udpErrorsNow();
  const int64_t serverErrorsBefore = g_serverNetns.empty() ? 0 : UdpRcvbufErrors(g_serverNetns);
  const int64_t trafficFrom = NowUs() - static_cast<int64_t>(o.warmup * 1e6);
  sh.measureFromUs = NowUs();
  sh.measuring = true;
  const auto before = totals();
  const uint64_t dgBefore = datagramsIn();
  const double cpuBefore = server.CpuSeconds();
  const auto coresBefore = CoreJiffies(serverCpus);
  const int64_t t0 = NowUs();
  std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int64_t>(o.duration * 1000)));
  const int64_t t1 = NowUs();
  const auto after = totals();
  const uint64_t dgAfter = datagramsIn();
  const double cpuAfter = server.CpuSeconds();
  const auto coresAfter = CoreJiffies(serverCpus);
  sh.measuring = false;
  sh.traffic = false;
  // What is still in flight or queued arrives late, not never: wait until nothing more comes
  // (half a second without a message, at most 8 s), and for the last stats line.
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  auto drained = totals();
  const int64_t drainStart = NowUs();
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto now = totals();
    if ((now[2] == drained[2] && now[3] == drained[3]) || NowUs() - drainStart > 8'000'000) break;
    drained = now;
  }
  const double drainSeconds = 1.2 + (NowUs() - drainStart) / 1e6;
  const int64_t udpErrors = udpErrorsNow() - udpErrorsBefore;
  // Over veth the server's namespace counts only the server's socket; on loopback one count has both.
  const std::string serverErrors =
      g_serverNetns.empty() ? "-" : std::to_string(UdpRcvbufErrors(g_serverNetns) - serverErrorsBefore);
  const std::vector<std::string> stats = server.StatsBetween(t0 + 1'000'000, t1 + 100'000);
  sh.stop = true;
  for (LoaderThread& l : loaders) l.thread.join();

  const double dt = (t1 - t0) / 1e6;
  LatencyHistogram c2c;
  for (LoaderThread& l : loaders) c2c.Merge(l.rec.c2c);
  // Each state and call reaches the five others.
  const uint64_t sentAll = (drained[0] + drained[1]) * 5, gotAll = drained[2] + drained[3];
  int64_t serverOut = 0, serverIn = 0, drops = 0, p50 = 0, p99 = 0, maxLat = 0, coalesced = 0, dgOut = 0;
  int64_t delayMax = 0, walked = 0, sendCalls = 0, merged = 0, dgIn = 0, receiveCalls = 0, busyMax = 0;
  std::string busyBySecond;
  bool callsCounted = true;  // a server without the key sends one datagram per call
  std::vector<int64_t> p50s;
  std::string p99BySecond, delayBySecond, c2cBySecond;
  for (const std::string& l : server.StatsBetween(trafficFrom, NowUs())) coalesced += FieldInt(l, "coalesced");
  for (const std::string& l : stats) {
    serverOut += FieldInt(l, "out_per_s");
    serverIn += FieldInt(l, "in_per_s");
    drops += FieldInt(l, "drops");
    p50s.push_back(FieldInt(l, "latency_p50_us"));
    p99 = std::max(p99, FieldInt(l, "latency_p99_us"));
    dgOut += FieldInt(l, "datagrams_out_per_s");
    if (Field(l, "send_calls_per_s").empty()) callsCounted = false;
    sendCalls += Field(l, "send_calls_per_s").empty() ? FieldInt(l, "datagrams_out_per_s") : FieldInt(l, "send_calls_per_s");
    merged += FieldInt(l, "datagrams_merged_per_s");  // 0 for a server that does not report it
    dgIn += FieldInt(l, "datagrams_in_per_s");
    receiveCalls += FieldInt(l, "receive_calls_per_s");
    busyBySecond += (busyBySecond.empty() ? "" : ",") + Field(l, "busy_pct_max");
    busyMax = std::max(busyMax, FieldInt(l, "busy_pct_max"));
    delayMax = std::max(delayMax, FieldInt(l, "send_delay_us"));
    walked = std::max(walked, FieldInt(l, "peer_slots_walked"));
    p99BySecond += (p99BySecond.empty() ? "" : ",") + std::to_string(FieldInt(l, "latency_p99_us"));
    delayBySecond += (delayBySecond.empty() ? "" : ",") + std::to_string(FieldInt(l, "send_delay_us"));
    maxLat = std::max(maxLat, FieldInt(l, "latency_max_us"));
  }
  if (!p50s.empty()) {
    std::sort(p50s.begin(), p50s.end());
    p50 = p50s[p50s.size() / 2];
  }
  const int64_t lines = std::max<int64_t>(1, static_cast<int64_t>(stats.size()));
  std::vector<LatencyHistogram> c2cSeconds;
  for (LoaderThread& l : loaders) {
    if (c2cSeconds.size() < l.rec.bySecond.size()) c2cSeconds.resize(l.rec.bySecond.size());
    for (size_t i = 0; i < l.rec.bySecond.size(); ++i) c2cSeconds[i].Merge(l.rec.bySecond[i]);
  }
  for (size_t i = 0; i < c2cSeconds.size() && static_cast<double>(i) + 0.5 < dt; ++i)
    c2cBySecond += (c2cBySecond.empty() ? "" : ",") + std::to_string(c2cSeconds[i].Percentile(99));
  const double relayed = static_cast<double>((after[2] + after[3]) - (before[2] + before[3]));
  const double cpuPct = 100.0 * (cpuAfter - cpuBefore) / dt;
  // The server's CPU time per message it relayed (each recipient counted), and its send calls.
  const double outPerS = static_cast<double>(serverOut) / static_cast<double>(std::max<int64_t>(1, static_cast<int64_t>(stats.size())));
  const double cpuUsPerRelayed = outPerS > 0 ? (cpuAfter - cpuBefore) / dt * 1e6 / outPerS : 0;
  auto coresShare = [&](int64_t Jiffies::*field) {
    const int64_t total = coresAfter.total - coresBefore.total;
    return total > 0 ? 100.0 * static_cast<double>(serverCpus.size()) *
                           static_cast<double>(coresAfter.*field - coresBefore.*field) / static_cast<double>(total)
                     : 0.0;
  };
  double loadavg = 0;
  std::ifstream("/proc/loadavg") >> loadavg;
  Report("load", {{"players", std::to_string(players)},
                  {"rooms", std::to_string(rooms)},
                  {"server_cores", o.serverCores},
                  {"workers", std::to_string(workers)},
                  {"loader_threads", std::to_string(threads)},
                  {"join_s", Fixed(joinSeconds)},
                  {"redirects", std::to_string(sh.redirects.load())},
                  {"seconds", Fixed(dt)},
                  {"sent_per_s", Fixed(((after[0] + after[1]) - (before[0] + before[1])) / dt, 0)},
                  {"relayed_per_s", Fixed(((after[2] + after[3]) - (before[2] + before[3])) / dt, 0)},
                  {"server_in_per_s", std::to_string(serverIn / lines)},
                  {"server_out_per_s", std::to_string(serverOut / lines)},
                  {"server_drops", std::to_string(drops)},
                  {"lost", std::to_string(sentAll > gotAll ? sentAll - gotAll : 0)},
                  {"udp_rcvbuf_drops", std::to_string(udpErrors)},
                  {"udp_rcvbuf_drops_server", serverErrors},
                  {"server_coalesced", std::to_string(coalesced)},
                  {"lost_states", std::to_string(drained[0] * 5 > drained[2] ? drained[0] * 5 - drained[2] : 0)},
                  {"lost_calls", std::to_string(drained[1] * 5 > drained[3] ? drained[1] * 5 - drained[3] : 0)},
                  {"lost_pct", Fixed(sentAll ? 100.0 * (sentAll > gotAll ? sentAll - gotAll : 0) / sentAll : 0, 3)},
                  {"server_p50_us", std::to_string(p50)},
                  {"server_p99_us", std::to_string(p99)},
                  {"server_max_us", std::to_string(maxLat)},
                  {"c2c_p50_us", std::to_string(c2c.Percentile(50))},
                  {"c2c_p99_us", std::to_string(c2c.Percentile(99))},
                  {"rss_empty_mib", Fixed(rssEmpty / 1048576.0)},
                  {"rss_idle_mib", Fixed(rssIdle / 1048576.0)},
                  {"bytes_per_idle_connection", std::to_string((rssIdle - rssEmpty) / players)},
                  {"rss_per_connection", std::to_string(rssIdle / players)},
                  {"failures", std::to_string(sh.failures.load())},
                  {"net", g_serverNetns.empty() ? "loopback" : (o.rps ? "veth-rps" : "veth")},
                  {"server_cpu_pct", Fixed(cpuPct)},
                  {"server_cores_busy_pct", Fixed(coresShare(&Jiffies::busy))},
                  {"server_cores_softirq_pct", Fixed(coresShare(&Jiffies::softirq))},
                  {"loadavg", Fixed(loadavg, 2)},
                  {"client_datagrams_per_relayed", Fixed(relayed > 0 ? (dgAfter - dgBefore) / relayed : 0, 3)},
                  {"server_datagrams_per_relayed", Fixed(serverOut > 0 ? static_cast<double>(dgOut) / serverOut : 0, 3)},
                  {"server_send_calls_per_relayed", Fixed(serverOut > 0 ? static_cast<double>(sendCalls) / serverOut : 0, 4)},
                  {"server_datagrams_per_send_call", Fixed(sendCalls > 0 ? static_cast<double>(dgOut) / sendCalls : 0, 2)},
                  {"send_calls_counted", callsCounted ? "1" : "0"},
                  {"server_merged_per_relayed", Fixed(serverOut > 0 ? static_cast<double>(merged) / serverOut : 0, 3)},
                  {"server_datagrams_in_per_receive_call",
                   receiveCalls > 0 ? Fixed(static_cast<double>(dgIn) / receiveCalls, 2) : std::string("-")},
                  {"server_cpu_us_per_relayed", Fixed(cpuUsPerRelayed, 3)},
                  {"send_delay_max_us", std::to_string(delayMax)},
                  {"worker_busy_pct_max", std::to_string(busyMax)},
                  {"drain_s", Fixed(drainSeconds)},
                  {"peer_slots_walked", std::to_string(walked)}});
  Report("load_seconds", {{"server_p99_us", p99BySecond.empty() ? "-" : p99BySecond},
                          {"c2c_p99_us", c2cBySecond.empty() ? "-" : c2cBySecond},
                          {"send_delay_us", delayBySecond.empty() ? "-" : delayBySecond},
                          {"worker_busy_pct", busyBySecond.empty() ? "-" : busyBySecond}});
  return ok && sh.failures.load() == 0 && gotAll > 0;
}

}  // namespace

// ---------------------------------------------------------------- 6. main

int main(int argc, char** argv) {
  Options o;
  CLI::App app{"vesk_load: load program for vesk-server"};
  app.add_option("--server", o.server, "the vesk-server binary")->capture_default_str();
  app.add_option("--server-cores", o.serverCores, "cores the server is pinned to (taskset list)")
      ->capture_default_str();
  app.add_option("--loader-cores", o.loaderCores, "cores of the loader threads (default: all others)");
  app.add_option("--players", o.players, "players of the load phase (rounded down to rooms of 6)")
      ->capture_default_str();
  app.add_option("--threads", o.threads, "loader threads (0: one per loader core, at most 16)")->capture_default_str();
  app.add_option("--duration", o.duration, "seconds measured in the load phase")->capture_default_str();
  app.add_option("--warmup", o.warmup, "seconds of traffic before measuring")->capture_default_str();
  app.add_option("--state-rate", o.stateRate, "state updates per player per second")->capture_default_str();
  app.add_option("--call-rate", o.callRate, "remote calls per player per second")->capture_default_str();
  app.add_option("--workers", o.workers, "server workers (0: per server core, enough for the players)")
      ->capture_default_str();
  app.add_option("--peer-timeout-ms", o.peerTimeoutMs, "the server's dead-peer timeout")->capture_default_str();
  app.add_option("--phases", o.phases, "comma list of match, dead, load")->capture_default_str();
  app.add_option("--nice", o.nice, "priority of server and loader on a shared machine (-20..19)")
      ->capture_default_str();
  app.add_flag("--smoke", o.smoke, "a tiny, quick run that checks the program works (tests)");
  app.add_flag("--rps", o.rps, "with --net veth: datagrams to the clients are delivered on the loader cores");
  app.add_option("--net", o.net, "loopback, or veth: the load phase across two namespaces of its own")
      ->check(CLI::IsMember({"loopback", "veth"}))
      ->capture_default_str();
  app.add_option("--churn", o.churn, "clients per second that connect, say Hello and leave during the load")
      ->capture_default_str();
  app.add_flag("--legacy-server", o.legacyServer, "the server predates --max-peers-per-ip defaults (pass no such flag)");
  app.add_option("--server-args", o.serverArgs, "more server flags, space separated (e.g. \"--max-send-delay-ms 0\")");
  CLI11_PARSE(app, argc, argv);
  zeph::Log::SetConsole(false);
  signal(SIGPIPE, SIG_IGN);
  if (!zeph::net::EnsureEnet()) return 1;

  const std::vector<int> serverCpus = ParseCpuList(o.serverCores);
  std::vector<int> loaderCpus = ParseCpuList(o.loaderCores);
  if (loaderCpus.empty()) {
    const int n = static_cast<int>(std::thread::hardware_concurrency());
    for (int c = 0; c < n; ++c)
      if (std::find(serverCpus.begin(), serverCpus.end(), c) == serverCpus.end()) loaderCpus.push_back(c);
  }
  PinThisThread(loaderCpus);
  if (o.nice != 0 && setpriority(PRIO_PROCESS, 0, o.nice) != 0) std::perror("setpriority");

  std::optional<VethPair> veth;
  if (o.net == "veth") {
    veth.emplace();
    if (!veth->Create()) {
      std::fprintf(stderr, "veth: cannot make the network namespaces (needs CAP_NET_ADMIN)\n");
      return 1;
    }
    g_serverHost = VethPair::kServerAddress;
    g_serverNetns = veth->serverNs;
    if (o.rps && !veth->SteerClientReceives(loaderCpus)) {
      std::fprintf(stderr, "veth: cannot steer the clients' receives (rps_cpus)\n");
      return 1;
    }
    if (!veth->EnterClientNs()) {
      std::fprintf(stderr, "veth: cannot enter the client namespace\n");
      return 1;
    }
  }
  bool ok = true;
  std::stringstream ss(o.phases);
  for (std::string phase; std::getline(ss, phase, ',');) {
    bool r = false;
    if (phase == "match") r = MatchPhase(o);
    else if (phase == "dead") r = DeadPhase(o);
    else if (phase == "load") r = LoadPhase(o, loaderCpus, serverCpus);
    else {
      std::fprintf(stderr, "unknown phase %s\n", phase.c_str());
      return 2;
    }
    if (!r) std::fprintf(stderr, "phase %s failed\n", phase.c_str());
    ok = ok && r;
  }
  return ok ? 0 : 1;
}
