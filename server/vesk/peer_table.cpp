#include "server/vesk/peer_table.h"

#include <enet/enet.h>

#include <algorithm>

namespace zeph::vesk {

PeerTable::PeerTable(ENetHost* host, size_t reserve, uint32_t halfOpenTimeoutMs)
    : host_(host),
      allocated_(host->peerCount),
      reserve_(std::min(reserve, host->peerCount / 4)),
      timeoutUs_(int64_t{halfOpenTimeoutMs} * 1000),
      slots_(host->peerCount) {
  Fit();
}

size_t PeerTable::walked() const { return host_->peerCount; }

void PeerTable::Fit() {
  size_t top = host_->peerCount;
  // Only the slots above the last one in use are looked at: about the margin.
  while (top > 0 && host_->peers[top - 1].state == ENET_PEER_STATE_DISCONNECTED) --top;
  host_->peerCount = std::min(allocated_, top + kMargin);
}

bool PeerTable::SweepDue(int64_t now) const {
  // Near full, often: a flood must not eat the reserve between two sweeps.
  const bool tight = used_ + 2 * reserve_ >= allocated_;
  return now - lastSweepUs_ >= (tight ? 1'000 : 10'000);
}

void PeerTable::Sweep(int64_t now) {
  lastSweepUs_ = now;
  halfOpen_.clear();
  size_t used = 0;
  for (size_t i = 0; i < host_->peerCount; ++i) {
    ENetPeer& p = host_->peers[i];
    Slot& s = slots_[i];
    if (p.state == ENET_PEER_STATE_DISCONNECTED) {
      s.sinceUs = 0;
      continue;
    }
    ++used;
    if (p.state != ENET_PEER_STATE_ACKNOWLEDGING_CONNECT) {
      s.sinceUs = 0;
      continue;
    }
    if (s.sinceUs == 0 || s.connectId != p.connectID) {
      s.sinceUs = now;
      s.connectId = p.connectID;
    }
    if (now - s.sinceUs >= timeoutUs_) {
      // Never told to the application: ENet reports a peer only once it is connected.
      enet_peer_reset(&p);
      s.sinceUs = 0;
      --used;
      ++expired_;
      continue;
    }
    halfOpen_.push_back(i);
  }
  if (allocated_ - used < reserve_ && !halfOpen_.empty()) {
    std::sort(halfOpen_.begin(), halfOpen_.end(),
              [&](size_t a, size_t b) { return slots_[a].sinceUs < slots_[b].sinceUs; });
    for (size_t i : halfOpen_) {
      if (allocated_ - used >= reserve_) break;
      enet_peer_reset(&host_->peers[i]);
      slots_[i].sinceUs = 0;
      --used;
      ++evicted_;
    }
  }
  used_ = used;
  Fit();
}

void PeerTable::Release() { host_->peerCount = allocated_; }

}  // namespace zeph::vesk
