/*
 * Carries two orbs along with the parent while they spin, and damages opposing hit boxes in their
 * way. Update sets the position and LateUpdate the spin, while FixedUpdate passes each orb it has
 * through TestOrb, Cast and OnHit. With both orbs present, ob1 is swept from ob2's last recorded
 * place, then ob2 from where ob1 is now.
 */
#include "game/combat/skills/bwing_shield.h"

#include "game/combat/payload_rules.h"
#include "game/combat/ship_health.h"
#include "platform/engine/game_object.h"
#include "platform/engine/transform.h"
#include "platform/engine/world.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics.h"

namespace zeph {

ZEPH_REFLECT(BWingShield, AttachableSkill, impactEFX, DelayTime)

void BWingShield::Start() {
  for (Transform* c : transform().children()) {
    if (c->gameObject().name() == "Orb1") ob1 = &c->gameObject();
    if (c->gameObject().name() == "Orb2") ob2 = &c->gameObject();
  }
}

void BWingShield::Update() {
  if (const Transform* parent = transform().parent()) transform().SetPosition(parent->position());
}

void BWingShield::LateUpdate() { transform().Rotate(Vector3::up(), kSpin * world().time().deltaTime); }

void BWingShield::FixedUpdate() {
  const uint32_t mask = OpposingTargetMask(world(), gameObject());
  if (ob1) TestOrb(*ob1, mask);
  if (ob2) TestOrb(*ob2, mask);
}

bool BWingShield::Cast(Vector3 from, Vector3 direction, float length, uint32_t mask) {
  RaycastHit h;
  // The length check keeps a zero sweep from reaching the physics query. Triggers are included
  // because only they count: if the hit returned is a solid collider, the cast ends without
  // damage.
  if (length <= 0 || !Physics::Raycast(from, direction, h, length, mask, QueryTriggerInteraction::Collide)) return false;
  if (!h.collider || !h.collider->isTrigger) return false;
  hit = h;
  OnHit(h);
  return true;
}

void BWingShield::TestOrb(const GameObject& orb, uint32_t mask) {
  const Vector3 p = orb.transform().position();
  const Vector3 back = -orb.transform().forward();
  if (has2pos) {
    const Vector3 d = p - lastpos;
    const float len = d.magnitude();
    if (len > 1e-5f) Cast(lastpos, d / len, len, mask);
  } else {
    Cast(p, back, kBackCast, mask);
    // With no earlier position, this cast starts 8 behind the orb and runs forward to end at it.
    Cast(p + back * kFirstCast, -back, kFirstCast, mask);
  }
  // One record for both orbs: the next cast starts where this orb is now.
  lastpos = p;
  has2pos = true;
}

void BWingShield::OnHit(const RaycastHit& h) {
  const std::string& C = h.collider->gameObject().tag();
  const bool counts = ((C == "Team1" || C == "VIP") && CompareTag("Team2AntiAir")) ||
                      (C == "Team2" && CompareTag("Team1AntiAir"));
  if (!counts) return;
  const float now = world().time().time;
  // The test is strict: with 0.75, a hit at 10.0 blocks one at 10.75. A counted target without
  // ShipHealth also starts the wait.
  if (!(now - SavedTime > DelayTime)) return;
  SavedTime = now;
  if (!impactEFX.empty())
    if (GameObject* fx = world().Instantiate(impactEFX.name, h.point, transform().rotation())) world().Destroy(fx, 1);
  GameObject& target = HitObject(*h.collider);
  if (auto* health = target.GetComponent<ShipHealth>()) {
    ++hits_;
    health->TakeDamage(world().random().Range(damageMin, damageMax), ownerId);
  }
}

}  // namespace zeph
