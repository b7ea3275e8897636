/*
 * Builds a WAV image in memory and puts it on disk. EncodeWav sizes the buffer exactly and fills
 * it front to back through Writer, WriteWavFile writes it straight to the path, and ReplaceWavFile
 * writes to a temporary name before renaming.
 */
#include "platform/device/wav.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace zeph {

namespace {
// Little-endian writes into a buffer sized up front.
struct Writer {
  // Next byte to write. Nothing checks the end, so the buffer size must match the writes exactly.
  uint8_t* p;
  void U16(uint32_t v) {
    *p++ = uint8_t(v);
    *p++ = uint8_t(v >> 8);
  }
  void U32(uint32_t v) {
    // Low half first: 0x00010002 becomes 02 00 01 00.
    U16(v & 0xffff);
    U16(v >> 16);
  }
  void Tag(const char* t) {
    for (int i = 0; i < 4; ++i) *p++ = uint8_t(t[i]);
  }
};
}  // namespace

std::vector<uint8_t> EncodeWav(const std::vector<int16_t>& samples, int sampleRate) {
  const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
  std::vector<uint8_t> out(44 + size_t(dataBytes));
  Writer w{out.data()};
  w.Tag("RIFF");
  // Leaves out the 8 bytes of the tag and this size: 3 samples make 6 data bytes, a 50-byte file
  // and 42 here.
  w.U32(36 + dataBytes);
  w.Tag("WAVE");
  w.Tag("fmt ");
  w.U32(16);                        // fmt chunk size
  w.U16(1);                         // PCM
  w.U16(1);                         // mono
  w.U32(uint32_t(sampleRate));
  w.U32(uint32_t(sampleRate) * 2);  // byte rate
  w.U16(2);                         // block align
  w.U16(16);                        // bits per sample
  w.Tag("data");
  w.U32(dataBytes);
  // The cast keeps the bit pattern: -2 becomes 0xFFFE, written FE FF.
  for (int16_t s : samples) w.U16(uint16_t(s));
  return out;
}

bool WriteWavFile(const std::string& path, const std::vector<int16_t>& samples, int sampleRate) {
  std::vector<uint8_t> bytes = EncodeWav(samples, sampleRate);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first so it runs even after a short write; it flushes buffered bytes, so it can
  // fail by itself.
  ok = (std::fclose(f) == 0) && ok;
  return ok;
}

bool ReplaceWavFile(const std::string& path, const std::vector<int16_t>& samples, int sampleRate,
                    std::string* error) {
  namespace fs = std::filesystem;
  // Same folder, so the rename stays on one file system; the process id keeps two processes from
  // sharing a temporary file.
  const fs::path temp = path + ".tmp" + std::to_string(::getpid());
  std::error_code ec;
  if (!WriteWavFile(temp.string(), samples, sampleRate)) {
    if (error) *error = "cannot write " + temp.string();
    // A failed write may have left a partial file.
    fs::remove(temp, ec);
    return false;
  }
  fs::rename(temp, path, ec);
  if (ec) {
    if (error) *error = "cannot rename " + path + ": " + ec.message();
    std::error_code ignored;
    fs::remove(temp, ignored);
    return false;
  }
  return true;
}

}  // namespace zeph
