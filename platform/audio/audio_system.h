// AudioSystem: a World's sound — clips by asset path (cached), the mixer, and the output device.
// Lives in the World's context (world.ctx<AudioSystem>(), made by the first AudioSource that plays).
//
// A windowed World opens the default sound card through SDL2; a headless World, a World started
// with ZEPH_AUDIO=off in the environment, or one where no device opens, plays silently: the
// mixer then moves its voices on by each frame's real time, so a clip still ends when it would
// have. Audio keeps playing while the time scale is 0.
//
// Listeners: when the World holds AudioListener components and none is enabled, the output is
// muted (a scene without any listener hears everything).
#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_mixer.h"
#include "platform/audio/audio_output.h"
#include "platform/engine/frame_order.h"
#include "platform/engine/world_system.h"

namespace zeph {

class World;

class AudioSystem : public WorldSystem {
 public:
  explicit AudioSystem(World& world);
  ~AudioSystem() override;

  // The clip at path under the World's asset root ("audio/menu_theme.wav"), loaded once; null,
  // with one warning per path, when it cannot be read.
  std::shared_ptr<const AudioClip> Clip(const std::string& path);
  // Registers a clip made in code under a path, in place of a file.
  void AddClip(const std::string& path, std::shared_ptr<const AudioClip> clip);

  AudioMixer& mixer() { return mixer_; }
  // Null when playing silently.
  AudioOutput* output() const { return output_.get(); }
  const std::string& outputError() const { return outputError_; }

  // Listener bookkeeping (AudioListener components).
  void ListenerAdded() { ++listeners_; }
  void ListenerRemoved() { --listeners_; }
  void ListenerEnabled(bool on) { enabledListeners_ += on ? 1 : -1; }
  bool muted() const { return listeners_ > 0 && enabledListeners_ == 0; }

  int order() const override { return frame_order::kAudioSystem; }
  void OnFrameEnd(World& world) override;

 private:
  World& world_;
  AudioMixer mixer_;
  std::unique_ptr<AudioOutput> output_;
  std::string outputError_;
  std::unordered_map<std::string, std::shared_ptr<const AudioClip>> clips_;  // null: failed
  int listeners_ = 0;
  int enabledListeners_ = 0;
  double pendingFrames_ = 0;
};

}  // namespace zeph
