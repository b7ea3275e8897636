/*
 * Blocking IPv4 socket code for sending datagrams and finding addresses. Two private helpers do
 * the shared work: one turns a host name into dotted addresses, the other opens a socket bound to
 * a local port, and both hand failures back as text. SendUdp works on the caller's thread, while
 * StunQuery and LookupHost each start a detached thread that keeps its own copies of the arguments
 * and posts the outcome to the queue.
 */
#include "platform/web/udp.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <stdexcept>
#include <thread>

#include "platform/net/stun/stun.h"

namespace zeph::web {
namespace {

// Keeps the resolver's order, since callers take the front entry, and drops repeats. `error` may
// be null; otherwise it is written only when the result is empty.
std::vector<std::string> Ipv4Of(const std::string& name, std::string* error) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* res = nullptr;
  std::vector<std::string> out;
  if (const int rc = getaddrinfo(name.c_str(), nullptr, &hints, &res); rc != 0) {
    if (error) *error = gai_strerror(rc);
    return out;
  }
  for (addrinfo* a = res; a; a = a->ai_next) {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr, text, sizeof text);
    if (std::find(out.begin(), out.end(), text) == out.end()) out.emplace_back(text);
  }
  freeaddrinfo(res);
  if (out.empty() && error) *error = "no IPv4 address";
  return out;
}

// Hands over an open descriptor that the caller must close, or -1 with `error` filled; `error`
// must not be null. The zeroed local address means every interface, and port 0 lets the kernel
// pick a port.
int BoundSocket(uint16_t port, std::string* error) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *error = std::string("socket: ") + std::strerror(errno);
    return -1;
  }
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(port);
  if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    *error = "bind to port " + std::to_string(port) + ": " + std::strerror(errno);
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

std::string SendUdp(uint16_t srcPort, const std::string& dstIp, uint16_t dstPort, const std::vector<uint8_t>& data) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(dstPort);
  if (inet_pton(AF_INET, dstIp.c_str(), &to.sin_addr) != 1) return "not an IPv4 address: " + dstIp;
  std::string error;
  const int fd = BoundSocket(srcPort, &error);
  if (fd < 0) return error;
  if (sendto(fd, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0)
    error = std::string("sendto: ") + std::strerror(errno);
  // The error text is built before this call because close may change errno.
  close(fd);
  return error;
}

void StunQuery(QueuePtr queue, uint16_t localPort, std::string host, uint16_t port, int tries, int waitMs,
               std::function<void(const StunResult&)> done) {
  std::thread([=, done = std::move(done)] {
    StunResult r;
    // Copies `r` at the moment of the call, so its fields must be final by then; each way out of
    // the thread calls it once.
    auto finish = [&] { queue->Post([done, r] { done(r); }); };
    const auto ips = Ipv4Of(host, &r.error);
    if (ips.empty()) {
      r.error = "cannot look up " + host + ": " + r.error;
      return finish();
    }
    const int fd = BoundSocket(localPort, &r.error);
    if (fd < 0) return finish();
    sockaddr_in local{};
    socklen_t len = sizeof local;
    // With localPort 0 the kernel picked the port in bind, so the real number is read back from
    // the socket.
    getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len);
    r.localPort = ntohs(local.sin_port);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    inet_pton(AF_INET, ips.front().c_str(), &to.sin_addr);
    stun::TransactionId id;
    std::random_device rd;
    for (uint8_t& b : id) b = static_cast<uint8_t>(rd());
    // One random id serves all tries, so a late answer to the first request still counts during
    // the second.
    const auto request = stun::BindingRequest(id);
    r.error = "no STUN answer from " + host + ":" + std::to_string(port);
    for (int i = 0; i < std::max(1, tries); ++i) {
      sendto(fd, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
      pollfd p{fd, POLLIN, 0};
      // An ignored datagram leads back to poll; a wait with nothing to read moves on to the next
      // send. With 3 tries, 500 ms and total silence the query gives up after about 1.5 s.
      while (poll(&p, 1, waitMs) > 0) {
        uint8_t buf[600];
        sockaddr_in from{};
        socklen_t fromLen = sizeof from;
        const ssize_t n = recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
        // Only the server's own answer to this transaction counts.
        if (n <= 0 || from.sin_addr.s_addr != to.sin_addr.s_addr || from.sin_port != to.sin_port) continue;
        if (const auto m = stun::ParseBindingResponse(buf, static_cast<size_t>(n), id)) {
          in_addr a{htonl(m->ipv4)};
          char text[INET_ADDRSTRLEN] = {};
          inet_ntop(AF_INET, &a, text, sizeof text);
          r.error.clear();
          r.publicIp = text;
          r.publicPort = m->port;
          close(fd);
          return finish();
        }
      }
    }
    close(fd);
    finish();
  }).detach();
}

void LookupHost(QueuePtr queue, std::string name, std::function<void(std::vector<std::string>, std::string)> done) {
  std::thread([queue, name = std::move(name), done = std::move(done)] {
    std::string error;
    auto ips = Ipv4Of(name, &error);
    queue->Post([done, ips = std::move(ips), error] { done(ips, error); });
  }).detach();
}

std::string GetLocalIPAddress() {
  char name[256] = {};
  // The last byte stays zero, so a name cut to fit is still terminated. Look-up errors are
  // dropped: both failures end in the one exception below.
  if (gethostname(name, sizeof name - 1) == 0) {
    const auto ips = Ipv4Of(name, nullptr);
    if (!ips.empty()) return ips.front();
  }
  throw std::runtime_error("No network adapters with an IPv4 address in the system!");
}

}  // namespace zeph::web
