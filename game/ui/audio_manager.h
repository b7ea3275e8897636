// AudioManager: the background music. ChangeAudio(i) puts introSounds[i] on the AudioSource of
// the same object and plays it from the start.
#pragma once

#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/reflect.h"

namespace zeph {

class AudioManager : public Component {
 public:
  std::vector<AssetRef> introSounds;  // music clips (WAV under the asset root)

  // Nothing happens without an AudioSource on this object; an index outside introSounds is
  // refused with a warning.
  void ChangeAudio(int index);
};

}  // namespace zeph
