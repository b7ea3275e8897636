// Settings of a vesk-server process. Every field is also a command-line flag and a key of the
// config file, spelt as the flag without "--" (max-rooms = 5000); docs/vesk-server.md lists
// them with their defaults.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/net/wire/master_keys.h"

namespace zeph::vesk {

struct ServerConfig {
  // Network. Worker i listens on port + i (port 0: each worker takes a free port).
  std::string bindAddress = "0.0.0.0";
  uint16_t port = 5055;
  std::string publicHost = "127.0.0.1";  // address redirected clients and other nodes use
  int workers = 0;                       // 0: one per usable core, and enough for max_players
  int maxPeersPerWorker = 4000;          // below ENet's own cap of 4095 per host
  int maxPeersPerIp = 64;                // per worker, counting half-open ones (0: no limit)
  int reservedPeers = 256;               // free slots half-open connections may not hold
  uint32_t halfOpenTimeoutMs = 1000;     // a connect never acknowledged is dropped after this
  uint32_t socketBufferBytes = 4 * 1024 * 1024;  // UDP receive and send buffers per worker
  std::string nodeName;                  // empty: a random name

  // Handshake: the game versions served.
  std::vector<std::string> gameVersions = {"1014"};

  // Rooms and players.
  int maxPlayersPerRoom = 16;  // the largest maxPlayers a room may ask for
  int maxRooms = 5000;         // per process
  int maxPlayers = 10000;      // connected players per process
  int playerTtlMs = 10000;     // default rejoin window of an inactive player
  int emptyRoomTtlMs = 5000;   // default life of a room without players
  int maxTtlMs = 300000;       // the largest ttl a room may ask for

  // Caps.
  uint32_t maxMessageBytes = 64 * 1024;
  // Per peer and second, each kind counted on its own; the excess is dropped. The call and
  // stream caps are six times what the master client of a measured full match sends (6 players,
  // 20 computer ships with 3 turrets, every ship firing: 38 calls and 10 stream messages a
  // second; docs/vesk-server.md).
  uint32_t maxEventsPerSecond = 200;          // messages other than streams and calls
  uint32_t maxCallsPerSecond = 240;           // remote calls, each call of a batch counted
  uint32_t maxStreamMessagesPerSecond = 60;   // Stream messages
  uint32_t rateStrikes = 3;                   // consecutive seconds with drops (of any kind) before a kick
  uint32_t maxBufferedBytes = 256 * 1024;  // per room
  uint32_t maxBufferedEntries = 4096;      // per room
  uint32_t maxPlayerPropertyBytes = 8 * 1024;
  // Refuse changes of the game's room-player properties that do not read (room_player_rules.h).
  bool checkRoomPlayerProperties = true;
  uint32_t maxRoomPropertyBytes = 16 * 1024;
  // Room properties only the master client may change (platform/net/wire/master_keys.h); empty: any member.
  std::string masterRoomProperties = net::kDefaultMasterRoomProperties;

  // Time limits.
  uint32_t peerTimeoutMs = 3000;       // dead peers are dropped after about this long
  uint32_t handshakeTimeoutMs = 5000;  // a peer that sends no Hello is dropped
  uint32_t reservationTtlMs = 10000;   // a place reserved for a redirected client

  // Directory: in memory unless a Redis URL is given ("redis://host:port[/db]").
  std::string redisUrl;
  uint32_t heartbeatMs = 1000;
  uint32_t nodeTimeoutMs = 5000;  // a node silent this long is dropped from the directory

  // Output: under load a worker holds what it sends each peer up to this long, so ENet packs
  // it into fewer datagrams (0: always send at once).
  uint32_t maxSendDelayMs = 15;
  uint32_t minSendDelayMs = 0;  // a fixed send tick: output is always held at least this long
  bool pinWorkers = true;       // each worker on a core of its own, when there are enough
  bool batchSends = true;       // a worker hands each turn's datagrams to the kernel in one call
  bool mergeDatagrams = true;   // with batchSends: a turn's datagrams to one peer join while they fit its MTU
  bool batchReceives = true;    // a worker takes up to 64 waiting datagrams from the kernel in one call

  // Operation.
  uint32_t statsIntervalS = 10;
  bool logJoins = true;  // a log line per join and leave
};

// Empty when fine; otherwise what is wrong, naming the setting as its flag is spelt.
std::string Validate(const ServerConfig& c);

// Workers to run: the configured count, or enough for the usable cores and max_players.
int EffectiveWorkers(const ServerConfig& c);

}  // namespace zeph::vesk
