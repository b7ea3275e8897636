// SelfHostedScript: `zeph --host-game NAME` / `--join-game NAME` play the self-hosted menu the
// way a player would: online play without the hosted service, consent, the name typed, then
// hosting a game of that name, or choosing the listed game of that name and joining it. Each
// step is printed ("self-hosted: ..."), and so is every change of the room's player count.
#pragma once

#include <cstdint>
#include <string>

#include "platform/engine/world_system.h"

namespace zeph {

class World;

class SelfHostedScript : public WorldSystem {
 public:
  enum class Role { Host, Join };
  void Configure(Role role, std::string gameName, std::string playerName);
  void OnFrameStart(World& world) override;

 private:
  enum class Step { Start, Menu, Asked, InRoom, Stopped };
  Role role_ = Role::Host;
  std::string game_, player_;
  Step step_ = Step::Start;
  int framesSeen_ = 0;
  int lastCount_ = -1;
  int64_t lastRegistered_ = 0;
  std::string lastStatus_;
  float nextRefresh_ = 0;
};

}  // namespace zeph
