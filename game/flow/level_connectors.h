// LevelConnectors: the line joining the level map's checkpoints, drawn by the line renderer
// under this object.
#pragma once

#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/object.h"

namespace zeph {

class LevelConnectors : public Component {
 public:
  std::vector<Ref<Transform>> checkpoints;

  void Start() override;
};

}  // namespace zeph
