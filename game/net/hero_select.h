// HeroSelectManager: between the lobby and the match every player chooses a hero against a
// shared countdown. The panel lists every hero as a button, shows the one on display (name,
// pilot, three skills) and, in two team columns, the heroes the players committed to. A commit
// publishes the choice as the player's "PlayerModel" / "PlayerModelType" and through the local
// room-player record (buffered, with the hero's equipment). The countdown runs on every client
// in unscaled time; in its last 10 s the master sends its value once a second, and when every
// player has committed each client cuts it to 5 s. At 2 s a player who has not chosen is
// committed to the hero on display; at 1 s TimeUp fires (the scene binds the lobby's start).
//
// HeroSlot: one hero button; its Select passes the hero's index to the manager.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/engine/event.h"
#include "platform/engine/object.h"
#include "platform/engine/reflect.h"
#include "platform/engine/routine.h"
#include "platform/net/client/callbacks.h"

namespace zeph {

class Image;
class Player;
class Text;
class World;
struct NetMessageInfo;

class HeroSlot : public Component {
 public:
  int spacecraftindex = 0;
  std::function<void(int)> onSelect;

  void Start() override;  // the button's click runs Select
  void Select();
};

class HeroSelectManager : public NetBehaviour {
 public:
  static constexpr float kCutTo = 5;         // s left once everyone has committed
  static constexpr float kSyncWindow = 11;   // the master syncs below this
  static constexpr float kAutoCommit = 2;    // a sync below this commits
  static constexpr float kMaxSeconds = 3600; // a synced value above this is refused

  float timeLeft = 99;
  Ref<Text> cdText;
  bool startCountdown = false;
  Ref<GameObject> SelectButton, HeroesPanel;
  Ref<GameObject> HeroSlot;  // the hero button prototype (inactive in the scene)
  std::vector<Ref<GameObject>> BlueTeam, RedTeam;
  Ref<Text> HeroNameText;
  Ref<Text> Skill1Name, Skill2Name, Skill3Name, Skill1Text, Skill2Text, Skill3Text;
  Ref<Image> Skill1Image, Skill2Image, Skill3Image, pickHero;
  Event<> TimeUp;
  int currentsc = 0;
  float buttonSpacing = 150;  // the hero buttons' distance along HeroesPanel

  static HeroSelectManager* Instance(World& world);

  void Awake() override;
  void Update() override;

  void populateHeroSelectPanel();
  void StartServerCountdown() { startCountdown = true; }
  void UpdateSelected(int sc);
  void SelectCurrentSC();
  void UpdateTimer();
  void UpdateTeams();
  void VeskRpcSyncCountdown(float seconds, const NetMessageInfo& info);

  bool committed() const { return committed_; }
  // The countdown's display: rounded to the nearest whole number, halves to even.
  static std::string CountdownText(float seconds);

  void OnJoinedRoom() override;
  void OnPlayerEnteredRoom(Player& player) override;
  void OnPlayerLeftRoom(Player& player) override;
  void OnMasterClientSwitched(Player& master) override;
  void OnPlayerPropertiesUpdate(Player& player, const PropertyTable& changed) override;
  void OnRoomPropertiesUpdate(const PropertyTable& changed) override;

 private:
  Routine AllCommittedCheck();
  Routine StartMissedMatch();
  static constexpr int kRecordWaitFrames = 600;  // frames a rejoin waits for its record
  bool populated_ = false;
  bool committed_ = false;
  bool stopped_ = false;
};

}  // namespace zeph
