/*
 * Walks the online menus one step at a time from a per-frame hook: first it waits for the game
 * manager to settle, then it hosts or looks for the wanted game, then it reports on the room and
 * the registration. It calls the game manager directly, and a step that needs the menu waits for
 * the matching game state. The last printed status, count and id are kept, so those lines appear
 * only on a change.
 */
#include "apps/zeph/self_hosted_script.h"

#include <cstdio>
#include <utility>

#include "game/flow/game_manager.h"
#include "game/net/self_hosted_play.h"
#include "platform/engine/world.h"
#include "platform/net/client/net_service.h"
#include "platform/net/client/player.h"
#include "platform/ui/input_field.h"
#include "platform/ui/text.h"

namespace zeph {

namespace {
constexpr float kRefreshSeconds = 1;  // how often a joining player reads the list again
// Counted only on frames that have a game manager and a game name; the 30th such frame is the
// first that may start.
constexpr int kSettleFrames = 30;

// One line, at once: whoever reads it (a test, a script) may be waiting for it.
template <class... A>
void Say(const char* format, A... args) {
  std::printf(format, args...);
  // Output to a pipe is usually held in a buffer, so without the flush a waiting reader could
  // stall.
  std::fflush(stdout);
}
}  // namespace

// An empty gameName leaves the script idle, because OnFrameStart returns before any step.
void SelfHostedScript::Configure(Role role, std::string gameName, std::string playerName) {
  role_ = role;
  game_ = std::move(gameName);
  player_ = std::move(playerName);
  step_ = Step::Start;
}

void SelfHostedScript::OnFrameStart(World& world) {
  GameManager* gm = GameManager::Instance(world);
  if (!gm || game_.empty()) return;
  auto* play = gm->gameObject().GetComponent<SelfHostedPlay>();
  // Read ahead of the switch, so menu messages are still printed after the script has stopped.
  if (play && play->listStatus && play->listStatus->text != lastStatus_) {
    lastStatus_ = play->listStatus->text;
    if (!lastStatus_.empty()) Say("self-hosted: menu says \"%s\"\n", lastStatus_.c_str());
  }
  const float now = world.time().realtimeSinceStartup;
  switch (step_) {
    case Step::Start:
      // The start menu as a player meets it: after the game manager's own start-up.
      if (++framesSeen_ < kSettleFrames || gm->gameState != GameState::INITIALIZED) return;
      gm->StartMPGame();
      if (gm->policyPanel && gm->policyPanel->activeSelf()) gm->policyAgreed();
      step_ = Step::Menu;
      return;
    case Step::Menu:
      if (gm->gameState != GameState::INMPMENU) return;
      if (gm->playerName) gm->playerName->SetText(player_);
      if (role_ == Role::Host) {
        if (gm->roomName) gm->roomName->SetText(game_);
        Say("self-hosted: hosting %s\n", game_.c_str());
        gm->StartHost();
        step_ = Step::Asked;
        return;
      }
      // Entries already marked for destruction are passed over. Without a match, the list is asked
      // for again below and searched on later frames.
      for (MPRoomEntry* e : world.FindObjectsOfType<MPRoomEntry>())
        if (e->record.gameName == game_ && !e->gameObject().destroyRequested()) {
          e->Choose();
          Say("self-hosted: joining %s at %s\n", game_.c_str(), gm->serverip.c_str());
          gm->StartClient();
          step_ = Step::Asked;
          return;
        }
      if (now >= nextRefresh_) {
        nextRefresh_ = now + kRefreshSeconds;
        gm->RefreshServerList();
      }
      return;
    case Step::Stopped:
      return;
    case Step::Asked:
    case Step::InRoom: {
      NetService& net = world.ctx<NetService>();
      if (gm->gameState == GameState::INMPMENU && step_ == Step::Asked) {
        Say("self-hosted: back on the menu\n");
        // A joining player looks for the game again; a host that failed stays where it is.
        step_ = role_ == Role::Join ? Step::Menu : Step::Stopped;
        return;
      }
      // The count is 0 outside a room. Entering InRoom also turns off the back-on-menu check
      // above.
      const int count = net.CurrentRoom() ? net.CurrentRoom()->PlayerCount() : 0;
      if (net.InRoom() && count != lastCount_) {
        lastCount_ = count;
        step_ = Step::InRoom;
        Say("self-hosted: in room \"%s\" with %d players\n", net.CurrentRoom()->Name().c_str(), count);
      }
      const int64_t id = play ? play->registeredId() : 0;
      // A drop to 0 is stored without a line, so registering again is printed even with the same
      // id.
      if (id != lastRegistered_) {
        lastRegistered_ = id;
        if (id != 0) Say("self-hosted: registered %lld\n", static_cast<long long>(id));
      }
      return;
    }
  }
}

}  // namespace zeph
