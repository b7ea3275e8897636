// A Redis server's address, its URL form, and one connection to it that heals itself: a lost
// connection is tried again at most once a second, with one warning until it is back. An
// instance is used by one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct redisContext;
struct redisReply;

namespace zeph::redis {

struct RedisAddress {
  std::string host = "127.0.0.1";
  uint16_t port = 6379;
  int db = 0;
  std::string password;  // never logged
};

// "redis://[:password@]host[:port][/db]" or "host[:port]"; false when it does not parse.
bool ParseRedisUrl(const std::string& url, RedisAddress& out);
// The URL with any password masked, for logs.
std::string RedactRedisUrl(const std::string& url);

struct ReplyDeleter {
  void operator()(redisReply* r) const;
};
using Reply = std::unique_ptr<redisReply, ReplyDeleter>;

// The text of a string or status reply, else empty.
std::string Str(const redisReply* r);

class RedisConnection {
 public:
  // `user` names the connection's owner in log lines ("vesk directory").
  RedisConnection(RedisAddress address, std::string user);
  ~RedisConnection();
  RedisConnection(const RedisConnection&) = delete;
  RedisConnection& operator=(const RedisConnection&) = delete;

  // Connects now, dropping any earlier connection; false with a reason when Redis is not there.
  bool Connect(std::string* error);
  // True when connected, reconnecting first if the last try is a second old.
  bool Ensure();
  // Runs a command; null when the connection is down or lost, or Redis answers an error (logged).
  Reply Command(const std::vector<std::string>& args);
  // Runs a Lua script with string arguments and no keys; null as Command.
  Reply Eval(std::string_view script, const std::vector<std::string>& args);
  // Drops a connection found broken (logged); the next call reconnects.
  void Lost();

  // The live context for pipelined commands; null while down.
  redisContext* context() { return ctx_; }
  const RedisAddress& address() const { return address_; }

 private:
  Reply Run(const std::vector<std::string_view>& args, const char* errorLabel);

  RedisAddress address_;
  std::string user_;
  redisContext* ctx_ = nullptr;
  int64_t retryAfterMs_ = 0;
  bool warned_ = false;
};

}  // namespace zeph::redis
