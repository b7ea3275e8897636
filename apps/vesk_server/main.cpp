// vesk-server: the room relay server for Zeph's online play.
//
//   vesk-server --port 5055 [--redis URL] [--config FILE] [other settings]
//
// Exit codes: 0 stopped by SIGTERM or SIGINT (members told, rooms closed), 1 internal error,
// 2 bad command line or config file, 3 a port could not be bound, 4 the Redis directory could
// not be reached. docs/vesk-server.md has every setting.

#include <CLI/CLI.hpp>

#include "apps/server_main.h"
#include "platform/core/log.h"
#include "server/vesk/enet_pool.h"
#include "server/vesk/server.h"

namespace {

// The values become the process's exit status, which scripts and service managers may test, so
// renumbering one changes what they see. main returns these constants and no bare numbers.
enum ExitCode { kOk = 0, kInternal = 1, kUsage = 2, kBind = 3, kDirectory = 4 };

// Each option is bound by reference to a field of c, so c has to stay alive until the parse is
// done. The default of a setting is whatever the field holds at this call; capture_default_str
// copies it as text for the help. The flag name without its dashes is also the key in the settings
// file, so renaming a flag breaks existing files.
void AddOptions(CLI::App& app, zeph::vesk::ServerConfig& c) {
  // The ports form one run: with --port 5055 and 4 workers, 5055 to 5058 all have to be free. With
  // 0 there is no such run to reserve.
  app.add_option("--port", c.port, "UDP port of worker 0; worker i listens on port + i (0: any free ports)")
      ->capture_default_str();
  app.add_option("--bind-address", c.bindAddress, "IPv4 address to listen on")->capture_default_str();
  app.add_option("--public-host", c.publicHost, "address clients are redirected to and other nodes see")
      ->capture_default_str();
  app.add_option("--workers", c.workers, "ENet hosts on their own threads (0: per usable core and max_players)")
      ->capture_default_str();
  // The limit comes from ENet's protocol, which has 12 bits for a peer ID (0xFFF = 4095).
  app.add_option("--max-peers-per-worker", c.maxPeersPerWorker, "peers per ENet host (at most 4095)")
      ->capture_default_str();
  app.add_option("--max-peers-per-ip", c.maxPeersPerIp, "peers from one IP address per worker (0: no limit)")
      ->capture_default_str();
  app.add_option("--reserved-peers", c.reservedPeers, "free peer slots half-open connections may not hold")
      ->capture_default_str();
  app.add_option("--half-open-timeout-ms", c.halfOpenTimeoutMs, "a connect never acknowledged is dropped after this")
      ->capture_default_str();
  app.add_option("--max-send-delay-ms", c.maxSendDelayMs, "under load, hold output this long at most (0: never)")
      ->capture_default_str();
  app.add_option("--min-send-delay-ms", c.minSendDelayMs, "always hold output at least this long (a fixed tick)")
      ->capture_default_str();
  app.add_option("--pin-workers", c.pinWorkers, "each worker thread on a core of its own (when there are enough)")
      ->capture_default_str();
  app.add_option("--batch-sends", c.batchSends, "a worker hands each turn's datagrams to the kernel in one call")
      ->capture_default_str();
  // Joining works on the datagrams collected for a turn, so this setting depends on --batch-sends.
  app.add_option("--merge-datagrams", c.mergeDatagrams,
                 "with batch-sends: a turn's datagrams to one peer are joined while they fit its MTU")
      ->capture_default_str();
  app.add_option("--batch-receives", c.batchReceives,
                 "a worker takes up to 64 waiting datagrams from the kernel in one call")
      ->capture_default_str();
  app.add_option("--socket-buffer-bytes", c.socketBufferBytes, "UDP buffer size per worker")->capture_default_str();
  // No default is captured here, so the help shows none; the same goes for --redis.
  app.add_option("--node-name", c.nodeName, "name of this node in logs and the directory (default: random)");
  app.add_option("--game-versions", c.gameVersions, "game versions served")->capture_default_str();
  app.add_option("--max-players-per-room", c.maxPlayersPerRoom, "largest room a client may create")
      ->capture_default_str();
  app.add_option("--max-rooms", c.maxRooms, "rooms this process holds at most")->capture_default_str();
  app.add_option("--max-players", c.maxPlayers, "connected players this process holds at most")
      ->capture_default_str();
  app.add_option("--player-ttl-ms", c.playerTtlMs, "default rejoin window of inactive players")
      ->capture_default_str();
  app.add_option("--empty-room-ttl-ms", c.emptyRoomTtlMs, "default life of a room without players")
      ->capture_default_str();
  app.add_option("--max-ttl-ms", c.maxTtlMs, "largest ttl a room may ask for")->capture_default_str();
  app.add_option("--max-message-bytes", c.maxMessageBytes, "largest message a client may send")
      ->capture_default_str();
  app.add_option("--max-events-per-second", c.maxEventsPerSecond,
                 "messages other than streams and calls per peer per second; excess dropped")
      ->capture_default_str();
  app.add_option("--max-calls-per-second", c.maxCallsPerSecond, "remote calls per peer per second; excess dropped")
      ->capture_default_str();
  app.add_option("--max-stream-messages-per-second", c.maxStreamMessagesPerSecond,
                 "state-stream messages per peer per second; excess dropped")
      ->capture_default_str();
  // Works together with the per-second limits above: a short burst costs the peer its excess
  // messages, and staying above the rate costs it the connection.
  app.add_option("--rate-strikes", c.rateStrikes, "seconds in a row above the rate before a kick")
      ->capture_default_str();
  app.add_option("--max-buffered-bytes", c.maxBufferedBytes, "buffered calls and objects per room, bytes")
      ->capture_default_str();
  app.add_option("--max-buffered-entries", c.maxBufferedEntries, "buffered calls and objects per room, count")
      ->capture_default_str();
  app.add_option("--max-player-property-bytes", c.maxPlayerPropertyBytes, "custom properties per player")
      ->capture_default_str();
  app.add_option("--max-room-property-bytes", c.maxRoomPropertyBytes, "custom properties per room")
      ->capture_default_str();
  app.add_option("--master-room-properties", c.masterRoomProperties,
                 "comma list of room properties only the master client may change ('*' ends a prefix; empty: none)")
      ->capture_default_str();
  app.add_option("--check-room-player-properties", c.checkRoomPlayerProperties,
                 "refuse slot, team, ready and hero properties that do not read, and a taken slot")
      ->capture_default_str();
  app.add_option("--peer-timeout-ms", c.peerTimeoutMs, "silence after which a peer is dropped")
      ->capture_default_str();
  app.add_option("--handshake-timeout-ms", c.handshakeTimeoutMs, "time a new peer has to send Hello")
      ->capture_default_str();
  app.add_option("--reservation-ttl-ms", c.reservationTtlMs, "how long a place is held for a redirected client")
      ->capture_default_str();
  app.add_option("--redis", c.redisUrl, "share the room directory in Redis: redis://[:password@]host:port[/db]");
  app.add_option("--heartbeat-ms", c.heartbeatMs, "directory heartbeat interval")->capture_default_str();
  // Keep this well above --heartbeat-ms. If it were shorter than one interval, a healthy node
  // would count as silent between two heartbeats.
  app.add_option("--node-timeout-ms", c.nodeTimeoutMs, "a node silent this long leaves the directory")
      ->capture_default_str();
  app.add_option("--stats-interval-s", c.statsIntervalS, "seconds between stats lines")->capture_default_str();
  app.add_option("--log-joins", c.logJoins, "a log line per join and leave")->capture_default_str();
}

}  // namespace

// The main thread sets up, waits and shuts down, in an order that matters: the ENet pool, the
// settings, the signal mask, then the server.
int main(int argc, char** argv) {
  // Before anything of ENet's exists: every block ENet frees must come from the pool.
  zeph::vesk::UseEnetPool();
  // Declared before app, which keeps references to its fields, and before the server, so it
  // outlives both.
  zeph::vesk::ServerConfig cfg;
  CLI::App app{"vesk-server: the room relay server of Zeph"};
  // The test asks whether there is an exit code, not whether it is nonzero: --help gives an
  // optional holding 0, which counts as true and ends the program with 0. A misspelt flag gives 2.
  if (auto done = zeph::apps::ParseServerCommandLine(app, argc, argv, kOk, kUsage,
                                                     [&](CLI::App& a) { AddOptions(a, cfg); }))
    return *done;
  // Has to come before the server starts any thread, because a thread inherits the mask of its
  // creator. A thread started earlier could take SIGTERM with its default action, which ends the
  // process without reaching Stop. While the command line is parsed, Ctrl-C still works as usual.
  const sigset_t signals = zeph::apps::BlockStopSignals();

  zeph::vesk::VeskServer server(cfg);
  std::string error;
  zeph::vesk::VeskServer::StartError kind = zeph::vesk::VeskServer::StartError::None;
  // On failure, error holds the text for the log and kind picks the exit code. Stop is not called
  // on this path; leaving main destroys the server.
  if (!server.Start(&error, &kind)) {
    zeph::Log::Error("vesk cannot start: {0}", error);
    switch (kind) {
      // Settings that parse but are refused by Start end with the same code as a bad command line,
      // 2.
      case zeph::vesk::VeskServer::StartError::Config: return kUsage;
      case zeph::vesk::VeskServer::StartError::Bind: return kBind;
      case zeph::vesk::VeskServer::StartError::Directory: return kDirectory;
      // Takes every kind without a case of its own, None included, so a StartError added later
      // ends with 1 until it gets a case here.
      default: return kInternal;
    }
  }
  // The argument is evaluated before the call, so the main thread blocks here while the server
  // runs, and the line is written once a signal has arrived.
  zeph::Log::Info("vesk stopping signal={0}", zeph::apps::WaitForStopSignal(signals));
  // Called explicitly so that a reason can be passed; the exit code 0 follows after it has
  // returned.
  server.Stop("server shutting down");
  return kOk;
}
