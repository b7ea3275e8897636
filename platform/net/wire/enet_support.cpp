#include "platform/net/wire/enet_support.h"

#include <algorithm>
#include <mutex>

namespace zeph::net {

bool EnsureEnet() {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] { ok = enet_initialize() == 0; });
  return ok;
}

std::string FormatAddress(const ENetAddress& a) {
  char ip[64] = {0};
  if (enet_address_get_host_ip(&a, ip, sizeof ip) != 0) return "?:" + std::to_string(a.port);
  return std::string(ip) + ":" + std::to_string(a.port);
}

bool ResolveAddress(const std::string& host, uint16_t port, ENetAddress& out) {
  out.port = port;
  if (enet_address_set_host_ip(&out, host.c_str()) == 0) return true;
  return enet_address_set_host(&out, host.c_str()) == 0;
}

void ConfigurePeerTimeout(ENetPeer* peer, uint32_t timeoutMs) {
  const uint32_t ping = std::clamp<uint32_t>(timeoutMs / 6, 100, 500);
  enet_peer_ping_interval(peer, ping);
  // Dropped once the oldest unacknowledged reliable command is older than the maximum, or
  // older than the minimum after many retries.
  const uint32_t maximum = timeoutMs > ping ? timeoutMs - ping : timeoutMs;
  enet_peer_timeout(peer, 0, std::max<uint32_t>(maximum / 2, 200), std::max<uint32_t>(maximum, 300));
}

void DisableUnreliableThrottle(ENetPeer* peer) {
  // Deceleration 0: the throttle never falls below its full value.
  enet_peer_throttle_configure(peer, ENET_PEER_PACKET_THROTTLE_INTERVAL,
                               ENET_PEER_PACKET_THROTTLE_ACCELERATION, 0);
}

}  // namespace zeph::net
