/*
 * Runs coroutines as tasks that the World's phases resume, along with delayed and repeating
 * timers. Start wraps a routine in a RoutineTask and resumes it at once; an awaiter then stores
 * the suspended handle and its wake condition through SetWait, and the matching Resume phase
 * continues it later. Child routines share their parent's task, so one task has one innermost
 * handle to resume. Tasks and timers are marked dead first and erased only when no loop is walking
 * their list.
 */
#include "platform/engine/routine.h"

#include <exception>

#include "platform/core/log.h"
#include "platform/engine/game_object.h"
#include "platform/engine/routine_scheduler.h"
#include "platform/engine/world.h"

namespace zeph {

// ---------------------------------------------------------------- coroutine plumbing

std::coroutine_handle<> Routine::promise_type::FinalAwaiter::await_suspend(
    std::coroutine_handle<promise_type> h) noexcept {
  promise_type& p = h.promise();
  // A finished child passes control straight to its parent. A finished root, or any routine of a
  // dead task, returns to the caller of resume(), which is Resume.
  if (p.continuation && !(p.task && p.task->dead)) return p.continuation;
  return std::noop_coroutine();
}

// An exception ends the whole task: it is logged, and because dead is set the final awaiter does
// not continue the parent, which never sees the exception.
void Routine::promise_type::unhandled_exception() {
  std::string what = "unknown exception";
  try {
    throw;
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {
  }
  std::string owner = (task && task->owner) ? task->owner->gameObject().name() : "<world>";
  Log::Error("Routine on '{0}' ended by an exception: {1}", owner, what);
  if (task) task->dead = true;
}

std::coroutine_handle<> Routine::await_suspend(std::coroutine_handle<promise_type> parent) noexcept {
  auto& child = h_.promise();
  // The child's own waits must reach the same task, or SetWait would ignore them and the child
  // would never be resumed.
  child.task = parent.promise().task;
  child.continuation = parent;
  return h_;
}

namespace detail {
void SetWait(Routine::promise_type& p, std::coroutine_handle<> h, WaitKind kind, double seconds,
             std::function<bool()> pred) {
  if (!p.task) return;  // not started through a scheduler: stays suspended
  p.task->scheduler->SetWait(*p.task, h, kind, seconds, std::move(pred));
}
}  // namespace detail

// ---------------------------------------------------------------- scheduler

RoutineScheduler::RoutineScheduler(World& world) : world_(world) {}

RoutineScheduler::~RoutineScheduler() {
  // Frames are destroyed with their tasks; nothing resumes any more.
  for (auto& t : tasks_) t->dead = true;
  tasks_.clear();
}

CoroutineHandle RoutineScheduler::Start(Component* owner, Routine routine) {
  if (!routine.valid() || routine.done()) return CoroutineHandle();
  auto task = std::make_unique<RoutineTask>();
  task->id = nextId_++;
  task->scheduler = this;
  task->owner = owner;
  task->root = std::move(routine);
  task->root.handle().promise().task = task.get();
  task->current = task->root.handle();
  RoutineTask& ref = *task;
  tasks_.push_back(std::move(task));
  // The task may finish and be erased inside Resume, so its id is kept and looked up afterwards
  // instead of touching ref.
  const uint64_t id = ref.id;
  // Runs at once up to its first wait.
  Resume(ref);
  return IsRunning(id) ? CoroutineHandle(id) : CoroutineHandle();
}

void RoutineScheduler::Resume(RoutineTask& task) {
  if (task.dead || !task.current) return;
  task.wait = WaitKind::None;
  task.predicate = nullptr;
  std::coroutine_handle<> h = task.current;
  // Cleared so that only a new SetWait fills it again. If it is still empty after resume(),
  // nothing could ever wake the routine, and the task is killed.
  task.current = {};
  task.running = true;
  h.resume();
  task.running = false;
  if (task.root.done() || task.dead || !task.current) Kill(task);
}

// A routine that stops itself is only marked here. It runs on to its next suspension, then Resume
// calls Kill again with running cleared and the frames are destroyed.
void RoutineScheduler::Kill(RoutineTask& task) {
  task.dead = true;
  if (task.running) return;  // destroyed once it suspends
  task.current = {};
  task.predicate = nullptr;
  if (task.root.valid()) {
    Routine dying = std::move(task.root);  // destroys the frames (children through their parents)
  }
  holes_ = true;
  Compact();
}

void RoutineScheduler::Compact() {
  // While a loop walks tasks_ by index, erasing would shift the entries; the outermost loop
  // compacts when it ends.
  if (iterating_ > 0 || !holes_) return;
  std::erase_if(tasks_, [](const std::unique_ptr<RoutineTask>& t) { return t->dead && !t->running; });
  holes_ = false;
}

void RoutineScheduler::Stop(uint64_t id) {
  // Kill may erase from tasks_, so the loop has to be left right after it.
  for (auto& t : tasks_)
    if (t->id == id && !t->dead) return Kill(*t);
}

void RoutineScheduler::StopAll(Component* owner) {
  ++iterating_;
  for (size_t i = 0; i < tasks_.size(); ++i)
    if (tasks_[i]->owner == owner && !tasks_[i]->dead) Kill(*tasks_[i]);
  --iterating_;
  Compact();
}

bool RoutineScheduler::IsRunning(uint64_t id) const {
  for (auto& t : tasks_)
    if (t->id == id) return !t->dead;
  return false;
}

size_t RoutineScheduler::activeCount() const {
  size_t n = 0;
  for (auto& t : tasks_) n += t->dead ? 0 : 1;
  return n;
}

void RoutineScheduler::SetWait(RoutineTask& task, std::coroutine_handle<> h, WaitKind kind,
                               double seconds, std::function<bool()> predicate) {
  const Time& time = world_.time();
  task.current = h;
  task.wait = kind;
  task.predicate = std::move(predicate);
  task.waitFrame = time.frameCount;
  switch (kind) {
    case WaitKind::GameTime:
      task.until = time.timeAsDouble + seconds;
      break;
    case WaitKind::RealTime:
      task.until = time.realtimeAsDouble + seconds;
      break;
    case WaitKind::FixedUpdate:
      // Example: with fixedStep_ at 7, a wait made inside the step can resume in step 7's own
      // phase, while one made outside it waits for step 8.
      task.waitFixedStep = time.inFixedTimeStep ? fixedStep_ : fixedStep_ + 1;
      break;
    case WaitKind::EndOfFrame:
      // A wait made during the end-of-frame phase of frame 10 gets frame 11; one made earlier in
      // frame 10 still resumes in frame 10.
      task.waitFrame = inEndOfFrame_ ? time.frameCount + 1 : time.frameCount;
      break;
    default:
      break;
  }
}

template <class Ready>
void RoutineScheduler::ResumeWhere(Ready ready) {
  ++iterating_;
  // The count is taken up front, so routines started during the pass are not visited; Start has
  // already run them to their first wait.
  const size_t n = tasks_.size();
  for (size_t i = 0; i < n; ++i) {
    RoutineTask& t = *tasks_[i];
    if (!t.dead && t.current && ready(t)) Resume(t);
  }
  --iterating_;
  Compact();
}

void RoutineScheduler::ResumeFrame() {
  const Time& time = world_.time();
  ResumeWhere([&](RoutineTask& t) {
    // A wait registered in frame 10 is first considered in frame 11, even if its time is already
    // up.
    if (t.waitFrame >= time.frameCount) return false;
    switch (t.wait) {
      case WaitKind::Frame:
        return true;
      case WaitKind::GameTime:
        // The small tolerance absorbs rounding: a wait until 2.5 also ends at 2.4999999995.
        return time.timeAsDouble >= t.until - 1e-9;
      case WaitKind::RealTime:
        return time.realtimeAsDouble >= t.until - 1e-9;
      case WaitKind::Until:
        return !t.predicate || t.predicate();
      default:
        return false;
    }
  });
}

void RoutineScheduler::ResumeFixed() {
  ResumeWhere([&](RoutineTask& t) {
    return t.wait == WaitKind::FixedUpdate && fixedStep_ >= t.waitFixedStep;
  });
}

void RoutineScheduler::ResumeEndOfFrame() {
  const int64_t frame = world_.time().frameCount;
  inEndOfFrame_ = true;
  ResumeWhere([&](RoutineTask& t) { return t.wait == WaitKind::EndOfFrame && t.waitFrame <= frame; });
  inEndOfFrame_ = false;
}

void RoutineScheduler::AddTimer(Component* owner, std::string name, std::function<void()> fn,
                                double delay, double rate) {
  const Time& time = world_.time();
  timers_.push_back(Timer{owner, std::move(name), std::move(fn), time.timeAsDouble + delay,
                          rate, time.frameCount, false});
}

void RoutineScheduler::CancelTimers(Component* owner, std::string_view name) {
  for (Timer& t : timers_)
    if (t.owner == owner && (name.empty() || t.name == name)) t.dead = true;
  // During RunTimers the timers are only marked dead, since erasing would move those still to be
  // visited.
  if (timersIterating_ == 0) std::erase_if(timers_, [](const Timer& t) { return t.dead; });
}

bool RoutineScheduler::HasTimer(const Component* owner, std::string_view name) const {
  for (const Timer& t : timers_)
    if (!t.dead && t.owner == owner && (name.empty() || t.name == name)) return true;
  return false;
}

void RoutineScheduler::RunTimers() {
  const Time& time = world_.time();
  ++timersIterating_;
  const size_t n = timers_.size();
  for (size_t i = 0; i < n; ++i) {
    // A rate shorter than a frame fires several times, bounded so a zero rate cannot spin.
    for (int guard = 0; guard < 64; ++guard) {
      // The timer is fetched by index on each round because the previous callback may have moved
      // the vector's storage. Example: with next 1.00, rate 0.01 and the clock at 1.03, it fires
      // four times, for 1.00, 1.01, 1.02 and 1.03.
      Timer& t = timers_[i];
      if (t.dead || t.addedFrame >= time.frameCount || time.timeAsDouble < t.next - 1e-9) break;
      if (t.rate > 0) {
        t.next += t.rate;
      } else {
        // A one-shot is dead before its callback runs, so the callback can add a timer of the same
        // name without the two being confused.
        t.dead = true;
      }
      auto fn = t.fn;  // the callback may add timers (reallocating timers_)
      if (fn) fn();
      if (timers_[i].dead) break;
    }
  }
  --timersIterating_;
  if (timersIterating_ == 0) std::erase_if(timers_, [](const Timer& t) { return t.dead; });
}

void RoutineScheduler::ForgetOwner(Component* owner) {
  StopAll(owner);
  CancelTimers(owner, {});
}

}  // namespace zeph
