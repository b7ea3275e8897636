/*
 * Serves ENet's datagram reads out of sets taken from the socket in advance. The
 * enet_socket_receive at the end asks for the batch open on the current thread and uses it if the
 * socket matches. Receive then hands out one stored datagram per call and goes to Refill only when
 * the stored set is used up, which keeps the socket's order. In read-only mode it also switches
 * the host's peerCount between the saved slot count and 0.
 */
#include "server/vesk/recv_batch.h"

#include <cerrno>
#include <algorithm>
#include <cstring>

#include <dlfcn.h>

namespace zeph::vesk {
namespace {

thread_local RecvBatch* tActive = nullptr;

using ReceiveFn = int (*)(ENetSocket, ENetAddress*, ENetBuffer*, size_t);

ReceiveFn EnetReceive() {
  // RTLD_NEXT searches past the object holding this code, so the lookup does not find the function
  // defined below and call it in a loop. The result is looked up once and kept, even when null.
  static const ReceiveFn fn = reinterpret_cast<ReceiveFn>(dlsym(RTLD_NEXT, "enet_socket_receive"));
  return fn;
}

// What ENet's function does, for when the library's definition cannot be found.
int PlainReceive(ENetSocket socket, ENetAddress* address, ENetBuffer* buffers, size_t count) {
  msghdr hdr{};
  sockaddr_in sin{};
  if (address) {
    hdr.msg_name = &sin;
    hdr.msg_namelen = sizeof sin;
  }
  hdr.msg_iov = reinterpret_cast<iovec*>(buffers);
  hdr.msg_iovlen = count;
  const ssize_t n = recvmsg(socket, &hdr, MSG_NOSIGNAL);
  if (n < 0) return errno == EWOULDBLOCK ? 0 : -1;
  if (hdr.msg_flags & MSG_TRUNC) return -1;
  if (address) {
    address->host = sin.sin_addr.s_addr;
    // ENet keeps the host in network byte order but the port in the machine's own, so only the
    // port is converted.
    address->port = ntohs(sin.sin_port);
  }
  return static_cast<int>(n);
}

}  // namespace

RecvBatch* ActiveRecvBatch() { return tActive; }

RecvBatch::RecvBatch(int socket)
    : socket_(socket),
      store_(kMaxDatagrams * ENET_PROTOCOL_MAXIMUM_MTU),
      iov_(kMaxDatagrams),
      msgs_(kMaxDatagrams),
      from_(kMaxDatagrams) {}

// Scopes may nest: the destructor puts back the batch that was active before, so they must end in
// reverse order, on the thread that opened them.
RecvBatch::Scope::Scope(RecvBatch& batch) : previous_(tActive) { tActive = &batch; }
RecvBatch::Scope::~Scope() { tActive = previous_; }

bool RecvBatch::Refill() {
  for (size_t i = 0; i < kMaxDatagrams; ++i) {
    iov_[i] = {store_.data() + i * ENET_PROTOCOL_MAXIMUM_MTU, ENET_PROTOCOL_MAXIMUM_MTU};
    // recvmmsg writes the address length and flags back into these headers, so they are rebuilt
    // before every call.
    msgs_[i] = {};
    msgs_[i].msg_hdr.msg_name = &from_[i];
    msgs_[i].msg_hdr.msg_namelen = sizeof(sockaddr_in);
    msgs_[i].msg_hdr.msg_iov = &iov_[i];
    msgs_[i].msg_hdr.msg_iovlen = 1;
  }
  int r;
  do {
    r = recvmmsg(socket_, msgs_.data(), kMaxDatagrams, MSG_DONTWAIT, nullptr);
  } while (r < 0 && errno == EINTR);
  ++calls_;
  next_ = 0;
  // A failed call leaves nothing pending, so the next Receive tries the socket again.
  taken_ = r > 0 ? static_cast<size_t>(r) : 0;
  datagrams_ += taken_;
  return r >= 0 || errno == EWOULDBLOCK || errno == EAGAIN;
}

void RecvBatch::BeginReadOnly(ENetHost* host, size_t slots) {
  readOnly_ = host;
  slots_ = slots;
  host->peerCount = 0;  // ENet's first send pass walks nothing either
}

void RecvBatch::EndReadOnly() {
  if (readOnly_) readOnly_->peerCount = slots_;
  readOnly_ = nullptr;
}

int RecvBatch::Receive(ENetAddress* from, const ENetBuffer* buffers, size_t count) {
  // ENet checks a datagram's peer id against the walked slots while it reads.
  if (readOnly_) readOnly_->peerCount = slots_;
  for (;;) {
    if (next_ >= taken_) {
      if (!Refill()) return -1;
      if (taken_ == 0) {
        if (readOnly_) readOnly_->peerCount = 0;
        return 0;
      }
    }
    // Advanced before the checks, so a skipped datagram is not looked at again.
    const size_t i = next_++;
    if (msgs_[i].msg_hdr.msg_flags & MSG_TRUNC) {
      ++oversized_;
      continue;
    }
    const uint8_t* data = store_.data() + i * ENET_PROTOCOL_MAXIMUM_MTU;
    size_t left = msgs_[i].msg_len, off = 0;
    // Fills the buffers in order: 1200 bytes offered two buffers of 1000 put 1000 in the first and
    // 200 in the second.
    for (size_t b = 0; b < count && left > 0; ++b) {
      const size_t n = std::min(left, buffers[b].dataLength);
      std::memcpy(buffers[b].data, data + off, n);
      off += n;
      left -= n;
    }
    if (left > 0) {  // larger than what ENet offered: ENet's own read would report it truncated
      ++oversized_;
      continue;
    }
    if (from) {
      from->host = from_[i].sin_addr.s_addr;
      from->port = ntohs(from_[i].sin_port);
    }
    return static_cast<int>(off);
  }
}

}  // namespace zeph::vesk

// ENet's protocol reads every datagram through this function. Batched for the socket of the
// batch open on this thread; forwarded to ENet's own definition otherwise.
extern "C" int enet_socket_receive(ENetSocket socket, ENetAddress* address, ENetBuffer* buffers, size_t count) {
  zeph::vesk::RecvBatch* batch = zeph::vesk::ActiveRecvBatch();
  if (batch && socket == batch->socket()) return batch->Receive(address, buffers, count);
  if (zeph::vesk::ReceiveFn fn = zeph::vesk::EnetReceive()) return fn(socket, address, buffers, count);
  return zeph::vesk::PlainReceive(socket, address, buffers, count);
}
