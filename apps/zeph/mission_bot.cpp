/*
 * Plays one mission through the game's own UI, by taps and held sticks sent to the EventSystem,
 * and prints what it sees. OnFrameStart is the entry for each frame: it waits out the loading
 * scene and the pause between presses, then calls Act, which moves stage_ from the menus through
 * the hangar to the fight and the end. In the fight, Report runs before Fight: it compares the
 * ships in tracked_ with their last known state, and Fight then picks a target, steers and adds
 * new ships to tracked_. Presses go through the UI, but positions, hull and energy are read
 * straight from the world.
 */
#include "apps/zeph/mission_bot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "game/combat/ship_health.h"
#include "game/flight/fixed_button.h"
#include "game/combat/weapon_controller.h"
#include "game/common/item.h"
#include "game/items/equipment_manager.h"
#include "game/items/inventory.h"
#include "game/flow/game_manager.h"
#include "game/flow/level_button.h"
#include "game/flow/level_manager.h"
#include "game/flow/mission.h"
#include "platform/engine/world.h"
#include "platform/net/client/net_view.h"
#include "platform/ui/event_system.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/touch_point.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"

namespace zeph {

namespace {

// Each finger has its own pointer id, because several can be down in the same frame: both sticks,
// the afterburner, a skill (5) and the scanner (4). Sharing an id would let one control release
// another.
constexpr int kPointer = 9;
constexpr int kLookFrames = 30;    // a player's half second before each press
constexpr int kLeftPointer = 7;   // the thumbs on the two sticks
constexpr int kRightPointer = 8;
constexpr float kFireRange = 34;  // the right stick is pushed towards a target this close (shots reach 50)
constexpr int kBurnPointer = 6;
constexpr float kBurnDistance = 45;  // a target this far is worth the afterburner
constexpr float kEscortReach = 45;   // enemies this close to the cargo ship are the escort's targets
constexpr float kScanReach = 26;     // the scanner's sweep reaches 30
constexpr const char* kScanner = "Scanner";
// Indexed by the equipment slot that ScannerSlot returns, 0 to 2.
const char* const kSkillButtons[] = {"Canvas/PlayerPanel/AbilityButtons/FirstSkillButton",
                                     "Canvas/PlayerPanel/AbilityButtons/SecondSkillButton",
                                     "Canvas/PlayerPanel/AbilityButtons/ThirdSkillButton"};
const std::string kHangar = "Canvas/MenuMusic/InventoryPanel/";
const std::string kShop = "Canvas/MenuMusic/ItemShopPanel/";

bool Shown(const Ref<GameObject>& go) { return go && go->activeInHierarchy(); }

// Indexed by the numeric value of BotStage, so the order has to follow the enum. "flying" must
// stay last, since ParseBotStage stops at that value.
const char* const kStageNames[] = {"loading", "start-menu", "consent", "level-map", "launching",
                                   "hangar", "mission-start", "victory", "done", "flying"};

}  // namespace

const char* BotStageName(BotStage stage) { return kStageNames[static_cast<int>(stage)]; }

// On an unknown name out keeps its old value. The match is exact, including case.
bool ParseBotStage(const std::string& name, BotStage& out) {
  for (int i = 0; i <= static_cast<int>(BotStage::Flying); ++i)
    if (name == kStageNames[i]) {
      out = static_cast<BotStage>(i);
      return true;
    }
  return false;
}

// The default printer flushes after each line, so progress shows at once even when stdout is a
// pipe or a file.
MissionBot::MissionBot(World& world) : world_(world) {
  print_ = [](const std::string& line) {
    std::puts(line.c_str());
    std::fflush(stdout);
  };
}

// An empty print keeps the printer set by the constructor. until = Done means no stop: the bot
// plays to the end.
void MissionBot::Configure(std::function<void(const std::string&)> print, BotStage until) {
  if (print) print_ = std::move(print);
  until_ = until;
}

// Stamps with real time rather than game time, which stands still while the menus have time
// stopped. At 3.5 s the prefix is "[  3.50 s] ".
void MissionBot::Say(const std::string& line) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "[%6.2f s] ", world_.time().realtimeSinceStartup);
  print_(stamp + line);
}

// Holding begins on entry, before the stage has acted: with until_ at LevelMap the bot stops
// before it describes the map. Done is left out of the test because it stands for "no stop".
void MissionBot::Enter(BotStage stage) {
  stage_ = stage;
  wait_ = kLookFrames;
  if (stage_ == until_ && until_ != BotStage::Done) {
    holding_ = true;
    Say(std::string("bot: holding at ") + BotStageName(stage_));
  }
}

// Taps the object at path as a finger would, and returns false without pressing when it is absent,
// inactive, not laid out or covered. Where Act moves on only after a successful press, a failure
// leaves the stage as it is and the press is tried again on the next frame.
bool MissionBot::Press(const std::string& path) {
  GameObject* go = world_.Find(path);
  if (!go || !go->activeInHierarchy()) {
    Say("bot: cannot see " + path);
    return false;
  }
  EventSystem& es = world_.ctx<EventSystem>();
  // Positions are read right below, so the layout has to be current first.
  es.UpdateLayout();
  const RectTransform* rt = RectTransformOf(*go);
  if (!rt || !rt->laidOut()) {
    Say("bot: " + path + " is not on screen");
    return false;
  }
  Vector2 p;
  if (!TouchPoint(es, *go, p)) {
    Say("bot: " + path + " is covered");
    return false;
  }
  // Down and up at the same point within one frame make a tap, not a drag.
  es.PointerDown(kPointer, p);
  es.PointerUp(kPointer, p);
  return true;
}

// Besides logging the map it sets stealthBriefing_ from the mission text, and Outfit later relies
// on that to decide whether to shop. Without this call the flag would not reflect the mission.
void MissionBot::DescribeLevelMap() {
  GameObject* content = world_.Find("Canvas/LevelSelectPanel/LevelScroll/Viewport/Content");
  if (!content) return;
  std::string playable, locked, highlighted;
  for (Transform* child : content->transform().children()) {
    const LevelButton* marks = child->gameObject().GetComponent<LevelButton>();
    if (!marks) continue;
    const Text* label = child->gameObject().GetComponentInChildren<Text>();
    const std::string number = label ? label->text : child->gameObject().name();
    // The reference selects which list the number joins: buttons 1, 2 and 3 with a lock shown on 3
    // give "playable 1 2; locked 3".
    std::string& list = Shown(marks->lockImage) ? locked : playable;
    list += (list.empty() ? "" : " ") + number;
    if (Shown(marks->sightImage)) highlighted = number;
  }
  Say("bot: level map: playable " + playable + "; locked " + (locked.empty() ? "none" : locked) +
      "; highlighted " + highlighted);
  if (LevelManager* lm = LevelManager::Instance(world_))
    if (const Mission* m = lm->GetMission(lm->missionLevel)) {
      // missionLevel counts from 0, the log from 1.
      Say("bot: mission " + std::to_string(lm->missionLevel + 1) + " \"" + m->name + "\": " + m->missionDetails);
      stealthBriefing_ = m->missionDetails.find("stealth") != std::string::npos;
    }
}

void MissionBot::OnFrameStart(World&) {
  if (holding_ || stage_ == BotStage::Done) return;
  GameManager* gm = GameManager::Instance(world_);
  if (!gm) {
    // The loading scene: report the bar now and then.
    if (GameObject* bar = world_.Find("LoadingCanvas/LoadingBar"))
      if (const Slider* s = bar->GetComponent<Slider>()) {
        const int progress = static_cast<int>(s->value);
        // Reports the first value, then steps of at least 50, and 100: after 0 is logged, 30 stays
        // silent and 50 is printed. A negative lastProgress_ means nothing has been reported yet.
        if (progress != lastProgress_ && (lastProgress_ < 0 || progress >= lastProgress_ + 50 || progress == 100)) {
          Say("bot: loading the main scene, " + std::to_string(progress) + "%");
          lastProgress_ = progress;
        }
      }
    return;
  }
  // Counted in frames, not seconds: a wait of 30 skips 30 frames and Act runs on the next.
  if (wait_ > 0) {
    --wait_;
    return;
  }
  Act(*gm);
}

// One step of the stage machine. A case whose screen is not up yet just returns and is asked again
// next frame, so slow transitions need no timers here.
void MissionBot::Act(GameManager& gm) {
  LevelManager* lm = LevelManager::Instance(world_);
  switch (stage_) {
    // Reached once a GameManager exists, which is how the bot knows that loading is over.
    case BotStage::Loading:
      Enter(BotStage::StartMenu);
      return;
    case BotStage::StartMenu:
      if (!Shown(gm.startCanvas)) return;
      Say(std::string("bot: start menu shown, time ") + (world_.time().timeScale == 0 ? "stopped" : "running") +
          "; pressing Single Player");
      if (Press("Canvas/StartCanvas/SinglePlayerButton")) Enter(BotStage::Consent);
      return;
    case BotStage::Consent:
      if (Shown(gm.levelSelectPanel)) {  // consent given on an earlier run
        Enter(BotStage::LevelMap);
        return;
      }
      if (!Shown(gm.policyPanel)) return;
      Say("bot: privacy policy shown, pressing I agree");
      if (Press("Canvas/PolicyPanel/AgreeButton")) Enter(BotStage::LevelMap);
      return;
    case BotStage::LevelMap:
      if (!Shown(gm.levelSelectPanel) || gm.gameState != GameState::INLEVELSELECT) return;
      DescribeLevelMap();
      // Remembered so the victory line can show the gold before and after the mission.
      if (lm) gold_ = lm->state.lithium;
      // A stage of its own, so that the usual pause falls between reading the map and pressing
      // Start.
      Enter(BotStage::Launching);
      return;
    case BotStage::Launching:
      Say("bot: pressing Start");
      if (Press("Canvas/LevelSelectPanel/StartButton")) Enter(BotStage::Hangar);
      return;
    case BotStage::Hangar:
      // The camera switch shows the hangar 3 s after the start.
      if (!Shown(gm.inventoryPanel) || gm.gameState != GameState::PAUSED) return;
      // Outfit can take many passes through this case. Its step is 0 before its first press, which
      // keeps the summary from being printed again on each pass.
      if (outfitStep_ == 0) {
        std::string ship = "missing";
        if (gm.storyPlayer) {
          const Vector3 p = gm.storyPlayer->transform().position();
          char at[96];
          std::snprintf(at, sizeof at, "%s at (%.0f, %.0f, %.0f)", gm.storyPlayer->name().c_str(), p.x, p.y, p.z);
          ship = at;
        }
        Say(std::string("bot: mission started: planet ") + (gm.PlanetSPInstance ? "placed" : "missing") +
            ", ship " + ship + ", level " + (gm.level ? gm.level->name() : std::string("missing")) + " with " +
            std::to_string(world_.FindGameObjectsWithTag("Team2").size()) + " targets; hangar shown");
      }
      // False means more presses are needed; the next pass comes after Outfit's own wait.
      if (!Outfit(gm)) return;
      Say("bot: pressing Launch");
      if (Press("Canvas/MenuMusic/InventoryPanel/ResumeButton")) {
        // Set by hand instead of through Enter: until_ is Flying here, so Enter would hold at once
        // and Fly would never run.
        if (until_ == BotStage::Flying) {
          stage_ = BotStage::Flying;
          wait_ = kLookFrames;
        } else {
          Enter(BotStage::Fighting);
        }
      }
      return;
    case BotStage::Flying:
      Fly(gm);
      return;
    case BotStage::Fighting:
      // Comes before the end-of-game test so that the last kill is still logged, and before Fight,
      // which uses the hitThisFrame_ set here.
      Report(gm);
      if (gm.gameState == GameState::GAMEEND) {
        // The fight is over, so the thumbs must come off; nothing in the Victory stage would
        // release them.
        ReleaseSticks();
        Say("bot: no enemies left, victory sequence running");
        Enter(BotStage::Victory);
        return;
      }
      if (gm.gameOver) {
        ReleaseSticks();
        Say("bot: game over panel shown; the mission is lost, quitting");
        // Main turns this into exit code 1, while a finished mission ends with 0.
        lost_ = true;
        stage_ = BotStage::Done;
        world_.RequestQuit();
        return;
      }
      Fight(gm);
      return;
    case BotStage::Victory:
      if (!Shown(gm.victoryPanel)) return;
      {
        // The text may be absent, in which case the line shows an empty string.
        const Text* reward = world_.ctx<HudTexts>().rewardText.get();
        Say("bot: victory panel: \"" + (reward ? reward->text : std::string()) + "\"");
        if (lm)
          Say("bot: progress saved: completedLevel " + std::to_string(lm->state.completedLevel) + ", gold " +
              std::to_string(gold_) + " -> " + std::to_string(lm->state.lithium));
      }
      Say("bot: done, quitting");
      stage_ = BotStage::Done;
      world_.RequestQuit();
      return;
    case BotStage::Done:
      return;
  }
}

// A thumb on the left stick, pushed up (throttle) and kept there; after 2 s the bot says what the
// HUD shows and holds, the stick still forward.
void MissionBot::Fly(GameManager& gm) {
  constexpr int kFlyFrames = 120;
  GameObject* stick = world_.Find("Canvas/PlayerPanel/LeftJoystick");
  const RectTransform* rt = stick ? RectTransformOf(*stick) : nullptr;
  EventSystem& es = world_.ctx<EventSystem>();
  es.UpdateLayout();
  // rt is null when the stick was not found, so testing it first protects the uses of stick after
  // it. A missing stick ends in a hold rather than in a retry.
  if (!rt || !stick->activeInHierarchy() || !rt->laidOut()) {
    Say("bot: cannot see the left joystick");
    holding_ = true;
    return;
  }
  const Rect r = rt->worldRect();
  // The finger first lands on the centre and from the next frame on is dragged up by half the
  // height, to the top edge. Without a first touch there would be no drag to follow.
  if (flyFrames_ == 0) {
    Say("bot: holding the left stick forward");
    es.PointerDown(kPointer, r.center());
  } else {
    es.PointerMove(kPointer, r.center() + Vector2{0, r.height * 0.5f});
  }
  // Returns on the first 119 calls; the 120th goes on to the report. No PointerUp follows, which
  // keeps the stick forward during the hold.
  if (++flyFrames_ < kFlyFrames) return;
  std::string readout;
  if (gm.storyPlayer) {
    const Vector3 p = gm.storyPlayer->transform().position();
    char at[96];
    std::snprintf(at, sizeof at, "ship at (%.0f, %.0f, %.0f)", p.x, p.y, p.z);
    readout = at;
  }
  if (GameObject* bar = world_.Find("Canvas/PlayerPanel/Bars/ThrustBar"))
    if (const Slider* s = bar->GetComponent<Slider>()) readout += ", thrust " + std::to_string(static_cast<int>(s->value));
  Say("bot: flying, " + readout);
  Say("bot: holding at flying");
  holding_ = true;
}

// ---------------------------------------------------------------- fighting
// The bot flies and shoots only through the two on-screen sticks, as a thumb would: the left
// stick throttles and turns towards the nearest target, the right stick, pushed towards the
// target once it is in range, turns both turrets there and fires them.

void MissionBot::HoldStick(const char* path, int pointer, bool& held, Vector2 axis) {
  // The zeph:: is needed: inside the class the plain name finds this member and hides the free
  // function.
  zeph::HoldStick(world_.ctx<EventSystem>(), world_.Find(path), pointer, held, axis);
}

void MissionBot::LetGo(const char* path, int pointer, bool& held) {
  LetGoStick(world_.ctx<EventSystem>(), world_.Find(path), pointer, held);
}

// Called each frame of a fight that has a target. A press spans several frames: burnFrames_ counts
// down to the release, and no new press is considered until it reaches 0.
void MissionBot::Afterburner(GameManager& gm, float distance) {
  constexpr const char* kButton = "Canvas/PlayerPanel/AfterBurnerButton";
  EventSystem& es = world_.ctx<EventSystem>();
  GameObject* button = world_.Find(kButton);
  const RectTransform* rt = button ? RectTransformOf(*button) : nullptr;
  if (!rt || !button->activeInHierarchy() || !rt->laidOut()) return;
  const Vector2 at = rt->worldRect().center();
  if (burnFrames_ > 0) {
    if (--burnFrames_ == 0) es.PointerUp(kBurnPointer, at);
    return;
  }
  const ShipHealth* own = gm.storyPlayer ? gm.storyPlayer->GetComponent<ShipHealth>() : nullptr;
  const float now = world_.time().time;
  // All must hold: target at least 45 away, energy above 30, and nextBurn_ reached.
  if (distance < kBurnDistance || !own || own->GetEnergy() <= 30 || now < nextBurn_) return;
  // One second more than the 60 s cooldown: a press at 12 s allows the next from 73 s on.
  nextBurn_ = now + 61;
  burnFrames_ = 10;
  Say("bot: target far off, afterburner (energy " + std::to_string(own->GetEnergy()) + ")");
  es.PointerDown(kBurnPointer, at);
}

// hit is true just for the frame in which hull was lost, so a hit while the skill is used up or
// lacks energy is not remembered for later.
void MissionBot::UseSkillWhenHit(bool hit) {
  constexpr const char* kButton = "Canvas/PlayerPanel/AbilityButtons/FirstSkillButton";
  constexpr int kSkillPointer = 5;
  GameObject* button = world_.Find(kButton);
  const RectTransform* rt = button ? RectTransformOf(*button) : nullptr;
  if (!rt || !button->activeInHierarchy() || !rt->laidOut()) return;
  EventSystem& es = world_.ctx<EventSystem>();
  const Vector2 at = rt->worldRect().center();
  // Handled before hit is looked at, so the finger comes up after 3 frames whether or not new fire
  // arrives.
  if (skillFrames_ > 0) {
    if (--skillFrames_ == 0) es.PointerUp(kSkillPointer, at);
    return;
  }
  const FixedButton* fb = button->GetComponent<FixedButton>();
  if (!hit || !fb || fb->skillUsed || fb->noEnergy) return;
  skillFrames_ = 3;
  Say("bot: under fire, using the first skill");
  es.PointerDown(kSkillPointer, at);
}

// Returns the slot, 0 to 2, or -1 when there is no ship, no EquipmentManager or no Scanner fitted.
int MissionBot::ScannerSlot(GameManager& gm) const {
  const EquipmentManager* em = gm.storyPlayer ? gm.storyPlayer->GetComponent<EquipmentManager>() : nullptr;
  if (!em) return -1;
  for (int s = 0; s < 3; ++s)
    if (const Equipment* e = em->EquipmentAt(s); e && e->name == kScanner) return s;
  return -1;
}

// Gets a Scanner fitted when the briefing mentions stealth, at most one press per call. True means
// go and launch, false means call again. outfitStep_ keeps the place: 0 open the shop, 1 pick the
// item, 2 buy, 3 close the shop, 4 pick it in the bag, 5 equip, 6 after equipping, 9 finished.
// When a step cannot be done the bot launches without the Scanner instead of getting stuck.
bool MissionBot::Outfit(GameManager& gm) {
  Inventory* bag = Inventory::Instance(world_);
  LevelManager* lm = LevelManager::Instance(world_);
  if (!stealthBriefing_ || !bag || !lm) return true;
  // Looked at on each call, so a Scanner fitted on an earlier run skips the shop. Step 6 means the
  // bot's own press has just fitted it, the one case worth a line here.
  if (ScannerSlot(gm) >= 0) {
    if (outfitStep_ == 6) Say("bot: Scanner equipped in module " + std::to_string(ScannerSlot(gm) + 1));
    outfitStep_ = 9;
    return true;
  }
  // Searched afresh on each call, since buying changes the bag. It counts from 0, -1 means none,
  // and with several the last one wins.
  int inBag = -1;
  for (int i = 0; i < bag->Count(); ++i)
    if (bag->items[static_cast<size_t>(i)] && bag->items[static_cast<size_t>(i)]->name == kScanner) inBag = i;
  // Spaces the presses half a second apart and gives panels time to open or close before the next
  // step looks at them.
  wait_ = kLookFrames;
  switch (outfitStep_) {
    case 0: {
      // One is already in the bag, so buying is skipped and the next call starts at step 4.
      if (inBag >= 0) {
        outfitStep_ = 4;
        return false;
      }
      Say("bot: the briefing warns of stealth ships; gold " + std::to_string(lm->state.lithium) +
          ", pressing Shop for a Scanner");
      if (!Press(kHangar + "ShopButton")) return true;
      outfitStep_ = 1;
      return false;
    }
    case 1: {
      GameObject* list = world_.Find(kShop + "ShopItemList");
      // The shop is not open yet: stay at this step and look again after the wait.
      if (!list || !list->activeInHierarchy()) return false;
      for (Transform* child : list->transform().children()) {
        bool named = false;
        // Entries are recognised by a text they show, not by object name; the name only serves to
        // build the path for the press.
        for (const Text* t : child->gameObject().GetComponentsInChildren<Text>()) named = named || t->text == kScanner;
        if (!named || !child->gameObject().activeInHierarchy()) continue;
        Say("bot: tapping the Scanner in the shop");
        if (!Press(kShop + "ShopItemList/" + child->gameObject().name())) break;
        outfitStep_ = 2;
        return false;
      }
      Say("bot: no Scanner in the shop; launching as we are");
      Press(kShop + "CloseButton");
      // Step 9 falls to the default case, which returns true. Returning false first leaves a pause
      // between closing the shop and pressing Launch.
      outfitStep_ = 9;
      return false;
    }
    case 2:
      Say("bot: pressing Buy (gold " + std::to_string(lm->state.lithium) + ")");
      // Whether the purchase worked is not asked here; step 3 finds out from the bag.
      Press(kShop + "ShopItemDetails/BuyButton");
      outfitStep_ = 3;
      return false;
    case 3: {
      // While the details panel is open this step repeats and closes it; the shop's own button is
      // pressed once it has gone.
      if (GameObject* details = world_.Find(kShop + "ShopItemDetails"); details && details->activeInHierarchy()) {
        Press(kShop + "ShopItemDetails/CloseButton");
        return false;
      }
      Say(std::string("bot: ") + (inBag >= 0 ? "bought the Scanner" : "could not buy the Scanner") + ", gold " +
          std::to_string(lm->state.lithium) + "; closing the shop");
      Press(kShop + "CloseButton");
      outfitStep_ = inBag >= 0 ? 4 : 9;
      return false;
    }
    case 4:
      if (inBag < 0) return true;
      Say("bot: tapping the Scanner in the bag");
      // Bag slots are named from 1: index 0 is "BagPanel/Slot1".
      if (!Press(kHangar + "BagPanel/Slot" + std::to_string(inBag + 1))) return true;
      outfitStep_ = 5;
      return false;
    case 5:
      Say("bot: pressing Equip");
      Press(kHangar + "ItemDetails/ActionButton");
      outfitStep_ = 6;
      return false;
    case 6:
      if (GameObject* details = world_.Find(kHangar + "ItemDetails"); details && details->activeInHierarchy()) {
        Press(kHangar + "ItemDetails/CloseButton");
        return false;
      }
      Say("bot: Scanner equipped in module " + std::to_string(ScannerSlot(gm) + 1));
      outfitStep_ = 9;
      return true;
    default:
      return true;
  }
}

// nearest is the distance to the target Fight chose. It is a copy, so lowering it below does not
// affect the caller.
void MissionBot::UseScanner(GameManager& gm, float nearest) {
  constexpr int kScanPointer = 4;
  const int slot = ScannerSlot(gm);
  if (slot < 0) return;
  GameObject* button = world_.Find(kSkillButtons[slot]);
  const RectTransform* rt = button ? RectTransformOf(*button) : nullptr;
  if (!rt || !button->activeInHierarchy() || !rt->laidOut()) return;
  EventSystem& es = world_.ctx<EventSystem>();
  const Vector2 at = rt->worldRect().center();
  if (scannerFrames_ > 0) {
    if (--scannerFrames_ == 0) es.PointerUp(kScanPointer, at);
    return;
  }
  const FixedButton* fb = button->GetComponent<FixedButton>();
  if (!fb || fb->skillUsed || fb->noEnergy) return;
  // A ship that faded from sight where the bot last saw it counts too.
  const Vector3 p = gm.storyPlayer->transform().position();
  // Fight leaves cloaked ships out of its search, so they are added from tracked_, which holds
  // ships it has picked up before. With the visible target 40 away and a cloaked one 20 away,
  // nearest becomes 20, which is within 26, and the Scanner is used.
  for (const Tracked& k : tracked_)
    if (k.target && Cloaked(*k.target))
      nearest = std::min(nearest, Vector3::Distance(p, k.target->transform().position()));
  if (nearest > kScanReach) return;
  scannerFrames_ = 3;
  Say("bot: an enemy within the scanner's reach, using the Scanner");
  es.PointerDown(kScanPointer, at);
}

void MissionBot::ReleaseSticks() {
  LetGo("Canvas/PlayerPanel/LeftJoystick", kLeftPointer, leftHeld_);
  LetGo("Canvas/PlayerPanel/RightJoystick", kRightPointer, rightHeld_);
}

// Cloaked ships count here, though Fight does not aim at them, so the number logged after a kill
// can exceed what is in sight.
int MissionBot::LivingTargets() const {
  int n = 0;
  for (GameObject* t : world_.FindGameObjectsWithTag("Team2")) {
    const ShipHealth* h = t->GetComponent<ShipHealth>();
    if (h && !h->isDead && !t->destroyRequested()) ++n;
  }
  return n;
}

// Works by comparing each ship in tracked_ with the hull stored one frame earlier. Ships that
// Fight has not yet added are not reported on.
void MissionBot::Report(GameManager& gm) {
  GameObject* ship = gm.storyPlayer.get();
  const ShipHealth* own = ship ? ship->GetComponent<ShipHealth>() : nullptr;
  if (!ship || !own) return;
  // What happened since the last frame: hits, deaths, fire taken.
  for (auto it = tracked_.begin(); it != tracked_.end();) {
    const ShipHealth* h = it->target ? it->target->GetComponent<ShipHealth>() : nullptr;
    const bool gone = !h || h->isDead || it->target->destroyRequested();
    // Compared as whole points: a drop from 80.6 to 80.2 gives 80 both times and is not logged.
    const int hull = h ? static_cast<int>(h->currentHealth) : 0;
    if (h && hull < it->hull) {
      Say("bot: hit " + it->name + ", hull " + std::to_string(std::max(hull, 0)) + "/" +
          std::to_string(h->startingHealth));
    }
    if (gone) {
      // Copied because erase destroys the entry while the name is still needed for the log line.
      const std::string name = it->name;
      // If the ship is gone together with its health component, the attacker noted on the previous
      // frame is used.
      const uint32_t by = h ? h->lasthitId : it->lastHitBy;
      const NetView* mine = NetView::Get(*ship);
      // Shots are credited by network view ID: the kill is the player's when the last hit carries
      // the ID of the player's ship.
      const bool byPlayer = mine && by == static_cast<uint32_t>(mine->ViewID());
      if (byPlayer) ++killed_;
      it = tracked_.erase(it);
      Say("bot: " + name + " destroyed by " + (byPlayer ? "a shot of the player's ship" : "something else") + ", " +
          std::to_string(LivingTargets()) + " left");
      // erase has already returned the next entry, so advancing again would skip one.
      continue;
    }
    it->hull = hull;
    // h cannot be null here, since a missing component counts as gone above.
    it->lastHitBy = h->lasthitId;
    ++it;
  }
  const int ownHull = static_cast<int>(own->currentHealth);
  // The second test ignores a previous value above the starting hull, so such a value does not
  // make the first comparison look like a hit. With a starting hull of 100, going from 100 to 88
  // counts.
  hitThisFrame_ = ownHull < ownHull_ && ownHull_ <= own->startingHealth;
  if (hitThisFrame_)
    Say("bot: taking fire, hull " + std::to_string(std::max(ownHull, 0)) + "/" + std::to_string(own->startingHealth));
  ownHull_ = ownHull;
}

// Checks the bar's own active flag, so a bar that is merely under an inactive parent does not
// count as cloaked.
bool MissionBot::Cloaked(GameObject& target) {
  // A cloaked ship hides its health bar with its hull; ships without a bar are always in sight.
  for (Transform* child : target.transform().children())
    if (child->gameObject().name() == "HpSpCanvas") return !child->gameObject().activeSelf();
  return false;
}

// One frame of piloting: choose the nearest visible target, steer with the left stick, consider
// afterburner, skill and Scanner, then aim with the right stick. Without a target it follows the
// cargo ship, or lets both sticks go when there is none.
void MissionBot::Fight(GameManager& gm) {
  world_.ctx<EventSystem>().UpdateLayout();
  GameObject* ship = gm.storyPlayer.get();
  if (!ship || !ship->GetComponent<ShipHealth>()) return;
  // The nearest living target.
  const Vector3 p = ship->transform().position();
  GameObject* best = nullptr;
  float bestDistance = 1e9f;
  // An escort fights what comes near the cargo ship and otherwise keeps with it.
  GameObject* cargo = world_.FindWithTag("VIP");
  for (GameObject* t : world_.FindGameObjectsWithTag("Team2")) {
    const ShipHealth* h = t->GetComponent<ShipHealth>();
    if (!h || h->isDead || t->destroyRequested() || !t->activeInHierarchy()) continue;
    if (Cloaked(*t)) continue;  // faded from sight: a player would not aim at it
    // Measured from the cargo ship, not from the bot: an enemy right beside the bot is ignored
    // when it is more than 45 from the cargo.
    if (cargo && Vector3::Distance(cargo->transform().position(), t->transform().position()) > kEscortReach) continue;
    bool known = false;
    for (const Tracked& k : tracked_) known = known || k.target.get() == t;
    // The hull at first sight becomes the baseline, so damage taken earlier is not logged as a
    // hit.
    if (!known) tracked_.push_back({t, t->name(), static_cast<int>(h->currentHealth), h->lasthitId});
    const float d = Vector3::Distance(p, t->transform().position());
    if (d < bestDistance) {
      bestDistance = d;
      best = t;
    }
  }
  if (!best) {
    // No enemy near: an escort stays with the cargo ship.
    if (!cargo) {
      ReleaseSticks();
      return;
    }
    // Undoing the ship's rotation gives the offset as seen from the cockpit: x to the right, z
    // ahead. An offset of (10, 0, 10) is then a heading of 45 degrees.
    const Vector3 to = Quaternion::Inverse(ship->transform().rotation()) * (cargo->transform().position() - p);
    const float heading = std::atan2(to.x, to.z) * Scalar::Rad2Deg;
    const float away = Vector3::Distance(p, cargo->transform().position());
    // Logged once per spell of escorting; the flag is cleared as soon as an enemy is chosen.
    if (!escorting_) {
      escorting_ = true;
      Say("bot: no enemy near the cargo ship, escorting it " + std::to_string(static_cast<int>(away)) + " units away");
    }
    // Within 10 degrees of the nose the stick stays centred, so the ship does not keep swinging
    // from side to side. Beyond 18 units it closes in; nearer, it eases back to keep from
    // overrunning the cargo ship.
    const float steer = heading > 10 ? 0.75f : heading < -10 ? -0.75f : 0.0f;
    HoldStick("Canvas/PlayerPanel/LeftJoystick", kLeftPointer, leftHeld_, {steer, away > 18 ? 0.7f : -0.2f});
    LetGo("Canvas/PlayerPanel/RightJoystick", kRightPointer, rightHeld_);
    return;
  }
  escorting_ = false;
  const Vector3 local = Quaternion::Inverse(ship->transform().rotation()) * (best->transform().position() - p);
  const float bearing = std::atan2(local.x, local.z) * Scalar::Rad2Deg;  // 0 ahead, + right
  // Compared by name, so the line appears when the target's name changes and not on each frame.
  if (best->name() != aimName_) {
    aimName_ = best->name();
    const auto* guns = ship->GetComponent<WeaponController>();
    char line[200];
    std::snprintf(line, sizeof line, "bot: aiming at %s, %.0f units away, bearing %.0f deg (%d shots fired so far)",
                  aimName_.c_str(), bestDistance, bearing, guns ? guns->shotsSpawned() : 0);
    Say(line);
  }
  // Left stick: throttle, and turn towards the target while it is off the nose.
  const float turn = bearing > 10 ? 0.75f : bearing < -10 ? -0.75f : 0.0f;
  // A target well off the nose is inside the turning circle at full speed: ease off and turn, or
  // the ship circles it for ever.
  const bool offNose = std::fabs(bearing) > 60;
  // At bearing 40 and distance 30 the stick is at (0.75, 0.7), turning under power; at bearing 80
  // it is (0.75, -0.2). Within 14 units the throttle also drops, whatever the bearing.
  HoldStick("Canvas/PlayerPanel/LeftJoystick", kLeftPointer, leftHeld_,
            {turn, bestDistance > 14 && !offNose ? 0.7f : -0.2f});
  // A far target: a tap on the afterburner (it pays from the ship's energy; 60 s cooldown).
  Afterburner(gm, bestDistance);
  UseSkillWhenHit(hitThisFrame_);
  UseScanner(gm, bestDistance);
  // Right stick: towards the target once it is in range; let go otherwise.
  if (bestDistance < kFireRange) {
    // The bearing becomes a point on a circle of radius 0.9, up being ahead: 0 degrees gives (0,
    // 0.9), 90 degrees gives (0.9, 0).
    const float r = bearing * Scalar::Deg2Rad;
    HoldStick("Canvas/PlayerPanel/RightJoystick", kRightPointer, rightHeld_, {0.9f * std::sin(r), 0.9f * std::cos(r)});
  } else {
    LetGo("Canvas/PlayerPanel/RightJoystick", kRightPointer, rightHeld_);
  }
}

}  // namespace zeph
