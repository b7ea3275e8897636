/*
 * Parses and masks Redis URLs and runs blocking hiredis commands over one connection. Command and
 * Eval both go through Run, which calls Ensure to get a usable context and Lost when a command
 * gets no reply. The context pointer, the retry time and the warning flag carry the connection
 * state between calls.
 */
#include "server/redis/redis_connection.h"

#include <hiredis.h>

#include <chrono>

#include "platform/core/log.h"

namespace zeph::redis {

namespace {
// A steady clock keeps the retry delay unaffected by changes to the system time.
int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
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
      // Allowing at most four digits keeps std::stoi from throwing; an empty part after the slash
      // leaves database 0.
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

void ReplyDeleter::operator()(redisReply* r) const {
  if (r) freeReplyObject(r);
}

// Copies by length, so zero bytes inside a value survive.
std::string Str(const redisReply* r) {
  if (r && (r->type == REDIS_REPLY_STRING || r->type == REDIS_REPLY_STATUS)) return std::string(r->str, r->len);
  return {};
}

RedisConnection::RedisConnection(RedisAddress address, std::string user)
    : address_(std::move(address)), user_(std::move(user)) {}

RedisConnection::~RedisConnection() {
  if (ctx_) redisFree(ctx_);
}

// The member context is set only after AUTH and SELECT succeed, so a non-null one is already
// authenticated and on the right database. The one-second timeout covers connecting and, through
// redisSetTimeout, later reads and writes.
bool RedisConnection::Connect(std::string* error) {
  if (ctx_) {
    redisFree(ctx_);
    ctx_ = nullptr;
  }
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
    // The %b format takes a pointer and a length, so spaces in the password do not split the
    // argument. AUTH comes first because a password-protected server refuses SELECT before it.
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

bool RedisConnection::Ensure() {
  // hiredis cannot reuse a context once its error is set, so such a context counts as down and
  // Connect replaces it.
  if (ctx_ && !ctx_->err) return true;
  const int64_t now = SteadyMs();
  if (now < retryAfterMs_) return false;
  std::string error;
  if (Connect(&error)) {
    if (warned_) Log::Info("{0} reachable again redis={1}:{2}", user_, address_.host, address_.port);
    warned_ = false;
    return true;
  }
  // Counted from the start of the attempt: one begun at 5000 that fails makes calls before 6000
  // return false without touching the network.
  retryAfterMs_ = now + 1000;
  if (!warned_) Log::Warning("{0} unavailable: {1}", user_, error);
  warned_ = true;
  return false;
}

void RedisConnection::Lost() {
  Log::Warning("{0}: Redis connection lost ({1})", user_, ctx_ ? ctx_->errstr : "?");
  if (ctx_) redisFree(ctx_);
  ctx_ = nullptr;
  // Marks the outage as already reported, so failed retries stay quiet and the next success in
  // Ensure logs the recovery.
  warned_ = true;
}

// The argument views are borrowed and must stay valid until the call returns. A null reply means
// the connection broke and drops it; an error reply leaves it open for the next command.
Reply RedisConnection::Run(const std::vector<std::string_view>& args, const char* errorLabel) {
  if (!Ensure()) return nullptr;
  std::vector<const char*> argv;
  std::vector<size_t> lens;
  argv.reserve(args.size());
  lens.reserve(args.size());
  for (std::string_view a : args) {
    argv.push_back(a.data());
    lens.push_back(a.size());
  }
  Reply r(static_cast<redisReply*>(redisCommandArgv(ctx_, static_cast<int>(argv.size()), argv.data(), lens.data())));
  if (!r) {
    Lost();
    return nullptr;
  }
  if (r->type == REDIS_REPLY_ERROR) {
    Log::Warning("{0}: {1}{2}", user_, errorLabel, std::string(r->str, r->len));
    return nullptr;
  }
  return r;
}

Reply RedisConnection::Command(const std::vector<std::string>& args) {
  return Run(std::vector<std::string_view>(args.begin(), args.end()), "");
}

Reply RedisConnection::Eval(std::string_view script, const std::vector<std::string>& args) {
  // The "0" is EVAL's key count, so the script sees the arguments as ARGV, starting at ARGV[1].
  std::vector<std::string_view> all = {"EVAL", script, "0"};
  all.insert(all.end(), args.begin(), args.end());
  return Run(all, "script error ");
}

}  // namespace zeph::redis
