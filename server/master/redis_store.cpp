// The server records in Redis (see record_store.h for the keys). One connection, used by the
// I/O thread only; a lost connection is tried again at most once a second, and meanwhile reads
// find nothing and writes report that nothing was stored.
#include <hiredis.h>

#include <algorithm>
#include <memory>

#include "server/master/record_store.h"
#include "server/redis/redis_connection.h"

namespace zeph::master {
namespace {

// Eval puts this in front of the arguments, so the scripts and Key() build the same key names.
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

// ARGV: as kPutScript, then perOwner, records. Returns 1 stored, -1 another owner's record,
// -2 the owner's cap reached, -3 the list full.
constexpr const char* kRegisterScript = R"(
local k = ARGV[1]..'rec:'..ARGV[2]
local old = redis.call('HGET', k, 'owner')
if old then
  if old ~= ARGV[8] then return -1 end
else
  if redis.call('SCARD', ARGV[1]..'owner:'..ARGV[8]) >= tonumber(ARGV[10]) then return -2 end
  if redis.call('ZCARD', ARGV[1]..'updated') >= tonumber(ARGV[11]) then return -3 end
end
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

using redis::Reply;

// Text that does not start with a number, or is out of range, reads as 0, so a damaged field in
// Redis cannot throw into the caller.
int64_t ToInt(const std::string& s) {
  try {
    return std::stoll(s);
  } catch (const std::exception&) {
    return 0;
  }
}

// A record lives in three places: its hash, the sorted set that gives its age and the total count,
// and its owner's set, which gives the count per owner. Changes go through scripts, which Redis
// runs without other commands in between, so the three stay in step.
class RedisStore final : public RecordStore {
 public:
  explicit RedisStore(redis::RedisAddress address) : conn_(std::move(address), "master record store") {}

  bool Connect(std::string* error) { return conn_.Connect(error); }

  std::optional<HostRecord> Get(int64_t id) override {
    Reply r = Command({"HGETALL", Key("rec:", std::to_string(id))});
    // HGETALL on a missing key answers with an empty array, not with nil, so no elements means no
    // record.
    if (!r || r->type != REDIS_REPLY_ARRAY || r->elements == 0) return std::nullopt;
    return Read(id, r.get());
  }
  // Checks neither owner nor caps. If the record had another owner, the script takes the id out of
  // that owner's set first, so it is not counted twice.
  bool Put(const HostRecord& r) override {
    Reply reply = Eval(kPutScript, {std::to_string(r.serverId), r.ipaddress, std::to_string(r.port),
                                    std::to_string(r.playerCount), std::to_string(r.maxPlayers), r.gameName, r.owner,
                                    std::to_string(r.updatedMs)});
    return reply && reply->type == REDIS_REPLY_INTEGER;
  }
  // The caps apply to new ids only. With perOwner 4, an owner of four records can still register
  // one of those again, while a fifth id gives OwnerFull. The owner's cap is tested before the
  // store's, so OwnerFull is the answer when both are reached.
  PutResult Register(const HostRecord& r, int perOwner, int records) override {
    Reply reply = Eval(kRegisterScript, {std::to_string(r.serverId), r.ipaddress, std::to_string(r.port),
                                         std::to_string(r.playerCount), std::to_string(r.maxPlayers), r.gameName,
                                         r.owner, std::to_string(r.updatedMs), std::to_string(perOwner),
                                         std::to_string(records)});
    // Covers both no answer at all and an error answer from the script.
    if (!reply || reply->type != REDIS_REPLY_INTEGER) return PutResult::Unreachable;
    switch (reply->integer) {
      case 1: return PutResult::Stored;
      case -1: return PutResult::OtherOwner;
      case -2: return PutResult::OwnerFull;
      case -3: return PutResult::StoreFull;
      default: return PutResult::Unreachable;
    }
  }
  // False both when the record did not exist and when Redis did not answer.
  bool Remove(int64_t id) override {
    Reply r = Eval(kRemoveScript, {std::to_string(id)});
    return r && r->type == REDIS_REPLY_INTEGER && r->integer > 0;
  }
  // A failed call counts as 0 here and in Count, so 0 does not prove that there are no records.
  int CountOwnedBy(const std::string& owner) override { return Integer({"SCARD", Key("owner:", owner)}); }
  int Count() override { return Integer({"ZCARD", Key("updated", "")}); }
  std::vector<HostRecord> List(size_t limit) override {
    std::vector<HostRecord> out;
    // ZRANGE takes an inclusive last index, so the limit becomes limit - 1, which would wrap round
    // for 0.
    if (limit == 0) return out;
    Reply ids = Command({"ZRANGE", Key("updated", ""), "0", std::to_string(limit - 1)});
    if (!ids || ids->type != REDIS_REPLY_ARRAY) return out;
    // One round trip for all the records.
    std::vector<int64_t> wanted;
    for (size_t i = 0; i < ids->elements; ++i) {
      // A skipped element adds neither an id nor a command, so wanted has one entry for each
      // queued command.
      if (ids->element[i]->type != REDIS_REPLY_STRING) continue;
      const std::string id(ids->element[i]->str, ids->element[i]->len);
      wanted.push_back(ToInt(id));
      const std::string key = Key("rec:", id);
      const char* argv[] = {"HGETALL", key.c_str()};
      const size_t lens[] = {7, key.size()};
      redisAppendCommandArgv(conn_.context(), 2, argv, lens);
    }
    // Answers come back in the order the commands were queued, which pairs each with its id.
    for (int64_t id : wanted) {
      void* raw = nullptr;
      if (redisGetReply(conn_.context(), &raw) != REDIS_OK) {
        conn_.Lost();
        // The records read so far are dropped too: the caller gets an empty list and not part of
        // one.
        return {};
      }
      Reply r(static_cast<redisReply*>(raw));
      // A record removed between the two round trips answers with an empty array and is left out.
      if (r->type == REDIS_REPLY_ARRAY && r->elements > 0) out.push_back(Read(id, r.get()));
    }
    // The sorted set gives the ids by time of last update, so the order by id has to be made here.
    std::sort(out.begin(), out.end(), [](const HostRecord& a, const HostRecord& b) { return a.serverId < b.serverId; });
    return out;
  }
  // The bound in the script is exclusive: with a cutoff of 1000, a record updated at 999 goes and
  // one updated at 1000 stays.
  int RemoveOlderThan(int64_t cutoffMs) override {
    Reply r = Eval(kExpireScript, {std::to_string(cutoffMs)});
    return r && r->type == REDIS_REPLY_INTEGER ? static_cast<int>(r->integer) : 0;
  }

 private:
  static std::string Key(const char* kind, const std::string& name) { return std::string(kPrefix) + kind + name; }

  // HGETALL gives names and values in turn, hence the step of two. Unknown names are ignored and
  // absent ones keep the default of HostRecord. The id is not a field of the hash, so the caller
  // supplies it.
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

  Reply Command(const std::vector<std::string>& args) { return conn_.Command(args); }
  // The arguments are taken by value because the prefix is inserted in front: the caller's first
  // argument is ARGV[2] in the script.
  Reply Eval(const char* script, std::vector<std::string> args) {
    args.insert(args.begin(), kPrefix);
    return conn_.Eval(script, args);
  }

  int Integer(const std::vector<std::string>& args) {
    Reply r = Command(args);
    return r && r->type == REDIS_REPLY_INTEGER ? static_cast<int>(r->integer) : 0;
  }

  redis::RedisConnection conn_;
};

}  // namespace

std::unique_ptr<RecordStore> OpenRedisStore(const std::string& url, std::string* error) {
  redis::RedisAddress address;
  if (!redis::ParseRedisUrl(url, address)) {
    // The URL may contain a password, so it goes through RedactRedisUrl before it enters the
    // message.
    if (error) *error = "redis must be redis://[:password@]host[:port][/db], not " + redis::RedactRedisUrl(url);
    return nullptr;
  }
  auto store = std::make_unique<RedisStore>(address);
  // Redis must answer at start. The store is handed out only after a first successful connect.
  if (!store->Connect(error)) return nullptr;
  return store;
}

}  // namespace zeph::master
