// The World's routine scheduler: resumes each waiting routine once per tick in the order the
// routines were started, and runs Invoke timers. Routines belong to a component (or to the
// World when owner is null); the owner's deactivation or destruction ends them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/routine.h"

namespace zeph {

class World;
class Component;

struct RoutineTask {
  uint64_t id = 0;
  RoutineScheduler* scheduler = nullptr;
  Component* owner = nullptr;
  Routine root;
  std::coroutine_handle<> current;  // innermost routine to resume
  WaitKind wait = WaitKind::None;
  double until = 0;
  std::function<bool()> predicate;
  int64_t waitFrame = 0;      // frame in which the wait was registered
  int64_t waitFixedStep = 0;  // fixed step after which a WaitForFixedUpdate resumes
  bool dead = false;
  bool running = false;
};

class RoutineScheduler {
 public:
  explicit RoutineScheduler(World& world);
  ~RoutineScheduler();

  CoroutineHandle Start(Component* owner, Routine routine);
  void Stop(uint64_t id);
  void StopAll(Component* owner);
  bool IsRunning(uint64_t id) const;
  size_t activeCount() const;

  // Phases, called by the World.
  void ResumeFrame();
  void ResumeFixed();
  void ResumeEndOfFrame();
  void RunTimers();
  void BeginFixedStep() { ++fixedStep_; }

  void AddTimer(Component* owner, std::string name, std::function<void()> fn, double delay,
                double rate);
  void CancelTimers(Component* owner, std::string_view name);  // empty name: all of owner's
  bool HasTimer(const Component* owner, std::string_view name) const;
  // Drops everything owned by owner (it is being deleted).
  void ForgetOwner(Component* owner);

  // Used by the awaiters.
  void SetWait(RoutineTask& task, std::coroutine_handle<> h, WaitKind kind, double seconds,
               std::function<bool()> predicate);

 private:
  void Resume(RoutineTask& task);
  void Kill(RoutineTask& task);
  void Compact();
  template <class Ready>
  void ResumeWhere(Ready ready);

  World& world_;
  std::vector<std::unique_ptr<RoutineTask>> tasks_;
  uint64_t nextId_ = 1;
  int iterating_ = 0;
  bool holes_ = false;
  int64_t fixedStep_ = 0;
  bool inEndOfFrame_ = false;

  struct Timer {
    Component* owner;
    std::string name;
    std::function<void()> fn;
    double next;
    double rate;
    int64_t addedFrame;
    bool dead;
  };
  std::vector<Timer> timers_;
  int timersIterating_ = 0;
};

}  // namespace zeph
