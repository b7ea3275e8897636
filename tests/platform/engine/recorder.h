// A component that logs every hook it receives, for order-of-events tests.
#pragma once

#include <string>
#include <vector>

#include "platform/engine/game_object.h"

namespace zeph::test {

struct EventLog {
  std::vector<std::string> events;
  void Add(const std::string& who, const char* what) { events.push_back(who + "." + what); }
  // Events of one recorder, without its name prefix.
  std::vector<std::string> Of(const std::string& who) const {
    std::vector<std::string> out;
    for (auto& e : events)
      if (e.rfind(who + ".", 0) == 0) out.push_back(e.substr(who.size() + 1));
    return out;
  }
};

class Recorder : public Component {
 public:
  // Recorders made while a test's log is installed write to it from their first hook on.
  static inline EventLog* sink = nullptr;
  EventLog* log = sink;
  std::string id;
  void Awake() override { Rec("Awake"); }
  void OnEnable() override { Rec("OnEnable"); }
  void Start() override { Rec("Start"); }
  void FixedUpdate() override { Rec("FixedUpdate"); }
  void Update() override { Rec("Update"); }
  void LateUpdate() override { Rec("LateUpdate"); }
  void OnDisable() override { Rec("OnDisable"); }
  void OnDestroy() override { Rec("OnDestroy"); }

 private:
  void Rec(const char* what) {
    if (log) log->Add(id.empty() ? gameObject().name() : id, what);
  }
};

}  // namespace zeph::test
