#pragma once
// A small-block allocator for ENet's own allocations: a command per message and recipient, a
// packet per message. Blocks of eight size classes (up to 496 bytes) go back to a free list of
// the freeing thread instead of to malloc, so a worker's busiest path allocates with a pointer
// pop; larger blocks, and blocks past a list's cap, use malloc and free.
//
//   int main() { zeph::vesk::UseEnetPool(); ... }   // before anything creates an ENet host
#include <cstddef>
#include <cstdint>

namespace zeph::vesk {

// Makes the pool ENet's allocator for the rest of the process. Call it before ENet allocates
// anything (a block malloc gave ENet must never reach the pool's free). False if ENet refused.
bool UseEnetPool();

void* PoolAlloc(size_t bytes);
void PoolFree(void* block);  // null is fine

// Blocks on this thread's free lists (for tests).
size_t PoolCachedBlocks();

}  // namespace zeph::vesk
