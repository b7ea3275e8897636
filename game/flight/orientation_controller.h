// OrientationController: keeps its object's world rotation fixed whatever its parent does — the
// parent's local rotation as it was at start.
#pragma once

#include "platform/core/math.h"
#include "platform/engine/component.h"
#include "platform/engine/reflect.h"

namespace zeph {

class OrientationController : public Component {
 public:
  bool m_useRelativeRotation = true;
  Quaternion m_relativeRotation;  // captured at start

  // Captures the parent's local rotation (the object's own rotation when it has no parent).
  void Start() override;
  void Update() override;
};

}  // namespace zeph
