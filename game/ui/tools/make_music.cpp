// Renders the game's music loops into WAV files: zeph-make-music OUTPUT_FOLDER.
// Each file replaces its old copy whole, so a reader never sees half a file.
#include <cstdio>
#include <filesystem>
#include <string>

#include "game/ui/music_loops.h"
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
  for (const std::string& name : zeph::MusicLoopNames()) {
    zeph::MusicLoop loop = zeph::RenderMusicLoop(name);
    const fs::path final = folder / (name + ".wav");
    std::string error;
    if (!zeph::ReplaceWavFile(final.string(), loop.samples, loop.sampleRate, &error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    std::printf("%s: %.1f s\n", final.c_str(), loop.seconds);
  }
  return 0;
}
