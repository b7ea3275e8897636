/*
 * Has the enemies recounted when its object goes, but only during a started game and not while the
 * world or the manager is itself going away.
 */
#include "game/flow/count_on_removal.h"

#include "game/flow/game_manager.h"
#include "platform/engine/reflect.h"
#include "platform/engine/world.h"

namespace zeph {

ZEPH_REFLECT(CountOnRemoval, Component)

void CountOnRemoval::OnDestroy() {
  if (world().tearingDown()) return;
  GameManager* gm = world().instance<GameManager>().get();
  if (gm && gm->gameStarted && !gm->destroyRequested()) gm->CountEnemies();
}

}  // namespace zeph
