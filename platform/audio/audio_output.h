// AudioOutput: a sound card pulling stereo frames from a mixer on the device's own thread.
// The interface knows no audio library; OpenAudioOutput opens one through SDL2.
#pragma once

#include <memory>
#include <string>

namespace zeph {

class AudioMixer;

class AudioOutput {
 public:
  virtual ~AudioOutput() = default;  // stops pulling before it returns
  virtual int sampleRate() const = 0;
  virtual const std::string& deviceName() const = 0;
};

// The default output device, pulling mixer (which must outlive the output); its rate is set to
// the device's. Null, with the reason in error, when there is no usable device (no sound card,
// no audio server, SDL_AUDIODRIVER naming a driver that is not there).
std::unique_ptr<AudioOutput> OpenAudioOutput(AudioMixer& mixer, std::string& error);

}  // namespace zeph
