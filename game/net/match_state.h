// MPGameManager: the state of an online match — lives and capture points of both teams, the
// count of living ships that decides the winner, and the victory call that ends the match on
// every client. It sits on a scene object with a scene NetView, so it belongs to the room: the
// master client counts, declares the winner and streams the lives (three ints). When the master
// leaves, the next master carries on from the last values it received.
//
// EndGame: on every player ship; turns the victory call into the victory or defeat screen.
#pragma once

#include "game/common/match_hooks.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/reflect.h"
#include "platform/net/client/stream.h"

namespace zeph {

class NetView;
class World;
struct NetMessageInfo;

class MPGameManager : public Component, public MatchStateHooks, public NetObservable {
 public:
  static constexpr int kStartCapturePoints = 100;

  int Lives = 3;  // respawns per team (scene value)
  int blueLeft = 0, redLeft = 0;
  int blueLeftSync = 0, redLeftSync = 0;
  int winningTeam = 0;
  int BlueCapturePoints = kStartCapturePoints, RedCapturePoints = kStartCapturePoints;

  // The match state that woke (Awake registers it); null when none did.
  static MPGameManager* Instance(World& world);

  void Awake() override;
  void Start() override;
  void Update() override;

  void BlueSpawned();
  void RedSpawned();
  void BlueDestroyed() override;
  void RedDestroyed() override;
  // Master only (a drain from any other client is refused and logged once); never below 0.
  void RemoveBluePoints() override;
  void RemoveRedPoints() override;
  int RefusedDrains() const { return refusedDrains_; }
  // "VeskRpcCountPlayers" (All); only the master may send it.
  void CountPlayers() override;

  void VeskRpcCountPlayers(const NetMessageInfo& info);
  void VeskRpcVictory(int team, const NetMessageInfo& info);

  // MatchStateHooks
  int LivesLeft(int team) const override { return team == 1 ? blueLeft : redLeft; }
  void Spawned(int team) override { team == 1 ? BlueSpawned() : RedSpawned(); }

  // Master only writes redLeftSync, blueLeftSync, winningTeam; the others read them.
  void OnNetSerializeView(NetStream& stream, const NetMessageInfo& info) override;

  // Living ships of each team now (the count the master makes).
  void CountLiving(int& blue, int& red) const;

 private:
  void Win(int team);
  void ShowCapture();
  bool MayDrain();
  Ref<NetView> view_;
  int refusedDrains_ = 0;
};

class EndGame : public Component {
 public:
  // The victory screen when winningTeam is this ship's team, else the defeat screen.
  void GameOver(int winningTeam);
};

}  // namespace zeph
