/*
 * Gives enemy and tower shots their own hit detection on top of the shared player shot. Enemy
 * shots use the inherited linecast against one target layer. Tower shots cast against both teams'
 * layers, filter the result in TowerCast, and pass accepted hits to their own OnRayCastHit.
 */
#include "game/combat/enemy_shots.h"

#include "game/combat/ship_health.h"
#include "game/flight/third_person_input.h"
#include "platform/engine/world.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics.h"

namespace zeph {

ZEPH_REFLECT(ShotBehaviorEnemy, ShotBehaviorPlayer)
ZEPH_REFLECT(ShotBehaviorTower, ShotBehaviorPlayer, team)

// ---------------------------------------------------------------- enemy shot

void ShotBehaviorEnemy::DetectHit() { LinecastSinceLastStep(LayerMask("Team1Target"), /*second=*/false); }

void ShotBehaviorEnemy::OnRayCastHit(const RaycastHit& h) {
  if (!h.collider) return;
  // StandardCases gets the hit first, and damage follows only if it returns true.
  if (StandardCases(h)) DamageStep(h, Quaternion::identity());
}

// ---------------------------------------------------------------- tower shot

bool ShotBehaviorTower::TowerCast(Vector3 from, Vector3 direction, float length, uint32_t mask) {
  RaycastHit h;
  // The return value tells DetectHit whether to carry on with this step, not whether something was
  // hit: a miss gives true.
  if (!Physics::Raycast(from, direction, h, length, mask, QueryTriggerInteraction::Collide)) return true;
  if (!IsTriggerHit(h)) return true;
  const GameObject& owner = h.transform ? h.transform->gameObject() : h.collider->gameObject();
  const auto* pilot = owner.GetComponent<ThirdPersonInput>();
  if (!pilot) return false;  // only ships count; anything else ends the step's test
  // Ships of the tower's own team are passed over without ending the step.
  if (pilot->team == team) return true;
  hit = h;
  OnRayCastHit(h);
  return true;
}

void ShotBehaviorTower::DetectHit() {
  const uint32_t mask = LayerMask("Team1Target") | LayerMask("Team2Target");
  const Vector3 p = transform().position();
  const Vector3 f = transform().forward();
  // Later steps sweep from the last recorded position, so a fast shot can't skip over a thin
  // target between steps.
  if (has2pos) {
    const Vector3 d = p - lastpos;
    if (!TowerCast(lastpos, d, d.magnitude(), mask)) return;
  } else {
    // The first step has no earlier position, so the space behind the shot is tested: once
    // backwards from it, then forwards up to it.
    if (!TowerCast(p, -f, kBackCast, mask)) return;
    if (!TowerCast(p - f * kTowerFirstCast, f, kTowerFirstCast, mask)) return;
  }
  lastpos = p;
  has2pos = true;
}

void ShotBehaviorTower::OnRayCastHit(const RaycastHit& h) {
  GameObject* target = h.transform ? &h.transform->gameObject() : nullptr;
  auto* health = target ? target->GetComponent<ShipHealth>() : nullptr;
  // A ship that is already dead takes no further hits.
  if (!health || health->isDead) return;
  tmpContactPoint = h.point;
  // This is the tag of the collider that was struck, which can sit on a different object from the
  // one holding the health.
  const std::string& C = h.collider->gameObject().tag();
  if (C != "Team1" && C != "Team2") return;
  if (destroyOnHit) RemoveAfter(kRemoveOnHit);
  if (impactEFX.empty()) return;
  (void)SpawnEffect(impactEFX, h.point, Quaternion::identity());
  DealDamage(target, RollDamage());
}

}  // namespace zeph
