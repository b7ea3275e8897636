// A redis-server process on a free loopback port for tests, with nothing written to disk.
#pragma once

#include <hiredis.h>

#include <csignal>
#include <map>
#include <string>
#include <thread>

#include "tests/server/vesk/process_support.h"

namespace zeph::vesk::test {

class Redis {
 public:
  // False when the program is not installed (the test skips) or does not answer. A port of 0
  // takes a free one.
  bool Start(uint16_t onPort = 0) {
    const std::string bin = FindOnPath("redis-server");
    if (bin.empty()) return false;
    port = onPort != 0 ? onPort : FreeLoopbackPort();
    if (!proc.Start(bin, {"--port", std::to_string(port), "--bind", "127.0.0.1", "--save", "", "--appendonly",
                          "no", "--protected-mode", "yes"}))
      return false;
    for (int i = 0; i < 250; ++i) {
      if (redisContext* c = redisConnect("127.0.0.1", port); c && !c->err) {
        redisFree(c);
        return true;
      } else if (c) {
        redisFree(c);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  void Stop() {
    proc.Signal(SIGTERM);
    if (!proc.Wait(std::chrono::seconds(3))) proc.Signal(SIGKILL);
  }
  ~Redis() { Stop(); }
  std::string Url() const { return "redis://127.0.0.1:" + std::to_string(port); }

  // HGETALL of a key, through a connection of its own.
  std::map<std::string, std::string> Hash(const std::string& key) {
    std::map<std::string, std::string> out;
    redisContext* c = redisConnect("127.0.0.1", port);
    if (!c || c->err) return out;
    auto* r = static_cast<redisReply*>(redisCommand(c, "HGETALL %s", key.c_str()));
    if (r && r->type == REDIS_REPLY_ARRAY)
      for (size_t i = 0; i + 1 < r->elements; i += 2)
        out[r->element[i]->str] = r->element[i + 1]->str;
    if (r) freeReplyObject(r);
    redisFree(c);
    return out;
  }
  // How many keys match a pattern.
  size_t Keys(const std::string& pattern) {
    size_t n = 0;
    redisContext* c = redisConnect("127.0.0.1", port);
    if (!c || c->err) return n;
    auto* r = static_cast<redisReply*>(redisCommand(c, "KEYS %s", pattern.c_str()));
    if (r && r->type == REDIS_REPLY_ARRAY) n = r->elements;
    if (r) freeReplyObject(r);
    redisFree(c);
    return n;
  }

  uint16_t port = 0;
  ChildProcess proc;
};

}  // namespace zeph::vesk::test
