/*
 * Lookups over a room's actors and views, and the removals that must keep containers in step:
 * `viewToObject` with `objects`, and `bufferBytes` with `buffer`. The peer list for relays is
 * cached and rebuilt on the first request after ActorsChanged.
 */
#include "server/vesk/room.h"

#include <algorithm>

namespace zeph::vesk {

Actor* Room::FindActor(int32_t number) {
  auto it = actors.find(number);
  return it == actors.end() ? nullptr : &it->second;
}

const Actor* Room::FindActor(int32_t number) const {
  auto it = actors.find(number);
  return it == actors.end() ? nullptr : &it->second;
}

int Room::ActiveCount() const {
  int n = 0;
  for (const auto& [nr, a] : actors) n += a.active ? 1 : 0;
  return n;
}

void Room::ActivePeers(std::vector<PeerId>& out, int32_t exceptActor) const {
  // Asked for every relayed message; the members change rarely.
  if (!activeValid_) {
    active_.clear();
    for (const auto& [nr, a] : actors)
      if (a.active) active_.emplace_back(nr, a.peer);
    activeValid_ = true;
  }
  // The exception is filtered from the cached list, so one cache serves every `exceptActor`.
  out.clear();
  for (const auto& [nr, peer] : active_)
    if (nr != exceptActor) out.push_back(peer);
}

int32_t Room::LowestActive() const {
  // The map is ordered by number, so the first active entry is the lowest.
  for (const auto& [nr, a] : actors)
    if (a.active) return nr;
  return 0;
}

const NetObject* Room::ObjectOfView(int32_t viewId) const {
  auto it = viewToObject.find(viewId);
  return it == viewToObject.end() ? nullptr : it->second;
}

void Room::RemoveObject(int32_t primary) {
  auto it = objects.find(primary);
  if (it == objects.end()) return;
  // The view map points into `objects`, and the ids are read from the object itself, so this comes
  // before the erase.
  for (int32_t v : it->second.viewIds) viewToObject.erase(v);
  objects.erase(it);
  std::erase_if(buffer, [&](const BufferEntry& e) {
    if (e.object != primary) return false;
    bufferBytes -= e.bytes->size();
    return true;
  });
}

void Room::RemoveCallsOf(int32_t actor) {
  std::erase_if(buffer, [&](const BufferEntry& e) {
    if (e.instantiation || e.sender != actor) return false;
    bufferBytes -= e.bytes->size();
    return true;
  });
}

}  // namespace zeph::vesk
