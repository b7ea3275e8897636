// AudioSource: plays one clip on its object. The fields are read again every frame while it plays
// (volume, mute, loop). Disabling or destroying the component stops it.
#pragma once

#include <cstdint>

#include "platform/engine/component.h"
#include "platform/engine/reflect.h"

namespace zeph {

class AudioSystem;

class AudioSource : public Component {
 public:
  AssetRef clip;          // a WAV file under the asset root
  float volume = 1;       // 0..1
  bool loop = false;
  bool mute = false;
  bool playOnAwake = true;  // start playing when the component is enabled

  // Plays clip from its start (stopping what this source played before). Nothing plays, with a
  // warning from the loader, when the clip cannot be read.
  void Play();
  void Stop();
  bool isPlaying() const;
  // Seconds into the clip.
  double time() const;

  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  AudioSystem* system() const;
  uint64_t voice_ = 0;
};

// Enabling and disabling listeners mutes the World's sound (see AudioSystem).
class AudioListener : public Component {
 public:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  bool counted_ = false;
};

}  // namespace zeph
