/*
 * Plays an online match through the game's own UI, from the menu to the announced winner.
 * OnFrameStart advances a stage machine (Menu, Lobby, Heroes, Match, Done) by at most one step a
 * frame, handing the room to Lobby() and the flying to Fight(). Stages change on what the game
 * shows or reports, not on a press having been made, so a press that had no effect is tried again.
 * Press() starts the shared wait_ countdown, which pauses the whole bot between actions.
 */
#include "apps/zeph/online_bot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "game/combat/ship_health.h"
#include "game/flight/third_person_input.h"
#include "game/flow/game_manager.h"
#include "game/net/match_state.h"
#include "platform/engine/world.h"
#include "platform/net/client/net_service.h"
#include "platform/net/client/player.h"
#include "platform/ui/event_system.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/touch_point.h"

namespace zeph {

namespace {
// Taps and the two sticks use separate pointer ids, so both sticks can be held at once and a tap
// disturbs neither.
constexpr int kTap = 9;
constexpr int kLeftPointer = 7;
constexpr int kRightPointer = 8;
constexpr int kLookFrames = 20;   // a player's third of a second before each press
constexpr float kFireRange = 60;  // the right stick is pushed towards an enemy this close
const std::string kLobby = "Canvas/MPLobbyPanel/";
const std::string kHeroes = "Canvas/HeroSelectPanel/";
}  // namespace

// An unknown name returns false and leaves out untouched.
bool ParseOnlineBotStop(const std::string& name, OnlineBotStop& out) {
  if (name == "lobby") out = OnlineBotStop::Lobby;
  else if (name == "heroes") out = OnlineBotStop::Heroes;
  else return false;
  return true;
}

void OnlineBot::Configure(OnlineBotOptions options, std::function<void(const std::string&)> print) {
  options_ = options;
  print_ = std::move(print);
}

void OnlineBot::Say(const std::string& line) {
  if (print_) {
    print_(line);
  } else {
    std::printf("%s\n", line.c_str());
    // Flushed line by line so that output sent to a pipe or log appears at once.
    std::fflush(stdout);
  }
}

bool OnlineBot::Shown(const std::string& path) const {
  GameObject* go = world_.Find(path);
  return go && go->activeInHierarchy();
}

// False when the widget is missing, inactive or has no touchable point. wait_ is set only on
// success, so after a failure the caller can try again on the very next frame.
bool OnlineBot::Press(const std::string& path) {
  GameObject* go = world_.Find(path);
  if (!go || !go->activeInHierarchy()) return false;
  EventSystem& es = world_.ctx<EventSystem>();
  Vector2 p;
  if (!TouchPoint(es, *go, p)) return false;
  es.PointerDown(kTap, p);
  es.PointerUp(kTap, p);
  wait_ = kLookFrames;
  return true;
}

void OnlineBot::HoldStick(const char* path, int pointer, bool& held, Vector2 axis) {
  // The zeph:: prefix is needed: the member of the same name hides the free function.
  zeph::HoldStick(world_.ctx<EventSystem>(), world_.Find(path), pointer, held, axis);
}

void OnlineBot::LetGo(const char* path, int pointer, bool& held) {
  LetGoStick(world_.ctx<EventSystem>(), world_.Find(path), pointer, held);
}

void OnlineBot::OnFrameStart(World&) {
  GameManager* gm = GameManager::Instance(world_);
  if (!gm || stage_ == Stage::Done) return;
  // While this counts down nothing below runs, neither the check for a winner nor the stick
  // updates.
  if (wait_ > 0) {
    --wait_;
    return;
  }
  // The end of the match, from the match state every client keeps.
  if (MPGameManager* match = MPGameManager::Instance(world_); match && match->winningTeam != 0 && started_) {
    // started_ is set on entering Match, so a winning team seen before then does not end the run.
    winner_ = match->winningTeam;
    LetGo("Canvas/PlayerPanel/LeftJoystick", kLeftPointer, leftHeld_);
    LetGo("Canvas/PlayerPanel/RightJoystick", kRightPointer, rightHeld_);
    Say("online-bot: winner team " + std::to_string(winner_));
    stage_ = Stage::Done;
    world_.RequestQuit();
    return;
  }
  switch (stage_) {
    case Stage::Menu:
      // Consent comes first, then connecting, then the online button; a later widget is tried only
      // while the earlier ones are inactive.
      if (Shown("Canvas/PolicyPanel")) {
        Press("Canvas/PolicyPanel/AgreeButton");
      } else if (Shown("Canvas/VESKMPPanel/ConnectButton")) {
        if (Press("Canvas/VESKMPPanel/ConnectButton")) Say("online-bot: connecting");
      } else if (Shown("Canvas/StartCanvas/OnlineButton")) {
        Press("Canvas/StartCanvas/OnlineButton");
      }
      if (gm->gameState == GameState::INROOM) stage_ = Stage::Lobby;
      return;
    case Stage::Lobby:
      Lobby();
      return;
    case Stage::Heroes:
      // Hero numbers start at 0 but slot names at 1: hero 2 taps "HeroSlot (3)". A negative hero
      // keeps the current selection. The return leaves the confirming press for after the wait.
      if (!heroPicked_ && options_.hero >= 0 && Shown(kHeroes + "SelectButton")) {
        heroPicked_ = Press(kHeroes + "HeroesPanel/HeroSlot (" + std::to_string(options_.hero + 1) + ")");
        return;
      }
      if (options_.until == OnlineBotStop::Heroes) {
        if (!holding_) Say("online-bot: holding in hero selection");
        holding_ = true;
        return;
      }
      if (Shown(kHeroes + "SelectButton")) {
        if (Press(kHeroes + "SelectButton")) Say("online-bot: hero chosen");
      }
      // The match counts as started once the local player's ship exists, however the selection
      // ended.
      if (ThirdPersonInput::LocalPlayerInstance(world_)) {
        stage_ = Stage::Match;
        started_ = true;
        Say("online-bot: match started");
      }
      return;
    case Stage::Match:
      if (GameObject* ship = ThirdPersonInput::LocalPlayerInstance(world_)) {
        // The resume button is pressed once; until that succeeds, a visible button keeps Fight()
        // from running.
        if (!resumed_ && Shown("Canvas/MenuMusic/InventoryPanel/ResumeButton")) {
          resumed_ = Press("Canvas/MenuMusic/InventoryPanel/ResumeButton");
          return;
        }
        Fight(*ship);
      }
      return;
    case Stage::Done:
      return;
  }
}

void OnlineBot::Lobby() {
  NetService& net = world_.ctx<NetService>();
  Room* room = net.CurrentRoom();
  if (!room) return;
  // Lives are set before anyone can die, on every client alike.
  if (!livesSet_ && options_.lives >= 0) {
    if (MPGameManager* match = MPGameManager::Instance(world_)) {
      // The total and both teams' counters get the same value, once only, so later losses are not
      // overwritten.
      match->Lives = match->blueLeft = match->redLeft = match->blueLeftSync = match->redLeftSync = options_.lives;
      livesSet_ = true;
    }
  }
  // Checked before the slot and ready steps, since hero selection means the lobby is over.
  if (Shown(kHeroes + "SelectButton")) {
    stage_ = Stage::Heroes;
    return;
  }
  const int number = net.LocalPlayer().GetPlayerNumber();
  // Repeats until the room reports the wanted number. Slots count from 0, so slot 3 presses
  // "Slot4/PickButton (4)". Once ready, the bot no longer moves.
  if (options_.slot >= 0 && number != options_.slot && !ready_) {
    const std::string n = std::to_string(options_.slot + 1);
    Press(kLobby + "Slot" + n + "/PickButton (" + n + ")");
    return;
  }
  // A negative number means no place yet, so readiness waits for one. Numbers 0 to 2 are reported
  // as team 1, 3 and up as team 2.
  if (!ready_ && number >= 0 && Shown(kLobby + "ReadyButton")) {
    if (Press(kLobby + "ReadyButton")) {
      ready_ = true;
      Say("online-bot: in room " + room->Name() + " slot " + std::to_string(number) + " team " +
          std::to_string(number < 3 ? 1 : 2) + ", ready");
    }
    return;
  }
  if (options_.until == OnlineBotStop::Lobby) {
    if (ready_ && !holding_) Say("online-bot: holding in the lobby");
    holding_ = ready_;
    return;
  }
  // Only the master client starts the match, and only once enough players are in the room.
  if (net.IsMasterClient() && room->PlayerCount() >= options_.players && Shown(kLobby + "StartButton")) {
    if (Press(kLobby + "StartButton")) Say("online-bot: start pressed with " + std::to_string(room->PlayerCount()) + " players");
  }
}

void OnlineBot::Fight(GameObject& ship) {
  world_.ctx<EventSystem>().UpdateLayout();
  const auto* own = ship.GetComponent<ThirdPersonInput>();
  const ShipHealth* ownHealth = ship.GetComponent<ShipHealth>();
  // hull_ holds the last reported whole number, so a drop from 57.9 to 57.2 prints nothing.
  if (ownHealth && static_cast<int>(ownHealth->currentHealth) != hull_) {
    hull_ = static_cast<int>(ownHealth->currentHealth);
    char line[120];
    std::snprintf(line, sizeof line, "online-bot: hull %d at %.1f s", std::max(hull_, 0), world_.time().time);
    Say(line);
  }
  if (!own || (ownHealth && ownHealth->isDead)) {
    LetGo("Canvas/PlayerPanel/RightJoystick", kRightPointer, rightHeld_);
    return;
  }
  // The nearest living ship of the other team.
  const Vector3 p = ship.transform().position();
  // A linear search for the closest ship. The bot's own ship, teammates and team 0 are skipped; a
  // ship without ShipHealth counts as living.
  GameObject* best = nullptr;
  float bestDistance = 1e9f;
  for (ThirdPersonInput* other : world_.FindObjectsOfType<ThirdPersonInput>()) {
    if (&other->gameObject() == &ship || other->team == own->team || other->team == 0) continue;
    const ShipHealth* h = other->GetComponent<ShipHealth>();
    if (h && h->isDead) continue;
    const float d = Vector3::Distance(p, other->transform().position());
    if (d < bestDistance) {
      bestDistance = d;
      best = &other->gameObject();
    }
  }
  if (!best) {
    // With nobody to chase, the ship keeps moving in a gentle right-hand curve and holds its fire.
    HoldStick("Canvas/PlayerPanel/LeftJoystick", kLeftPointer, leftHeld_, {0.3f, 0.5f});
    LetGo("Canvas/PlayerPanel/RightJoystick", kRightPointer, rightHeld_);
    return;
  }
  // The inverse rotation turns the world offset into the ship's own axes, x sideways and z ahead.
  // A local offset of (10, 0, 10) gives a bearing of 45 degrees.
  const Vector3 local = Quaternion::Inverse(ship.transform().rotation()) * (best->transform().position() - p);
  const float bearing = std::atan2(local.x, local.z) * Scalar::Rad2Deg;  // 0 ahead, + right
  if (auto* flight = best->GetComponent<ThirdPersonInput>(); flight && flight->playername != target_) {
    target_ = flight->playername;
    char line[160];
    std::snprintf(line, sizeof line, "online-bot: going for %s, %.0f units away", target_.c_str(), bestDistance);
    Say(line);
  }
  // Within 10 degrees either side the ship flies straight, which avoids constant small
  // corrections. Beyond 20 units it pushes forward, closer it eases back: bearing 45 at 50 units
  // gives {0.75, 0.95}.
  const float turn = bearing > 10 ? 0.75f : bearing < -10 ? -0.75f : 0.0f;
  HoldStick("Canvas/PlayerPanel/LeftJoystick", kLeftPointer, leftHeld_, {turn, bestDistance > 20 ? 0.95f : -0.2f});
  if (bestDistance < kFireRange) {
    const float r = bearing * Scalar::Deg2Rad;
    // The stick points along the bearing relative to the ship's nose, always at 0.9 deflection:
    // dead ahead is {0, 0.9}, 90 degrees right is {0.9, 0}. The turrets can therefore aim while
    // the hull is still turning.
    HoldStick("Canvas/PlayerPanel/RightJoystick", kRightPointer, rightHeld_, {0.9f * std::sin(r), 0.9f * std::cos(r)});
  } else {
    LetGo("Canvas/PlayerPanel/RightJoystick", kRightPointer, rightHeld_);
  }
}

}  // namespace zeph
