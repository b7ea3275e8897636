#pragma once
// Batched datagram output for one ENet host: while a SendBatch::Scope is open on a thread, every
// datagram ENet sends through that host's socket is copied into the batch and handed to the
// kernel with sendmmsg when the scope closes (or the batch fills), so one system call carries
// many datagrams.
//
// With MergePeers, datagrams of one batch to the same ENet peer are joined into one while they
// fit the peer's MTU: an acknowledgement sent while output is held rides with the relays that
// follow. ENet's receiver reads commands up to the end of a datagram, so the commands and their
// order per peer are exactly ENet's; only the number of datagrams changes. Without it the bytes
// on the wire are exactly ENet's and only the number of calls changes.
//
// ENet 1.3.17 has no send hook (its intercept is receive only), and its protocol reaches the
// socket only through enet_socket_send, which the shared library calls through its PLT. This
// layer defines that function: outside an open scope, or for another socket, it forwards to
// ENet's own implementation unchanged.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <enet/enet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace zeph::vesk {

class SendBatch {
 public:
  // Datagrams and bytes a batch holds before it is sent early. Large enough for a whole held
  // interval of a busy worker, since a datagram sent early can no longer be joined.
  static constexpr size_t kMaxDatagrams = 4096;
  static constexpr size_t kMaxBytes = 2 * 1024 * 1024;
  // Datagrams per sendmmsg call: the kernel's UIO_MAXIOV.
  static constexpr size_t kPerCall = 1024;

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

  // Joins datagrams to the same peer of `peers[0 .. slots)` (the host's whole peer table). Only
  // for a host without checksums or compression: their headers are not parsed here.
  void MergePeers(const ENetPeer* peers, size_t slots);
  // The peer slot whose address field ENet passed, or -1 (not a peer of the merged table).
  int SlotOf(const ENetAddress* address) const;

  // Queues one datagram (copied); returns its length, or -1 when it can never be sent (too big).
  // With a peer slot (merging on) it may be joined to the batch's last datagram for that slot.
  long Add(const sockaddr_in& to, const struct iovec* parts, size_t count, int slot = -1);
  // Hands everything queued to the kernel. A datagram the kernel refuses is skipped (as a
  // single send would have lost it); the rest still go.
  void Flush();

  int socket() const { return socket_; }
  size_t pending() const { return out_.size(); }
  uint64_t calls() const { return calls_; }          // sendmmsg calls made
  uint64_t added() const { return added_; }          // datagrams ENet handed over
  uint64_t merged() const { return merged_; }        // of those, joined to an earlier one
  uint64_t datagrams() const { return datagrams_; }  // datagrams the kernel took
  uint64_t refused() const { return refused_; }      // datagrams the kernel refused

 private:
  struct Segment {
    uint32_t offset, length;
    int32_t next;  // -1: the last of its datagram
  };
  struct Datagram {
    sockaddr_in to;
    uint8_t header[4];     // ENet's header (peer id and flags, sent time), apart so a join can set a flag
    uint8_t headerLength;  // 0: not parsed (not mergeable); 2 or 4
    uint16_t peerField;    // peer id and session bits, flags masked out
    uint32_t length;
    int32_t first, last;   // segments
  };
  bool TryJoin(int slot, const sockaddr_in& to, const uint8_t* data, size_t total);

  int socket_;
  const ENetPeer* peers_ = nullptr;
  size_t slots_ = 0;
  std::vector<uint8_t> bytes_;
  std::vector<Segment> segments_;
  std::vector<Datagram> out_;
  std::vector<uint32_t> lastOfSlot_;  // datagram index + 1 in this batch, stamped by generation
  std::vector<uint32_t> slotGeneration_;
  uint32_t generation_ = 1;
  std::vector<struct iovec> iov_;
  std::vector<struct mmsghdr> msgs_;
  uint64_t calls_ = 0, added_ = 0, merged_ = 0, datagrams_ = 0, refused_ = 0;
};

// The batch open on this thread, if any.
SendBatch* ActiveSendBatch();

}  // namespace zeph::vesk
