/*
 * Swaps the clip on the neighbouring AudioSource and starts it; a refused index returns before the
 * source is touched.
 */
#include "game/ui/audio_manager.h"

#include "platform/audio/audio_source.h"
#include "platform/core/log.h"
#include "platform/engine/game_object.h"

namespace zeph {

ZEPH_REFLECT(AudioManager, Component, introSounds)

void AudioManager::ChangeAudio(int index) {
  AudioSource* source = GetComponent<AudioSource>();
  if (!source) return;
  // With three clips, 0 to 2 pass, while -1 and 3 are refused.
  if (index < 0 || index >= static_cast<int>(introSounds.size())) {
    Log::Warning("AudioManager on {0}: no music clip {1} (it has {2})", gameObject().name(), index,
                 static_cast<int>(introSounds.size()));
    return;
  }
  source->clip = introSounds[index];
  source->Play();
}

}  // namespace zeph
