// Reflection of Event fields: an event field in JSON is the list of its data-bound calls,
//   "onClick": [ {"find": "GameManager", "method": "GameManager.StartSPGame"} ]
// Include this in a .cpp that lists an Event member in ZEPH_REFLECT.
#pragma once

#include "platform/engine/reflect.h"
#include "platform/engine/event.h"

namespace zeph {

template <class... Args>
struct FieldCodec<Event<Args...>> {
  using Calls = FieldCodec<std::vector<PersistentCall>>;
  static std::string kind() { return "event"; }
  static void Load(Event<Args...>& out, const nlohmann::json& v, LoadContext& ctx) {
    if (v.is_null()) return out.persistentCalls.clear();
    Calls::Load(out.persistentCalls, v, ctx);
  }
  static nlohmann::json Save(const Event<Args...>& v, const SaveContext& ctx) {
    return Calls::Save(v.persistentCalls, ctx);
  }
  static constexpr bool hasRefs = true;
  static void Remap(Event<Args...>& v, const RemapTable& table) { Calls::Remap(v.persistentCalls, table); }
};

}  // namespace zeph
