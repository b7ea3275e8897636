// The server records in Redis (see record_store.h for the keys). One connection, used by the
// I/O thread only; a lost connection is tried again at most once a second, and meanwhile reads
// find nothing and writes report that nothing was stored.
#include <hiredis.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>

#include "platform/core/log.h"
#include "server/master/record_store.h"
#include "server/vesk/redis_directory.h"

namespace zeph::master {
namespace {

constexpr const char* kPrefix = "zmaster:";

// ARGV: prefix, id, ipaddress, port, playerCount, maxPlayers, gameName, owner, updatedMs
constexpr const char* kPutScript = R"(
local k = ARGV[1]..'rec:'..ARGV[2]
local old = redis.call('HGET', k, 'owner')
if old and old ~= ARGV[8] then redis.call('SREM', ARGV[1]..'owner:'..old, ARGV[2]) end
redis.call('HSET', k, 'ipaddress', ARGV[3], 'port', ARGV[4], 'playerCount', ARGV[5], 'maxPlayers', ARGV[6],
           'gameName', ARGV[7], 'owner', ARGV[8], 'updatedMs', ARGV[9])
redis.call('ZADD', ARGV[1]..'updated', ARGV[9], ARGV[2])
redis.call('SADD', ARGV[1]..'owner:'..ARGV[8], ARGV[2])
return 1)";

// ARGV: prefix, id
constexpr const char* kRemoveScript = R"(
local k = ARGV[1]..'rec:'..ARGV[2]
local o = redis.call('HGET', k, 'owner')
if not o then return 0 end
redis.call('DEL', k)
redis.call('ZREM', ARGV[1]..'updated', ARGV[2])
redis.call('SREM', ARGV[1]..'owner:'..o, ARGV[2])
return 1)";

// ARGV: prefix, cutoff (records updated before it go)
constexpr const char* kExpireScript = R"(
local ids = redis.call('ZRANGEBYSCORE', ARGV[1]..'updated', '-inf', '('..ARGV[2])
for _, id in ipairs(ids) do
  local k = ARGV[1]..'rec:'..id
  local o = redis.call('HGET', k, 'owner')
  redis.call('DEL', k)
  redis.call('ZREM', ARGV[1]..'updated', id)
  if o then redis.call('SREM', ARGV[1]..'owner:'..o, id) end
end
return #ids)";

struct ReplyDeleter {
  void operator()(redisReply* r) const { freeReplyObject(r); }
};
using Reply = std::unique_ptr<redisReply, ReplyDeleter>;

int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int64_t ToInt(const std::string& s) {
  try {
    return std::stoll(s);
  } catch (const std::exception&) {
    return 0;
  }
}

class RedisStore final : public RecordStore {
 public:
  explicit RedisStore(vesk::RedisAddress address) : address_(std::move(address)) {}
  ~RedisStore() override {
    if (ctx_) redisFree(ctx_);
  }

  bool Connect(std::string* error) {
    if (ctx_) redisFree(ctx_);
    ctx_ = nullptr;
    const timeval tv{1, 0};
    redisContext* c = redisConnectWithTimeout(address_.host.c_str(), address_.port, tv);
    auto fail = [&](const std::string& why) {
      if (error) *error = why;
      if (c) redisFree(c);
      return false;
    };
    if (!c) return fail("cannot allocate a Redis context");
    if (c->err)
      return fail("cannot reach Redis at " + address_.host + ":" + std::to_string(address_.port) + ": " + c->errstr);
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

  std::optional<HostRecord> Get(int64_t id) override {
    Reply r = Command({"HGETALL", Key("rec:", std::to_string(id))});
    if (!r || r->type != REDIS_REPLY_ARRAY || r->elements == 0) return std::nullopt;
    return Read(id, r.get());
  }
  bool Put(const HostRecord& r) override {
    Reply reply = Eval(kPutScript, {std::to_string(r.serverId), r.ipaddress, std::to_string(r.port),
                                    std::to_string(r.playerCount), std::to_string(r.maxPlayers), r.gameName, r.owner,
                                    std::to_string(r.updatedMs)});
    return reply && reply->type == REDIS_REPLY_INTEGER;
  }
  bool Remove(int64_t id) override {
    Reply r = Eval(kRemoveScript, {std::to_string(id)});
    return r && r->type == REDIS_REPLY_INTEGER && r->integer > 0;
  }
  int CountOwnedBy(const std::string& owner) override { return Integer({"SCARD", Key("owner:", owner)}); }
  int Count() override { return Integer({"ZCARD", Key("updated", "")}); }
  std::vector<HostRecord> List(size_t limit) override {
    std::vector<HostRecord> out;
    if (limit == 0) return out;
    Reply ids = Command({"ZRANGE", Key("updated", ""), "0", std::to_string(limit - 1)});
    if (!ids || ids->type != REDIS_REPLY_ARRAY) return out;
    // One round trip for all the records.
    std::vector<int64_t> wanted;
    for (size_t i = 0; i < ids->elements; ++i) {
      if (ids->element[i]->type != REDIS_REPLY_STRING) continue;
      const std::string id(ids->element[i]->str, ids->element[i]->len);
      wanted.push_back(ToInt(id));
      const std::string key = Key("rec:", id);
      const char* argv[] = {"HGETALL", key.c_str()};
      const size_t lens[] = {7, key.size()};
      redisAppendCommandArgv(ctx_, 2, argv, lens);
    }
    for (int64_t id : wanted) {
      void* raw = nullptr;
      if (redisGetReply(ctx_, &raw) != REDIS_OK) {
        Lost();
        return {};
      }
      Reply r(static_cast<redisReply*>(raw));
      if (r->type == REDIS_REPLY_ARRAY && r->elements > 0) out.push_back(Read(id, r.get()));
    }
    std::sort(out.begin(), out.end(), [](const HostRecord& a, const HostRecord& b) { return a.serverId < b.serverId; });
    return out;
  }
  int RemoveOlderThan(int64_t cutoffMs) override {
    Reply r = Eval(kExpireScript, {std::to_string(cutoffMs)});
    return r && r->type == REDIS_REPLY_INTEGER ? static_cast<int>(r->integer) : 0;
  }

 private:
  static std::string Key(const char* kind, const std::string& name) { return std::string(kPrefix) + kind + name; }

  static HostRecord Read(int64_t id, const redisReply* r) {
    HostRecord h;
    h.serverId = id;
    for (size_t i = 0; i + 1 < r->elements; i += 2) {
      const std::string k(r->element[i]->str, r->element[i]->len);
      const std::string v(r->element[i + 1]->str, r->element[i + 1]->len);
      if (k == "ipaddress") h.ipaddress = v;
      else if (k == "port") h.port = static_cast<int>(ToInt(v));
      else if (k == "playerCount") h.playerCount = static_cast<int>(ToInt(v));
      else if (k == "maxPlayers") h.maxPlayers = static_cast<int>(ToInt(v));
      else if (k == "gameName") h.gameName = v;
      else if (k == "owner") h.owner = v;
      else if (k == "updatedMs") h.updatedMs = ToInt(v);
    }
    return h;
  }

  bool Ensure() {
    if (ctx_ && !ctx_->err) return true;
    const int64_t now = SteadyMs();
    if (now < retryAfterMs_) return false;
    std::string error;
    if (Connect(&error)) {
      if (warned_) Log::Info("master record store reachable again redis={0}:{1}", address_.host, address_.port);
      warned_ = false;
      return true;
    }
    retryAfterMs_ = now + 1000;
    if (!warned_) Log::Warning("master record store unavailable: {0}", error);
    warned_ = true;
    return false;
  }

  void Lost() {
    Log::Warning("master record store: Redis connection lost ({0})", ctx_ ? ctx_->errstr : "?");
    if (ctx_) redisFree(ctx_);
    ctx_ = nullptr;
    warned_ = true;
  }

  Reply Command(const std::vector<std::string>& args) {
    if (!Ensure()) return nullptr;
    std::vector<const char*> argv;
    std::vector<size_t> lens;
    for (const std::string& a : args) {
      argv.push_back(a.data());
      lens.push_back(a.size());
    }
    Reply r(static_cast<redisReply*>(redisCommandArgv(ctx_, static_cast<int>(argv.size()), argv.data(), lens.data())));
    if (!r) {
      Lost();
      return nullptr;
    }
    if (r->type == REDIS_REPLY_ERROR) {
      Log::Warning("master record store: {0}", std::string(r->str, r->len));
      return nullptr;
    }
    return r;
  }

  Reply Eval(const char* script, std::vector<std::string> args) {
    std::vector<std::string> all = {"EVAL", script, "0", kPrefix};
    for (std::string& a : args) all.push_back(std::move(a));
    return Command(all);
  }

  int Integer(const std::vector<std::string>& args) {
    Reply r = Command(args);
    return r && r->type == REDIS_REPLY_INTEGER ? static_cast<int>(r->integer) : 0;
  }

  vesk::RedisAddress address_;
  redisContext* ctx_ = nullptr;
  int64_t retryAfterMs_ = 0;
  bool warned_ = false;
};

}  // namespace

std::unique_ptr<RecordStore> OpenRedisStore(const std::string& url, std::string* error) {
  vesk::RedisAddress address;
  if (!vesk::ParseRedisUrl(url, address)) {
    if (error) *error = "redis must be redis://[:password@]host[:port][/db], not " + vesk::RedactRedisUrl(url);
    return nullptr;
  }
  auto store = std::make_unique<RedisStore>(address);
  if (!store->Connect(error)) return nullptr;
  return store;
}

}  // namespace zeph::master
