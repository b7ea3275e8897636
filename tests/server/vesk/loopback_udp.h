// A plain UDP socket on an ephemeral loopback port, and a byte pattern, for the batching tests.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zeph::vesk::test {

struct Udp {
  Udp() {
    fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    const int big = 4 << 20;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
  }
  ~Udp() { close(fd); }
  Udp(const Udp&) = delete;
  Udp& operator=(const Udp&) = delete;
  void SendTo(const Udp& to, const std::vector<uint8_t>& d) const {
    sendto(fd, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to.addr), sizeof to.addr);
  }
  // Every datagram that arrives within `ms` of the last one.
  std::vector<std::vector<uint8_t>> ReceiveAll(int ms = 200) const {
    std::vector<std::vector<uint8_t>> out;
    std::vector<uint8_t> buf(65536);
    pollfd p{fd, POLLIN, 0};
    while (poll(&p, 1, ms) > 0) {
      const ssize_t n = recv(fd, buf.data(), buf.size(), 0);
      if (n >= 0) out.emplace_back(buf.begin(), buf.begin() + n);
    }
    return out;
  }
  int fd;
  sockaddr_in addr{};
};

// Bytes that differ by position and by seed, so a datagram out of place or cut short shows.
inline std::vector<uint8_t> Pattern(size_t size, int seed, int seedStep = 31, int step = 7) {
  std::vector<uint8_t> v(size);
  for (size_t i = 0; i < size; ++i) v[i] = static_cast<uint8_t>(seed * seedStep + i * step);
  return v;
}

}  // namespace zeph::vesk::test
