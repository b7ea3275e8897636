// AudioChanger: on a menu panel; showing the panel switches the music to clip audioIndex of the
// AudioManager on this object or its nearest parent that has one.
#pragma once

#include "platform/engine/component.h"
#include "platform/engine/reflect.h"

namespace zeph {

class AudioChanger : public Component {
 public:
  int audioIndex = 0;

  void OnEnable() override;
};

}  // namespace zeph
