#include "game/combat/stand_ins.h"

#include "game/combat/ship_health.h"
#include "game/combat/shot_behavior.h"
#include "game/combat/weapon_controller.h"
#include "platform/engine/world.h"

namespace zeph {

ZEPH_REFLECT(EnemyGunnerStandIn, Component, shotPrefab, range, fireRate, damageMin, damageMax, nextFire)
ZEPH_REFLECT(OrbitPatrol, Component, axis, degreesPerSecond)

void EnemyGunnerStandIn::Update() {
  const float now = world().time().time;
  if (now < nextFire) return;
  const Vector3 at = transform().position();
  GameObject* target = nullptr;
  float best = range;
  for (GameObject* ship : world().FindGameObjectsWithTag("Team1")) {
    const auto* health = ship->GetComponent<ShipHealth>();
    if (!health || health->isDead) continue;
    const float d = Vector3::Distance(at, ship->transform().position());
    if (d < best) {
      best = d;
      target = ship;
    }
  }
  if (!target) return;
  nextFire = now + fireRate;
  const Vector3 dir = (target->transform().position() - at).normalized();
  const Vector3 up = at.normalized();
  GameObject* shot = world().Instantiate(shotPrefab.name, at + dir * 2.5f, Quaternion::LookRotation(dir, up));
  if (!shot) return;
  ++shots_;
  shot->SetTag("Team2AntiAir");
  shot->SetLayer(world().layers().NameToLayer("Team2Fire"));
  if (auto* sb = shot->GetComponent<ShotBehavior>()) {
    sb->damageMin = damageMin;
    sb->damageMax = damageMax;
  }
}

void OrbitPatrol::Update() {
  const Quaternion turn = Quaternion::AngleAxis(degreesPerSecond * world().time().deltaTime, axis.normalized());
  transform().SetPositionAndRotation(turn * transform().position(), turn * transform().rotation());
}

}  // namespace zeph
