// LevelButton: the marks on one level-map button.
#pragma once

#include "platform/engine/component.h"
#include "platform/engine/object.h"

namespace zeph {

class LevelButton : public Component {
 public:
  Ref<GameObject> lockImage;   // shown while the mission is locked
  Ref<GameObject> jetImage;    // shown once the mission is completed
  Ref<GameObject> sightImage;  // shown on the selected button
  Ref<GameObject> unlocker;    // the offer to unlock a locked mission
};

}  // namespace zeph
