// A UDP probe for the hole-punching test, run inside the test's network namespaces:
//   zeph_udp_probe send SRCPORT DSTIP DSTPORT TEXT   one datagram from SRCPORT
//   zeph_udp_probe listen PORT MS                    prints "got TEXT from IP:PORT" for each
//                                                    datagram that arrives within MS, then exits
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Binds first, so that a sent datagram leaves from the chosen port and a listener receives on any
// local address. Failure ends the process with status 2, so callers need no check; they own and
// close the descriptor.
int Bound(int port) {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  const int one = 1;
  // This has to come before bind to have any effect on it.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    std::perror("bind");
    std::exit(2);
  }
  return fd;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "send" && argc == 6) {
    const int fd = Bound(std::atoi(argv[2]));
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(std::atoi(argv[4])));
    // Accepts a dotted IPv4 address only; a host name is not resolved and ends in status 2.
    if (inet_pton(AF_INET, argv[3], &to.sin_addr) != 1) return 2;
    const ssize_t n = sendto(fd, argv[5], std::strlen(argv[5]), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    close(fd);
    // Zero means the kernel took the datagram, not that it arrived.
    return n < 0 ? 1 : 0;
  }
  if (mode == "listen" && argc == 4) {
    const int fd = Bound(std::atoi(argv[2]));
    std::printf("listening\n");
    // Output to a pipe is block-buffered, so without the flush a waiting script would not see the
    // line. By now the port is bound, and datagrams queue.
    std::fflush(stdout);
    // The deadline is fixed once, so arriving datagrams do not extend it.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::atoi(argv[3]));
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
      if (left <= 0) break;
      pollfd p{fd, POLLIN, 0};
      // Timeouts and interruptions both go back to recompute the time left.
      if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      char buf[512];
      sockaddr_in from{};
      socklen_t len = sizeof from;
      const ssize_t n = recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
      if (n < 0) continue;
      char ip[INET_ADDRSTRLEN];
      inet_ntop(AF_INET, &from.sin_addr, ip, sizeof ip);
      // The buffer has no terminating zero, so the precision bounds the print.
      std::printf("got %.*s from %s:%d\n", static_cast<int>(n), buf, ip, ntohs(from.sin_port));
      std::fflush(stdout);
    }
    close(fd);
    return 0;
  }
  std::fprintf(stderr, "usage: zeph_udp_probe send SRCPORT DSTIP DSTPORT TEXT | listen PORT MS\n");
  return 2;
}
