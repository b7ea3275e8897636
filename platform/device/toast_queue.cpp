#include "platform/device/toast_queue.h"

#include <algorithm>

namespace zeph {

void ToastQueue::Expire(double now) {
  while (!toasts_.empty() && now >= toasts_.front().start + toasts_.front().duration) {
    double end = toasts_.front().start + toasts_.front().duration;
    toasts_.pop_front();
    // The next one starts when this one ended, not when somebody next looked.
    if (!toasts_.empty()) toasts_.front().start = std::max(toasts_.front().start, end);
  }
}

void ToastQueue::Show(std::string message, double now) { Show(std::move(message), now, duration_); }

void ToastQueue::Show(std::string message, double now, double durationSeconds) {
  Expire(now);
  double start = toasts_.empty() ? now : std::max(now, toasts_.back().start + toasts_.back().duration);
  toasts_.push_back({std::move(message), start, durationSeconds});
  if (toasts_.size() > kMaxPending + 1) {
    // Keep the one showing; drop the oldest waiting and pull the rest forward.
    toasts_.erase(toasts_.begin() + 1);
    for (size_t i = 1; i < toasts_.size(); ++i)
      toasts_[i].start = toasts_[i - 1].start + toasts_[i - 1].duration;
  }
}

const std::string* ToastQueue::Current(double now) {
  Expire(now);
  if (toasts_.empty() || now < toasts_.front().start) return nullptr;
  return &toasts_.front().message;
}

}  // namespace zeph
