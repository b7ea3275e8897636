// Runs a World on the virtual clock without a window and reports what happened.
#pragma once

#include <cstdint>
#include <string>

namespace zeph {

class World;

struct HeadlessOptions {
  int frames = 600;         // frames to run (0: use seconds)
  float seconds = 0;        // virtual game seconds to run instead of a frame count
  float frameSeconds = 1.0f / 60.0f;
  uint64_t seed = 1;
  std::string scene;        // scene to load; empty: the default start scene
};

struct HeadlessSummary {
  int64_t frames = 0;
  float gameSeconds = 0;
  size_t objects = 0;
  uint64_t stateHash = 0;
  std::string scene;
};

// Hash of every object's world pose, in hierarchy order (equal runs give equal hashes).
uint64_t HashWorldState(World& world);
std::string FormatSummary(const HeadlessSummary& s);

}  // namespace zeph
