// Helpers shared by the files of the game manager (start-up, menus, mission, match).
#pragma once

#include "platform/engine/game_object.h"
#include "platform/engine/object.h"
#include "platform/engine/world.h"
#include "platform/net/client/net_service.h"

namespace zeph::game_manager_parts {

inline void Show(const Ref<GameObject>& panel, bool on) {
  if (panel) panel->SetActive(on);
}

inline NetService& Net(World& w) { return w.ctx<NetService>(); }

}  // namespace zeph::game_manager_parts
