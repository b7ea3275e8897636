// The room directory: which rooms exist, on which node, how full. Each worker of a process is
// one node with its own address. Without Redis one MemoryDirectory is shared by the workers of
// a process; with Redis every node of every process shares one RedisDirectory namespace.
//
// A join goes through a reservation: the directory counts a reserved place as taken until the
// client arrives at the node (ConsumeReservation) or the reservation expires, so two nodes can
// never overfill a room.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zeph::vesk {

struct NodeRecord {
  std::string id;
  std::string host;
  uint16_t port = 0;
  int players = 0;
  int rooms = 0;
};

struct RoomRecord {
  std::string name;
  std::string node;  // id of the node that holds it
  int maxPlayers = 0;
  int actors = 0;    // active and inactive members
  bool isOpen = true;
  bool isVisible = true;
};

struct Placement {
  std::string room;
  std::string node;
  std::string host;
  uint16_t port = 0;
};

enum class DirStatus { Ok, NotFound, Full, Closed, Taken, Unavailable };
const char* DirStatusName(DirStatus s);

class Directory {
 public:
  virtual ~Directory() = default;

  // Registers or refreshes a node (its address and counts); a node not refreshed within the
  // node timeout is dead, and its rooms are no longer offered.
  virtual DirStatus Heartbeat(const NodeRecord& node) = 0;
  virtual void RemoveNode(const std::string& nodeId) = 0;

  // Claims a new room name for a node: Taken if a live node holds that name.
  virtual DirStatus ClaimRoom(const RoomRecord& room) = 0;
  virtual void UpdateRoom(const RoomRecord& room) = 0;
  virtual void RemoveRoom(const std::string& name, const std::string& nodeId) = 0;

  // Reserves a place in the oldest open, visible, non-full room of a live node (maxPlayers 0:
  // any size, else rooms of exactly that size). nullopt: none (or Unavailable in `status`).
  virtual std::optional<Placement> ReserveRandom(int maxPlayers, std::string_view token,
                                                 uint32_t ttlMs, DirStatus* status) = 0;
  // Reserves a place in the named room (open and not full).
  virtual DirStatus ReserveNamed(const std::string& name, std::string_view token, uint32_t ttlMs,
                                 Placement& out) = 0;
  // True if the reservation was there and unexpired; it is gone afterwards either way.
  virtual bool ConsumeReservation(const std::string& room, std::string_view token) = 0;
  // Where a room lives, for rejoins (no place is reserved: the actor keeps its own).
  virtual DirStatus Locate(const std::string& name, Placement& out) = 0;
};

}  // namespace zeph::vesk
