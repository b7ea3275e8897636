// Narrow interfaces through which ship health, shots and stealth reach parts of a ship or the
// world that other libraries own (shield skill, enemy AI, loot, mining cargo, population,
// cannons). The owner of each part implements its interface; combat finds it on the object and
// skips the step when there is none.
#pragma once

#include "platform/core/math.h"

namespace zeph {

// An active shield skill: takes the hit first.
class ShieldHooks {
 public:
  virtual ~ShieldHooks() = default;
  // Subtracts amount from the shield's points and returns what is left of them (negative: the
  // part of the hit it could not absorb). At zero or below the shield switches itself off.
  virtual int Absorb(int amount) = 0;
};

// A computer-controlled ship (fighter or carrier AI): its death runs on every client at once,
// and a stealthy one cloaks once it has lost an eighth of its hit points.
class EnemyShipHooks {
 public:
  virtual ~EnemyShipHooks() = default;
  virtual bool StealthFlag() const = 0;
  virtual void SetCloakOn() = 0;
};

// A computer-controlled ship's cloak that a scanner cancels, and the pull of a magnet.
class CloakCancelHooks {
 public:
  virtual ~CloakCancelHooks() = default;
  virtual void preventCloaking() = 0;
};
class PullHooks {
 public:
  virtual ~PullHooks() = default;
  // The object stands at location after delay seconds.
  virtual void PullToLocation(Vector3 location, float delay) = 0;
};

// Anything that a stun bullet switches off for a while (flight, weapons, skills, AI, cannons).
class DisableHooks {
 public:
  virtual ~DisableHooks() = default;
  virtual void Disable(float seconds) = 0;
};

// A loot dropper: told when its object dies.
class LootDropHooks {
 public:
  virtual ~LootDropHooks() = default;
  virtual void OnDeath() = 0;
};

// A mining ship's cargo: dropped when the ship dies.
class MiningCargoHooks {
 public:
  virtual ~MiningCargoHooks() = default;
  virtual void DropMineral() = 0;
};

// The planet's population (on the object tagged "World"): lowered by bombs.
class PopulationHooks {
 public:
  virtual ~PopulationHooks() = default;
  virtual void BombHit(int amount) = 0;
};

// A missile among a touching object's children: a decoy flare makes it drop its target.
class MissileHooks {
 public:
  virtual ~MissileHooks() = default;
  virtual void RemoveTarget() = 0;
};

}  // namespace zeph
