/*
 * Moves a pursuer along its own nose and turns a cannon to face its target. The pursuer re-chooses
 * its target each frame, while its physics step reads only the ship's own forward axis, so the
 * choice alone does not bend its path. The cannon is turned directly through its transform, with
 * no rigid body involved.
 */
#include "game/ai/ai_steering.h"

#include "game/ai/ai_authority.h"

#include <cmath>

#include "platform/engine/game_object.h"
#include "platform/engine/transform.h"
#include "platform/engine/world.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/render/components/mesh_renderer.h"

namespace zeph {

ZEPH_REFLECT(AIBehaviour, Component, PlayerController, Player, VIP, moveSpeed, m_Material, healthSlider)
ZEPH_REFLECT(AIGroundCannon, Component, target)

// ---------------------------------------------------------------- AIBehaviour
void AIBehaviour::Start() {
  if (m_Material) m_Material->instanceMaterial().SetFloat("_Amount", 0);
  if (!PlayerController) PlayerController = world().FindWithTag("Team1");
  if (!Player) Player = world().FindWithTag("Team1");
  if (!VIP) VIP = world().FindWithTag("VIP");
  rb_ = GetComponent<Rigidbody>();
  if (!healthSlider)
    if (Transform* canvas = transform().Find("HpSpCanvas")) healthSlider = &canvas->gameObject();
  if (auto* own = GetComponent<Collider>()) own->SetEnabled(true);
  if (healthSlider) healthSlider->SetActive(true);
}

void AIBehaviour::ChooseTarget() {
  // With both references empty this stores an empty target, so PlayerController can be null after
  // any frame.
  if (!VIP) {
    PlayerController = Player;
    return;
  }
  if (!Player) {
    PlayerController = VIP;
    return;
  }
  const Vector3 p = transform().position();
  const float toVip = Vector3::Distance(p, VIP->transform().position());
  const float toPlayer = Vector3::Distance(p, Player->transform().position());
  PlayerController = toVip < toPlayer ? VIP : Player;
}

void AIBehaviour::Update() { ChooseTarget(); }

void AIBehaviour::FixedUpdate() {
  // Online only the driving client pushes; the other copies follow its stream.
  if (!rb_ || !DrivesHere(*this)) return;
  // The velocity is replaced, not added to, and scales with the step: moveSpeed 10 at a 0.02 s
  // step gives 10 * 57 * 0.02 = 11.4 units per second.
  rb_->SetVelocity(transform().forward() * (moveSpeed * kThrustScale * world().time().fixedDeltaTime));
}

// ---------------------------------------------------------------- AIGroundCannon
void AIGroundCannon::Update() {
  if (!target)
    if (GameObject* planet = world().FindWithTag("World")) target = &planet->transform();
  if (!target) return;
  const Vector3 dir = target->position() - transform().position();
  // Coinciding positions give no direction to look along, so the last rotation stays.
  if (dir.sqrMagnitude() <= 0) return;
  // The current up axis as the hint keeps the roll; it is only unusable when it lies along dir.
  Vector3 up = transform().up();
  // Scaling by the squared length of dir makes this a pure angle test: sin² below 1e-8, about
  // 0.006 degrees, at whatever distance. The backward axis is perpendicular to up, so it is a
  // usable hint exactly then.
  if (Vector3::Cross(dir, up).sqrMagnitude() < 1e-8f * dir.sqrMagnitude()) up = -transform().forward();
  transform().SetRotation(Quaternion::LookRotation(dir, up));
}

}  // namespace zeph
