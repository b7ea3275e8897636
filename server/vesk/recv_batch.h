#pragma once
// Batched datagram input for one ENet host: while a RecvBatch::Scope is open on a thread, ENet's
// reads from that host's socket are served from one recvmmsg call that takes up to 64 waiting
// datagrams at once, instead of one recvmsg each. ENet sees the same datagrams in the same order.
//
// Like SendBatch, this defines enet_socket_receive, which ENet's protocol calls through its PLT;
// outside an open scope, or for another socket, the call goes on to ENet's own function.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <enet/enet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace zeph::vesk {

class RecvBatch {
 public:
  static constexpr size_t kMaxDatagrams = 64;

  explicit RecvBatch(int socket);
  RecvBatch(const RecvBatch&) = delete;
  RecvBatch& operator=(const RecvBatch&) = delete;

  class Scope {
   public:
    explicit Scope(RecvBatch& batch);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    RecvBatch* previous_;
  };

  // What enet_socket_receive returns: the next datagram's length (copied into `buffers`, its
  // sender into `from`), 0 when none is waiting, -1 on a socket error. A datagram larger than
  // ENet's largest MTU (no ENet peer sends one) is skipped and counted.
  int Receive(ENetAddress* from, const ENetBuffer* buffers, size_t count);
  // Datagrams taken from the socket that ENet has not read yet: the socket may look empty.
  bool pending() const { return next_ < taken_; }

  // Until EndReadOnly: `host`'s walked peer slots are `slots` while ENet reads, and none once
  // the socket is drained, so the send pass ENet makes after reading walks no peer (what it
  // would send goes with the next full pass). The slots are restored by EndReadOnly.
  void BeginReadOnly(ENetHost* host, size_t slots);
  void EndReadOnly();

  int socket() const { return socket_; }
  uint64_t calls() const { return calls_; }          // recvmmsg calls made
  uint64_t datagrams() const { return datagrams_; }  // datagrams they took
  uint64_t oversized() const { return oversized_; }  // of those, skipped as too large

 private:
  bool Refill();

  int socket_;
  std::vector<uint8_t> store_;
  std::vector<struct iovec> iov_;
  std::vector<struct mmsghdr> msgs_;
  std::vector<sockaddr_in> from_;
  size_t next_ = 0, taken_ = 0;
  ENetHost* readOnly_ = nullptr;
  size_t slots_ = 0;
  uint64_t calls_ = 0, datagrams_ = 0, oversized_ = 0;
};

RecvBatch* ActiveRecvBatch();

}  // namespace zeph::vesk
