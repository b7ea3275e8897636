/*
 * Keeps the lives and capture points of both teams in an online match and decides who has won. A
 * win comes either from capture points drained to 0 or from a count of living ships; both end in
 * Win, whose message makes each receiving client show its end screen through the EndGame on its
 * local ship. The master streams its numbers and the other clients take them over for display.
 * Team 1 is blue and team 2 is red throughout.
 */
#include "game/net/match_state.h"

#include <algorithm>

#include "game/combat/ship_health.h"
#include "game/common/game_statics.h"
#include "game/flight/third_person_input.h"
#include "game/ui/player_gui_ref.h"
#include "platform/core/log.h"
#include "platform/engine/world.h"
#include "platform/net/client/net_service.h"
#include "platform/net/client/net_view.h"
#include "platform/net/client/rpc.h"
#include "platform/ui/text.h"

namespace zeph {

ZEPH_REFLECT(MPGameManager, Component, Lives, BlueCapturePoints, RedCapturePoints)
ZEPH_REFLECT(EndGame, Component)

namespace {
// Runs during static initialisation, so the handlers are known before any match object exists. The
// names must stay equal to the strings passed to view_->RPC below.
const bool kRegistered = [] {
  NetRpc<MPGameManager>::Register("VeskRpcCountPlayers", &MPGameManager::VeskRpcCountPlayers, RpcSender::Master);
  NetRpc<MPGameManager>::Register("VeskRpcVictory", &MPGameManager::VeskRpcVictory, RpcSender::Master);
  return true;
}();

struct MatchSlot {
  Ref<MPGameManager> instance;
};
}  // namespace

MPGameManager* MPGameManager::Instance(World& world) {
  return world.ctx<MatchSlot>().instance.get();
}

// Publishes this object twice: in the slot for Instance, and in MatchLink for code that knows only
// the MatchStateHooks interface. If a second one wakes in the same world, it replaces the first in
// both.
void MPGameManager::Awake() {
  view_ = GetComponent<NetView>();
  world().ctx<MatchSlot>().instance = this;
  world().ctx<MatchLink>().matchState = this;
  blueLeft = redLeft = blueLeftSync = redLeftSync = Lives;
  winningTeam = 0;
}

void MPGameManager::Start() {
  blueLeft = redLeft = blueLeftSync = redLeftSync = Lives;
  winningTeam = 0;
}

void MPGameManager::Update() {
  if (!world().ctx<GameManagerStatics>().multiplayer) return;
  PlayerGUIRef* gui = PlayerGUIRef::Instance(world());
  if (!gui) return;
  // The synced numbers are shown, not blueLeft and redLeft, so the display agrees with the
  // master's stream.
  if (Text* t = gui->blueText.get()) t->text = std::to_string(blueLeftSync);
  if (Text* t = gui->redText.get()) t->text = std::to_string(redLeftSync);
  ShowCapture();
}

// Takes one life from both copies, for example 3 to 2. On a client that is not the master, the
// next stream overwrites the synced copy, while the own copy can only be lowered by it.
void MPGameManager::BlueSpawned() {
  --blueLeft;
  --blueLeftSync;
}

void MPGameManager::RedSpawned() {
  --redLeft;
  --redLeftSync;
}

// Uses up the team's lives but declares no winner; that is left to the ship count or the capture
// points.
void MPGameManager::BlueDestroyed() { blueLeft = blueLeftSync = 0; }
void MPGameManager::RedDestroyed() { redLeft = redLeftSync = 0; }

void MPGameManager::ShowCapture() {
  if (PlayerGUIRef* gui = PlayerGUIRef::Instance(world())) {
    gui->UpdateBlueSlider(static_cast<float>(BlueCapturePoints));
    gui->UpdateRedSlider(static_cast<float>(RedCapturePoints));
  }
}

bool MPGameManager::MayDrain() {
  NetService& net = world().ctx<NetService>();
  // Outside a room there is no master to ask, so the local game drains its own points.
  if (!net.InRoom() || net.IsMasterClient()) return true;
  // Each refusal is counted, but only the first is logged, as a drain may be asked for again and
  // again.
  if (refusedDrains_++ == 0)
    Log::Warning("Capture point drain refused: only the master client counts capture points");
  return false;
}

void MPGameManager::RemoveBluePoints() {
  if (!MayDrain()) return;
  if (BlueCapturePoints > 0) --BlueCapturePoints;
  ShowCapture();
  // Blue running out means that red wins: the drain from 1 to 0 calls Win(2). The check above
  // keeps the points from going below 0.
  if (BlueCapturePoints <= 0) Win(2);
}

void MPGameManager::RemoveRedPoints() {
  if (!MayDrain()) return;
  if (RedCapturePoints > 0) --RedCapturePoints;
  ShowCapture();
  if (RedCapturePoints <= 0) Win(1);
}

void MPGameManager::CountPlayers() {
  // Every client runs the respawn that asks; only the master's call counts.
  if (view_ && world().ctx<NetService>().IsMasterClient()) view_->RPC("VeskRpcCountPlayers", NetTarget::All);
}

// The tags only find candidates; the side comes from the ship's own team field. A ship without
// ShipHealth counts as living. With one dead ship, one cannon and one live ship of team 1, the
// result is blue 1, red 0.
void MPGameManager::CountLiving(int& blue, int& red) const {
  blue = red = 0;
  for (const char* tag : {"Team2", "Team1"})
    for (GameObject* go : world().FindGameObjectsWithTag(tag)) {
      auto* health = go->GetComponent<ShipHealth>();
      if (health && health->isDead) continue;
      auto* flight = go->GetComponent<ThirdPersonInput>();
      if (!flight) continue;  // towers and cannons do not count
      if (flight->team == 1) ++blue;
      if (flight->team == 2) ++red;
    }
}

void MPGameManager::VeskRpcCountPlayers(const NetMessageInfo&) {
  // The message goes to all clients, but only the master judges, so one client decides the result.
  if (!world().ctx<NetService>().IsMasterClient()) return;
  int blue = 0, red = 0;
  CountLiving(blue, red);
  Log::Info("blue {0}", blue);
  Log::Info("red {0}", red);
  // A win needs a living ship on the other side: blue 2 and red 0 gives Win(1), while 0 and 0
  // decides nothing. Lives left play no part here, only the ships present now.
  if (red == 0 && blue > 0) Win(1);
  else if (blue == 0 && red > 0) Win(2);
}

void MPGameManager::Win(int team) {
  winningTeam = team;
  // Only the master announces; elsewhere the sender's own check keeps the call home.
  if (view_ && world().ctx<NetService>().IsMasterClient()) view_->RPC("VeskRpcVictory", NetTarget::All, team);
}

void MPGameManager::VeskRpcVictory(int team, const NetMessageInfo& info) {
  // The number comes from the network, so a value other than 1 or 2 is dropped before it can
  // change any state.
  if (team != 1 && team != 2) {
    Log::Warning("VeskRpcVictory from actor {0} ignored: team {1} is not 1 or 2", info.senderActor, team);
    return;
  }
  winningTeam = team;
  if (!world().ctx<GameManagerStatics>().multiplayer) return;
  if (GameObject* ship = ThirdPersonInput::LocalPlayerInstance(world()))
    if (auto* end = ship->GetComponent<EndGame>()) end->GameOver(team);
}

void MPGameManager::OnNetSerializeView(NetStream& stream, const NetMessageInfo&) {
  NetService& net = world().ctx<NetService>();
  if (!net.InRoom()) return;
  if (stream.IsWriting()) {
    if (!net.IsMasterClient()) return;
    // The order of these five values is the message format; the reads below must follow it
    // exactly.
    stream.SendNext(redLeftSync);
    stream.SendNext(blueLeftSync);
    stream.SendNext(winningTeam);
    stream.SendNext(BlueCapturePoints);
    stream.SendNext(RedCapturePoints);
    return;
  }
  // The display follows the master; each client's own lives follow the respawns it runs, and
  // never stay above the master's (a client that joined or came back late missed some).
  int red = redLeftSync, blue = blueLeftSync, won = winningTeam;
  // Reading into locals first means that a message which breaks off here leaves the lives
  // untouched.
  if (!stream.ReceiveNext(red) || !stream.ReceiveNext(blue) || !stream.ReceiveNext(won)) return;
  redLeftSync = red;
  blueLeftSync = blue;
  // With 3 own lives and 1 from the master the result is 1; with 1 own and 2 from the master it
  // stays 1, so a stream that lags behind a respawn gives no life back.
  redLeft = std::min(redLeft, red);
  blueLeft = std::min(blueLeft, blue);
  // The capture points are the master's; a new master carries on from the last ones it heard.
  int bluePoints = BlueCapturePoints, redPoints = RedCapturePoints;
  if (!stream.ReceiveNext(bluePoints) || !stream.ReceiveNext(redPoints)) return;
  // Keeps received points within 0 to 100, so 130 becomes 100 and -5 becomes 0.
  bluePoints = std::clamp(bluePoints, 0, kStartCapturePoints);
  redPoints = std::clamp(redPoints, 0, kStartCapturePoints);
  if (bluePoints != BlueCapturePoints || redPoints != RedCapturePoints) {
    BlueCapturePoints = bluePoints;
    RedCapturePoints = redPoints;
    ShowCapture();
  }
}

// ---------------------------------------------------------------- EndGame

void EndGame::GameOver(int winning) {
  auto* flight = GetComponent<ThirdPersonInput>();
  PlayerGUIRef* gui = PlayerGUIRef::Instance(world());
  if (gui) {
    // A ship without ThirdPersonInput has no team to compare and gets the defeat screen.
    if (flight && flight->team == winning) gui->ShowVictoryScreen();
    else gui->ShowDefeatScreen();
  }
  Log::Info("GameOver");
}

}  // namespace zeph
