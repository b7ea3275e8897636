#include "server/vesk/redis_directory.h"

#include <hiredis.h>

#include <chrono>
#include <cstring>

#include "platform/core/log.h"

namespace zeph::vesk {

namespace {

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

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

const std::string kLocate = R"(
local P, name = ARGV[1], ARGV[2]
local node = redis.call('HGET', P .. 'room:' .. name, 'node')
if not node or redis.call('EXISTS', P .. 'node:' .. node) == 0 then return false end
local n = redis.call('HMGET', P .. 'node:' .. node, 'host', 'port')
return {node, n[1], n[2]}
)";

std::string Str(const redisReply* r) {
  if (r && (r->type == REDIS_REPLY_STRING || r->type == REDIS_REPLY_STATUS)) return std::string(r->str, r->len);
  return {};
}

uint16_t Port(const redisReply* r) {
  const std::string s = Str(r);
  return s.empty() ? 0 : static_cast<uint16_t>(std::strtoul(s.c_str(), nullptr, 10));
}

}  // namespace

bool ParseRedisUrl(const std::string& url, RedisAddress& out) {
  std::string rest = url;
  if (rest.rfind("redis://", 0) == 0) rest = rest.substr(8);
  RedisAddress a;
  if (auto at = rest.rfind('@'); at != std::string::npos) {
    std::string cred = rest.substr(0, at);
    rest = rest.substr(at + 1);
    if (auto colon = cred.find(':'); colon != std::string::npos) cred = cred.substr(colon + 1);
    a.password = cred;
  }
  if (auto slash = rest.find('/'); slash != std::string::npos) {
    const std::string db = rest.substr(slash + 1);
    rest = rest.substr(0, slash);
    if (!db.empty()) {
      if (db.find_first_not_of("0123456789") != std::string::npos || db.size() > 4) return false;
      a.db = std::stoi(db);
    }
  }
  if (auto colon = rest.rfind(':'); colon != std::string::npos) {
    const std::string port = rest.substr(colon + 1);
    rest = rest.substr(0, colon);
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return false;
    const unsigned long p = std::stoul(port);
    if (p == 0 || p > 65535) return false;
    a.port = static_cast<uint16_t>(p);
  }
  if (rest.empty()) return false;
  a.host = rest;
  out = a;
  return true;
}

std::string RedactRedisUrl(const std::string& url) {
  auto at = url.rfind('@');
  if (at == std::string::npos) return url;
  const size_t start = url.rfind("redis://", 0) == 0 ? 8 : 0;
  return url.substr(0, start) + "***@" + url.substr(at + 1);
}

void RedisDirectory::ReplyDeleter::operator()(redisReply* r) const {
  if (r) freeReplyObject(r);
}

RedisDirectory::RedisDirectory(RedisAddress address, uint32_t nodeTimeoutMs, std::string prefix)
    : address_(std::move(address)), nodeTimeoutMs_(nodeTimeoutMs), prefix_(std::move(prefix)) {}

RedisDirectory::~RedisDirectory() {
  if (ctx_) redisFree(ctx_);
}

bool RedisDirectory::Connect(std::string* error) {
  if (ctx_) {
    redisFree(ctx_);
    ctx_ = nullptr;
  }
  timeval tv{1, 0};
  redisContext* c = redisConnectWithTimeout(address_.host.c_str(), address_.port, tv);
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    if (c) redisFree(c);
    return false;
  };
  if (!c) return fail("cannot allocate a Redis context");
  if (c->err) return fail(std::string("cannot reach Redis at ") + address_.host + ":" + std::to_string(address_.port) + ": " + c->errstr);
  redisSetTimeout(c, tv);
  if (!address_.password.empty()) {
    Reply r(static_cast<redisReply*>(redisCommand(c, "AUTH %b", address_.password.data(), address_.password.size())));
    if (!r || r->type == REDIS_REPLY_ERROR) return fail("Redis refused the password");
  }
  if (address_.db != 0) {
    Reply r(static_cast<redisReply*>(redisCommand(c, "SELECT %d", address_.db)));
    if (!r || r->type == REDIS_REPLY_ERROR) return fail("Redis refused the database number");
  }
  ctx_ = c;
  return true;
}

bool RedisDirectory::Ensure() {
  if (ctx_ && !ctx_->err) return true;
  const int64_t now = NowMs();
  if (now < retryAfterMs_) return false;
  std::string error;
  if (Connect(&error)) {
    if (warned_) Log::Info("vesk directory reachable again redis={0}:{1}", address_.host, address_.port);
    warned_ = false;
    return true;
  }
  retryAfterMs_ = now + 1000;
  if (!warned_) Log::Warning("vesk directory unavailable: {0}", error);
  warned_ = true;
  return false;
}

RedisDirectory::Reply RedisDirectory::Eval(const char* script, const std::vector<std::string>& args) {
  if (!Ensure()) return nullptr;
  std::vector<const char*> argv = {"EVAL", script, "0"};
  std::vector<size_t> lens = {4, std::strlen(script), 1};
  for (const std::string& a : args) {
    argv.push_back(a.data());
    lens.push_back(a.size());
  }
  Reply r(static_cast<redisReply*>(
      redisCommandArgv(ctx_, static_cast<int>(argv.size()), argv.data(), lens.data())));
  if (!r) {
    Log::Warning("vesk directory: Redis connection lost ({0})", ctx_->errstr);
    redisFree(ctx_);
    ctx_ = nullptr;
    return nullptr;
  }
  if (r->type == REDIS_REPLY_ERROR) {
    Log::Warning("vesk directory: script error {0}", Str(r.get()));
    return nullptr;
  }
  return r;
}

DirStatus RedisDirectory::Heartbeat(const NodeRecord& n) {
  Reply r = Eval(kHeartbeat.c_str(), {prefix_, n.id, n.host, std::to_string(n.port), std::to_string(n.players),
                                      std::to_string(n.rooms), std::to_string(nodeTimeoutMs_)});
  return r ? DirStatus::Ok : DirStatus::Unavailable;
}

void RedisDirectory::RemoveNode(const std::string& nodeId) { Eval(kRemoveNode.c_str(), {prefix_, nodeId}); }

static std::vector<std::string> RoomArgs(const std::string& prefix, const RoomRecord& r) {
  return {prefix, r.name, r.node, std::to_string(r.maxPlayers), std::to_string(r.actors),
          r.isOpen ? "1" : "0", r.isVisible ? "1" : "0"};
}

DirStatus RedisDirectory::ClaimRoom(const RoomRecord& room) {
  Reply r = Eval(kClaim.c_str(), RoomArgs(prefix_, room));
  if (!r) return DirStatus::Unavailable;
  return r->type == REDIS_REPLY_INTEGER && r->integer == 1 ? DirStatus::Ok : DirStatus::Taken;
}

void RedisDirectory::UpdateRoom(const RoomRecord& room) { Eval(kUpdate.c_str(), RoomArgs(prefix_, room)); }

void RedisDirectory::RemoveRoom(const std::string& name, const std::string& nodeId) {
  Eval(kRemoveRoom.c_str(), {prefix_, name, nodeId});
}

std::optional<Placement> RedisDirectory::ReserveRandom(int maxPlayers, std::string_view token, uint32_t ttlMs,
                                                       DirStatus* status) {
  Reply r = Eval(kReserveRandom.c_str(), {prefix_, std::to_string(maxPlayers), std::string(token), std::to_string(ttlMs)});
  if (!r) {
    if (status) *status = DirStatus::Unavailable;
    return std::nullopt;
  }
  if (r->type != REDIS_REPLY_ARRAY || r->elements < 4) {
    if (status) *status = DirStatus::NotFound;
    return std::nullopt;
  }
  if (status) *status = DirStatus::Ok;
  return Placement{Str(r->element[0]), Str(r->element[1]), Str(r->element[2]), Port(r->element[3])};
}

DirStatus RedisDirectory::ReserveNamed(const std::string& name, std::string_view token, uint32_t ttlMs,
                                       Placement& out) {
  Reply r = Eval(kReserveNamed.c_str(), {prefix_, name, std::string(token), std::to_string(ttlMs)});
  if (!r) return DirStatus::Unavailable;
  if (r->type != REDIS_REPLY_ARRAY || r->elements < 1) return DirStatus::NotFound;
  const std::string st = Str(r->element[0]);
  if (st == "closed") return DirStatus::Closed;
  if (st == "full") return DirStatus::Full;
  if (st != "ok" || r->elements < 4) return DirStatus::NotFound;
  out = Placement{name, Str(r->element[1]), Str(r->element[2]), Port(r->element[3])};
  return DirStatus::Ok;
}

bool RedisDirectory::ConsumeReservation(const std::string& room, std::string_view token) {
  Reply r = Eval(kConsume.c_str(), {prefix_, room, std::string(token)});
  return r && r->type == REDIS_REPLY_INTEGER && r->integer == 1;
}

DirStatus RedisDirectory::Locate(const std::string& name, Placement& out) {
  Reply r = Eval(kLocate.c_str(), {prefix_, name});
  if (!r) return DirStatus::Unavailable;
  if (r->type != REDIS_REPLY_ARRAY || r->elements < 3) return DirStatus::NotFound;
  out = Placement{name, Str(r->element[0]), Str(r->element[1]), Port(r->element[2])};
  return DirStatus::Ok;
}

bool RedisDirectory::NodeAlive(const std::string& nodeId) {
  if (!Ensure()) return false;
  const std::string key = prefix_ + "node:" + nodeId;
  Reply r(static_cast<redisReply*>(redisCommand(ctx_, "EXISTS %b", key.data(), key.size())));
  return r && r->type == REDIS_REPLY_INTEGER && r->integer == 1;
}

}  // namespace zeph::vesk
