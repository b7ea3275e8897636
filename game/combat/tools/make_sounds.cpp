// Renders the combat sound effects into WAV files: zeph-make-sounds OUTPUT_FOLDER.
// Each file is written beside itself first and renamed, so a reader never sees half a file.
#include <cstdio>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "game/combat/combat_sounds.h"
#include "platform/device/wav.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
    return 2;
  }
  namespace fs = std::filesystem;
  const fs::path folder = argv[1];
  std::error_code ec;
  fs::create_directories(folder, ec);
  for (const std::string& name : zeph::CombatSoundNames()) {
    const zeph::CombatSound sound = zeph::RenderCombatSound(name);
    const fs::path final = folder / (name + ".wav");
    const fs::path temp = folder / (name + ".wav.tmp" + std::to_string(::getpid()));
    if (!zeph::WriteWavFile(temp.string(), sound.samples, sound.sampleRate)) {
      std::fprintf(stderr, "cannot write %s\n", temp.c_str());
      return 1;
    }
    fs::rename(temp, final, ec);
    if (ec) {
      std::fprintf(stderr, "cannot rename %s: %s\n", final.c_str(), ec.message().c_str());
      fs::remove(temp, ec);
      return 1;
    }
  }
  return 0;
}
