// The mission objects of a cargo escort. CargoTargets (on the object tagged "DropZoneManager")
// sends the cargo ship (tagged "VIP", driven by AlliedShipAI) through its destinations: the first
// opens 35 s after the start, each later one 15 s after the previous supply drop; after the last
// drop the cargo ship leaves through its warp and the mission is won. DetectCargoArrival is a
// destination's drop zone: it pulls the cargo ship to its centre and runs the supply drop (2 s,
// then 15 s). DetectCargoProximity is an ambush: 4 s after the cargo ship comes close it releases
// its hidden ships (direct children on layer 16) and goes 3 s later.
#pragma once

#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/reflect.h"
#include "platform/engine/routine.h"

namespace zeph {

class Collider;

class CargoTargets : public Component {
 public:
  static constexpr float kFirstRelease = 35, kNextRelease = 15;
  static constexpr float kVictoryDelay = 10, kVictoryAfterWarp = 7;

  Ref<GameObject> cargoShip;
  std::vector<Ref<GameObject>> cargoTargetDestinations;
  std::vector<Ref<GameObject>> cargoTargetGuards;  // may be shorter than the destinations
  std::vector<Ref<GameObject>> cargoTargetDestinationsList;
  int ctr = 0;

  void Start() override;
  // A drop zone's supply drop is over.
  void Arrived();

 private:
  Routine Release(float delay);
  Routine VictorySequence(float delay);
  GameObject* At(const std::vector<Ref<GameObject>>& list, int index) const;
};

class DetectCargoArrival : public Component {
 public:
  static constexpr float kPullSpeed = 8;

  Ref<CargoTargets> cargoTargets;
  Ref<Collider> cur_col;
  bool triggered = false;

  void Start() override;
  void Update() override;
  void OnTriggerEnter(Collider& other) override;

 private:
  Routine SupplyDrop();
  GameObject* Effect() const;
};

class DetectCargoProximity : public Component {
 public:
  static constexpr int kAmbushLayer = 16;
  static constexpr float kReleaseDelay = 4, kRemoveDelay = 3;

  void OnTriggerEnter(Collider& other) override;

 private:
  Routine Release();
};

}  // namespace zeph
