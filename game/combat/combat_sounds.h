// The combat sound effects, made from notes like the music: an explosion and a gun shot.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zeph {

struct CombatSound {
  std::string name;  // file name without ".wav" under assets/audio
  int sampleRate = 22050;
  std::vector<int16_t> samples;
};

std::vector<std::string> CombatSoundNames();  // "explosion", "shot"
CombatSound RenderCombatSound(const std::string& name);

}  // namespace zeph
