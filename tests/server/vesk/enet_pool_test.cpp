// The small-block pool under ENet: blocks of every size are aligned and whole, come back from the
// freeing thread's lists, and the lists stay within their cap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "server/vesk/enet_pool.h"

namespace zeph::vesk::test {
namespace {

TEST(VeskEnetPool, BlocksOfEverySizeAreAlignedWholeAndReused) {
  std::mt19937 rng(7);
  std::vector<std::pair<uint8_t*, size_t>> live;
  for (size_t size = 0; size < 1200; size += 1 + size / 16) {
    auto* p = static_cast<uint8_t*>(PoolAlloc(size));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u) << size;
    std::memset(p, static_cast<int>(size & 0xFF), size);
    live.emplace_back(p, size);
  }
  std::shuffle(live.begin(), live.end(), rng);
  for (auto [p, size] : live)
    for (size_t i = 0; i < size; ++i) ASSERT_EQ(p[i], static_cast<uint8_t>(size & 0xFF)) << "overlapping blocks";
  const size_t before = PoolCachedBlocks();
  for (auto [p, size] : live) PoolFree(p);
  const size_t cached = PoolCachedBlocks() - before;
  EXPECT_GT(cached, 0u);
  EXPECT_LT(cached, live.size()) << "blocks past the largest class go back to malloc";
  // The same small sizes again: served from the lists.
  std::vector<void*> again;
  for (auto [p, size] : live)
    if (size + 16 <= 512) again.push_back(PoolAlloc(size));
  EXPECT_EQ(PoolCachedBlocks(), before);
  for (void* p : again) PoolFree(p);
  PoolFree(nullptr);
}

TEST(VeskEnetPool, AThreadKeepsAtMostItsCapAndAnotherThreadsBlocksGoToItsOwnLists) {
  std::vector<void*> blocks(10'000);
  for (void*& p : blocks) p = PoolAlloc(100);
  const size_t here = PoolCachedBlocks();
  size_t there = 0;
  std::thread other([&] {
    for (void* p : blocks) PoolFree(p);
    there = PoolCachedBlocks();
  });
  other.join();
  EXPECT_EQ(PoolCachedBlocks(), here) << "freed elsewhere: not on this thread's lists";
  EXPECT_EQ(there, 8192u) << "the cap; the rest went back to malloc";
}

}  // namespace
}  // namespace zeph::vesk::test
