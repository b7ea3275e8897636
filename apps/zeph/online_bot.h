// OnlineBot: plays an online match through the menus, as a player would, and says what happens
// line by line ("online-bot: ..."). It presses buttons and holds the two sticks with pointer
// events through the UI's event system, so it runs the same paths as a player's taps: start
// menu → Play online → consent → the online menu's Play online (the stored name) → the lobby
// (its slot, Ready; the master presses Start once enough players are in) → hero selection
// (Select) → the match: the hangar's Resume, then flying at the nearest living enemy ship and
// firing at it → the end of the match, when it prints "online-bot: winner team N" and asks the
// World to quit.
#pragma once

#include <functional>
#include <string>

#include "platform/core/math.h"
#include "platform/engine/frame_order.h"
#include "platform/engine/world_system.h"

namespace zeph {

class World;
class GameObject;

// Where the bot may stop and hold (for pictures): in the lobby once ready, in hero selection
// before choosing, or never (it plays the match to its end).
enum class OnlineBotStop { None, Lobby, Heroes };
// "lobby", "heroes"; false for another name.
bool ParseOnlineBotStop(const std::string& name, OnlineBotStop& out);

struct OnlineBotOptions {
  int slot = -1;     // the lobby slot to pick (0..5); -1 keeps the one the room gave
  int hero = -1;     // the hero button to press before Select (catalog index); -1: the one on display
  OnlineBotStop until = OnlineBotStop::None;
  int players = 2;   // the master starts once this many players are in the room, all ready
  int lives = -1;    // lives per team of the match on this client (every client the same); -1: the scene's
};

class OnlineBot : public WorldSystem {
 public:
  explicit OnlineBot(World& world) : world_(world) {}

  // Where lines go (default: stdout).
  void Configure(OnlineBotOptions options, std::function<void(const std::string&)> print = {});

  int order() const override { return frame_order::kMissionBot; }
  void OnFrameStart(World&) override;

  bool finished() const { return winner_ != 0; }
  bool holding() const { return holding_; }  // at its stop
  int winner() const { return winner_; }  // 0 while the match runs

 private:
  enum class Stage { Menu, Lobby, Heroes, Match, Done };
  void Say(const std::string& line);
  bool Press(const std::string& path);
  bool Shown(const std::string& path) const;
  void Lobby();
  void Fight(GameObject& ship);
  void HoldStick(const char* path, int pointer, bool& held, Vector2 axis);
  void LetGo(const char* path, int pointer, bool& held);

  World& world_;
  OnlineBotOptions options_;
  std::function<void(const std::string&)> print_;
  Stage stage_ = Stage::Menu;
  int wait_ = 0;  // frames before the next press (a player looks first)
  bool ready_ = false, started_ = false, livesSet_ = false, resumed_ = false;
  bool leftHeld_ = false, rightHeld_ = false;
  int winner_ = 0;
  int hull_ = -1;  // the own ship's hull last said
  bool holding_ = false;
  bool heroPicked_ = false;
  std::string target_;
};

}  // namespace zeph
