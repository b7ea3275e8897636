#include "server/vesk/send_batch.h"

#include <cerrno>
#include <cstddef>
#include <cstring>

#include <dlfcn.h>
#include <enet/enet.h>

namespace zeph::vesk {
namespace {

static_assert(sizeof(ENetBuffer) == sizeof(iovec) && offsetof(ENetBuffer, data) == offsetof(iovec, iov_base) &&
                  offsetof(ENetBuffer, dataLength) == offsetof(iovec, iov_len),
              "ENet's buffers are iovecs on this platform");

thread_local SendBatch* tActive = nullptr;

using SendFn = int (*)(ENetSocket, const ENetAddress*, const ENetBuffer*, size_t);

// ENet's own enet_socket_send: the next definition after this one in the lookup order.
SendFn EnetSend() {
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
  if (n < 0) return errno == EWOULDBLOCK ? 0 : -1;
  return static_cast<int>(n);
}

}  // namespace

SendBatch* ActiveSendBatch() { return tActive; }

SendBatch::SendBatch(int socket) : socket_(socket) {
  bytes_.reserve(kMaxBytes);
  lengths_.reserve(kMaxDatagrams);
  to_.reserve(kMaxDatagrams);
}

SendBatch::Scope::Scope(SendBatch& batch) : previous_(tActive) { tActive = &batch; }

SendBatch::Scope::~Scope() {
  SendBatch* batch = tActive;
  tActive = previous_;
  if (batch) batch->Flush();
}

long SendBatch::Add(const sockaddr_in& to, const struct iovec* parts, size_t count) {
  size_t total = 0;
  for (size_t i = 0; i < count; ++i) total += parts[i].iov_len;
  if (total > ENET_PROTOCOL_MAXIMUM_MTU) return -1;
  if (lengths_.size() >= kMaxDatagrams || bytes_.size() + total > kMaxBytes) Flush();
  const size_t at = bytes_.size();
  bytes_.resize(at + total);
  for (size_t i = 0, off = at; i < count; off += parts[i].iov_len, ++i)
    if (parts[i].iov_len) std::memcpy(bytes_.data() + off, parts[i].iov_base, parts[i].iov_len);
  lengths_.push_back(total);
  to_.push_back(to);
  return static_cast<long>(total);
}

void SendBatch::Flush() {
  const size_t n = lengths_.size();
  if (n == 0) return;
  // The pointers are taken only now: the byte store may have moved while it grew.
  iov_.resize(n);
  msgs_.resize(n);
  for (size_t i = 0, off = 0; i < n; off += lengths_[i], ++i) {
    iov_[i] = {bytes_.data() + off, lengths_[i]};
    msgs_[i] = {};
    msgs_[i].msg_hdr.msg_name = &to_[i];
    msgs_[i].msg_hdr.msg_namelen = sizeof(sockaddr_in);
    msgs_[i].msg_hdr.msg_iov = &iov_[i];
    msgs_[i].msg_hdr.msg_iovlen = 1;
  }
  size_t done = 0;
  while (done < n) {
    const int r = sendmmsg(socket_, msgs_.data() + done, static_cast<unsigned>(n - done), MSG_NOSIGNAL);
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
  lengths_.clear();
  to_.clear();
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
    const long n = batch->Add(to, reinterpret_cast<const struct iovec*>(buffers), count);
    return n < 0 ? -1 : static_cast<int>(n);
  }
  if (zeph::vesk::SendFn fn = zeph::vesk::EnetSend()) return fn(socket, address, buffers, count);
  return zeph::vesk::PlainSend(socket, address, buffers, count);
}
