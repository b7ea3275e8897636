// Event<Args...>: the listener list behind onClick, onValueChanged, onSubmit and the game's own
// events. Listeners are added and removed at run time by id; calls bound in data
// (persistentCalls, loaded from templates and scenes) name a method registered with
// ZEPH_UI_METHOD. Reflecting an Event field needs "platform/engine/event_codec.h" in that .cpp.
//
// Invoke is safe against anything a listener does: removing itself or others (a removed
// listener that has not run yet is skipped), adding listeners (they run from the next Invoke),
// or destroying the object that owns the event (the list lives until Invoke returns).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/log.h"
#include "platform/core/math.h"
#include "platform/engine/object.h"

namespace zeph {

class GameObject;
class Component;

// A call stored in data. JSON: {"target": "Path/In/Document", "method": "GameManager.StartSPGame"},
// or {"find": "GameManager", ...} to look the object up by name or path when the call runs.
struct PersistentCall {
  using ZephStructTag = PersistentCall;
  Ref<GameObject> target;  // an object of the same document
  std::string find;        // used when target is unset: World::Find(find) at call time
  std::string method;      // "Type.Method", or "Method" for the first component that has one
  std::string argument;    // text argument; empty: the event's own first value, if any
};

using ListenerId = uint64_t;

namespace detail {
std::string EventArgText(float v);
std::string EventArgText(double v);
std::string EventArgText(int v);
std::string EventArgText(bool v);
std::string EventArgText(std::string_view v);
std::string EventArgText(Vector2 v);
template <class T>
std::string EventArgText(const T&) {
  return {};
}
// Runs one data-bound call; a call that cannot run is logged as a warning and skipped.
void RunPersistentCall(const PersistentCall& call, const std::string& dynamicArg);
void ReportListenerException(const char* what);
// Counts UI handler and listener calls on this thread: the event system tells by it whether
// anything could have changed the UI between two events.
inline thread_local uint64_t uiCalls = 0;
}  // namespace detail

template <class... Args>
class Event {
 public:
  Event() = default;
  // Copies carry the data-bound calls only; listeners added in code stay with their event.
  Event(const Event& other) : persistentCalls(other.persistentCalls) {}
  Event& operator=(const Event& other) {
    persistentCalls = other.persistentCalls;
    return *this;
  }

  // Returns an id for RemoveListener; never 0.
  ListenerId AddListener(std::function<void(Args...)> fn) {
    if (!fn) return 0;
    if (!state_) state_ = std::make_shared<State>();
    auto l = std::make_shared<Listener>();
    l->id = state_->next++;
    l->fn = std::move(fn);
    state_->listeners.push_back(l);
    return l->id;
  }
  // False when no listener has that id (already removed, or never added).
  bool RemoveListener(ListenerId id) {
    if (!state_) return false;
    auto& v = state_->listeners;
    for (size_t i = 0; i < v.size(); ++i) {
      if (v[i]->id == id) {
        v[i]->removed = true;
        v.erase(v.begin() + static_cast<std::ptrdiff_t>(i));
        return true;
      }
    }
    return false;
  }
  // Run-time listeners only; the data-bound calls stay.
  void RemoveAllListeners() {
    if (!state_) return;
    for (auto& l : state_->listeners) l->removed = true;
    state_->listeners.clear();
  }
  size_t listenerCount() const { return state_ ? state_->listeners.size() : 0; }

  // Data-bound calls first, then listeners in the order they were added.
  void Invoke(Args... args) const {
    ++detail::uiCalls;
    if (!persistentCalls.empty()) {
      std::string dynamic;
      if constexpr (sizeof...(Args) > 0) dynamic = FirstArgText(args...);
      const std::vector<PersistentCall> calls = persistentCalls;  // the owner may go away
      for (const PersistentCall& c : calls) detail::RunPersistentCall(c, dynamic);
    }
    std::shared_ptr<State> keep = state_;
    if (!keep || keep->listeners.empty()) return;
    const std::vector<std::shared_ptr<Listener>> snapshot = keep->listeners;
    for (const auto& l : snapshot) {
      if (l->removed) continue;
      try {
        l->fn(args...);
      } catch (const std::exception& e) {
        detail::ReportListenerException(e.what());
      } catch (...) {
        detail::ReportListenerException("unknown exception");
      }
    }
  }

  std::vector<PersistentCall> persistentCalls;

 private:
  template <class First, class... Rest>
  static std::string FirstArgText(const First& first, const Rest&...) {
    using D = std::decay_t<First>;
    if constexpr (std::is_same_v<D, std::string> || std::is_same_v<D, const char*>)
      return detail::EventArgText(std::string_view(first));
    else
      return detail::EventArgText(first);
  }
  struct Listener {
    ListenerId id = 0;
    std::function<void(Args...)> fn;
    bool removed = false;
  };
  struct State {
    std::vector<std::shared_ptr<Listener>> listeners;
    ListenerId next = 1;
  };
  std::shared_ptr<State> state_;
};

// ---------------------------------------------------------------- bindable methods
// Methods that data-bound calls may name. Filled by static registrars before main and
// read-only afterwards, like the type registry.
class UiMethods {
 public:
  // Calls the method on comp when comp is of the registering type; false otherwise.
  using Invoker = std::function<bool(Component& comp, std::string_view arg, std::string& error)>;
  static void Register(std::string typeName, std::string method, Invoker invoker);
  // Runs "Type.Method" or "Method" on the first matching component of target.
  // Returns false with error set when no component has it or the argument does not parse.
  static bool Call(GameObject& target, std::string_view method, std::string_view arg,
                   std::string& error);
  static bool Has(std::string_view typeName, std::string_view method);
};

namespace detail {
bool ParseEventArg(std::string_view text, int& out);
bool ParseEventArg(std::string_view text, float& out);
bool ParseEventArg(std::string_view text, bool& out);
bool ParseEventArg(std::string_view text, std::string& out);

template <class T, class R>
UiMethods::Invoker MakeUiInvoker(R (T::*fn)()) {
  return [fn](Component& comp, std::string_view, std::string&) -> bool {
    T* self = dynamic_cast<T*>(&comp);
    if (!self) return false;
    (self->*fn)();
    return true;
  };
}

template <class T, class R, class A>
UiMethods::Invoker MakeUiInvoker(R (T::*fn)(A)) {
  return [fn](Component& comp, std::string_view arg, std::string& error) -> bool {
    T* self = dynamic_cast<T*>(&comp);
    if (!self) return false;
    std::decay_t<A> value{};
    if (!arg.empty() && !ParseEventArg(arg, value)) {
      error = "argument \"" + std::string(arg) + "\" does not parse";
      return true;
    }
    (self->*fn)(value);
    return true;
  };
}
}  // namespace detail

// In the component's .cpp: ZEPH_UI_METHOD(GameManager, StartSPGame). The method takes no
// argument or one int, float, bool or string; overloaded methods need a distinct wrapper.
#define ZEPH_UI_METHOD(Type, Method)                                                       \
  namespace {                                                                              \
  [[maybe_unused]] const bool zeph_ui_method_##Type##_##Method = [] {                      \
    ::zeph::UiMethods::Register(#Type, #Method, ::zeph::detail::MakeUiInvoker(&Type::Method)); \
    return true;                                                                           \
  }();                                                                                     \
  }

}  // namespace zeph
