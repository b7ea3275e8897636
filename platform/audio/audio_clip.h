// AudioClip: decoded sound, 16-bit samples interleaved by channel (1 or 2 channels).
// WAV files (RIFF/WAVE: PCM 8/16/24/32-bit, IEEE float 32-bit, the extensible header) decode
// to this; anything else is refused with an error text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zeph {

struct AudioClip {
  std::string name;
  int sampleRate = 0;
  int channels = 0;
  std::vector<int16_t> samples;  // frames * channels

  size_t frames() const { return channels > 0 ? samples.size() / channels : 0; }
  double length() const { return sampleRate > 0 ? double(frames()) / sampleRate : 0; }
};

struct AudioLoadResult {
  bool ok = false;
  std::string error;
  explicit operator bool() const { return ok; }
};

AudioLoadResult DecodeWav(std::string_view bytes, AudioClip& out);
AudioLoadResult LoadWavFile(const std::string& path, AudioClip& out);

}  // namespace zeph
