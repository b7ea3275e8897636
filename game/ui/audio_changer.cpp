/*
 * Each time the component is enabled, it asks the AudioManager above it for its clip.
 */
#include "game/ui/audio_changer.h"

#include "game/ui/audio_manager.h"
#include "platform/engine/game_object.h"

namespace zeph {

ZEPH_REFLECT(AudioChanger, Component, audioIndex)

void AudioChanger::OnEnable() {
  if (AudioManager* manager = GetComponentInParent<AudioManager>()) manager->ChangeAudio(audioIndex);
}

}  // namespace zeph
