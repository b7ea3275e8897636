// The World's clocks. Game time follows the time scale; unscaled and real time do not.
// All values are read once per frame, so every component and routine agrees on "now".
#pragma once

#include <cstdint>

namespace zeph {

struct Time {
  // Game clock (scaled). Inside FixedUpdate, time is the fixed-step time and deltaTime is
  // fixedDeltaTime.
  float time = 0;
  float deltaTime = 0;
  float fixedDeltaTime = 0.02f;
  float fixedTime = 0;
  float timeScale = 1;  // 0 stops game time, fixed steps and WaitForSeconds
  // Longest frame the game clock accepts, so a long hitch runs at most 1/3 s of fixed steps.
  float maximumDeltaTime = 1.0f / 3.0f;
  // Unscaled clocks.
  float unscaledTime = 0;
  float unscaledDeltaTime = 0;
  float realtimeSinceStartup = 0;  // the virtual clock in headless runs
  int64_t frameCount = 0;
  bool inFixedTimeStep = false;

  // Accumulated in double so long runs keep their precision.
  double timeAsDouble = 0;
  double fixedTimeAsDouble = 0;
  double unscaledTimeAsDouble = 0;
  double realtimeAsDouble = 0;
};

}  // namespace zeph
