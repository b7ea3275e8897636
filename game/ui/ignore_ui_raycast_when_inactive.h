// IgnoreUiRaycastWhenInactive: the element (and its children) takes pointer hits only while its
// object is active in the hierarchy, so hidden panels never catch touches.
#pragma once

#include "platform/engine/component.h"
#include "platform/ui/canvas.h"

namespace zeph {

class IgnoreUiRaycastWhenInactive : public Component, public IRaycastFilter {
 public:
  bool IsRaycastLocationValid(Vector2 screenPosition) const override;
};

}  // namespace zeph
