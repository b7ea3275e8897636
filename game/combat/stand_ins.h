// Stand-ins for parts that are not built yet, each named for what it replaces and removed when
// that part lands:
// - EnemyGunnerStandIn is a turret on a mission target that fires enemy shots at the nearest
//   team-1 ship in range: a simple stand-in for the enemy fighter AI's cannon.
// - OrbitPatrol moves a target along a great circle of the planet: a stand-in for enemy flight.
#pragma once

#include "platform/core/math.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/reflect.h"

namespace zeph {

class EnemyGunnerStandIn : public Component {
 public:
  TemplateRef shotPrefab{"ShotEnemy"};
  float range = 32;      // fires at a team-1 ship closer than this
  float fireRate = 1.0f; // seconds between shots
  int damageMin = 6, damageMax = 11;
  float nextFire = 0;

  void Update() override;
  int shotsFired() const { return shots_; }

 private:
  int shots_ = 0;
};

class OrbitPatrol : public Component {
 public:
  Vector3 axis{0, 1, 0};      // through the planet's centre (the origin)
  float degreesPerSecond = 6;

  void Update() override;
};

}  // namespace zeph
