/*
 * Keeps the shared directory of nodes and rooms in Redis, with Lua scripts that Redis runs one at
 * a time, so a check and the write that depends on it cannot be split by another node. A node
 * counts as alive while its key exists, and heartbeats keep renewing that key's expiry. A room's
 * hash names its owner, and the sorted set `open` lists the rooms a random join may pick. A
 * reservation holds a place from the choice of a room until it is consumed or expires. The methods
 * pass arguments by position and turn the replies into statuses.
 */
#include "server/vesk/redis_directory.h"

#include <hiredis.h>

#include <cstring>


namespace zeph::vesk {

using redis::Reply;
using redis::Str;

namespace {

// The Redis clock in ms, as scripts read it (so every node agrees on expiries).
constexpr const char* kNow = R"(
local t = redis.call('TIME')
local now = tonumber(t[1]) * 1000 + math.floor(tonumber(t[2]) / 1000)
)";

// Also sweeps the nodes whose heartbeat ran out: their rooms leave the directory, so nothing
// of a dead node stays behind (not even rooms that were full or closed, which no join scans).
const std::string kHeartbeat = R"(
local P, id = ARGV[1], ARGV[2]
local k = P .. 'node:' .. id
redis.call('HSET', k, 'host', ARGV[3], 'port', ARGV[4], 'players', ARGV[5], 'rooms', ARGV[6])
redis.call('PEXPIRE', k, ARGV[7])
redis.call('SADD', P .. 'nodes', id)
for _, other in ipairs(redis.call('SMEMBERS', P .. 'nodes')) do
  if redis.call('EXISTS', P .. 'node:' .. other) == 0 then
    for _, name in ipairs(redis.call('SMEMBERS', P .. 'noderooms:' .. other)) do
      if redis.call('HGET', P .. 'room:' .. name, 'node') == other then
        redis.call('DEL', P .. 'room:' .. name, P .. 'resv:' .. name)
        redis.call('ZREM', P .. 'open', name)
      end
    end
    redis.call('DEL', P .. 'noderooms:' .. other)
    redis.call('SREM', P .. 'nodes', other)
  end
end
return 1
)";

// Takes a node out at once, without waiting for its key to expire. Its `noderooms` set can hold
// stale names: kReserveRandom deletes a dead node's room without touching that set, and another
// node may then claim the name. So a room is deleted only if its hash still names this node.
const std::string kRemoveNode = R"(
local P, id = ARGV[1], ARGV[2]
local rooms = redis.call('SMEMBERS', P .. 'noderooms:' .. id)
for _, name in ipairs(rooms) do
  if redis.call('HGET', P .. 'room:' .. name, 'node') == id then
    redis.call('DEL', P .. 'room:' .. name, P .. 'resv:' .. name)
    redis.call('ZREM', P .. 'open', name)
  end
end
redis.call('DEL', P .. 'node:' .. id, P .. 'noderooms:' .. id)
redis.call('SREM', P .. 'nodes', id)
return 1
)";

// ARGV: P, name, node, max, actors, open, visible
const std::string kClaim = R"(
local P, name, node = ARGV[1], ARGV[2], ARGV[3]
local rk = P .. 'room:' .. name
local owner = redis.call('HGET', rk, 'node')
if owner and redis.call('EXISTS', P .. 'node:' .. owner) == 1 then return 0 end
if owner then redis.call('SREM', P .. 'noderooms:' .. owner, name) end
redis.call('DEL', rk, P .. 'resv:' .. name)
local order = redis.call('INCR', P .. 'seq')
redis.call('HSET', rk, 'node', node, 'max', ARGV[4], 'actors', ARGV[5], 'open', ARGV[6],
           'visible', ARGV[7], 'order', order)
redis.call('SADD', P .. 'noderooms:' .. node, name)
if ARGV[6] == '1' and ARGV[7] == '1' then redis.call('ZADD', P .. 'open', order, name)
else redis.call('ZREM', P .. 'open', name) end
return 1
)";

// Takes the same arguments as kClaim, but changes nothing unless the node still owns the room, so
// a late update from a former owner cannot overwrite the new one's record. The room is listed in
// `open` only while it has a free place: 7 actors of 8 keep it there, 8 of 8 take it out. Its
// score is the order given at the claim, so a room that fills up and empties again returns to its
// old position.
const std::string kUpdate = R"(
local P, name, node = ARGV[1], ARGV[2], ARGV[3]
local rk = P .. 'room:' .. name
if redis.call('HGET', rk, 'node') ~= node then return 0 end
redis.call('HSET', rk, 'max', ARGV[4], 'actors', ARGV[5], 'open', ARGV[6], 'visible', ARGV[7])
local order = redis.call('HGET', rk, 'order')
if ARGV[6] == '1' and ARGV[7] == '1' and tonumber(ARGV[5]) < tonumber(ARGV[4]) then
  redis.call('ZADD', P .. 'open', order, name)
else
  redis.call('ZREM', P .. 'open', name)
end
return 1
)";

// The owner is checked first, because the name may belong to another node by now; in that case the
// room stays as it is.
const std::string kRemoveRoom = R"(
local P, name, node = ARGV[1], ARGV[2], ARGV[3]
if redis.call('HGET', P .. 'room:' .. name, 'node') ~= node then return 0 end
redis.call('DEL', P .. 'room:' .. name, P .. 'resv:' .. name)
redis.call('ZREM', P .. 'open', name)
redis.call('SREM', P .. 'noderooms:' .. node, name)
return 1
)";

// ARGV: P, maxPlayers filter (0 any), token, ttl. Returns {name, node, host, port} or nil.
const std::string kReserveRandom = std::string(kNow) + R"(
local P, filter, token, ttl = ARGV[1], tonumber(ARGV[2]), ARGV[3], tonumber(ARGV[4])
local names = redis.call('ZRANGE', P .. 'open', 0, 255)
for _, name in ipairs(names) do
  local rk = P .. 'room:' .. name
  local r = redis.call('HMGET', rk, 'node', 'max', 'actors', 'open', 'visible')
  if not r[1] then
    redis.call('ZREM', P .. 'open', name)
  elseif redis.call('EXISTS', P .. 'node:' .. r[1]) == 0 then
    redis.call('DEL', rk, P .. 'resv:' .. name)
    redis.call('ZREM', P .. 'open', name)
  elseif r[4] == '1' and r[5] == '1' and (filter == 0 or tonumber(r[2]) == filter) then
    local qk = P .. 'resv:' .. name
    redis.call('ZREMRANGEBYSCORE', qk, '-inf', now)
    if tonumber(r[3]) + redis.call('ZCARD', qk) < tonumber(r[2]) then
      redis.call('ZADD', qk, now + ttl, token)
      redis.call('PEXPIRE', qk, ttl * 2)
      local n = redis.call('HMGET', P .. 'node:' .. r[1], 'host', 'port')
      return {name, r[1], n[1], n[2]}
    end
  end
end
return false
)";

// ARGV: P, name, token, ttl. Returns {status, node, host, port}.
const std::string kReserveNamed = std::string(kNow) + R"(
local P, name, token, ttl = ARGV[1], ARGV[2], ARGV[3], tonumber(ARGV[4])
local rk = P .. 'room:' .. name
local r = redis.call('HMGET', rk, 'node', 'max', 'actors', 'open')
if not r[1] or redis.call('EXISTS', P .. 'node:' .. r[1]) == 0 then return {'notfound'} end
if r[4] ~= '1' then return {'closed'} end
local qk = P .. 'resv:' .. name
redis.call('ZREMRANGEBYSCORE', qk, '-inf', now)
if tonumber(r[3]) + redis.call('ZCARD', qk) >= tonumber(r[2]) then return {'full'} end
redis.call('ZADD', qk, now + ttl, token)
redis.call('PEXPIRE', qk, ttl * 2)
local n = redis.call('HMGET', P .. 'node:' .. r[1], 'host', 'port')
return {'ok', r[1], n[1], n[2]}
)";

// ARGV: P, name, token. 1 when the reservation was there and unexpired (the place is then
// counted as taken at once).
const std::string kConsume = std::string(kNow) + R"(
local P, name, token = ARGV[1], ARGV[2], ARGV[3]
local qk = P .. 'resv:' .. name
local exp = redis.call('ZSCORE', qk, token)
if not exp then return 0 end
redis.call('ZREM', qk, token)
if tonumber(exp) <= now then return 0 end
redis.call('HINCRBY', P .. 'room:' .. name, 'actors', 1)
return 1
)";

// Only reads: it takes no place and ignores whether the room is open or full. Lua's false arrives
// as a nil reply, which Locate reports as NotFound.
const std::string kLocate = R"(
local P, name = ARGV[1], ARGV[2]
local node = redis.call('HGET', P .. 'room:' .. name, 'node')
if not node or redis.call('EXISTS', P .. 'node:' .. node) == 0 then return false end
local n = redis.call('HMGET', P .. 'node:' .. node, 'host', 'port')
return {node, n[1], n[2]}
)";

// Hash fields come back as text. An empty string gives port 0.
uint16_t Port(const redisReply* r) {
  const std::string s = Str(r);
  return s.empty() ? 0 : static_cast<uint16_t>(std::strtoul(s.c_str(), nullptr, 10));
}

}  // namespace

RedisDirectory::RedisDirectory(RedisAddress address, uint32_t nodeTimeoutMs, std::string prefix)
    : conn_(std::move(address), "vesk directory"), nodeTimeoutMs_(nodeTimeoutMs), prefix_(std::move(prefix)) {}

RedisDirectory::~RedisDirectory() = default;

bool RedisDirectory::Connect(std::string* error) { return conn_.Connect(error); }

// The timeout sent here is how long the node stays alive without another heartbeat, so calls must
// come more often than that. With 5000, a node silent for five seconds can have its rooms removed
// by the next heartbeat of another node.
DirStatus RedisDirectory::Heartbeat(const NodeRecord& n) {
  Reply r = conn_.Eval(kHeartbeat, {prefix_, n.id, n.host, std::to_string(n.port), std::to_string(n.players),
                                      std::to_string(n.rooms), std::to_string(nodeTimeoutMs_)});
  return r ? DirStatus::Ok : DirStatus::Unavailable;
}

void RedisDirectory::RemoveNode(const std::string& nodeId) { conn_.Eval(kRemoveNode, {prefix_, nodeId}); }

// Serves both kClaim and kUpdate, which read these values as ARGV[1] to ARGV[7], so a change of
// order here must be made in both scripts. The flags are sent as "1" and "0" because the scripts
// compare them as strings.
static std::vector<std::string> RoomArgs(const std::string& prefix, const RoomRecord& r) {
  return {prefix, r.name, r.node, std::to_string(r.maxPlayers), std::to_string(r.actors),
          r.isOpen ? "1" : "0", r.isVisible ? "1" : "0"};
}

DirStatus RedisDirectory::ClaimRoom(const RoomRecord& room) {
  Reply r = conn_.Eval(kClaim, RoomArgs(prefix_, room));
  if (!r) return DirStatus::Unavailable;
  // Anything but the integer 1 counts as Taken, so a name is used only after a confirmed claim. A
  // live owner blocks the claim even if it is the calling node itself, so claiming a held room
  // again also gives Taken.
  return r->type == REDIS_REPLY_INTEGER && r->integer == 1 ? DirStatus::Ok : DirStatus::Taken;
}

void RedisDirectory::UpdateRoom(const RoomRecord& room) { conn_.Eval(kUpdate, RoomArgs(prefix_, room)); }

void RedisDirectory::RemoveRoom(const std::string& name, const std::string& nodeId) {
  conn_.Eval(kRemoveRoom, {prefix_, name, nodeId});
}

// Looks through at most 256 listed rooms, oldest claim first, and takes the first where actors
// plus unexpired reservations stay below the maximum: with a maximum of 8, 6 actors and 1
// reservation leave a place, 6 and 2 do not. A maxPlayers of 0 accepts any size. The token
// identifies the reservation, so ConsumeReservation needs the same one. `status` may be null.
std::optional<Placement> RedisDirectory::ReserveRandom(int maxPlayers, std::string_view token, uint32_t ttlMs,
                                                       DirStatus* status) {
  Reply r = conn_.Eval(kReserveRandom, {prefix_, std::to_string(maxPlayers), std::string(token), std::to_string(ttlMs)});
  if (!r) {
    if (status) *status = DirStatus::Unavailable;
    return std::nullopt;
  }
  // When no room fits, the reply is nil instead of an array.
  if (r->type != REDIS_REPLY_ARRAY || r->elements < 4) {
    if (status) *status = DirStatus::NotFound;
    return std::nullopt;
  }
  if (status) *status = DirStatus::Ok;
  return Placement{Str(r->element[0]), Str(r->element[1]), Str(r->element[2]), Port(r->element[3])};
}

// Visibility is not checked, so a hidden room can be reserved by name. `out` is written only when
// the result is Ok.
DirStatus RedisDirectory::ReserveNamed(const std::string& name, std::string_view token, uint32_t ttlMs,
                                       Placement& out) {
  Reply r = conn_.Eval(kReserveNamed, {prefix_, name, std::string(token), std::to_string(ttlMs)});
  if (!r) return DirStatus::Unavailable;
  if (r->type != REDIS_REPLY_ARRAY || r->elements < 1) return DirStatus::NotFound;
  const std::string st = Str(r->element[0]);
  if (st == "closed") return DirStatus::Closed;
  if (st == "full") return DirStatus::Full;
  if (st != "ok" || r->elements < 4) return DirStatus::NotFound;
  out = Placement{name, Str(r->element[1]), Str(r->element[2]), Port(r->element[3])};
  return DirStatus::Ok;
}

// A token works once: kConsume removes it even when it has expired. On success the actor count
// rises in the same script, so the sum that reservations are checked against does not dip: 6
// actors and 1 reservation become 7 actors and none. False can also mean that Redis gave no reply.
bool RedisDirectory::ConsumeReservation(const std::string& room, std::string_view token) {
  Reply r = conn_.Eval(kConsume, {prefix_, room, std::string(token)});
  return r && r->type == REDIS_REPLY_INTEGER && r->integer == 1;
}

DirStatus RedisDirectory::Locate(const std::string& name, Placement& out) {
  Reply r = conn_.Eval(kLocate, {prefix_, name});
  if (!r) return DirStatus::Unavailable;
  if (r->type != REDIS_REPLY_ARRAY || r->elements < 3) return DirStatus::NotFound;
  out = Placement{name, Str(r->element[0]), Str(r->element[1]), Port(r->element[2])};
  return DirStatus::Ok;
}

// False covers a missing reply too, so it does not prove that the node is gone.
bool RedisDirectory::NodeAlive(const std::string& nodeId) {
  Reply r = conn_.Command({"EXISTS", prefix_ + "node:" + nodeId});
  return r && r->type == REDIS_REPLY_INTEGER && r->integer == 1;
}

}  // namespace zeph::vesk
