// MissionBot: plays the first single-player mission through the menus, as a player would, and
// says what happens line by line. It presses buttons with pointer events through the UI's event
// system (a hidden or covered button cannot be pressed), so it runs the same paths as a player's
// taps: start menu → Single Player → privacy consent → level map → Start → the hangar's Launch →
// the mission's targets shot down with the two sticks (left: fly and turn towards the nearest
// target; right: aim the turrets at it and fire) → victory → quit.
//
// It joins the frame as a world system between the back key (10) and the event system (50), so
// a press it queues is handled in the same frame. Headless or in a window: the front-end's own
// pointers are left alone (the bot uses pointer 9).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/math.h"
#include "platform/engine/object.h"
#include "platform/ui/rect_transform.h"

#include "platform/engine/frame_order.h"
#include "platform/engine/world_system.h"

namespace zeph {

class GameManager;
class World;

// Where the bot stands; also the stop points of --bot-until.
// Flying is reached only when asked for (--bot-until flying): after the launch the bot holds the
// left stick forward and stays in flight.
enum class BotStage { Loading, StartMenu, Consent, LevelMap, Launching, Hangar, Fighting, Victory, Done, Flying };

const char* BotStageName(BotStage stage);  // "loading", "start-menu", ... "level-map", "mission-start"
// "level-map" → LevelMap, "mission-start" → Fighting (the ship launched, the level in place), any
// other stage by its name; false for an unknown name.
bool ParseBotStage(const std::string& name, BotStage& out);

class MissionBot : public WorldSystem {
 public:
  explicit MissionBot(World& world);

  // Where lines go (default: stdout) and the stage at which the bot stops acting (default: Done,
  // where it asks the World to quit).
  void Configure(std::function<void(const std::string&)> print, BotStage until);

  int order() const override { return frame_order::kMissionBot; }
  void OnFrameStart(World&) override;

  BotStage stage() const { return stage_; }
  bool finished() const { return stage_ == BotStage::Done; }
  bool holding() const { return holding_; }
  // Targets whose last hit came from a shot of the player's ship.
  int targetsKilledByPlayer() const { return killed_; }
  // The mission ended in a game over.
  bool lost() const { return lost_; }

 private:
  void Say(const std::string& line);
  void Enter(BotStage stage);
  // Queues a press and release on the widget at path; false (with a line) when it is hidden,
  // covered or not laid out.
  bool Press(const std::string& path);
  void DescribeLevelMap();
  void Act(GameManager& gm);
  void Fly(GameManager& gm);
  void Fight(GameManager& gm);
  // Lines for what happened since the last frame: hits, deaths, fire taken.
  void Report(GameManager& gm);
  int LivingTargets() const;
  void HoldStick(const char* path, int pointer, bool& held, Vector2 axis);
  void LetGo(const char* path, int pointer, bool& held);
  void ReleaseSticks();
  void Afterburner(GameManager& gm, float distance);
  // Whether `target` has faded from sight (a cloak).
  static bool Cloaked(GameObject& target);
  // Under fire: a tap on the first skill button once it is ready (the shield of the default equipment).
  void UseSkillWhenHit(bool hit);
  // Hangar errands before the launch: against stealth ships (the briefing says so) a Scanner is
  // bought in the shop with the gold and equipped from the bag. True once the ship may launch.
  bool Outfit(GameManager& gm);
  // The module slot holding the Scanner, or -1.
  int ScannerSlot(GameManager& gm) const;
  // A ship in sight, or one that just faded, within the scanner's reach: a tap on its skill button.
  void UseScanner(GameManager& gm, float nearest);

  World& world_;
  std::function<void(const std::string&)> print_;
  BotStage stage_ = BotStage::Loading;
  BotStage until_ = BotStage::Done;
  bool holding_ = false;
  int wait_ = 0;          // frames before the next action (menus settle, a player looks)
  struct Tracked {
    Ref<GameObject> target;
    std::string name;
    int hull = 0;
    uint32_t lastHitBy = 0;
  };
  std::vector<Tracked> tracked_;  // the targets seen, with their last hull
  std::string aimName_;           // the target aimed at
  bool escorting_ = false;        // no enemy in sight: keeping with the cargo ship
  int ownHull_ = 1 << 30;
  int killed_ = 0;
  bool lost_ = false;
  bool leftHeld_ = false, rightHeld_ = false;
  int burnFrames_ = 0;     // frames left of the afterburner press
  int skillFrames_ = 0;    // frames left of the skill press
  bool hitThisFrame_ = false;
  float nextBurn_ = 0;     // game time of the next press
  int flyFrames_ = 0;     // frames with the stick held forward
  int lastProgress_ = -1;
  int64_t gold_ = 0;      // gold before the mission
  bool stealthBriefing_ = false;  // the mission's briefing warns of stealth ships
  int outfitStep_ = 0;
  int scannerFrames_ = 0;  // frames left of the scanner press
};

}  // namespace zeph
