#include "platform/engine/object.h"

#include <atomic>
#include <mutex>
#include <new>
#include <vector>

namespace zeph {

Object::~Object() {
  if (lifeline_) lifeline_->alive = false;
}

const std::shared_ptr<detail::Lifeline>& Object::lifeline() const {
  if (!lifeline_) lifeline_ = std::make_shared<detail::Lifeline>();
  return lifeline_;
}

namespace {

// Fixed-size blocks in 16-byte classes up to 1 KiB, carved from 64 KiB slabs and recycled
// through per-class free lists. Larger objects use the ordinary heap.
class ObjectPool {
 public:
  static constexpr std::size_t kGranule = 16;
  static constexpr std::size_t kMaxSize = 1024;
  static constexpr std::size_t kSlabBytes = 64 * 1024;

  void* Allocate(std::size_t size) {
    const std::size_t cls = (size + kGranule - 1) / kGranule;
    std::lock_guard<std::mutex> lock(mutex_);
    Class& c = classes_[cls];
    if (c.freeList) {
      FreeBlock* b = c.freeList;
      c.freeList = b->next;
      return b;
    }
    const std::size_t block = cls * kGranule;
    if (c.cursor + block > c.end) {
      char* slab = static_cast<char*>(::operator new(kSlabBytes));
      slabs_.push_back(slab);
      c.cursor = slab;
      c.end = slab + kSlabBytes;
    }
    void* p = c.cursor;
    c.cursor += block;
    return p;
  }

  void Free(void* p, std::size_t size) {
    const std::size_t cls = (size + kGranule - 1) / kGranule;
    std::lock_guard<std::mutex> lock(mutex_);
    auto* b = static_cast<FreeBlock*>(p);
    b->next = classes_[cls].freeList;
    classes_[cls].freeList = b;
  }

 private:
  struct FreeBlock {
    FreeBlock* next;
  };
  struct Class {
    FreeBlock* freeList = nullptr;
    char* cursor = nullptr;
    char* end = nullptr;
  };
  std::mutex mutex_;
  Class classes_[kMaxSize / kGranule + 1];
  std::vector<char*> slabs_;  // kept for the life of the process
};

ObjectPool& Pool() {
  static ObjectPool* pool = new ObjectPool();  // never destroyed: objects may outlive statics
  return *pool;
}

}  // namespace

// Under AddressSanitizer every object gets its own heap block, so a use after free is reported
// instead of landing in a recycled slab slot.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif

void* Object::operator new(std::size_t size) {
  if (!kPooled || size > ObjectPool::kMaxSize) return ::operator new(size);
  return Pool().Allocate(size);
}

void Object::operator delete(void* p, std::size_t size) noexcept {
  if (!p) return;
  if (!kPooled || size > ObjectPool::kMaxSize) return ::operator delete(p);
  Pool().Free(p, size);
}

uint64_t Object::NextInstanceId() {
  static std::atomic<uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace zeph
