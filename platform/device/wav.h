// 16-bit mono PCM WAV encoding, for speech rendered without a sound card.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zeph {

// A complete RIFF/WAVE file image: 44-byte header, then the samples little-endian.
std::vector<uint8_t> EncodeWav(const std::vector<int16_t>& samples, int sampleRate);
// Writes EncodeWav's bytes to path; false (and errno set) on failure.
bool WriteWavFile(const std::string& path, const std::vector<int16_t>& samples, int sampleRate);
// Writes the file beside path first and renames it over path, so a reader never sees half a
// file. False with *error set on failure; nothing is left beside path then.
bool ReplaceWavFile(const std::string& path, const std::vector<int16_t>& samples, int sampleRate,
                    std::string* error);

}  // namespace zeph
