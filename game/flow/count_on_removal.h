// CountOnRemoval: makes the game manager recount the enemies when this object is removed, for
// level objects that have no health of their own to report their death.
#pragma once

#include "platform/engine/component.h"

namespace zeph {

class CountOnRemoval : public Component {
 public:
  void OnDestroy() override;
};

}  // namespace zeph
