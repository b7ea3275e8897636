#pragma once
// Batched datagram output for one ENet host: while a SendBatch::Scope is open on a thread, every
// datagram ENet sends through that host's socket is copied into the batch and handed to the
// kernel with sendmmsg when the scope closes (or the batch fills), so one system call carries
// many datagrams. The bytes on the wire are exactly ENet's; only the number of calls changes.
//
// ENet 1.3.17 has no send hook (its intercept is receive only), and its protocol reaches the
// socket only through enet_socket_send, which the shared library calls through its PLT. This
// layer defines that function: outside an open scope, or for another socket, it forwards to
// ENet's own implementation unchanged.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>

namespace zeph::vesk {

class SendBatch {
 public:
  // Datagrams a batch holds before it is sent early; bounded by the kernel's UIO_MAXIOV.
  static constexpr size_t kMaxDatagrams = 512;
  // Bytes a batch holds before it is sent early (ENet's largest MTU is 4,096).
  static constexpr size_t kMaxBytes = 512 * 1024;

  explicit SendBatch(int socket);
  SendBatch(const SendBatch&) = delete;
  SendBatch& operator=(const SendBatch&) = delete;

  // Opens batching for this thread until destroyed, then sends what was gathered.
  class Scope {
   public:
    explicit Scope(SendBatch& batch);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    SendBatch* previous_;
  };

  // Queues one datagram (copied); returns its length, or -1 when it can never be sent (too big).
  long Add(const sockaddr_in& to, const struct iovec* parts, size_t count);
  // Hands everything queued to the kernel. A datagram the kernel refuses is skipped (as a
  // single send would have lost it); the rest still go.
  void Flush();

  int socket() const { return socket_; }
  size_t pending() const { return lengths_.size(); }
  uint64_t calls() const { return calls_; }          // sendmmsg calls made
  uint64_t datagrams() const { return datagrams_; }  // datagrams the kernel took
  uint64_t refused() const { return refused_; }      // datagrams the kernel refused

 private:
  int socket_;
  std::vector<uint8_t> bytes_;
  std::vector<size_t> lengths_;
  std::vector<sockaddr_in> to_;
  std::vector<struct iovec> iov_;
  std::vector<struct mmsghdr> msgs_;
  uint64_t calls_ = 0, datagrams_ = 0, refused_ = 0;
};

// The batch open on this thread, if any.
SendBatch* ActiveSendBatch();

}  // namespace zeph::vesk
