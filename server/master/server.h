// The zeph-master network front: HTTPS (REST under /api/servers) and the secure WebSocket
// signalling channel (path "/ws") on one TCP port, and a STUN binding responder on UDP. One I/O
// thread runs everything, so the store and the hub need no locks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "server/master/config.h"

namespace zeph::master {

class MasterServer {
 public:
  enum class StartError { None, Config, Bind, Store, Tls };
  explicit MasterServer(MasterConfig cfg);
  ~MasterServer();
  MasterServer(const MasterServer&) = delete;
  MasterServer& operator=(const MasterServer&) = delete;

  // Opens the store, loads the certificate, binds both ports and starts the I/O thread.
  bool Start(std::string* error, StartError* kind);
  void Stop();  // closes every channel and connection, joins the thread
  uint16_t port() const;
  uint16_t stunPort() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zeph::master
