// Short notices shown over the game one at a time, each for about 2 s, like a phone's toasts.
// The caller supplies the clock (real seconds, so toasts run out while the game is paused); the
// renderer draws Current(). Main thread only.
#pragma once

#include <cstddef>
#include <deque>
#include <string>

namespace zeph {

class ToastQueue {
 public:
  static constexpr double kDefaultDuration = 2.0;
  static constexpr size_t kMaxPending = 16;  // older waiting toasts are dropped beyond this

  explicit ToastQueue(double durationSeconds = kDefaultDuration) : duration_(durationSeconds) {}

  // Queues message; it shows once the toasts before it have had their time.
  void Show(std::string message, double now);
  // The same, shown for its own duration (a longer text needs longer to read).
  void Show(std::string message, double now, double durationSeconds);
  // The toast showing at now, or nullptr. Time only moves forward: expired toasts are dropped.
  const std::string* Current(double now);
  // Toasts not yet expired at the last Show/Current, the showing one included.
  size_t size() const { return toasts_.size(); }
  void Clear() { toasts_.clear(); }
  double duration() const { return duration_; }

 private:
  struct Toast {
    std::string message;
    double start;  // when it began (or will begin) showing
    double duration;
  };
  void Expire(double now);

  double duration_;
  std::deque<Toast> toasts_;
};

}  // namespace zeph
