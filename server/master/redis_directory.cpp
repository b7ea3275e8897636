/*
 * Tells the master processes which of them hosts a game, and carries connect messages between
 * them. Hosting, Left and Refresh keep the host keys in Redis in step with hosted_, while Relay
 * looks a key up and publishes to the process it names. The listening thread receives what others
 * publish and passes it to the callback given to Start. It has a Redis connection of its own,
 * because a subscribed connection waits for messages and cannot serve the ordinary commands sent
 * through conn_.
 */
#include "server/master/redis_directory.h"

#include <hiredis.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <random>

#include "platform/core/log.h"

namespace zeph::master {
namespace {

constexpr const char* kSignalPrefix = "zmaster:signal:";

// Deletes the key only while it still names this channel (the game may have moved).
constexpr const char* kLeaveScript = R"(
if redis.call('GET', ARGV[1]) == ARGV[2] then return redis.call('DEL', ARGV[1]) end
return 0)";

// Sixteen hex digits, padded with zeros. The id holds no colon, so Relay can split a key's value
// at the first one.
std::string RandomProcessId() {
  std::random_device rd;
  const uint64_t v = (static_cast<uint64_t>(rd()) << 32) ^ rd();
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return buf;
}

// Nineteen digits at most: 9999999999999999999 is below 2^64, so stoull cannot overflow or throw
// here.
bool ParseUnsigned(const std::string& s, uint64_t* out) {
  if (s.empty() || s.size() > 19 || s.find_first_not_of("0123456789") != std::string::npos) return false;
  *out = std::stoull(s);
  return true;
}

}  // namespace

// address_ is declared before conn_ and so takes its copy before the argument is moved from.
// Listen needs that copy for its own connection.
RedisHostDirectory::RedisHostDirectory(redis::RedisAddress address, uint32_t keyTtlMs)
    : address_(address), keyTtlMs_(keyTtlMs), process_(RandomProcessId()),
      conn_(std::move(address), "master signalling") {}

RedisHostDirectory::~RedisHostDirectory() { Stop(); }

std::string RedisHostDirectory::HostKey(int64_t sid) const { return "zmaster:host:" + std::to_string(sid); }

// The callback is stored before the thread exists, so the listener can read it without a lock.
void RedisHostDirectory::Start(Deliver deliver) {
  deliver_ = std::move(deliver);
  listener_ = std::thread([this] { Listen(); });
}

// Waits for the listener, which looks at stop_ between polls of 200 ms. A second call finds
// nothing to join.
void RedisHostDirectory::Stop() {
  stop_ = true;
  if (listener_.joinable()) listener_.join();
}

void RedisHostDirectory::Hosting(int64_t sid, uint64_t channel) {
  hosted_[sid] = channel;
  conn_.Command({"SET", HostKey(sid), Value(channel), "PX", std::to_string(keyTtlMs_)});
}

void RedisHostDirectory::Left(int64_t sid, uint64_t channel) {
  const auto it = hosted_.find(sid);
  // The game may have been announced from another channel since. A late Left for the old channel
  // must not drop the new entry, and the script makes the same check on the key.
  if (it != hosted_.end() && it->second == channel) hosted_.erase(it);
  conn_.Eval(kLeaveScript, {HostKey(sid), Value(channel)});
}

// A value such as "00000000000000ab:7" means channel 7 of process 00000000000000ab. A missing key
// gives no colon and so false; a key naming this very process is also refused, since there is no
// other process to pass the text to.
bool RedisHostDirectory::Relay(int64_t sid, const std::string& text) {
  const redis::Reply where = conn_.Command({"GET", HostKey(sid)});
  const std::string value = redis::Str(where.get());
  const size_t colon = value.find(':');
  if (colon == std::string::npos) return false;
  const std::string process = value.substr(0, colon);
  uint64_t channel = 0;
  if (process == process_ || !ParseUnsigned(value.substr(colon + 1), &channel)) return false;
  // "<sid> <channel> <text>"; no subscriber means that process is gone.
  const redis::Reply sent = conn_.Command(
      {"PUBLISH", kSignalPrefix + process, std::to_string(sid) + " " + std::to_string(channel) + " " + text});
  return sent && sent->type == REDIS_REPLY_INTEGER && sent->integer > 0;
}

// Sends the SET commands in one batch and then reads the answers, so many games cost about one
// round trip. The two loops must run equally often: an answer left unread would be taken for that
// of the next command.
void RedisHostDirectory::Refresh() {
  if (hosted_.empty() || !conn_.Ensure()) return;
  redisContext* c = conn_.context();
  const std::string ttl = std::to_string(keyTtlMs_);
  for (const auto& [sid, channel] : hosted_) {
    const std::string key = HostKey(sid), value = Value(channel);
    const char* argv[] = {"SET", key.c_str(), value.c_str(), "PX", ttl.c_str()};
    const size_t lens[] = {3, key.size(), value.size(), 2, ttl.size()};
    redisAppendCommandArgv(c, 5, argv, lens);
  }
  for (size_t i = 0; i < hosted_.size(); ++i) {
    void* raw = nullptr;
    if (redisGetReply(c, &raw) != REDIS_OK) {
      conn_.Lost();
      return;
    }
    redis::Reply r(static_cast<redisReply*>(raw));
  }
}

void RedisHostDirectory::Listen() {
  redis::RedisConnection sub(address_, "master signalling listener");
  const std::string channel = kSignalPrefix + process_;
  bool subscribed = false;
  auto handle = [&](redisReply* r) {
    // ["message", channel, "<sid> <channel> <text>"]
    if (!r || r->type != REDIS_REPLY_ARRAY || r->elements != 3) return;
    if (redis::Str(r->element[0]) != "message") return;
    const std::string payload = redis::Str(r->element[2]);
    // For "42 7 connect:..." a is 2 and b is 4. The text is whatever follows the second space, so
    // it may hold spaces itself. The subscribe confirmation also has three elements and was
    // dropped above by its first word.
    const size_t a = payload.find(' ');
    const size_t b = a == std::string::npos ? a : payload.find(' ', a + 1);
    uint64_t sid = 0, ch = 0;
    if (b == std::string::npos || !ParseUnsigned(payload.substr(0, a), &sid) ||
        !ParseUnsigned(payload.substr(a + 1, b - a - 1), &ch))
      return;
    deliver_(static_cast<int64_t>(sid), ch, payload.substr(b + 1));
  };
  while (!stop_) {
    if (!subscribed) {
      if (!sub.Ensure() || !sub.Command({"SUBSCRIBE", channel})) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        continue;
      }
      subscribed = true;
    }
    redisContext* c = sub.context();
    void* raw = nullptr;
    // A message that came in with the subscribe answer, or behind the last one read, is already in
    // the client's buffer and would not wake poll.
    while (redisReaderGetReply(c->reader, &raw) == REDIS_OK && raw) {
      redis::Reply buffered(static_cast<redisReply*>(raw));
      handle(buffered.get());
      raw = nullptr;
    }
    pollfd p{c->fd, POLLIN, 0};
    if (poll(&p, 1, 200) <= 0) continue;  // woken at least five times a second to see stop_
    if (redisGetReply(c, &raw) != REDIS_OK) {
      // A new connection has no subscription, so the flag is cleared and the next round subscribes
      // again.
      sub.Lost();
      subscribed = false;
      continue;
    }
    redis::Reply first(static_cast<redisReply*>(raw));
    handle(first.get());
  }
}

}  // namespace zeph::master
