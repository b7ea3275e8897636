// ScriptedPresses: `zeph --press PATH` (repeatable) presses UI objects by path, one every half
// second of real time, with the mouse, once the bot holds at its stop (or from the start menu
// without a bot). How the documentation's pictures of the briefing, the pause menu and the
// options are taken. A path that is not on screen is reported and skipped. "FIELD=TEXT" presses a
// text field, puts TEXT in it and submits it (a chat line); it waits until the field is on screen.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/engine/world_system.h"

namespace zeph {

class MissionBot;
class World;

class ScriptedPresses : public WorldSystem {
 public:
  void Configure(std::vector<std::string> paths, const MissionBot* waitFor);
  void OnFrameStart(World& world) override;
  bool done() const { return next_ >= paths_.size(); }

 private:
  bool Press(World& world, const std::string& path);
  std::vector<std::string> paths_;
  size_t next_ = 0;
  const MissionBot* bot_ = nullptr;
  float due_ = -1;  // real time of the next press
};

}  // namespace zeph
