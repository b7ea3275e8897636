// WarpFX: a small effect spawner; ShowFx logs "ShowFx" and creates warpVFXPrefab at a point.
#pragma once

#include "platform/core/math.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/reflect.h"

namespace zeph {

class WarpFX : public Component {
 public:
  TemplateRef warpVFXPrefab;
  // The new effect (no rotation), or null without a template.
  GameObject* ShowFx(Vector3 position);
};

}  // namespace zeph
