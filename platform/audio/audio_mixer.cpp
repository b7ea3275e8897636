/*
 * Mixes the playing voices into stereo float frames. Each voice keeps a fractional position in
 * frames of its own clip, and Run moves it by the clip's rate over the output rate, with a buffer
 * from Mix or without one from Advance, so a clip lasts as long either way. The control calls and
 * both of those entry points share one mutex. An id that matches no voice is ignored, so callers
 * may keep the id of a voice that has ended.
 */
#include "platform/audio/audio_mixer.h"

#include <algorithm>
#include <cmath>

namespace zeph {

namespace {
// NaN passes through std::clamp unchanged and would spread through the summed buffer, so it
// becomes 0, as infinity does.
float Clamp01(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }
}  // namespace

AudioMixer::AudioMixer(int outputRate) : outputRate_(outputRate > 0 ? outputRate : 44100) {}

void AudioMixer::SetOutputRate(int rate) {
  std::lock_guard lock(mutex_);
  if (rate > 0) outputRate_ = rate;
}

AudioMixer::VoiceId AudioMixer::Play(std::shared_ptr<const AudioClip> clip, float volume, bool loop) {
  // Run takes a remainder by the frame count and Position divides by the clip's rate, so a stored
  // voice must have neither at zero.
  if (!clip || clip->frames() == 0 || clip->sampleRate <= 0) return 0;
  std::lock_guard lock(mutex_);
  const VoiceId id = nextId_++;
  voices_.push_back(Voice{id, std::move(clip), 0.0, Clamp01(volume), loop});
  return id;
}

void AudioMixer::Stop(VoiceId id) {
  std::lock_guard lock(mutex_);
  std::erase_if(voices_, [id](const Voice& v) { return v.id == id; });
}

void AudioMixer::StopAll() {
  std::lock_guard lock(mutex_);
  voices_.clear();
}

void AudioMixer::SetVolume(VoiceId id, float volume) {
  std::lock_guard lock(mutex_);
  for (Voice& v : voices_)
    if (v.id == id) v.volume = Clamp01(volume);
}

void AudioMixer::SetLoop(VoiceId id, bool loop) {
  std::lock_guard lock(mutex_);
  for (Voice& v : voices_)
    if (v.id == id) v.loop = loop;
}

bool AudioMixer::IsPlaying(VoiceId id) const {
  std::lock_guard lock(mutex_);
  return std::any_of(voices_.begin(), voices_.end(), [id](const Voice& v) { return v.id == id; });
}

double AudioMixer::Position(VoiceId id) const {
  std::lock_guard lock(mutex_);
  for (const Voice& v : voices_)
    if (v.id == id) return v.position / v.clip->sampleRate;
  return 0;
}

size_t AudioMixer::voiceCount() const {
  std::lock_guard lock(mutex_);
  return voices_.size();
}

void AudioMixer::SetMasterGain(float gain) {
  std::lock_guard lock(mutex_);
  masterGain_ = Clamp01(gain);
}

void AudioMixer::Mix(float* out, int frames) {
  if (frames <= 0) return;
  std::fill(out, out + size_t(frames) * 2, 0.0f);
  std::lock_guard lock(mutex_);
  Run(out, frames);
}

void AudioMixer::Advance(int frames) {
  if (frames <= 0) return;
  std::lock_guard lock(mutex_);
  Run(nullptr, frames);
}

void AudioMixer::Run(float* out, int frames) {
  for (Voice& v : voices_) {
    const AudioClip& c = *v.clip;
    const double length = double(c.frames());
    // A 22050 Hz clip at 44100 Hz output has a step of 0.5: two output frames per clip frame.
    const double step = double(c.sampleRate) / outputRate_;
    if (!out) {
      v.position += step * frames;
      if (v.loop) v.position = std::fmod(v.position, length);
      continue;
    }
    const float gain = v.volume * masterGain_ / 32768.0f;
    const size_t n = c.frames();
    for (int f = 0; f < frames; ++f) {
      if (v.position >= length) {
        if (!v.loop) break;
        // The remainder keeps the overshoot: position 100.5 in a 100-frame clip goes on at 0.5, so
        // the loop does not drift.
        v.position = std::fmod(v.position, length);
      }
      const size_t i = static_cast<size_t>(v.position);
      const float t = static_cast<float>(v.position - double(i));
      // Looping clips blend their last frame into the first; others fade into silence.
      const size_t j = i + 1 < n ? i + 1 : (v.loop ? 0 : i);
      float l, r;
      if (c.channels == 1) {
        l = r = c.samples[i] + (c.samples[j] - c.samples[i]) * t;
      } else {
        l = c.samples[2 * i] + (c.samples[2 * j] - c.samples[2 * i]) * t;
        r = c.samples[2 * i + 1] + (c.samples[2 * j + 1] - c.samples[2 * i + 1]) * t;
      }
      out[2 * f] += l * gain;
      out[2 * f + 1] += r * gain;
      v.position += step;
    }
  }
  // Erasing waits until the pass over voices_ is done, since it moves the elements.
  std::erase_if(voices_, [](const Voice& v) { return !v.loop && v.position >= double(v.clip->frames()); });
}

}  // namespace zeph
