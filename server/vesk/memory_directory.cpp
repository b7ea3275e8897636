/*
 * Keeps nodes, rooms and reservations in maps behind one mutex, and judges age by a millisecond
 * clock when a call looks at an entry, with no background sweep. A node claims a room, keeps its
 * record current and removes it, while joins reserve a place and later consume it. rooms_ and
 * byOrder_ have to change together, since the random search walks byOrder_ and looks the names up
 * in rooms_.
 */
#include "server/vesk/memory_directory.h"

namespace zeph::vesk {

const char* DirStatusName(DirStatus s) {
  switch (s) {
    case DirStatus::Ok: return "Ok";
    case DirStatus::NotFound: return "NotFound";
    case DirStatus::Full: return "Full";
    case DirStatus::Closed: return "Closed";
    case DirStatus::Taken: return "Taken";
    case DirStatus::Unavailable: return "Unavailable";
  }
  return "?";
}

MemoryDirectory::MemoryDirectory(uint32_t nodeTimeoutMs, Clock clock)
    : nodeTimeoutMs_(nodeTimeoutMs), clock_(std::move(clock)) {}

int64_t MemoryDirectory::Now() const {
  if (clock_) return clock_();
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool MemoryDirectory::Alive(const std::string& nodeId, int64_t now) const {
  auto it = nodes_.find(nodeId);
  // The limit is inclusive: with a timeout of 5000, a node last seen 5000 ms ago is alive and one
  // at 5001 ms is dead.
  return it != nodes_.end() && now - it->second.lastSeenMs <= nodeTimeoutMs_;
}

void MemoryDirectory::Expire(Room& r, int64_t now) {
  // A reservation made at 1000 for 500 ms is gone at exactly 1500, which agrees with the test in
  // ConsumeReservation.
  std::erase_if(r.reservations, [&](const auto& kv) { return kv.second <= now; });
}

Placement MemoryDirectory::PlacementOf(const Room& r) const {
  Placement p{r.record.name, r.record.node, {}, 0};
  auto it = nodes_.find(r.record.node);
  if (it != nodes_.end()) {
    p.host = it->second.record.host;
    p.port = it->second.record.port;
  }
  return p;
}

DirStatus MemoryDirectory::Heartbeat(const NodeRecord& node) {
  std::lock_guard lock(mu_);
  // A node that was silent too long comes back to life here, and its rooms are offered again
  // unless their names were claimed meanwhile.
  Node& n = nodes_[node.id];
  n.record = node;
  n.lastSeenMs = Now();
  return DirStatus::Ok;
}

void MemoryDirectory::RemoveNode(const std::string& nodeId) {
  std::lock_guard lock(mu_);
  nodes_.erase(nodeId);
  for (auto it = rooms_.begin(); it != rooms_.end();) {
    if (it->second.record.node == nodeId) {
      byOrder_.erase(it->second.order);
      it = rooms_.erase(it);
    } else {
      ++it;
    }
  }
}

DirStatus MemoryDirectory::ClaimRoom(const RoomRecord& room) {
  std::lock_guard lock(mu_);
  const int64_t now = Now();
  auto it = rooms_.find(room.name);
  if (it != rooms_.end()) {
    // The claiming node gets Taken as well if it already holds the name.
    if (Alive(it->second.record.node, now)) return DirStatus::Taken;
    byOrder_.erase(it->second.order);  // left behind by a dead node
    rooms_.erase(it);
  }
  Room r;
  r.record = room;
  r.order = nextOrder_++;
  byOrder_[r.order] = room.name;
  rooms_.emplace(room.name, std::move(r));
  return DirStatus::Ok;
}

void MemoryDirectory::UpdateRoom(const RoomRecord& room) {
  std::lock_guard lock(mu_);
  auto it = rooms_.find(room.name);
  // A node that lost the name to another one cannot overwrite the new holder's record.
  if (it == rooms_.end() || it->second.record.node != room.node) return;
  // Replaces the count that ConsumeReservation raised; order and reservations stay.
  it->second.record = room;
}

void MemoryDirectory::RemoveRoom(const std::string& name, const std::string& nodeId) {
  std::lock_guard lock(mu_);
  auto it = rooms_.find(name);
  if (it == rooms_.end() || it->second.record.node != nodeId) return;
  byOrder_.erase(it->second.order);
  rooms_.erase(it);
}

std::optional<Placement> MemoryDirectory::ReserveRandom(int maxPlayers, std::string_view token,
                                                        uint32_t ttlMs, DirStatus* status) {
  std::lock_guard lock(mu_);
  const int64_t now = Now();
  if (status) *status = DirStatus::NotFound;
  // Ascending order numbers make this oldest first, which fills existing rooms before newer ones.
  for (auto& [order, name] : byOrder_) {
    Room& r = rooms_.at(name);
    if (!r.record.isOpen || !r.record.isVisible) continue;
    if (maxPlayers > 0 && r.record.maxPlayers != maxPlayers) continue;
    if (!Alive(r.record.node, now)) continue;
    Expire(r, now);
    if (!HasRoom(r)) continue;
    r.reservations.emplace(std::string(token), now + ttlMs);
    if (status) *status = DirStatus::Ok;
    return PlacementOf(r);
  }
  return std::nullopt;
}

DirStatus MemoryDirectory::ReserveNamed(const std::string& name, std::string_view token,
                                        uint32_t ttlMs, Placement& out) {
  std::lock_guard lock(mu_);
  const int64_t now = Now();
  auto it = rooms_.find(name);
  // Visibility is not checked here: a hidden room can still be joined by name.
  if (it == rooms_.end() || !Alive(it->second.record.node, now)) return DirStatus::NotFound;
  Room& r = it->second;
  if (!r.record.isOpen) return DirStatus::Closed;
  Expire(r, now);
  if (!HasRoom(r)) return DirStatus::Full;
  r.reservations.emplace(std::string(token), now + ttlMs);
  out = PlacementOf(r);
  return DirStatus::Ok;
}

bool MemoryDirectory::ConsumeReservation(const std::string& room, std::string_view token) {
  std::lock_guard lock(mu_);
  auto it = rooms_.find(room);
  if (it == rooms_.end()) return false;
  auto rt = it->second.reservations.find(token);
  if (rt == it->second.reservations.end()) return false;
  // Read before the erase, which happens for an expired reservation too. With 15 actors, one
  // reservation and 16 places, the room is full before (15 + 1) and after (16 + 0).
  const bool valid = rt->second > Now();
  it->second.reservations.erase(rt);
  // The place turns from reserved into taken at once, before the node reports its count.
  if (valid) ++it->second.record.actors;
  return valid;
}

DirStatus MemoryDirectory::Locate(const std::string& name, Placement& out) {
  std::lock_guard lock(mu_);
  auto it = rooms_.find(name);
  // Closed, hidden and full rooms are found too, since a returning actor already has its place.
  if (it == rooms_.end() || !Alive(it->second.record.node, Now())) return DirStatus::NotFound;
  out = PlacementOf(it->second);
  return DirStatus::Ok;
}

size_t MemoryDirectory::RoomCount() const {
  std::lock_guard lock(mu_);
  return rooms_.size();
}

}  // namespace zeph::vesk
