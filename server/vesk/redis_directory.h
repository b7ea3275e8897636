// The room directory in Redis, shared by every node of every process that uses the same
// server and key prefix. Each instance holds one connection and is used by one thread.
// Every multi-step change runs as one Lua script, so reservations are atomic across nodes.
//
// Keys (prefix "vesk:" by default):
//   node:<id>        hash host, port, players, rooms; expires after the node timeout unless the
//                    node's heartbeat refreshes it (a dead node simply disappears)
//   nodes            set of node ids seen; any heartbeat removes the rooms of ids whose
//                    node:<id> has expired
//   noderooms:<id>   set of the room names a node holds
//   room:<name>      hash node, max, actors, open, visible, order
//   resv:<name>      sorted set token -> expiry (ms, Redis clock): places reserved in the room
//   open             sorted set name -> order: open, visible rooms that are not full
//   seq              counter giving rooms their creation order
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "server/redis/redis_connection.h"
#include "server/vesk/directory.h"

namespace zeph::vesk {

using redis::ParseRedisUrl;
using redis::RedactRedisUrl;
using redis::RedisAddress;

class RedisDirectory : public Directory {
 public:
  RedisDirectory(RedisAddress address, uint32_t nodeTimeoutMs, std::string prefix = "vesk:");
  ~RedisDirectory() override;

  // Connects now (later calls reconnect by themselves); false with a reason when Redis is not there.
  bool Connect(std::string* error);

  DirStatus Heartbeat(const NodeRecord& node) override;
  void RemoveNode(const std::string& nodeId) override;
  DirStatus ClaimRoom(const RoomRecord& room) override;
  void UpdateRoom(const RoomRecord& room) override;
  void RemoveRoom(const std::string& name, const std::string& nodeId) override;
  std::optional<Placement> ReserveRandom(int maxPlayers, std::string_view token, uint32_t ttlMs,
                                         DirStatus* status) override;
  DirStatus ReserveNamed(const std::string& name, std::string_view token, uint32_t ttlMs,
                         Placement& out) override;
  bool ConsumeReservation(const std::string& room, std::string_view token) override;
  DirStatus Locate(const std::string& name, Placement& out) override;

  // Is a node registered (alive)? For tests and tools.
  bool NodeAlive(const std::string& nodeId);

 private:
  redis::RedisConnection conn_;
  uint32_t nodeTimeoutMs_;
  std::string prefix_;
};

}  // namespace zeph::vesk
