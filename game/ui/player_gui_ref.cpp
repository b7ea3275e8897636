/*
 * Drives the match display: bars, blinking health image, end screens, map panel, planet colours
 * and kill lines. One instance holds the world's slot; Awake claims it, OnEnable registers for
 * immediate drawing and hands its texts to HudTexts, and Start sets the opening state and posts
 * HudStarted. The danger flag and the blink's handle are in PlayerGUIStatics, shared through the
 * world and not owned by the component. Kills leave as KillFeedLine events, and OnGUI draws the
 * feed that shows them.
 */
#include "game/ui/player_gui_ref.h"

#include <algorithm>
#include <cmath>
#include <string>

// Only the level manager's registered instance and its record are read here (header only): the
// game flow links this library, not the other way round.
#include "game/common/game_statics.h"
#include "game/common/game_events.h"
#include "game/common/part_interfaces.h"
#include "platform/core/log.h"
#include "platform/engine/reflect.h"
#include "platform/engine/routine_scheduler.h"
#include "platform/engine/world.h"
#include "platform/engine/event.h"
#include "platform/ui/graphic.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"

namespace zeph {

ZEPH_REFLECT(PlayerGUIRef, Component, Victory, Defeat, TeleportMap, thrustSlider, thrustImage, healthSlider,
             healthImage, energySlider, energyImage, goldText, UIgoldText, RewardgoldText, mineralText,
             metalText, popDisplay, objectiveText, zeroThrustColor, fullThrustColor, zeroHealthColor,
             fullHealthColor, fullEnergyColor, blueText, redText, blueCaptureSlider, redCaptureSlider,
             planetsImage, teamColor, towers, ShopButton)
ZEPH_UI_METHOD(PlayerGUIRef, OpenMap)
ZEPH_UI_METHOD(PlayerGUIRef, CloseMap)
ZEPH_UI_METHOD(PlayerGUIRef, ShowVictoryScreen)
ZEPH_UI_METHOD(PlayerGUIRef, ShowDefeatScreen)

namespace {

// An unset reference is skipped, as in Paint and SetBar, so a scene may leave out parts of the
// display.
void Show(const Ref<GameObject>& go, bool on) {
  if (GameObject* g = go.get()) g->SetActive(on);
}

void Paint(const Ref<Image>& image, Color c) {
  if (Image* i = image.get()) i->color = c;
}

void SetBar(const Ref<Slider>& slider, float value) {
  if (Slider* s = slider.get()) s->SetValue(value);
}

// current / full x 100; an unknown full value (0 or less) shows an empty bar.
float Percent(float current, float full) { return full > 0 ? current / full * 100.0f : 0.0f; }

// Names travel between clients: keep them from adding segments or colours to a kill line.
std::string PlainName(std::string name) {
  std::replace(name.begin(), name.end(), '|', ' ');
  std::replace(name.begin(), name.end(), ';', ' ');
  return name;
}

}  // namespace

// ---------------------------------------------------------------- instance
PlayerGUIStatics& PlayerGUIRef::statics(World& world) { return world.ctx<PlayerGUIStatics>(); }

PlayerGUIRef* PlayerGUIRef::Instance(World& world) {
  return world.instance<PlayerGUIRef>().get();
}

// The health bar stands for the whole flight view; with no bar assigned the answer is true.
bool PlayerGUIRef::FlightViewShown() const {
  const Slider* bar = healthSlider.get();
  return !bar || bar->gameObject().activeInHierarchy();
}

PlayerGUIRef* PlayerGUIRef::Instance() {
  World* w = World::Current();
  return w ? Instance(*w) : nullptr;
}

void PlayerGUIRef::Awake() {
  Ref<PlayerGUIRef>& slot = world().instance<PlayerGUIRef>();
  // The first instance keeps the slot. A later one has its whole object destroyed and returns
  // without touching the slot.
  if (slot && slot.get() != this) {
    world().Destroy(&gameObject());
    return;
  }
  slot = this;
}

void PlayerGUIRef::OnEnable() {
  // A duplicate refused in Awake may still be enabled before its destruction takes effect; without
  // this test it would register for drawing and replace the texts of the real instance.
  if (destroyRequested() || gameObject().destroyRequested()) return;
  world().ctx<ImmediateGui>().Add(*this, *this);
  // The game flow refreshes these when the gold changes and when the enemies are counted.
  HudTexts& hud = world().ctx<HudTexts>();
  // Only assigned texts are handed over, so an empty field does not wipe out an entry already in
  // HudTexts.
  if (goldText) hud.goldText = goldText;
  if (UIgoldText) hud.inGameGoldText = UIgoldText;
  if (objectiveText) hud.objectiveText = objectiveText;
  if (RewardgoldText) hud.rewardText = RewardgoldText;
}

void PlayerGUIRef::OnDisable() {
  // findCtx can give null, in which case there is nothing to unregister from.
  if (ImmediateGui* gui = world().findCtx<ImmediateGui>()) gui->Remove(*this);
}

void PlayerGUIRef::Start() {
  // The end screens, the map and the shop button wait for the match, the player and the base.
  Show(Victory, false);
  Show(Defeat, false);
  Show(TeleportMap, false);
  Show(ShopButton, false);
  Paint(energyImage, fullEnergyColor);
  Paint(healthImage, fullHealthColor);
  // Names and teams entered before Start are lost here; they have to be filled in afterwards.
  playerNames.clear();
  playerTeams.clear();
  // Posted last, when the panels are hidden and the player lists are empty.
  world().events().Post(HudStarted{this});
}

// ---------------------------------------------------------------- bars
void PlayerGUIRef::UpdateThrustUI(float speed, float maxSpeed) {
  // The bar runs from 0 to 100 and the colour blend from 0 to 1: speed 30 of 120 gives 25 and
  // 0.25.
  SetBar(thrustSlider, Percent(speed, maxSpeed));
  float t = maxSpeed > 0 ? speed / maxSpeed : 0.0f;
  // clamp would let a NaN through, so it is replaced with 0 first.
  t = std::isfinite(t) ? std::clamp(t, 0.0f, 1.0f) : 0.0f;
  Paint(thrustImage, Color::Lerp(zeroThrustColor, fullThrustColor, t));
}

void PlayerGUIRef::UpdateHealthUI(float current, float starting) {
  Log::Info("PGR UpdateHealthUI");
  if (Image* i = healthImage.get()) i->SetEnabled(current > 0);
  SetBar(healthSlider, Percent(current, starting));
  // An exact third (100 hit points blink below 33.33), unlike the ship's own whole-number third.
  const double threshold = static_cast<double>(starting) / 3.0;
  // The flag makes only a crossing of the threshold count, so repeated low readings do not start a
  // second blink. With 100 starting points, 33 starts it and 34 ends it; a value exactly on the
  // threshold is not danger.
  PlayerGUIStatics& s = statics(world());
  if (current < threshold && !s.danger) {
    // Must be set before the coroutine starts, because Blink loops only while it is true.
    s.danger = true;
    s.blink = StartCoroutine(Blink());
    s.blinkOwner = this;
  } else if (current >= threshold && s.danger) {
    StopBlink();
    s.danger = false;
    // The blink may have been stopped in its red half, so the normal colour is put back.
    Paint(healthImage, fullHealthColor);
  }
}

void PlayerGUIRef::UpdateEnergyUI(float current, float starting) {
  if (Image* i = energyImage.get()) i->SetEnabled(current > 0);
  SetBar(energySlider, Percent(current, starting));
}

// One cycle takes 0.2 s and ends in red. The flag is read only between cycles, so StopBlink is
// what ends the blinking at once.
Routine PlayerGUIRef::Blink() {
  while (statics(world()).danger) {
    Paint(healthImage, fullHealthColor);
    co_await WaitForSeconds(0.1f);
    Paint(healthImage, Color::red());
    co_await WaitForSeconds(0.1f);
  }
}

void PlayerGUIRef::StopBlink() {
  PlayerGUIStatics& s = statics(world());
  if (s.blink) {
    // The coroutine must be stopped on the component that started it, which need not be this one.
    // If that owner is gone, only the stored handle and reference are cleared.
    if (PlayerGUIRef* owner = s.blinkOwner.get())
      owner->StopCoroutine(s.blink);
  }
  s.blink = CoroutineHandle();
  s.blinkOwner.reset();
}

// ---------------------------------------------------------------- kill feed
std::string PlayerGUIRef::KillLine(int killer, int killed) const {
  auto killerName = playerNames.find(killer);
  auto killedName = playerNames.find(killed);
  // An empty line means "show nothing": both names must be known, and below also the killer's
  // team, which must be 1 or 2.
  if (killerName == playerNames.end() || killedName == playerNames.end()) return {};
  auto team = playerTeams.find(killer);
  if (team == playerTeams.end()) return {};
  const char* line = nullptr;
  // Only the killer's team is looked up; the victim gets the other colour. With Ann on team 1 and
  // Bob the victim, Ann is drawn in 0.3,0.4,1 and Bob in 1,0.4,0.5.
  if (team->second == 2)
    line = "1,0.4,0.5;{0}|1,1,1; splashed |0.3,0.4,1;{1}";
  else if (team->second == 1)
    line = "0.3,0.4,1;{0}|1,1,1; splashed |1,0.4,0.5;{1}";
  else
    return {};
  return Format(line, PlainName(killerName->second), PlainName(killedName->second));
}

void PlayerGUIRef::showKillMessage(int killer, int killed) {
  const std::string line = KillLine(killer, killed);
  if (line.empty()) return;
  world().events().Post(KillFeedLine{line});
}

// feed_ is used for the call and feedPart_ tells whether it still may be: when feedPart_ is empty,
// feed_ is dropped and looked up again. The two must be set together.
void PlayerGUIRef::OnGUI(ImmediateGui& gui) {
  // The walk of the whole HUD below costs more than the rest of a frame: it is not made each one.
  if (!feedPart_) feed_ = nullptr;
  const float now = world().time().realtimeSinceStartup;
  // A search that finds nothing is repeated after a second at the earliest, in real time and not
  // game time.
  if (!feed_ && now >= nextFeedSearch_) {
    feed_ = GetComponentInChildren<KillFeedView>(true);
    // A cross-cast from the interface to its component; a view that is not a Component gives null
    // and is not kept.
    feedPart_ = dynamic_cast<Component*>(feed_);
    if (!feedPart_) feed_ = nullptr;
    nextFeedSearch_ = now + 1;
  }
  if (feed_) feed_->Display(gui);
}

// ---------------------------------------------------------------- panels and match displays
void PlayerGUIRef::OpenMap() { Show(TeleportMap, true); }
void PlayerGUIRef::CloseMap() { Show(TeleportMap, false); }

// Each end screen hides the other, so the last call decides which one is seen.
void PlayerGUIRef::ShowVictoryScreen() {
  Show(Victory, true);
  Show(Defeat, false);
  Log::Info("Victory");
}

void PlayerGUIRef::ShowDefeatScreen() {
  Show(Victory, false);
  Show(Defeat, true);
  Log::Info("Defeat");
}

void PlayerGUIRef::UpdatePlanetsGUI(int index, int owningTeam) {
  // A planet or team number outside its list leaves the picture unchanged; teamColor is indexed
  // directly by team number, so entry 0 belongs to team 0.
  if (index < 0 || index >= static_cast<int>(planetsImage.size())) return;
  if (owningTeam < 0 || owningTeam >= static_cast<int>(teamColor.size())) return;
  Paint(planetsImage[static_cast<size_t>(index)], teamColor[static_cast<size_t>(owningTeam)]);
}

// The value goes to the slider as it is, without Percent, so callers must give it in the slider's
// own range.
void PlayerGUIRef::UpdateBlueSlider(float value) { SetBar(blueCaptureSlider, value); }
void PlayerGUIRef::UpdateRedSlider(float value) { SetBar(redCaptureSlider, value); }

}  // namespace zeph
