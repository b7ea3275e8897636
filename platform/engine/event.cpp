/*
 * Carries out calls that are bound in data by name. Registered methods sit in one process-wide
 * table; a bound call first settles its target object and text argument, then the table is
 * searched for a method that fits one of the target's components. The helpers turn event values
 * into text and text back into the parameter type.
 */
#include "platform/engine/event.h"

#include <charconv>
#include <cstdlib>
#include <sstream>

#include "platform/engine/reflect.h"
#include "platform/engine/world.h"

namespace zeph {

ZEPH_REFLECT_STRUCT(PersistentCall, target, find, method, argument)

namespace {
struct MethodEntry {
  std::string type;
  std::string method;
  UiMethods::Invoker invoker;
};
// A local static is built on first use, so registrars in other .cpp files can add entries during
// static initialisation, whatever order they run in.
std::vector<MethodEntry>& Methods() {
  static std::vector<MethodEntry> m;
  return m;
}
}  // namespace

void UiMethods::Register(std::string typeName, std::string method, Invoker invoker) {
  Methods().push_back({std::move(typeName), std::move(method), std::move(invoker)});
}

bool UiMethods::Has(std::string_view typeName, std::string_view method) {
  for (const MethodEntry& e : Methods())
    if (e.type == typeName && e.method == method) return true;
  return false;
}

bool UiMethods::Call(GameObject& target, std::string_view method, std::string_view arg,
                     std::string& error) {
  std::string_view type;
  std::string_view name = method;
  // Splits at the last dot: "A.B.Run" gives type "A.B" and method "Run". Without a dot the type
  // stays empty and matches every type.
  if (size_t dot = method.rfind('.'); dot != std::string_view::npos) {
    type = method.substr(0, dot);
    name = method.substr(dot + 1);
  }
  // Index loop over a copy of the pointers: the call may add or remove components.
  std::vector<Ref<Component>> comps;
  for (const auto& c : target.components()) comps.emplace_back(c.get());
  for (const MethodEntry& e : Methods()) {
    if (e.method != name || (!type.empty() && e.type != type)) continue;
    for (const Ref<Component>& c : comps) {
      if (!c || c->destroyRequested()) continue;
      // True from the invoker means the component had the right type, which ends the search even
      // if the argument did not parse. The error text tells the two apart, so it must be empty on
      // entry.
      if (e.invoker(*c, arg, error)) return error.empty();
    }
  }
  error = "no component of '" + target.name() + "' has a bindable method \"" + std::string(method) + "\"";
  return false;
}

namespace detail {

// Default stream precision keeps six significant digits: 0.1 gives "0.1", 1234567 gives
// "1.23457e+06".
std::string EventArgText(float v) {
  std::ostringstream s;
  s << v;
  return s.str();
}
std::string EventArgText(double v) { return EventArgText(static_cast<float>(v)); }
std::string EventArgText(int v) { return std::to_string(v); }
std::string EventArgText(bool v) { return v ? "true" : "false"; }
std::string EventArgText(std::string_view v) { return std::string(v); }
std::string EventArgText(Vector2 v) { return EventArgText(v.x) + "," + EventArgText(v.y); }

void ReportListenerException(const char* what) {
  Log::Error("An event listener threw: {0}", what);
}

void RunPersistentCall(const PersistentCall& call, const std::string& dynamicArg) {
  GameObject* target = call.target.get();
  if (!target && !call.find.empty()) {
    // Looked up anew on each call, so the object may be created after the event was loaded.
    if (World* w = World::Current()) target = w->Find(call.find);
  }
  if (!target) {
    Log::Warning("Bound call \"{0}\": no target object{1}", call.method,
                 call.find.empty() ? std::string() : " named \"" + call.find + "\"");
    return;
  }
  std::string error;
  // Text fixed in the data wins: with argument "5", an event value of "0.3" is ignored.
  const std::string& arg = call.argument.empty() ? dynamicArg : call.argument;
  try {
    if (!UiMethods::Call(*target, call.method, arg, error))
      Log::Warning("Bound call \"{0}\" on '{1}': {2}", call.method, target->name(), error);
  } catch (const std::exception& e) {
    ReportListenerException(e.what());
  }
}

// The whole text must be used up: "12" parses, "12px" stops at the p and fails.
bool ParseEventArg(std::string_view text, int& out) {
  auto r = std::from_chars(text.data(), text.data() + text.size(), out);
  return r.ec == std::errc() && r.ptr == text.data() + text.size();
}
bool ParseEventArg(std::string_view text, float& out) {
  // strtof needs a terminated string, which a string_view does not promise. Empty text leaves end
  // on the terminator, hence the separate test for it.
  std::string s(text);
  char* end = nullptr;
  out = std::strtof(s.c_str(), &end);
  return end && *end == '\0' && !s.empty();
}
bool ParseEventArg(std::string_view text, bool& out) {
  if (text == "true" || text == "1" || text == "True") return out = true, true;
  if (text == "false" || text == "0" || text == "False") return out = false, true;
  return false;
}
bool ParseEventArg(std::string_view text, std::string& out) {
  out = std::string(text);
  return true;
}

}  // namespace detail
}  // namespace zeph
