/*
 * Checks a server configuration and works out how many workers to run. Validate returns the
 * message of the first rule that fails, or an empty string when all hold. EffectiveWorkers divides
 * by the per-worker peer limit, so it needs a configuration that Validate has accepted.
 */
#include "server/vesk/config.h"

#include "server/vesk/redis_directory.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace zeph::vesk {

std::string Validate(const ServerConfig& c) {
  if (c.workers < 0 || c.workers > 64) return "workers must be 0..64";
  if (c.maxPeersPerWorker < 1 || c.maxPeersPerWorker > 4095) return "max-peers-per-worker must be 1..4095";
  if (c.maxPeersPerIp < 0) return "max-peers-per-ip must be at least 0";
  if (c.reservedPeers < 0) return "reserved-peers must be at least 0";
  if (c.halfOpenTimeoutMs < 100 || c.halfOpenTimeoutMs > 60000) return "half-open-timeout-ms must be 100..60000";
  if (c.maxSendDelayMs > 100) return "max-send-delay-ms must be 0..100";
  // Since the maximum was already held to 100, this bounds the minimum as well.
  if (c.minSendDelayMs > c.maxSendDelayMs) return "min-send-delay-ms must be 0..max-send-delay-ms";
  if (c.gameVersions.empty()) return "game-versions must name at least one version";
  if (c.maxPlayersPerRoom < 1 || c.maxPlayersPerRoom > 1000) return "max-players-per-room must be 1..1000";
  if (c.maxRooms < 1) return "max-rooms must be at least 1";
  if (c.maxPlayers < 1) return "max-players must be at least 1";
  if (c.playerTtlMs < 0 || c.playerTtlMs > c.maxTtlMs) return "player-ttl-ms must be 0..max-ttl-ms";
  if (c.emptyRoomTtlMs < 0 || c.emptyRoomTtlMs > c.maxTtlMs) return "empty-room-ttl-ms must be 0..max-ttl-ms";
  if (c.maxMessageBytes < 256 || c.maxMessageBytes > 4 * 1024 * 1024)
    return "max-message-bytes must be 256..4194304";
  if (c.maxEventsPerSecond < 1) return "max-events-per-second must be at least 1";
  if (c.maxCallsPerSecond < 1) return "max-calls-per-second must be at least 1";
  if (c.maxStreamMessagesPerSecond < 1) return "max-stream-messages-per-second must be at least 1";
  if (c.rateStrikes < 1) return "rate-strikes must be at least 1";
  if (c.peerTimeoutMs < 500) return "peer-timeout-ms must be at least 500";
  // Two intervals leave room for one missed heartbeat: at 1000 ms the node timeout must be 2000 or
  // more.
  if (c.heartbeatMs < 100 || c.nodeTimeoutMs < 2 * c.heartbeatMs)
    return "node-timeout-ms must be at least twice heartbeat-ms (>= 100)";
  if (c.statsIntervalS < 1) return "stats-interval-s must be at least 1";
  // Both travel in messages as names (Welcome, Redirect), which clients refuse above 64 bytes
  // or with control characters; a worker suffix "-NN" is added to the node name.
  auto printable = [](const std::string& s) {
    // The range leaves out space, control characters and DEL, and also non-ASCII bytes, whether
    // char is signed or not.
    return std::all_of(s.begin(), s.end(), [](char ch) { return ch > 0x20 && ch < 0x7F; });
  };
  // Sixty characters plus a three-character "-NN" suffix make 63, within the 64 that clients
  // accept. An empty node name passes, unlike an empty public host.
  if (c.nodeName.size() > 60 || !printable(c.nodeName))
    return "node-name must be at most 60 printable characters without spaces";
  if (c.publicHost.empty() || c.publicHost.size() > 64 || !printable(c.publicHost))
    return "public-host must be a host name or address of at most 64 characters";
  // An empty URL skips the check. The parsed address is discarded; only the verdict matters, and
  // the message carries the masked URL.
  if (RedisAddress a; !c.redisUrl.empty() && !ParseRedisUrl(c.redisUrl, a))
    return "redis: cannot parse the Redis URL " + RedactRedisUrl(c.redisUrl) +
           " (redis://[:password@]host[:port][/db])";
  return {};
}

int EffectiveWorkers(const ServerConfig& c) {
  if (c.workers > 0) return c.workers;
  int cores = 1;
  cpu_set_t set;
  // Counts the CPUs this process may run on, which can be fewer than the machine has; if the call
  // fails, one is assumed.
  if (sched_getaffinity(0, sizeof set, &set) == 0) cores = CPU_COUNT(&set);
  cores = std::clamp(cores, 1, 16);
  // Rounds up so that the workers together have room for all players: 10000 players at 4095 each
  // need 3. The cap of 16 applies to cores only, so 100000 players still get 25 workers.
  const int forPlayers = (c.maxPlayers + c.maxPeersPerWorker - 1) / c.maxPeersPerWorker;
  return std::max(cores, forPlayers);
}

}  // namespace zeph::vesk
