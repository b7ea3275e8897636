// UDP and address look-ups of self-hosted play: one datagram from a chosen local port, the STUN
// query for the public address of a local port, host-name look-up and the device's own IPv4
// address. The asynchronous ones run on a thread of their own and complete on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/web/main_queue.h"

namespace zeph::web {

// Sends one datagram from local port `srcPort` (0: any) to dstIp:dstPort and closes the socket,
// also when sending fails. Empty when sent; otherwise the error text.
std::string SendUdp(uint16_t srcPort, const std::string& dstIp, uint16_t dstPort, const std::vector<uint8_t>& data);

struct StunResult {
  std::string error;       // empty when the server answered
  std::string publicIp;    // dotted IPv4
  uint16_t publicPort = 0;
  uint16_t localPort = 0;  // the local port the query was sent from
};
// Asks the STUN server host:port for the public address of local UDP port `localPort`
// (0: any), trying `tries` times with `waitMs` between tries.
void StunQuery(QueuePtr queue, uint16_t localPort, std::string host, uint16_t port, int tries, int waitMs,
               std::function<void(const StunResult&)> done);

// The IPv4 addresses of a host name, dotted (empty and `error` set when there are none).
void LookupHost(QueuePtr queue, std::string name, std::function<void(std::vector<std::string>, std::string error)> done);

// The first IPv4 address among the addresses of this device's host name; throws
// std::runtime_error("No network adapters with an IPv4 address in the system!") without one.
std::string GetLocalIPAddress();

}  // namespace zeph::web
