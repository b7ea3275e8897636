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
#include <memory>
#include <string>
#include <vector>

#include "server/vesk/directory.h"

struct redisContext;
struct redisReply;

namespace zeph::vesk {

struct RedisAddress {
  std::string host = "127.0.0.1";
  uint16_t port = 6379;
  int db = 0;
  std::string password;  // never logged
};

// "redis://[:password@]host[:port][/db]" or "host[:port]"; false when it does not parse.
bool ParseRedisUrl(const std::string& url, RedisAddress& out);
// The URL with any password masked, for logs.
std::string RedactRedisUrl(const std::string& url);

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
  struct ReplyDeleter {
    void operator()(redisReply* r) const;
  };
  using Reply = std::unique_ptr<redisReply, ReplyDeleter>;
  // Runs a script with string arguments; null on a connection or script error.
  Reply Eval(const char* script, const std::vector<std::string>& args);
  bool Ensure();

  RedisAddress address_;
  uint32_t nodeTimeoutMs_;
  std::string prefix_;
  redisContext* ctx_ = nullptr;
  int64_t retryAfterMs_ = 0;
  bool warned_ = false;
};

}  // namespace zeph::vesk
