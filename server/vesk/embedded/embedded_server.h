// The embedded vesk server: a room server inside the game's own process, on a loopback address,
// so online play works on one machine with nothing else running. The ENet transport asks for
// it (through the starter installed here) when its configured address is the local default and
// nothing answers there.
//
//   zeph::vesk::InstallEmbeddedServer();   // at start-up of the game program
#pragma once

#include <cstdint>
#include <string>

#include "platform/net/enet/enet_transport.h"

namespace zeph::vesk {

// Starts a server on request.host:port serving request.gameVersion, or finds the one this
// process already runs there. Loopback addresses only. False with a reason (port taken, ...).
bool StartEmbeddedServer(const LocalServerRequest& request, std::string* error = nullptr);
// True when this process runs an embedded server on that port.
bool EmbeddedServerRunning(uint16_t port);
// Stops every embedded server (members are told); also done at exit.
void StopEmbeddedServers();

// Makes the ENet transport NetService's default and StartEmbeddedServer its local starter.
void InstallEmbeddedServer();

}  // namespace zeph::vesk
