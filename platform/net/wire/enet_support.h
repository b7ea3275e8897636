// Small helpers around ENet shared by the client connection and the server front.
#pragma once

#include <enet/enet.h>

#include <cstdint>
#include <string>

namespace zeph::net {

// Initialises ENet once per process (thread-safe); false if ENet could not start.
bool EnsureEnet();

// "a.b.c.d:port".
std::string FormatAddress(const ENetAddress& a);
// Resolves a host name or dotted address; false when it cannot be resolved.
bool ResolveAddress(const std::string& host, uint16_t port, ENetAddress& out);

// Dead-peer detection: ENet pings every `pingMs` and drops a peer whose reliable traffic stays
// unacknowledged for about timeoutMs.
void ConfigurePeerTimeout(ENetPeer* peer, uint32_t timeoutMs);
// ENet's own throttle drops unreliable packets when round trips grow; streams are already
// paced by their senders, so keep every packet.
void DisableUnreliableThrottle(ENetPeer* peer);

}  // namespace zeph::net
