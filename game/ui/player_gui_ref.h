// PlayerGUIRef: the local player's heads-up display. A passive holder: the flight controller,
// the ship health, the match state, mining and beacons write its bars and labels directly
// through Instance; the operations below do a little more (bars, blink, end screens, kill feed).
// One per World.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/core/math.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/routine.h"
#include "platform/render/components/immediate_gui.h"

namespace zeph {

class Image;
class KillFeedView;
class PlayerGUIRef;
class Slider;
class Text;
class World;

// Shared by every display of a World: one blink runs at a time.
struct PlayerGUIStatics {
  bool danger = false;  // health is below a third; the blink runs
  CoroutineHandle blink;
  Ref<PlayerGUIRef> blinkOwner;  // the display running the blink
};

// News of a display that has started: the game flow writes its gold readouts.
struct HudStarted {
  Ref<PlayerGUIRef> hud;
};

class PlayerGUIRef : public Component, public IGuiDrawer {
 public:
  // ---- panels ----
  Ref<GameObject> Victory, Defeat;  // end-of-match screens
  Ref<GameObject> TeleportMap;      // choosing a teleport target
  // ---- bars, 0..100 ----
  Ref<Slider> thrustSlider;
  Ref<Image> thrustImage;
  Ref<Slider> healthSlider;
  Ref<Image> healthImage;
  Ref<Slider> energySlider;
  Ref<Image> energyImage;
  // ---- readouts ----
  Ref<Text> goldText;        // gold + " G"
  Ref<Text> UIgoldText;      // gold alone
  Ref<Text> RewardgoldText;  // the reward of a won mission
  Ref<Text> mineralText, metalText;
  Ref<Text> popDisplay;
  Ref<Text> objectiveText;  // "Enemies Left: " and the count
  // ---- colours ----
  Color zeroThrustColor{1, 0.92f, 0.016f, 1};
  Color fullThrustColor{0, 0, 1, 1};
  Color zeroHealthColor{1, 0, 0, 1};
  Color fullHealthColor{0, 1, 0, 1};
  Color fullEnergyColor{0, 0, 1, 1};
  // ---- online match ----
  Ref<Text> blueText, redText;  // team lives left
  Ref<Slider> blueCaptureSlider, redCaptureSlider;
  std::vector<Ref<Image>> planetsImage;  // one icon per capturable planet
  std::vector<Color> teamColor;          // indexed by team number
  std::vector<Ref<GameObject>> towers;   // tower markers coloured by team
  Ref<GameObject> ShopButton;            // shown while the local ship is in a friendly base
  // ---- kill feed tables (view id → name / team), filled as ships announce themselves ----
  std::map<int, std::string> playerNames;
  std::map<int, int> playerTeams;

  // The World's display: the one that woke last (Awake registers it); null when none did.
  static PlayerGUIRef* Instance(World& world);
  static PlayerGUIRef* Instance();  // of World::Current(); null without a World
  static PlayerGUIStatics& statics(World& world);
  // The flight view is up: its bars show (menus, the hangar and the pause screen hide them).
  // True when the display has no hull bar to tell by.
  bool FlightViewShown() const;

  // Removes its own object when another display is already Instance; else becomes Instance.
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  // Hides the end screens, the map and the shop button; colours the bars, empties the name and
  // team tables, and posts HudStarted (the level manager answers with the gold readouts).
  void Start() override;

  // thrust bar = speed / maxSpeed x 100, coloured from zeroThrustColor to fullThrustColor.
  void UpdateThrustUI(float speed, float maxSpeed);
  // Health bar, hidden at 0; blinks red while current < starting / 3.
  void UpdateHealthUI(float current, float starting);
  // Energy bar, hidden at 0.
  void UpdateEnergyUI(float current, float starting);
  // Builds the kill line from two view ids and posts it as KillFeedLine news.
  void showKillMessage(int killer, int killed);
  // The kill line for two view ids; empty when it names no known ship or team.
  std::string KillLine(int killer, int killed) const;
  void OpenMap();
  void CloseMap();
  void ShowVictoryScreen();
  void ShowDefeatScreen();
  // planetsImage[index] painted with teamColor[owningTeam]; out of range does nothing.
  void UpdatePlanetsGUI(int index, int owningTeam);
  void UpdateBlueSlider(float value);
  void UpdateRedSlider(float value);

  // Each immediate drawing pass: the kill feed (a KillFeedView on this object or below; looked up
  // again at most once a second while there is none, not each frame).
  void OnGUI(ImmediateGui& gui) override;

 private:
  Routine Blink();
  void StopBlink();
  Ref<Component> feedPart_;
  KillFeedView* feed_ = nullptr;
  float nextFeedSearch_ = 0;
};

}  // namespace zeph
