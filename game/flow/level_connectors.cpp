/*
 * Lays the child line renderer through the checkpoints once, at Start, with z set to 0.
 */
#include "game/flow/level_connectors.h"

#include "platform/render/components/line_renderer.h"
#include "platform/engine/reflect.h"
#include "platform/engine/transform.h"

namespace zeph {

ZEPH_REFLECT(LevelConnectors, Component, checkpoints)

void LevelConnectors::Start() {
  LineRenderer* line = GetComponentInChildren<LineRenderer>(true);
  if (!line) return;
  line->startWidth = 0.1f;
  line->endWidth = 0.1f;
  line->sortingOrder = 1;
  line->SetPositionCount(static_cast<int>(checkpoints.size()));
  for (size_t i = 0; i < checkpoints.size(); ++i) {
    // An empty checkpoint is skipped, yet its index stays counted, so point i always belongs to
    // checkpoint i.
    if (!checkpoints[i]) continue;
    const Vector3 p = checkpoints[i]->position();
    line->SetPosition(static_cast<int>(i), {p.x, p.y, 0});
  }
}

}  // namespace zeph
