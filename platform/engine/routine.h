// Resumable routines on C++20 coroutines.
//
//   Routine Blink() { while (true) { co_await WaitForSeconds(0.5f); Toggle(); } }
//   auto handle = StartCoroutine(Blink());
//
// A Routine is lazy: nothing runs until StartCoroutine (or a parent routine co_awaits it).
// StartCoroutine runs the routine at once, up to its first wait, before it returns.
// Every wait names its clock:
//   WaitForSeconds          game seconds: frozen while the time scale is 0
//   WaitForSecondsRealtime  unscaled seconds
//   NextFrame               the routine phase of the next frame
//   WaitUntil(pred)         checked once per frame in the routine phase
//   WaitForFixedUpdate      after the next physics step
//   WaitForEndOfFrame       after this frame's rendering
// A wait registered during a frame's routine phase is never resumed in that same phase, so
// "WaitForSeconds(0)" and "NextFrame" both continue in the next frame.
// Routines of a component stop when its GameObject is deactivated or destroyed, or on
// StopCoroutine / StopAllCoroutines. Disabling only the component does not stop them.
#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <utility>

namespace zeph {

class RoutineScheduler;
struct RoutineTask;

class [[nodiscard]] Routine {
 public:
  struct promise_type {
    RoutineTask* task = nullptr;
    std::coroutine_handle<> continuation;  // parent routine awaiting this one

    Routine get_return_object() {
      return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    struct FinalAwaiter {
      bool await_ready() noexcept { return false; }
      std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept;
      void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : h_(h) {}
  Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      Reset();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() { Reset(); }

  bool valid() const { return static_cast<bool>(h_); }
  bool done() const { return !h_ || h_.done(); }
  Handle handle() const { return h_; }

  // Awaiting a routine runs it as a child: the parent continues once the child finishes.
  bool await_ready() const noexcept { return done(); }
  std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> parent) noexcept;
  void await_resume() const noexcept {}

 private:
  void Reset() {
    if (h_) h_.destroy();
    h_ = {};
  }
  Handle h_;
};

// Move-only handle to a started routine; it does not own the routine (the scheduler does).
class [[nodiscard]] CoroutineHandle {
 public:
  CoroutineHandle() = default;
  CoroutineHandle(CoroutineHandle&& o) noexcept : id_(std::exchange(o.id_, 0)) {}
  CoroutineHandle& operator=(CoroutineHandle&& o) noexcept {
    id_ = std::exchange(o.id_, 0);
    return *this;
  }
  CoroutineHandle(const CoroutineHandle&) = delete;
  CoroutineHandle& operator=(const CoroutineHandle&) = delete;
  uint64_t id() const { return id_; }
  explicit operator bool() const { return id_ != 0; }

 private:
  friend class RoutineScheduler;
  explicit CoroutineHandle(uint64_t id) : id_(id) {}
  uint64_t id_ = 0;
};

enum class WaitKind : uint8_t { None, Frame, GameTime, RealTime, Until, FixedUpdate, EndOfFrame };

namespace detail {
void SetWait(Routine::promise_type& p, std::coroutine_handle<> h, WaitKind kind, double seconds,
             std::function<bool()> pred);
}

struct WaitForSeconds {
  float seconds;
  explicit WaitForSeconds(float s) : seconds(s) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) {
    detail::SetWait(h.promise(), h, WaitKind::GameTime, seconds, {});
  }
  void await_resume() const noexcept {}
};

struct WaitForSecondsRealtime {
  float seconds;
  explicit WaitForSecondsRealtime(float s) : seconds(s) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) {
    detail::SetWait(h.promise(), h, WaitKind::RealTime, seconds, {});
  }
  void await_resume() const noexcept {}
};

struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) {
    detail::SetWait(h.promise(), h, WaitKind::Frame, 0, {});
  }
  void await_resume() const noexcept {}
};

struct WaitUntil {
  std::function<bool()> predicate;
  explicit WaitUntil(std::function<bool()> p) : predicate(std::move(p)) {}
  bool await_ready() const { return predicate && predicate(); }
  void await_suspend(Routine::Handle h) {
    detail::SetWait(h.promise(), h, WaitKind::Until, 0, predicate);
  }
  void await_resume() const noexcept {}
};

struct WaitForFixedUpdate {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) {
    detail::SetWait(h.promise(), h, WaitKind::FixedUpdate, 0, {});
  }
  void await_resume() const noexcept {}
};

struct WaitForEndOfFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) {
    detail::SetWait(h.promise(), h, WaitKind::EndOfFrame, 0, {});
  }
  void await_resume() const noexcept {}
};

}  // namespace zeph
