/*
 * Allocates blocks with a small header that records their size class, and keeps freed ones on
 * per-thread lists. PoolAlloc pops from the calling thread's list and PoolFree pushes onto the
 * freeing thread's list, so neither takes a lock of its own. UseEnetPool routes ENet's allocations
 * through this pair.
 */
#include "server/vesk/enet_pool.h"

#include <cstdlib>
#include <new>

#include <enet/enet.h>

namespace zeph::vesk {
namespace {

constexpr size_t kHeader = 16;  // keeps blocks 16-byte aligned, as malloc's are
constexpr size_t kStep = 64;
constexpr uint32_t kClasses = 8;      // blocks of 64 .. 512 bytes, header included
// Bounds what a thread can hoard: 8192 blocks of 64 to 512 bytes come to at most 18 MiB over the
// eight classes.
constexpr uint32_t kCap = 8192;       // blocks a thread keeps per class
constexpr uint32_t kLarge = 0;        // class of a block malloc sized exactly

struct alignas(16) Header {
  uint32_t cls;
};
static_assert(sizeof(Header) <= kHeader);

struct Cache {
  // Index 0 stays unused, because class 0 marks blocks that are not cached.
  void* head[kClasses + 1] = {};
  uint32_t count[kClasses + 1] = {};
  ~Cache() {
    for (uint32_t c = 1; c <= kClasses; ++c)
      while (head[c]) {
        // A cached block stores the link to the next one in its own first bytes, behind the
        // header.
        void* next = *static_cast<void**>(head[c]);
        std::free(static_cast<char*>(head[c]) - kHeader);
        head[c] = next;
      }
  }
};

thread_local Cache tCache;

void* EnetAlloc(size_t bytes) {
  void* p = PoolAlloc(bytes);
  return p;
}

}  // namespace

void* PoolAlloc(size_t bytes) {
  const size_t total = bytes + kHeader;
  // Rounds up to whole steps: 100 bytes plus the header are 116, so class 2, a 128-byte block.
  const uint32_t cls = total <= kClasses * kStep ? static_cast<uint32_t>((total + kStep - 1) / kStep) : kLarge;
  if (cls != kLarge) {
    Cache& c = tCache;
    if (void* block = c.head[cls]) {
      c.head[cls] = *static_cast<void**>(block);
      --c.count[cls];
      // The header still holds the right class from the block's first allocation.
      return block;
    }
  }
  char* raw = static_cast<char*>(std::malloc(cls == kLarge ? total : cls * kStep));
  if (!raw) return nullptr;
  reinterpret_cast<Header*>(raw)->cls = cls;
  return raw + kHeader;
}

void PoolFree(void* block) {
  if (!block) return;
  char* raw = static_cast<char*>(block) - kHeader;
  const uint32_t cls = reinterpret_cast<Header*>(raw)->cls;
  Cache& c = tCache;
  if (cls == kLarge || cls > kClasses || c.count[cls] >= kCap) {
    std::free(raw);
    return;
  }
  *static_cast<void**>(block) = c.head[cls];
  c.head[cls] = block;
  ++c.count[cls];
}

size_t PoolCachedBlocks() {
  size_t n = 0;
  for (uint32_t c = 1; c <= kClasses; ++c) n += tCache.count[c];
  return n;
}

bool UseEnetPool() {
  ENetCallbacks callbacks{};
  callbacks.malloc = &EnetAlloc;
  callbacks.free = &PoolFree;
  return enet_initialize_with_callbacks(ENET_VERSION, &callbacks) == 0;
}

}  // namespace zeph::vesk
