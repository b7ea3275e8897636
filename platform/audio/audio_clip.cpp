/*
 * Decodes WAV data into interleaved 16-bit samples. DecodeWav walks the chunks, remembers the
 * format and the data in whichever order they come, checks them and then converts each sample. The
 * clip is built separately and moved into out at the end, so a failed decode leaves out unchanged.
 */
#include "platform/audio/audio_clip.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace zeph {

namespace {

// Building the value byte by byte reads little-endian data on any host and at any alignment. The
// caller must ensure that four bytes are there.
uint32_t U32(const char* p) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}
uint16_t U16(const char* p) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  return uint16_t(b[0] | b[1] << 8);
}

AudioLoadResult Fail(std::string e) { return {false, std::move(e)}; }

constexpr uint16_t kPcm = 1, kFloat = 3, kExtensible = 0xFFFE;

}  // namespace

AudioLoadResult DecodeWav(std::string_view bytes, AudioClip& out) {
  if (bytes.size() < 12 || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WAVE")
    return Fail("not a RIFF/WAVE file");
  uint16_t format = 0, channels = 0, bits = 0;
  uint32_t rate = 0;
  bool haveFormat = false;
  std::string_view data;
  bool haveData = false;
  size_t pos = 12;
  // A chunk needs its full 8-byte header, so a shorter tail is ignored. A 16-byte format chunk at
  // 12 has its body at 20, and the next chunk starts at 36. If a chunk type repeats, the last one
  // counts.
  while (pos + 8 <= bytes.size()) {
    std::string_view id = bytes.substr(pos, 4);
    const uint32_t size = U32(bytes.data() + pos + 4);
    const size_t body = pos + 8;
    // A truncated last chunk keeps what is there (some writers leave the size unpatched).
    const size_t avail = std::min<size_t>(size, bytes.size() - body);
    if (id == "fmt ") {
      // The fields read below end at byte 16; the extensible sub-format tag ends at byte 26.
      if (avail < 16) return Fail("format chunk too short");
      const char* f = bytes.data() + body;
      format = U16(f);
      channels = U16(f + 2);
      rate = U32(f + 4);
      bits = U16(f + 14);
      if (format == kExtensible) {
        if (avail < 26) return Fail("extensible format chunk too short");
        format = U16(f + 24);  // first two bytes of the sub-format GUID
      }
      haveFormat = true;
    } else if (id == "data") {
      data = bytes.substr(body, avail);
      haveData = true;
    }
    pos = body + size + (size & 1);  // chunks are padded to even length
    if (pos < body) break;          // overflow on a bogus size
  }
  if (!haveFormat) return Fail("no format chunk");
  if (!haveData) return Fail("no data chunk");
  // These checks also keep the divisions below from dividing by zero.
  if (channels < 1 || channels > 2) return Fail("unsupported channel count " + std::to_string(channels));
  if (rate < 1000 || rate > 384000) return Fail("unsupported sample rate " + std::to_string(rate));
  const bool pcm = format == kPcm && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
  const bool flt = format == kFloat && bits == 32;
  if (!pcm && !flt)
    return Fail("unsupported sample format " + std::to_string(format) + "/" + std::to_string(bits) + " bits");

  const size_t bytesPerSample = bits / 8;
  // Rounds down to whole frames: 11 bytes of 16-bit stereo hold 5 samples, of which 4 are kept.
  const size_t count = data.size() / bytesPerSample / channels * channels;
  AudioClip clip;
  clip.name = out.name;
  clip.sampleRate = static_cast<int>(rate);
  clip.channels = channels;
  clip.samples.resize(count);
  const auto* d = reinterpret_cast<const unsigned char*>(data.data());
  for (size_t i = 0; i < count; ++i) {
    const unsigned char* s = d + i * bytesPerSample;
    int32_t v = 0;
    if (flt) {
      float f;
      std::memcpy(&f, s, 4);
      if (!(f == f)) f = 0;  // NaN
      // Clamping comes before scaling so the result fits 16 bits: 1 becomes 32767 and -1 becomes
      // -32767.
      f = f > 1 ? 1 : (f < -1 ? -1 : f);
      v = static_cast<int32_t>(f * 32767.0f);
    } else if (bits == 8) {
      // 8-bit samples are unsigned with silence at 128, so 0 becomes -32768 and 255 becomes 32512.
      v = (int32_t(s[0]) - 128) << 8;
    } else if (bits == 16) {
      v = int16_t(uint16_t(s[0] | s[1] << 8));
    } else if (bits == 24) {
      // The top two bytes go into the upper half of the word, and the shift back down extends the
      // sign; the lowest byte is dropped.
      v = int32_t(uint32_t(s[1]) << 16 | uint32_t(s[2]) << 24) >> 16;
    } else {
      v = int32_t(uint32_t(s[2]) << 16 | uint32_t(s[3]) << 24) >> 16;
    }
    clip.samples[i] = static_cast<int16_t>(v);
  }
  out = std::move(clip);
  return {true, {}};
}

AudioLoadResult LoadWavFile(const std::string& path, AudioClip& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail("cannot open " + path);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Set before decoding, because DecodeWav copies the name from out into the new clip. It stays
  // set if decoding fails.
  if (out.name.empty()) out.name = path;
  AudioLoadResult r = DecodeWav(bytes, out);
  if (!r) r.error = path + ": " + r.error;
  return r;
}

}  // namespace zeph
