// The hosts of games across several zeph-master processes sharing one Redis. Each process has a
// random id and listens on the pub/sub channel "zmaster:signal:<process>"; the key
// "zmaster:host:<sid>" names "<process>:<channel>" of the game's host. Keys live a few sweeps
// and are written again on every sweep, so a process that died leaves nothing lasting and a
// Redis that restarted empty learns the hosts again.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>

#include "server/master/api.h"
#include "server/redis/redis_connection.h"

namespace zeph::master {

class RedisHostDirectory final : public HostDirectory {
 public:
  // Called on the listening thread for each relayed message: the game, the host's channel
  // here, and the text for it.
  using Deliver = std::function<void(int64_t sid, uint64_t channel, std::string text)>;

  RedisHostDirectory(redis::RedisAddress address, uint32_t keyTtlMs);
  ~RedisHostDirectory() override;

  // Starts the listening thread (it connects and subscribes, again after every loss).
  void Start(Deliver deliver);
  void Stop();

  // Of the I/O thread.
  void Hosting(int64_t sid, uint64_t channel) override;
  void Left(int64_t sid, uint64_t channel) override;
  bool Relay(int64_t sid, const std::string& text) override;
  void Refresh();  // writes every host key of this process again
  const std::string& process() const { return process_; }

 private:
  void Listen();
  std::string HostKey(int64_t sid) const;
  std::string Value(uint64_t channel) const { return process_ + ":" + std::to_string(channel); }

  redis::RedisAddress address_;
  uint32_t keyTtlMs_;
  std::string process_;
  redis::RedisConnection conn_;
  std::unordered_map<int64_t, uint64_t> hosted_;  // games hosted here -> channel
  Deliver deliver_;
  std::atomic<bool> stop_{false};
  std::thread listener_;
};

}  // namespace zeph::master
