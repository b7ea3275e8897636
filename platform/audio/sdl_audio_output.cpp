/*
 * Opens the default SDL device and lets its callback thread pull frames from the mixer. Open
 * records each step that succeeded, and the destructor undoes just those, so a failed Open needs
 * no cleanup of its own. The mixer is held by reference and is used until the device is closed.
 */
#include <SDL.h>

#include <algorithm>

#include "platform/audio/audio_mixer.h"
#include "platform/audio/audio_output.h"

namespace zeph {

namespace {

class SdlAudioOutput : public AudioOutput {
 public:
  SdlAudioOutput(AudioMixer& mixer) : mixer_(mixer) {}
  ~SdlAudioOutput() override {
    // The device must close before the subsystem quits and before the members that Pull uses are
    // gone.
    if (device_) SDL_CloseAudioDevice(device_);  // waits for the callback to finish
    if (initialised_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  bool Open(std::string& error) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      error = SDL_GetError();
      return false;
    }
    initialised_ = true;
    SDL_AudioSpec want{};
    want.freq = 44100;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = &SdlAudioOutput::Pull;
    want.userdata = this;
    SDL_AudioSpec have{};
    // SDL converts to whatever the card takes, except the rate, which the mixer follows.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device_ == 0) {
      error = SDL_GetError();
      return false;
    }
    rate_ = have.freq;
    // SDL opens a device paused, so the mixer has the real rate before the first Pull.
    mixer_.SetOutputRate(rate_);
    const char* driver = SDL_GetCurrentAudioDriver();
    name_ = driver ? driver : "audio";
    SDL_PauseAudioDevice(device_, 0);
    return true;
  }

  int sampleRate() const override { return rate_; }
  const std::string& deviceName() const override { return name_; }

 private:
  static void SDLCALL Pull(void* user, Uint8* stream, int len) {
    auto* self = static_cast<SdlAudioOutput*>(user);
    auto* out = reinterpret_cast<float*>(stream);
    // len counts bytes, and a stereo float frame takes 8: a buffer of 8192 bytes holds 1024
    // frames.
    const int frames = len / int(sizeof(float) * 2);
    self->mixer_.Mix(out, frames);
    // The mixer sums voices without a limit, so two loud ones can pass full scale; the excess is
    // cut here.
    for (int i = 0; i < frames * 2; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
  }

  AudioMixer& mixer_;
  SDL_AudioDeviceID device_ = 0;
  bool initialised_ = false;
  int rate_ = 44100;
  std::string name_;
};

}  // namespace

std::unique_ptr<AudioOutput> OpenAudioOutput(AudioMixer& mixer, std::string& error) {
  auto out = std::make_unique<SdlAudioOutput>(mixer);
  if (!out->Open(error)) return nullptr;
  return out;
}

}  // namespace zeph
