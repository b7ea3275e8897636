// VeskServer: the ENet front of the room logic. Runs one ENet host per worker thread (worker i
// listens on port + i, each below ENet's cap of 4095 peers); a room lives on one worker, and a
// client that joins a room elsewhere is redirected there. A stats line is logged every
// stats_interval_s; nodes heartbeat into the directory.
//
//   ServerConfig cfg;  cfg.port = 5055;
//   VeskServer server(cfg);
//   std::string error;
//   if (!server.Start(&error)) ...;   // binds and runs in the background
//   server.Stop();                    // members told, rooms closed, disconnects flushed
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "server/vesk/config.h"
#include "server/vesk/directory.h"
#include "server/vesk/stats.h"

namespace zeph::vesk {

struct ServerSnapshot {
  std::vector<NodeSnapshot> workers;
  NodeSnapshot total;  // summed
};

class VeskServer {
 public:
  explicit VeskServer(ServerConfig config);
  ~VeskServer();  // Stop() if still running
  VeskServer(const VeskServer&) = delete;
  VeskServer& operator=(const VeskServer&) = delete;

  // Binds every worker's port, reaches the directory and starts the threads. On failure
  // nothing keeps running and `error` says why (ExitCode tells the kind).
  enum class StartError { None, Config, Bind, Directory, Internal };
  bool Start(std::string* error = nullptr, StartError* kind = nullptr);
  // Graceful stop: every member is told (Closing), rooms leave the directory, and the
  // disconnects are flushed for up to `grace`.
  void Stop(const std::string& reason = "server shutting down",
            std::chrono::milliseconds grace = std::chrono::milliseconds(1000));
  // Stops at once without telling anyone or leaving the directory, as a crash would (tests).
  void Abandon();
  bool running() const;

  // Ports of the workers, worker 0 first (after Start).
  std::vector<uint16_t> ports() const;
  uint16_t port() const;
  // Sends one raw datagram from worker 0's socket (its port), outside the room protocol: the
  // burst a self-hosted game's host sends towards a joining player so that the player's
  // datagrams pass its router. Empty when sent, else the error. Any thread.
  std::string SendDatagram(const std::string& ipv4, uint16_t port, const std::vector<uint8_t>& data);
  const std::string& nodeName() const;
  const ServerConfig& config() const;

  // Counters and gauges, refreshed by each worker about every 100 ms (gauges every 500 ms).
  ServerSnapshot Snapshot() const;
  // The stats line as logged (also logged at Stop for the whole run).
  std::string StatsLine(const ServerSnapshot& now, const ServerSnapshot& before, double seconds) const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// Builds the directory a config asks for: Redis when redis_url is set, else in memory.
std::unique_ptr<Directory> MakeDirectory(const ServerConfig& config, std::string* error);

}  // namespace zeph::vesk
