#include "server/vesk/config.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace zeph::vesk {

std::string Validate(const ServerConfig& c) {
  if (c.workers < 0 || c.workers > 64) return "workers must be 0..64";
  if (c.maxPeersPerWorker < 1 || c.maxPeersPerWorker > 4095) return "max_peers_per_worker must be 1..4095";
  if (c.gameVersions.empty()) return "game_versions must name at least one version";
  if (c.maxPlayersPerRoom < 1 || c.maxPlayersPerRoom > 1000) return "max_players_per_room must be 1..1000";
  if (c.maxRooms < 1) return "max_rooms must be at least 1";
  if (c.maxPlayers < 1) return "max_players must be at least 1";
  if (c.playerTtlMs < 0 || c.playerTtlMs > c.maxTtlMs) return "player_ttl_ms must be 0..max_ttl_ms";
  if (c.emptyRoomTtlMs < 0 || c.emptyRoomTtlMs > c.maxTtlMs) return "empty_room_ttl_ms must be 0..max_ttl_ms";
  if (c.maxMessageBytes < 256 || c.maxMessageBytes > 4 * 1024 * 1024)
    return "max_message_bytes must be 256..4194304";
  if (c.maxEventsPerSecond < 1) return "max_events_per_second must be at least 1";
  if (c.rateStrikes < 1) return "rate_strikes must be at least 1";
  if (c.peerTimeoutMs < 500) return "peer_timeout_ms must be at least 500";
  if (c.heartbeatMs < 100 || c.nodeTimeoutMs < 2 * c.heartbeatMs)
    return "node_timeout_ms must be at least twice heartbeat_ms (>= 100)";
  if (c.statsIntervalS < 1) return "stats_interval_s must be at least 1";
  return {};
}

int EffectiveWorkers(const ServerConfig& c) {
  if (c.workers > 0) return c.workers;
  int cores = 1;
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) cores = CPU_COUNT(&set);
  cores = std::clamp(cores, 1, 16);
  const int forPlayers = (c.maxPlayers + c.maxPeersPerWorker - 1) / c.maxPeersPerWorker;
  return std::max(cores, forPlayers);
}

}  // namespace zeph::vesk
