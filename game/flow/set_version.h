// SetVersion: the version label; at start its text becomes "v" and the application's version.
#pragma once

#include "platform/engine/component.h"

namespace zeph {

class SetVersion : public Component {
 public:
  void Start() override;
};

}  // namespace zeph
