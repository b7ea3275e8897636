// Settings of a zeph-master process. Every field is also a command-line flag and a key of the
// config file, spelt as the flag without "--" (record-ttl-ms = 60000); docs/zeph-master.md lists
// them with their defaults.
#pragma once

#include <cstdint>
#include <string>

namespace zeph::master {

struct MasterConfig {
  // Network: HTTPS and the secure WebSocket share one TCP port; STUN answers on a UDP port.
  std::string bindAddress = "0.0.0.0";
  uint16_t port = 8443;      // 0: any free port (logged at start)
  uint16_t stunPort = 3478;  // 0: any free port
  std::string certFile;      // PEM certificate chain of the TLS listener (required)
  std::string keyFile;       // PEM private key (required)

  // Server records: SQLite by default, Redis when a URL is given.
  std::string database = "zeph-master.sqlite";  // ":memory:" keeps nothing on disk
  std::string redisUrl;                         // redis://[:password@]host[:port][/db]
  uint32_t recordTtlMs = 60000;                 // a record the host stops updating expires after this

  // Caps.
  uint32_t maxHeaderBytes = 8 * 1024;
  uint32_t maxBodyBytes = 4 * 1024;
  uint32_t maxWsMessageBytes = 1024;
  uint32_t maxRequestsPerSecond = 20;  // per address, HTTP requests and channel messages together
  uint32_t requestBurst = 40;          // requests an address may send at once before the rate applies
  uint32_t maxRegistrationsPerAddress = 4;
  uint32_t maxConnectionsPerAddress = 32;
  uint32_t maxRecords = 100000;
  uint32_t maxChannels = 20000;  // signalling channels open at once
  uint32_t maxChannelErrors = 3;  // channel messages refused before the channel is closed
  uint32_t maxHostsPerChannel = 4;   // games one channel may announce as their host
  uint32_t channelIdleMs = 300000;   // a channel hosting nothing that sends nothing this long is closed
  uint32_t listCacheMs = 1000;       // the list reply is reused this long at most (other writers of a shared store)
  uint32_t requestTimeoutMs = 10000;  // TLS handshake and one HTTP request each

  // Operation.
  bool logRequests = true;
};

// Empty when fine; otherwise what is wrong, naming the setting as its flag is spelt.
std::string Validate(const MasterConfig& c);

}  // namespace zeph::master
