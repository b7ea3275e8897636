/*
 * Connects a component to its game object and world. Identity queries go to the game object, while
 * coroutines and timers go to the world's routine scheduler, keyed by this component so that they
 * can be stopped together.
 */
#include "platform/engine/component.h"

#include "platform/core/log.h"
#include "platform/engine/game_object.h"
#include "platform/engine/routine_scheduler.h"
#include "platform/engine/world.h"

namespace zeph {

Component::~Component() = default;

// These accessors use gameObject_ unchecked, so the component must be attached first.
Transform& Component::transform() const { return gameObject_->transform(); }
World& Component::world() const { return gameObject_->world(); }
const std::string& Component::name() const { return gameObject_->name(); }
const std::string& Component::tag() const { return gameObject_->tag(); }
bool Component::CompareTag(std::string_view t) const { return gameObject_->CompareTag(t); }

void Component::SetEnabled(bool value) {
  // Setting the same value again does nothing, so the world is not told twice.
  if (enabled_ == value) return;
  enabled_ = value;
  // The new flag is kept even when the world is not told.
  if (!gameObject_ || !gameObject_->activeInHierarchy() || !awoken_) return;
  if (value)
    world().EnableComponent(*this);
  else
    world().DisableComponent(*this);
}

CoroutineHandle Component::StartCoroutine(Routine routine) {
  if (!gameObject_ || !gameObject_->activeInHierarchy()) {
    Log::Warning("Coroutine couldn't be started because the game object '{0}' is inactive",
                 gameObject_ ? gameObject_->name() : std::string("?"));
    return CoroutineHandle();
  }
  return world().routines().Start(this, std::move(routine));
}

void Component::StopCoroutine(const CoroutineHandle& handle) {
  // An empty handle, such as a refused StartCoroutine returns, is ignored.
  if (handle) world().routines().Stop(handle.id());
}

void Component::StopAllCoroutines() { world().routines().StopAll(this); }

void Component::Invoke(std::string name, std::function<void()> fn, float delay) {
  // The final 0 is the repeat rate, meaning a single call.
  world().routines().AddTimer(this, std::move(name), std::move(fn), delay, 0);
}

void Component::InvokeRepeating(std::string name, std::function<void()> fn, float delay,
                                float rate) {
  if (rate <= 0) {
    Log::Warning("InvokeRepeating \"{0}\" needs a rate above 0; calling it once", name);
    // Zero turns it into the one-time timer that Invoke adds; delay still applies.
    rate = 0;
  }
  world().routines().AddTimer(this, std::move(name), std::move(fn), delay, rate);
}

void Component::CancelInvoke(std::string_view name) {
  // An empty name is ignored here, because the overload below passes an empty one to cancel
  // without naming a timer.
  if (!name.empty()) world().routines().CancelTimers(this, name);
}
void Component::CancelInvoke() { world().routines().CancelTimers(this, {}); }
bool Component::IsInvoking(std::string_view name) const {
  return world().routines().HasTimer(this, name);
}

}  // namespace zeph
