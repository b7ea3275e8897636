/*
 * Owns a World's clip cache, mixer and output. The constructor tries to open a device unless the
 * World is headless or the environment forbids it, and leaves the reason in outputError_ when
 * there is none. OnFrameEnd then sets the mute gain and, without a device, moves the voices on
 * itself.
 */
#include "platform/audio/audio_system.h"

#include <cmath>
#include <cstdlib>
#include <string_view>

#include "platform/core/log.h"
#include "platform/engine/world.h"

namespace zeph {

namespace {
bool AudioSwitchedOff() {
  const char* v = std::getenv("ZEPH_AUDIO");
  if (!v) return false;
  std::string_view s(v);
  // The comparison is exact, so "OFF" leaves the sound on.
  return s == "off" || s == "0" || s == "none";
}
}  // namespace

AudioSystem::AudioSystem(World& world) : world_(world) {
  if (world.options().headless) {
    outputError_ = "headless";
    return;
  }
  if (AudioSwitchedOff()) {
    outputError_ = "switched off by ZEPH_AUDIO";
    return;
  }
  output_ = OpenAudioOutput(mixer_, outputError_);
  if (!output_) Log::Warning("No audio output ({0}); sound is silent", outputError_);
}

AudioSystem::~AudioSystem() {
  output_.reset();  // the device thread stops before the mixer goes
}

std::shared_ptr<const AudioClip> AudioSystem::Clip(const std::string& path) {
  if (auto it = clips_.find(path); it != clips_.end()) return it->second;
  auto clip = std::make_shared<AudioClip>();
  clip->name = path;
  const std::string file = world_.assetRoot().empty() ? path : world_.assetRoot() + "/" + path;
  std::shared_ptr<const AudioClip> result;
  // Refuses two dots anywhere in the path, even inside a file name such as "a..b.wav".
  if (path.find("..") != std::string::npos) {
    Log::Warning("Audio clip {0}: paths may not leave the asset folder", path);
  } else if (AudioLoadResult r = LoadWavFile(file, *clip); !r) {
    Log::Warning("Audio clip {0}: {1}", path, r.error);
  } else {
    result = std::move(clip);
  }
  // A failure is stored as null, so later requests neither read the file nor warn again.
  clips_[path] = result;
  return result;
}

void AudioSystem::AddClip(const std::string& path, std::shared_ptr<const AudioClip> clip) {
  clips_[path] = std::move(clip);
}

void AudioSystem::OnFrameEnd(World& world) {
  mixer_.SetMasterGain(muted() ? 0.0f : 1.0f);
  if (output_) return;  // the device pulls
  // The fraction is carried over: 0.0101 s at 44100 Hz is 445.41 frames, so 445 are played and
  // 0.41 waits for the next frame.
  pendingFrames_ += double(world.time().unscaledDeltaTime) * mixer_.outputRate();
  const double whole = std::floor(pendingFrames_);
  pendingFrames_ -= whole;
  mixer_.Advance(static_cast<int>(whole));
}

}  // namespace zeph
