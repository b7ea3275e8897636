/*
 * Keeps one process-wide, mutex-guarded starter that the program installs and each request to host
 * a game then calls.
 */
#include "platform/net/enet/hosted_server.h"

#include <mutex>

namespace zeph {
namespace {
struct Slot {
  std::mutex mu;
  HostedServerStarter starter;
};
Slot& TheSlot() {
  static Slot slot;
  return slot;
}
}  // namespace

void SetHostedServerStarter(HostedServerStarter starter) {
  std::lock_guard lock(TheSlot().mu);
  TheSlot().starter = std::move(starter);
}

std::unique_ptr<HostedRoomServer> StartHostedServer(const HostedServerRequest& request, std::string* error) {
  // The call runs on a copy, after the lock is released, so a slow start never blocks
  // SetHostedServerStarter, and a starter that calls it cannot deadlock.
  HostedServerStarter starter;
  {
    std::lock_guard lock(TheSlot().mu);
    starter = TheSlot().starter;
  }
  if (!starter) {
    if (error) *error = "this program cannot host games (no room server built in)";
    return nullptr;
  }
  return starter(request, error);
}

}  // namespace zeph
