// Batched input: ENet's reads of a socket are served from few recvmmsg calls, each datagram whole,
// in order and with its sender; one too large for any ENet peer is skipped. Loopback only.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "server/vesk/recv_batch.h"
#include "tests/server/vesk/loopback_udp.h"

namespace zeph::vesk::test {
namespace {

std::vector<uint8_t> Pattern(size_t size, int seed) { return test::Pattern(size, seed, 13, 5); }

// What ENet's protocol does: read into its one MTU-sized buffer until nothing is left.
std::vector<std::pair<std::vector<uint8_t>, ENetAddress>> ReadLikeEnet(int fd) {
  std::vector<std::pair<std::vector<uint8_t>, ENetAddress>> out;
  std::vector<uint8_t> buf(ENET_PROTOCOL_MAXIMUM_MTU);
  for (;;) {
    ENetBuffer b{buf.data(), buf.size()};
    ENetAddress from{};
    const int n = enet_socket_receive(fd, &from, &b, 1);
    if (n <= 0) return out;
    out.emplace_back(std::vector<uint8_t>(buf.begin(), buf.begin() + n), from);
  }
}

void WaitReadable(int fd) {
  pollfd p{fd, POLLIN, 0};
  poll(&p, 1, 1000);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the rest of the burst lands
}

TEST(VeskRecvBatch, ReadsEveryDatagramInOrderWithItsSenderInFewCalls) {
  Udp server, a, b;
  RecvBatch batch(server.fd);
  // Sizes at the edges, from two senders alternating; one too large for ENet in the middle.
  const size_t sizes[] = {1, 2, 4, 1392, ENET_PROTOCOL_MAXIMUM_MTU, 5, 777, 3};
  std::vector<std::pair<std::vector<uint8_t>, uint16_t>> sent;
  for (int i = 0; i < 200; ++i) {
    const Udp& from = i % 2 ? b : a;
    if (i == 100) from.SendTo(server, Pattern(ENET_PROTOCOL_MAXIMUM_MTU + 1, i));
    sent.emplace_back(Pattern(sizes[i % 8], i), ntohs(from.addr.sin_port));
    from.SendTo(server, sent.back().first);
  }
  WaitReadable(server.fd);
  std::vector<std::pair<std::vector<uint8_t>, ENetAddress>> got;
  {
    RecvBatch::Scope scope(batch);
    got = ReadLikeEnet(server.fd);
    EXPECT_FALSE(batch.pending());
  }
  ASSERT_EQ(got.size(), sent.size());
  for (size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(got[i].first, sent[i].first) << "datagram " << i;
    EXPECT_EQ(got[i].second.port, sent[i].second) << "datagram " << i;
    EXPECT_EQ(got[i].second.host, htonl(INADDR_LOOPBACK));
  }
  EXPECT_EQ(batch.oversized(), 1u);
  EXPECT_EQ(batch.datagrams(), sent.size() + 1);
  EXPECT_LE(batch.calls(), (sent.size() + 1) / RecvBatch::kMaxDatagrams + 2) << "64 a call, and one that finds none";
}

TEST(VeskRecvBatch, OutsideAScopeOrForAnotherSocketReadsGoToEnet) {
  Udp server, other, from;
  RecvBatch batch(server.fd);
  from.SendTo(other, Pattern(10, 1));
  from.SendTo(server, Pattern(11, 2));
  WaitReadable(other.fd);
  {
    RecvBatch::Scope scope(batch);
    const auto o = ReadLikeEnet(other.fd);
    ASSERT_EQ(o.size(), 1u);
    EXPECT_EQ(o[0].first, Pattern(10, 1));
    EXPECT_EQ(batch.calls(), 0u) << "another socket is not the batch's";
  }
  const auto s = ReadLikeEnet(server.fd);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].first, Pattern(11, 2));
  EXPECT_EQ(batch.calls(), 0u) << "no scope open";
}

// ENet stops reading after 256 datagrams a service call; what the batch took stays for the next.
TEST(VeskRecvBatch, DatagramsTakenButNotReadWaitForTheNextRead) {
  Udp server, from;
  RecvBatch batch(server.fd);
  for (int i = 0; i < 10; ++i) from.SendTo(server, Pattern(20, i));
  WaitReadable(server.fd);
  RecvBatch::Scope scope(batch);
  std::vector<uint8_t> buf(ENET_PROTOCOL_MAXIMUM_MTU);
  ENetBuffer b{buf.data(), buf.size()};
  ASSERT_EQ(enet_socket_receive(server.fd, nullptr, &b, 1), 20);
  EXPECT_TRUE(batch.pending());
  pollfd p{server.fd, POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 0), 0) << "the socket itself looks empty";
  const auto rest = ReadLikeEnet(server.fd);
  ASSERT_EQ(rest.size(), 9u);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(rest[static_cast<size_t>(i)].first, Pattern(20, i + 1));
}

// While draining held input the host's peer slots are there for ENet's reads only: the send
// pass that follows a drained read walks none, and the slots come back afterwards.
TEST(VeskRecvBatch, ReadOnlyLendsThePeerSlotsToReadsAlone) {
  ENetAddress any{};
  enet_address_set_host_ip(&any, "127.0.0.1");
  ENetHost* host = enet_host_create(&any, 8, 2, 0, 0);
  ASSERT_NE(host, nullptr);
  ENetAddress bound{};
  enet_socket_get_address(host->socket, &bound);
  Udp from, to;
  to.addr.sin_port = htons(bound.port);
  for (int i = 0; i < 3; ++i) from.SendTo(to, Pattern(12, i));
  WaitReadable(host->socket);
  RecvBatch batch(host->socket);
  RecvBatch::Scope scope(batch);
  batch.BeginReadOnly(host, 8);
  EXPECT_EQ(host->peerCount, 0u) << "the send pass before the reads walks nothing";
  std::vector<uint8_t> buf(ENET_PROTOCOL_MAXIMUM_MTU);
  ENetBuffer b{buf.data(), buf.size()};
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(enet_socket_receive(host->socket, nullptr, &b, 1), 12);
    EXPECT_EQ(host->peerCount, 8u) << "a datagram is checked against every walked slot";
  }
  EXPECT_EQ(enet_socket_receive(host->socket, nullptr, &b, 1), 0);
  EXPECT_EQ(host->peerCount, 0u) << "drained: the send pass after the reads walks nothing";
  batch.EndReadOnly();
  EXPECT_EQ(host->peerCount, 8u);
  EXPECT_EQ(enet_socket_receive(host->socket, nullptr, &b, 1), 0);
  EXPECT_EQ(host->peerCount, 8u) << "outside a read-only service nothing is lent";
  enet_host_destroy(host);
}

}  // namespace
}  // namespace zeph::vesk::test
