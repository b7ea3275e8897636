// Shots of computer-controlled enemies and towers.
//
// ShotBehaviorEnemy: the player shot's casts and hit rule, always against "Team1Target", with
// only the backward cast on the first step, and the impact effect unrotated at the hit point.
// ShotBehaviorTower: tests both teams' hit boxes (20 units behind on the first step) and counts
// a hit only on a ship of the other team than the tower's.
#pragma once

#include "game/combat/shot_behavior.h"

namespace zeph {

class ShotBehaviorEnemy : public ShotBehaviorPlayer {
 protected:
  void DetectHit() override;
  void OnRayCastHit(const RaycastHit& hit) override;
};

class ShotBehaviorTower : public ShotBehaviorPlayer {
 public:
  static constexpr float kTowerFirstCast = 20;
  int team = 2;  // the team of the tower that fires it

 protected:
  void DetectHit() override;
  void OnRayCastHit(const RaycastHit& hit) override;

 private:
  // A trigger hit on a ship of the other team: acts and returns true; false ends the step.
  bool TowerCast(Vector3 from, Vector3 direction, float length, uint32_t mask);
};

}  // namespace zeph
