#include "apps/zeph/mission_bot.h"

#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "game/flow/game_manager.h"
#include "game/flow/level_button.h"
#include "game/flow/level_manager.h"
#include "game/flow/mission.h"
#include "platform/engine/world.h"
#include "platform/ui/event_system.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"

namespace zeph {

namespace {

constexpr int kPointer = 9;
constexpr int kLookFrames = 30;    // a player's half second before each press
constexpr int kTargetFrames = 45;  // between two targets going down

bool Shown(const Ref<GameObject>& go) { return go && go->activeInHierarchy(); }

const char* const kStageNames[] = {"loading", "start-menu", "consent", "level-map", "launching",
                                   "hangar", "mission-start", "victory", "done", "flying"};

}  // namespace

const char* BotStageName(BotStage stage) { return kStageNames[static_cast<int>(stage)]; }

bool ParseBotStage(const std::string& name, BotStage& out) {
  for (int i = 0; i <= static_cast<int>(BotStage::Flying); ++i)
    if (name == kStageNames[i]) {
      out = static_cast<BotStage>(i);
      return true;
    }
  return false;
}

MissionBot::MissionBot(World& world) : world_(world) {
  print_ = [](const std::string& line) {
    std::puts(line.c_str());
    std::fflush(stdout);
  };
}

void MissionBot::Configure(std::function<void(const std::string&)> print, BotStage until) {
  if (print) print_ = std::move(print);
  until_ = until;
}

void MissionBot::Say(const std::string& line) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "[%6.2f s] ", world_.time().realtimeSinceStartup);
  print_(stamp + line);
}

void MissionBot::Enter(BotStage stage) {
  stage_ = stage;
  wait_ = kLookFrames;
  if (stage_ == until_ && until_ != BotStage::Done) {
    holding_ = true;
    Say(std::string("bot: holding at ") + BotStageName(stage_));
  }
}

bool MissionBot::Press(const std::string& path) {
  GameObject* go = world_.Find(path);
  if (!go || !go->activeInHierarchy()) {
    Say("bot: cannot see " + path);
    return false;
  }
  EventSystem& es = world_.ctx<EventSystem>();
  es.UpdateLayout();
  const RectTransform* rt = RectTransformOf(*go);
  if (!rt || !rt->laidOut()) {
    Say("bot: " + path + " is not on screen");
    return false;
  }
  const Rect r = rt->worldRect();
  // The centre, else the first point of a 5 x 5 grid where the widget is the top-most hit.
  std::vector<Vector2> points{r.center()};
  for (int j = 0; j < 5; ++j)
    for (int i = 0; i < 5; ++i) points.push_back({r.x + r.width * (0.1f + 0.2f * i), r.y + r.height * (0.1f + 0.2f * j)});
  for (const Vector2& p : points) {
    const auto hits = es.RaycastAll(p);
    if (hits.empty() || !hits.front().gameObject) continue;
    if (!hits.front().gameObject->transform().IsChildOf(go->transform())) continue;
    es.PointerDown(kPointer, p);
    es.PointerUp(kPointer, p);
    return true;
  }
  Say("bot: " + path + " is covered");
  return false;
}

void MissionBot::DescribeLevelMap() {
  GameObject* content = world_.Find("Canvas/LevelSelectPanel/LevelScroll/Viewport/Content");
  if (!content) return;
  std::string playable, locked, highlighted;
  for (Transform* child : content->transform().children()) {
    const LevelButton* marks = child->gameObject().GetComponent<LevelButton>();
    if (!marks) continue;
    const Text* label = child->gameObject().GetComponentInChildren<Text>();
    const std::string number = label ? label->text : child->gameObject().name();
    std::string& list = Shown(marks->lockImage) ? locked : playable;
    list += (list.empty() ? "" : " ") + number;
    if (Shown(marks->sightImage)) highlighted = number;
  }
  Say("bot: level map: playable " + playable + "; locked " + (locked.empty() ? "none" : locked) +
      "; highlighted " + highlighted);
  if (LevelManager* lm = LevelManager::Instance(world_))
    if (const Mission* m = lm->GetMission(lm->missionLevel))
      Say("bot: mission " + std::to_string(lm->missionLevel + 1) + " \"" + m->name + "\": " + m->missionDetails);
}

void MissionBot::OnFrameStart(World&) {
  if (holding_ || stage_ == BotStage::Done) return;
  GameManager* gm = GameManager::Instance(world_);
  if (!gm) {
    // The loading scene: report the bar now and then.
    if (GameObject* bar = world_.Find("LoadingCanvas/LoadingBar"))
      if (const Slider* s = bar->GetComponent<Slider>()) {
        const int progress = static_cast<int>(s->value);
        if (progress != lastProgress_ && (lastProgress_ < 0 || progress >= lastProgress_ + 50 || progress == 100)) {
          Say("bot: loading the main scene, " + std::to_string(progress) + "%");
          lastProgress_ = progress;
        }
      }
    return;
  }
  if (wait_ > 0) {
    --wait_;
    return;
  }
  Act(*gm);
}

void MissionBot::Act(GameManager& gm) {
  LevelManager* lm = LevelManager::Instance(world_);
  switch (stage_) {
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
      if (lm) gold_ = lm->state.lithium;
      Enter(BotStage::Launching);
      return;
    case BotStage::Launching:
      Say("bot: pressing Start");
      if (Press("Canvas/LevelSelectPanel/StartButton")) Enter(BotStage::Hangar);
      return;
    case BotStage::Hangar:
      // The camera switch shows the hangar 3 s after the start.
      if (!Shown(gm.inventoryPanel) || gm.gameState != GameState::PAUSED) return;
      {
        std::string ship = "missing";
        if (gm.storyPlayer) {
          const Vector3 p = gm.storyPlayer->transform().position();
          char at[96];
          std::snprintf(at, sizeof at, "%s at (%.0f, %.0f, %.0f)", gm.storyPlayer->name().c_str(), p.x, p.y, p.z);
          ship = at;
        }
        Say(std::string("bot: mission started: planet ") + (gm.PlanetSPInstance ? "placed" : "missing") +
            ", ship " + ship + ", level " + (gm.level ? gm.level->name() : std::string("missing")) + " with " +
            std::to_string(world_.FindGameObjectsWithTag("Team2").size()) + " targets; hangar shown, pressing Launch");
      }
      if (Press("Canvas/MenuMusic/InventoryPanel/ResumeButton")) {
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
    case BotStage::Fighting: {
      if (gm.gameState == GameState::GAMEEND) {
        Say("bot: no enemies left, victory sequence running");
        Enter(BotStage::Victory);
        return;
      }
      const auto targets = world_.FindGameObjectsWithTag("Team2");
      if (targets.empty()) return;
      GameObject* t = targets.front();
      const std::string name = t->name();
      world_.Destroy(t);
      ++removed_;
      Say("bot: " + name + " destroyed, " + std::to_string(targets.size() - 1) + " left");
      wait_ = kTargetFrames;
      return;
    }
    case BotStage::Victory:
      if (!Shown(gm.victoryPanel)) return;
      {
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
  if (!rt || !stick->activeInHierarchy() || !rt->laidOut()) {
    Say("bot: cannot see the left joystick");
    holding_ = true;
    return;
  }
  const Rect r = rt->worldRect();
  if (flyFrames_ == 0) {
    Say("bot: holding the left stick forward");
    es.PointerDown(kPointer, r.center());
  } else {
    es.PointerMove(kPointer, r.center() + Vector2{0, r.height * 0.5f});
  }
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

}  // namespace zeph
