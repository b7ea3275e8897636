#include "platform/engine/object.h"

#include <atomic>

namespace zeph {

Object::~Object() {
  if (lifeline_) lifeline_->alive = false;
}

const std::shared_ptr<detail::Lifeline>& Object::lifeline() const {
  if (!lifeline_) lifeline_ = std::make_shared<detail::Lifeline>();
  return lifeline_;
}

uint64_t Object::NextInstanceId() {
  static std::atomic<uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace zeph
