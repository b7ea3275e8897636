/*
 * Gathers the datagrams ENet sends on one socket and hands them to the kernel in bulk. The
 * enet_socket_send at the end routes a send to the batch open on its thread; Add copies the bytes
 * and tries to join them to the slot's last datagram, and Flush builds the iovecs for sendmmsg.
 * Segments refer to `bytes_` by offset and are chained per datagram. A generation number makes the
 * per-slot records of flushed batches stale without clearing them.
 */
#include "server/vesk/send_batch.h"

#include <cerrno>
#include <cstddef>
#include <algorithm>
#include <cstring>

#include <dlfcn.h>
#include <enet/enet.h>

namespace zeph::vesk {
namespace {

// The casts between ENetBuffer and iovec pointers below rest on this layout.
static_assert(sizeof(ENetBuffer) == sizeof(iovec) && offsetof(ENetBuffer, data) == offsetof(iovec, iov_base) &&
                  offsetof(ENetBuffer, dataLength) == offsetof(iovec, iov_len),
              "ENet's buffers are iovecs on this platform");

thread_local SendBatch* tActive = nullptr;

using SendFn = int (*)(ENetSocket, const ENetAddress*, const ENetBuffer*, size_t);

// ENet's own enet_socket_send: the next definition after this one in the lookup order.
SendFn EnetSend() {
  // Looked up once. RTLD_NEXT skips the definition in this object, which would otherwise call
  // itself without end.
  static const SendFn fn = reinterpret_cast<SendFn>(dlsym(RTLD_NEXT, "enet_socket_send"));
  return fn;
}

// What ENet's function does, for when the library's definition cannot be found.
int PlainSend(ENetSocket socket, const ENetAddress* address, const ENetBuffer* buffers, size_t count) {
  msghdr hdr{};
  sockaddr_in sin{};
  if (address) {
    sin.sin_family = AF_INET;
    sin.sin_port = htons(address->port);
    sin.sin_addr.s_addr = address->host;
    hdr.msg_name = &sin;
    hdr.msg_namelen = sizeof sin;
  }
  hdr.msg_iov = reinterpret_cast<iovec*>(const_cast<ENetBuffer*>(buffers));
  hdr.msg_iovlen = count;
  const ssize_t n = sendmsg(socket, &hdr, MSG_NOSIGNAL);
  // A full socket buffer reports 0 bytes sent; only other failures are errors.
  if (n < 0) return errno == EWOULDBLOCK ? 0 : -1;
  return static_cast<int>(n);
}

}  // namespace

SendBatch* ActiveSendBatch() { return tActive; }

SendBatch::SendBatch(int socket) : socket_(socket) {
  bytes_.reserve(kMaxBytes);
  out_.reserve(kMaxDatagrams);
  segments_.reserve(kMaxDatagrams * 2);
}

SendBatch::Scope::Scope(SendBatch& batch) : previous_(tActive) { tActive = &batch; }

SendBatch::Scope::~Scope() {
  SendBatch* batch = tActive;
  // The batch to flush is whatever is active now, so nested scopes have to close in reverse order
  // of opening.
  tActive = previous_;
  if (batch) batch->Flush();
}

void SendBatch::MergePeers(const ENetPeer* peers, size_t slots) {
  peers_ = peers;
  slots_ = peers ? slots : 0;
  // Stamp 0 never equals `generation_`, so no slot has a join target yet. The peer table must
  // outlive the merging, because each join reads the peer's MTU from it.
  lastOfSlot_.assign(slots_, 0);
  slotGeneration_.assign(slots_, 0);
}

int SendBatch::SlotOf(const ENetAddress* address) const {
  if (!peers_ || !address) return -1;
  // ENet sends to a peer with the address field of its table entry.
  const auto at = reinterpret_cast<uintptr_t>(address);
  // Compared as integers because the address may lie outside the table. Peer 2's address field is
  // 2 * sizeof(ENetPeer) past this base: remainder 0, quotient 2. An address between two such
  // fields leaves a remainder and gives -1.
  const auto base = reinterpret_cast<uintptr_t>(peers_) + offsetof(ENetPeer, address);
  if (at < base) return -1;
  const uintptr_t off = at - base;
  if (off % sizeof(ENetPeer) != 0 || off / sizeof(ENetPeer) >= slots_) return -1;
  return static_cast<int>(off / sizeof(ENetPeer));
}

namespace {
constexpr uint16_t kFlagMask = ENET_PROTOCOL_HEADER_FLAG_MASK;
constexpr uint16_t kSentTime = ENET_PROTOCOL_HEADER_FLAG_SENT_TIME;
constexpr uint16_t kCompressed = ENET_PROTOCOL_HEADER_FLAG_COMPRESSED;

uint16_t PeerWord(const uint8_t* d) { return static_cast<uint16_t>(d[0] << 8 | d[1]); }
// Two bytes of peer word, plus two of sent time when the flag is set.
size_t HeaderLength(uint16_t word) { return (word & kSentTime) ? 4 : 2; }
}  // namespace

bool SendBatch::TryJoin(int slot, const sockaddr_in& to, const uint8_t* data, size_t total) {
  const size_t s = static_cast<size_t>(slot);
  // The stamp rejects an index left by an earlier batch, which would point into a cleared or
  // refilled `out_`.
  if (slotGeneration_[s] != generation_ || lastOfSlot_[s] == 0) return false;
  Datagram& d = out_[lastOfSlot_[s] - 1];
  const uint16_t word = PeerWord(data);
  const size_t header = HeaderLength(word);
  if (d.headerLength == 0 || (word & kCompressed) || total <= header) return false;
  // A slot may change its address or peer while the batch is open, so the destination and the peer
  // word without flags must both match.
  if (d.to.sin_addr.s_addr != to.sin_addr.s_addr || d.to.sin_port != to.sin_port) return false;
  if (d.peerField != (word & ~kFlagMask)) return false;
  const bool addTime = d.headerLength == 2 && header == 4;
  // Only one header is kept. A 50-byte datagram with a 2-byte header, joined by 24 bytes with a
  // 4-byte header, becomes 50 + 20 + 2 = 72.
  const size_t length = d.length + (total - header) + (addTime ? 2 : 0);
  const size_t mtu = std::min<size_t>(peers_[s].mtu, ENET_PROTOCOL_MAXIMUM_MTU);
  if (length > mtu) return false;
  if (addTime) {
    // The joined commands need the sent time their acknowledgements echo; the first one's is
    // kept when both have one (an acknowledgement then reports a round trip a turn too long at most).
    d.header[0] = static_cast<uint8_t>(d.header[0] | (kSentTime >> 8));
    d.header[2] = data[2];
    d.header[3] = data[3];
    d.headerLength = 4;
  }
  const int32_t seg = static_cast<int32_t>(segments_.size());
  // The segment starts past the joined datagram's header, whose bytes stay in `bytes_` unsent.
  segments_.push_back({static_cast<uint32_t>(data - bytes_.data() + header), static_cast<uint32_t>(total - header), -1});
  if (d.last >= 0) segments_[static_cast<size_t>(d.last)].next = seg;
  else d.first = seg;
  d.last = seg;
  d.length = static_cast<uint32_t>(length);
  return true;
}

long SendBatch::Add(const sockaddr_in& to, const struct iovec* parts, size_t count, int slot) {
  size_t total = 0;
  for (size_t i = 0; i < count; ++i) total += parts[i].iov_len;
  if (total > ENET_PROTOCOL_MAXIMUM_MTU) return -1;
  // Flushing empties `bytes_`, so it has to happen before `at` is taken. It also ends the chance
  // to join anything queued earlier.
  if (out_.size() >= kMaxDatagrams || bytes_.size() + total > kMaxBytes) Flush();
  const size_t at = bytes_.size();
  bytes_.resize(at + total);
  for (size_t i = 0, off = at; i < count; off += parts[i].iov_len, ++i)
    if (parts[i].iov_len) std::memcpy(bytes_.data() + off, parts[i].iov_base, parts[i].iov_len);
  ++added_;
  const uint8_t* data = bytes_.data() + at;
  // Two bytes are the least that hold a peer word.
  const bool mergeable = slot >= 0 && static_cast<size_t>(slot) < slots_ && total >= 2;
  if (mergeable && TryJoin(slot, to, data, total)) {
    ++merged_;
    return static_cast<long>(total);
  }
  Datagram d{};
  d.to = to;
  d.length = static_cast<uint32_t>(total);
  size_t header = 0;
  if (mergeable) {
    const uint16_t word = PeerWord(data);
    if (!(word & kCompressed) && total >= HeaderLength(word)) {
      header = HeaderLength(word);
      std::memcpy(d.header, data, header);
      d.headerLength = static_cast<uint8_t>(header);
      d.peerField = static_cast<uint16_t>(word & ~kFlagMask);
    }
  }
  d.first = d.last = -1;
  // With a parsed 4-byte header, a 30-byte datagram gets a segment of 26 bytes at `at + 4`. A
  // header alone needs no segment; an unparsed datagram gets one even when empty, so it still has
  // an iovec.
  if (total > header || header == 0) {
    d.first = d.last = static_cast<int32_t>(segments_.size());
    segments_.push_back({static_cast<uint32_t>(at + header), static_cast<uint32_t>(total - header), -1});
  }
  out_.push_back(d);
  if (mergeable) {
    // Read after the push, so this is the index plus one.
    lastOfSlot_[static_cast<size_t>(slot)] = static_cast<uint32_t>(out_.size());
    slotGeneration_[static_cast<size_t>(slot)] = generation_;
  }
  return static_cast<long>(total);
}

void SendBatch::Flush() {
  const size_t n = out_.size();
  if (n == 0) return;
  // The pointers are taken only now: the stores may have moved while they grew.
  iov_.resize(n + segments_.size());
  // Both arrays reach full size before addresses into them are stored; a later resize could leave
  // those dangling. One header per datagram plus all segments is the upper bound for the iovecs.
  msgs_.resize(n);
  size_t v = 0;
  for (size_t i = 0; i < n; ++i) {
    Datagram& d = out_[i];
    const size_t first = v;
    if (d.headerLength) iov_[v++] = {d.header, d.headerLength};
    for (int32_t s = d.first; s >= 0; s = segments_[static_cast<size_t>(s)].next)
      iov_[v++] = {bytes_.data() + segments_[static_cast<size_t>(s)].offset, segments_[static_cast<size_t>(s)].length};
    msgs_[i] = {};
    msgs_[i].msg_hdr.msg_name = &d.to;
    msgs_[i].msg_hdr.msg_namelen = sizeof(sockaddr_in);
    msgs_[i].msg_hdr.msg_iov = &iov_[first];
    msgs_[i].msg_hdr.msg_iovlen = v - first;
  }
  size_t done = 0;
  while (done < n) {
    // The kernel may take fewer than offered, so the next call resumes at `done`. If all are
    // taken, 2500 datagrams go as 1024, 1024 and 452.
    const int r = sendmmsg(socket_, msgs_.data() + done, static_cast<unsigned>(std::min(n - done, kPerCall)), MSG_NOSIGNAL);
    ++calls_;
    if (r > 0) {
      datagrams_ += static_cast<uint64_t>(r);
      done += static_cast<size_t>(r);
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    // The first remaining datagram was refused (a full queue, an unreachable address): it is
    // lost like a dropped UDP datagram, which ENet's reliability already covers.
    ++refused_;
    ++done;
  }
  bytes_.clear();
  segments_.clear();
  out_.clear();
  // After a wrap, old stamps could match again, so they are reset and 0 stays reserved for
  // unstamped slots.
  if (++generation_ == 0) {
    std::fill(slotGeneration_.begin(), slotGeneration_.end(), 0);
    generation_ = 1;
  }
}

}  // namespace zeph::vesk

// ENet's protocol sends every datagram through this function. Batched for the socket of the
// batch open on this thread; forwarded to ENet's own definition otherwise.
extern "C" int enet_socket_send(ENetSocket socket, const ENetAddress* address, const ENetBuffer* buffers,
                                size_t count) {
  zeph::vesk::SendBatch* batch = zeph::vesk::ActiveSendBatch();
  if (batch && address && socket == batch->socket()) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(address->port);
    to.sin_addr.s_addr = address->host;
    // ENet is told the full length at queueing time; a later refusal by the kernel shows only in
    // `refused_`.
    const long n = batch->Add(to, reinterpret_cast<const struct iovec*>(buffers), count, batch->SlotOf(address));
    return n < 0 ? -1 : static_cast<int>(n);
  }
  if (zeph::vesk::SendFn fn = zeph::vesk::EnetSend()) return fn(socket, address, buffers, count);
  return zeph::vesk::PlainSend(socket, address, buffers, count);
}
