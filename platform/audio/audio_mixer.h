// AudioMixer: the voices that are playing, mixed into stereo float frames at the output rate.
// Game code starts and stops voices on the main thread; the output device pulls Mix() on its own
// thread (or the AudioSystem advances it by the frame's real time when there is no device), so
// the voice list is guarded by one mutex, held only while a buffer is mixed.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/audio/audio_clip.h"

namespace zeph {

class AudioMixer {
 public:
  using VoiceId = uint64_t;  // 0 is never a voice

  explicit AudioMixer(int outputRate = 44100);

  int outputRate() const { return outputRate_; }
  // Changing the rate (a device opened with another) keeps the voices and their positions.
  void SetOutputRate(int rate);

  // Starts clip from its beginning. Volume 0..1 (clamped); a looping voice never ends.
  VoiceId Play(std::shared_ptr<const AudioClip> clip, float volume, bool loop);
  void Stop(VoiceId id);
  void StopAll();
  void SetVolume(VoiceId id, float volume);
  void SetLoop(VoiceId id, bool loop);
  // False once the voice ended (a non-looping clip ran out) or was stopped.
  bool IsPlaying(VoiceId id) const;
  // Seconds into the clip, 0 for a voice that is not playing.
  double Position(VoiceId id) const;
  size_t voiceCount() const;

  // Gain over everything (0 mutes; the listener rule sets it).
  void SetMasterGain(float gain);

  // Adds the voices into out (frames * 2 floats, left/right), after clearing it; ended voices are
  // dropped. Clips are resampled linearly; mono clips go to both sides.
  void Mix(float* out, int frames);
  // Moves every voice on by frames without producing sound (no device).
  void Advance(int frames);

 private:
  struct Voice {
    VoiceId id;
    std::shared_ptr<const AudioClip> clip;
    double position;  // in clip frames
    float volume;
    bool loop;
  };
  void Run(float* out, int frames);  // out may be null; caller holds the lock

  mutable std::mutex mutex_;
  int outputRate_;
  float masterGain_ = 1;
  VoiceId nextId_ = 1;
  std::vector<Voice> voices_;
};

}  // namespace zeph
