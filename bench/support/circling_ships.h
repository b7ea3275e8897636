// The combat benchmarks' shared scene: ships of two sides circling the planet headless, each a
// kinematic body with a trigger capsule hit box and a ShipHealth that never runs out.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "game/combat/ship_health.h"
#include "game/combat/stand_ins.h"
#include "platform/engine/world.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"

namespace zeph::bench {

inline World::Options BenchOptions(uint64_t seed) {
  World::Options o;
  o.settingsPath = ":memory:";
  o.seed = seed;
  return o;
}

// `count` ships, alternately on side 1 and side 2, at `band` from the planet's centre. Ships of
// a side gather on its half, so shots cross the middle.
inline void AddCirclingShips(World& world, int count, float band, std::vector<GameObject*>& side1,
                             std::vector<GameObject*>& side2) {
  Random& r = world.random();
  for (int i = 0; i < count; ++i) {
    const int team = i % 2 + 1;
    GameObject* go = world.CreateGameObject("Ship" + std::to_string(i));
    go->SetTag("Team" + std::to_string(team));
    go->SetLayer(world.layers().NameToLayer(team == 1 ? "Team1Target" : "Team2Target"));
    Vector3 at = r.onUnitSphere();
    at.x = std::fabs(at.x) * (team == 1 ? 1 : -1) * 0.15f;
    at = at.normalized() * band;
    go->transform().SetPositionAndRotation(at, Quaternion::LookRotation(Vector3::Cross(at, {0, 1, 0}).normalized(), at.normalized()));
    auto* rb = go->AddComponent<Rigidbody>();
    rb->isKinematic = true;
    rb->useGravity = false;
    auto* hit = go->AddComponent<CapsuleCollider>();
    hit->isTrigger = true;
    hit->radius = 2;
    hit->height = 7;
    hit->direction = CapsuleDirection::Z;
    auto* h = go->AddComponent<ShipHealth>();
    h->startingHealth = 1000000;  // nothing dies in the run: the count of ships stays
    auto* patrol = go->AddComponent<OrbitPatrol>();
    patrol->axis = r.onUnitSphere();
    patrol->degreesPerSecond = 8;
    (team == 1 ? side1 : side2).push_back(go);
  }
}

// The hull points of every ship in the World, to measure the damage a run dealt.
inline double TotalHealth(World& world) {
  double total = 0;
  for (ShipHealth* h : world.FindObjectsOfType<ShipHealth>()) total += h->currentHealth;
  return total;
}

}  // namespace zeph::bench
