/*
 * Answers the pointer hit test from the object's active state alone; the position plays no part.
 */
#include "game/ui/ignore_ui_raycast_when_inactive.h"

#include "platform/engine/game_object.h"
#include "platform/engine/reflect.h"

namespace zeph {

ZEPH_REFLECT(IgnoreUiRaycastWhenInactive, Component)

bool IgnoreUiRaycastWhenInactive::IsRaycastLocationValid(Vector2) const {
  return gameObject().activeInHierarchy();
}

}  // namespace zeph
