// The game's music, written as notes and synthesised (no recorded audio): a few seamless loops
// that the build renders into assets/audio/<name>.wav (tools/make_music.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zeph {

struct MusicLoop {
  std::string name;     // file name without ".wav"
  double seconds = 0;   // loop length
  std::vector<int16_t> samples;  // mono
  int sampleRate = 0;
};

// Names of the loops, in the order of the menu music's introSounds: "menu_theme", "level_map",
// "battle_theme".
std::vector<std::string> MusicLoopNames();
// Renders one loop; an empty result for an unknown name.
MusicLoop RenderMusicLoop(const std::string& name, int sampleRate = 22050);

}  // namespace zeph
