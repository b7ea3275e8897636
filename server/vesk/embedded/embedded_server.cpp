/*
 * Runs room servers inside the current process, in two ways that both go through StartOneWorker.
 * StartEmbeddedServer serves a loopback address and keeps its servers in a process-wide registry,
 * keyed by the requested port, until StopEmbeddedServers or process exit. StartHosted serves the
 * address a host picked and hands ownership to the caller in a wrapper whose destruction stops the
 * server. InstallEmbeddedServer hooks both starters into the network layer, so it has to run
 * before either can be asked for.
 */
#include "server/vesk/embedded/embedded_server.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

#include "platform/core/log.h"
#include "platform/net/enet/hosted_server.h"
#include "server/vesk/server.h"

namespace zeph::vesk {
namespace {

// Lives as a function-local static, so its destructor runs at process exit; mu guards the map.
struct Registry {
  std::mutex mu;
  std::map<uint16_t, std::unique_ptr<VeskServer>> servers;
  ~Registry() {
    // Clients of other local processes hear that the server goes, instead of timing out.
    for (auto& [port, server] : servers) server->Stop("the game hosting this server quit", std::chrono::milliseconds(200));
  }
};

// A self-hosted game's server: one worker on the host's chosen address and port.
class HostedVeskServer final : public HostedRoomServer {
 public:
  explicit HostedVeskServer(std::unique_ptr<VeskServer> server) : server_(std::move(server)) {}
  ~HostedVeskServer() override { server_->Stop("the host ended the game", std::chrono::milliseconds(200)); }
  uint16_t port() const override { return server_->port(); }
  std::string SendDatagram(const std::string& ipv4, uint16_t port, const std::vector<uint8_t>& data) override {
    return server_->SendDatagram(ipv4, port, data);
  }

 private:
  std::unique_ptr<VeskServer> server_;
};

// Starts a single-worker server (no redirects between workers); null with the reason when it fails.
std::unique_ptr<VeskServer> StartOneWorker(ServerConfig cfg, const std::string& gameVersion, std::string* error) {
  cfg.workers = 1;
  // An empty version keeps the list ServerConfig starts with.
  if (!gameVersion.empty()) cfg.gameVersions = {gameVersion};
  cfg.statsIntervalS = 60;
  auto server = std::make_unique<VeskServer>(cfg);
  std::string why;
  if (!server->Start(&why)) {
    if (error) *error = why;
    return nullptr;
  }
  return server;
}

std::unique_ptr<HostedRoomServer> StartHosted(const HostedServerRequest& request, std::string* error) {
  ServerConfig cfg;
  cfg.bindAddress = request.bindAddress;
  // Never used for redirects with a single worker.
  cfg.publicHost = request.bindAddress == "0.0.0.0" ? "127.0.0.1" : request.bindAddress;
  cfg.port = request.port;
  // This caps connected sessions, not seats in the room: a 3-player game gets max(8, 6) = 8, a
  // 16-player game 32.
  cfg.maxPlayers = std::max(8, 2 * request.maxPlayers);  // room for players still leaving
  cfg.maxRooms = 1;
  // One worker: one port, the one the host's router was opened for.
  auto server = StartOneWorker(cfg, request.gameVersion, error);
  if (!server) return nullptr;
  Log::Info("Hosted game server listening on {0}:{1}", request.bindAddress, server->port());
  return std::make_unique<HostedVeskServer>(std::move(server));
}

Registry& Servers() {
  static Registry registry;
  return registry;
}

}  // namespace

bool StartEmbeddedServer(const LocalServerRequest& request, std::string* error) {
  // The comparison is on text, so a name such as localhost is refused too.
  if (request.host != "127.0.0.1" && request.host != "::1") {
    if (error) *error = "the embedded server only listens on a loopback address, not " + request.host;
    return false;
  }
  Registry& r = Servers();
  // Held until the new server is stored, so two callers asking for the same port cannot both start
  // one.
  std::lock_guard lock(r.mu);
  // An entry whose server has stopped running does not count; it is replaced below.
  if (auto it = r.servers.find(request.port); it != r.servers.end() && it->second->running()) return true;

  ServerConfig cfg;
  cfg.bindAddress = request.host;
  cfg.publicHost = request.host;
  cfg.port = request.port;
  cfg.maxPlayers = 64;
  cfg.maxRooms = 32;
  auto server = StartOneWorker(cfg, request.gameVersion, error);
  if (!server) return false;
  Log::Info("Embedded vesk server listening on {0}:{1} (game version {2})", request.host, server->port(),
            request.gameVersion);
  r.servers[request.port] = std::move(server);
  return true;
}

bool EmbeddedServerRunning(uint16_t port) {
  Registry& r = Servers();
  std::lock_guard lock(r.mu);
  auto it = r.servers.find(port);
  return it != r.servers.end() && it->second->running();
}

void StopEmbeddedServers() {
  Registry& r = Servers();
  // The servers are swapped out under the lock and stopped outside it, so other callers of the
  // registry do not wait for the shutdown. They are destroyed when this map goes out of scope.
  std::map<uint16_t, std::unique_ptr<VeskServer>> servers;
  {
    std::lock_guard lock(r.mu);
    servers.swap(r.servers);
  }
  for (auto& [port, server] : servers) server->Stop();
}

void InstallEmbeddedServer() {
  EnetTransport::Install();
  EnetTransport::SetLocalServerStarter(
      [](const LocalServerRequest& request, std::string* error) { return StartEmbeddedServer(request, error); });
  SetHostedServerStarter(StartHosted);
}

}  // namespace zeph::vesk
