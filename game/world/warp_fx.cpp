/*
 * Spawns the effect template at a given point and returns the copy, without scheduling its
 * removal.
 */
#include "game/world/warp_fx.h"

#include "platform/core/log.h"
#include "platform/engine/world.h"

namespace zeph {

ZEPH_REFLECT(WarpFX, Component, warpVFXPrefab)

GameObject* WarpFX::ShowFx(Vector3 position) {
  Log::Info("ShowFx");
  if (warpVFXPrefab.empty()) return nullptr;
  return world().Instantiate(warpVFXPrefab.name, position, Quaternion::identity());
}

}  // namespace zeph
