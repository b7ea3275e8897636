// A room server this process runs for a self-hosted game, on an address other devices reach.
// platform/ never links server/: the program installs the starter (server/vesk/embedded,
// InstallEmbeddedServer()), and the game asks for a server through StartHostedServer.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zeph {

class HostedRoomServer {
 public:
  virtual ~HostedRoomServer() = default;  // stops the server; its members are told
  virtual uint16_t port() const = 0;
  // One raw datagram from the server's own port, outside the room protocol (the burst that
  // opens this device's router for a joining player). Empty when sent, else the error.
  virtual std::string SendDatagram(const std::string& ipv4, uint16_t port, const std::vector<uint8_t>& data) = 0;
};

struct HostedServerRequest {
  std::string bindAddress = "0.0.0.0";  // IPv4 address the server listens on
  uint16_t port = 0;                    // 0: any free port
  std::string gameVersion;
  int maxPlayers = 6;
};

using HostedServerStarter =
    std::function<std::unique_ptr<HostedRoomServer>(const HostedServerRequest& request, std::string* error)>;

// The process-wide starter (empty: self-hosted games cannot be hosted by this program).
void SetHostedServerStarter(HostedServerStarter starter);
// Null with `error` set when no starter is installed or the server could not start.
std::unique_ptr<HostedRoomServer> StartHostedServer(const HostedServerRequest& request, std::string* error);

}  // namespace zeph
