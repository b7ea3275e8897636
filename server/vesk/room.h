// One room's state: members (actors), networked objects, the buffer replayed to joiners,
// properties and the master's level. Plain data with small queries; VeskNode changes it.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/net/wire/codec.h"
#include "server/vesk/outbox.h"

namespace zeph::vesk {

struct Actor {
  int32_t number = 0;
  std::string nickname;
  net::Properties properties;
  size_t propertyBytes = 0;
  bool active = true;
  PeerId peer = 0;              // when active
  int64_t inactiveUntilUs = 0;  // when inactive: end of the rejoin window
  std::string secret;           // proves a rejoin
};

struct NetObject {
  int32_t primary = 0;  // first view id, names the object
  int32_t owner = 0;    // 0: the room
  int32_t creator = 0;
  std::vector<int32_t> viewIds;
};

// A stored event, kept encoded so a replay is a plain send.
struct BufferEntry {
  uint64_t seq = 0;
  int32_t sender = 0;
  int32_t object = 0;  // primary view id of the object it belongs to, 0 for scene views
  bool instantiation = false;
  std::shared_ptr<const net::wire::Bytes> bytes;
};

struct PendingStream {
  int32_t sender = 0;
  bool reliable = false;  // came (and goes) on the reliable channel
  std::vector<net::wire::StreamEntry> entries;
  int64_t receivedUs = 0;
};

struct Room {
  uint64_t id = 0;
  std::string name;
  int32_t maxPlayers = 0;
  bool isOpen = true;
  bool isVisible = true;
  int32_t playerTtlMs = 0;
  int32_t emptyRoomTtlMs = 0;
  net::Properties properties;
  size_t propertyBytes = 0;
  net::Value level;

  std::map<int32_t, Actor> actors;  // by actor number, active and inactive
  int32_t nextActor = 1;
  int32_t master = 0;  // 0 while no member is active

  std::map<int32_t, NetObject> objects;            // by primary view id
  std::unordered_map<int32_t, NetObject*> viewToObject;  // any view id -> its entry of `objects`
  std::deque<BufferEntry> buffer;
  size_t bufferBytes = 0;
  uint64_t nextSeq = 1;

  // Method table: number i names methods[i]; numbers are given on first use and never change.
  std::vector<std::string> methods;
  std::unordered_map<std::string, uint32_t> methodNumbers;

  std::vector<PendingStream> pendingStreams;
  int64_t emptySinceUs = 0;  // when the last actor went away (0 while it has actors)

  Actor* FindActor(int32_t number);
  const Actor* FindActor(int32_t number) const;
  int ActiveCount() const;
  // Peers of the active members, optionally without one actor.
  void ActivePeers(std::vector<PeerId>& out, int32_t exceptActor = 0) const;
  // Every change of `actors` (a member added, removed, made active or inactive, given a peer)
  // calls this: ActivePeers keeps the active members' peers until then.
  void ActorsChanged() { activeValid_ = false; }
  // The lowest-numbered active actor, 0 if none.
  int32_t LowestActive() const;
  const NetObject* ObjectOfView(int32_t viewId) const;
  // Removes the object and every buffered entry that belongs to it.
  void RemoveObject(int32_t primary);
  // Removes buffered remote calls sent by an actor (its objects are removed separately).
  void RemoveCallsOf(int32_t actor);

 private:
  mutable std::vector<std::pair<int32_t, PeerId>> active_;  // actor number, peer
  mutable bool activeValid_ = false;
};

}  // namespace zeph::vesk
