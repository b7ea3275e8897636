// The in-memory directory shared by the workers of one process (thread-safe).
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <unordered_map>

#include "server/vesk/directory.h"

namespace zeph::vesk {

// Public methods take mu_ themselves, and the private helpers expect it to be held already; mu_ is
// not recursive, so a public method must not call another one.
class MemoryDirectory : public Directory {
 public:
  using Clock = std::function<int64_t()>;  // milliseconds
  // An empty clock means the steady clock; a custom one must count milliseconds and not run
  // backwards, or timeouts stretch.
  explicit MemoryDirectory(uint32_t nodeTimeoutMs = 5000, Clock clock = {});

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

  size_t RoomCount() const;

 private:
  struct Room {
    RoomRecord record;
    uint64_t order = 0;                              // creation order
    // The transparent comparison lets a string_view token be looked up without building a string.
    std::map<std::string, int64_t, std::less<>> reservations;  // token -> expiry ms
  };
  struct Node {
    NodeRecord record;
    int64_t lastSeenMs = 0;
  };
  int64_t Now() const;
  bool Alive(const std::string& nodeId, int64_t now) const;
  static void Expire(Room& r, int64_t now);
  static bool HasRoom(const Room& r) {
    // Reserved places count as taken: 14 actors and 1 reservation leave room in a 16-place room,
    // 14 and 2 do not.
    return r.record.actors + static_cast<int>(r.reservations.size()) < r.record.maxPlayers;
  }
  Placement PlacementOf(const Room& r) const;

  mutable std::mutex mu_;
  uint32_t nodeTimeoutMs_;
  Clock clock_;
  uint64_t nextOrder_ = 1;
  std::unordered_map<std::string, Node> nodes_;
  std::unordered_map<std::string, Room> rooms_;
  // Maps a room's order to its name; it must hold exactly one entry for each room in rooms_.
  std::map<uint64_t, std::string> byOrder_;
};

}  // namespace zeph::vesk
