/*
 * Flies a cargo ship to its destination, sharing the work between two callbacks. The physics step
 * measures distance and direction_ and sets the body's velocity; the frame update then uses those
 * stored values to turn and move the transform. The flags rtb and unloading gate that movement,
 * and trigger contacts start coroutines that hold the ship or push it away.
 */
#include "game/ai/allied_ship_ai.h"

#include <algorithm>

#include "game/ai/announce.h"
#include "platform/engine/game_object.h"
#include "platform/engine/transform.h"
#include "platform/engine/world.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"

namespace zeph {

ZEPH_REFLECT(AlliedShipAI, Component, TargetLocation, targetDistance, moveSpeed, maxSpeed, isCargo, isBomber,
             isInterceptor, repelRange, warpPrefab, healthSlider)

void AlliedShipAI::Start() {
  // Only a ship without an assigned destination has its targetDistance overwritten, here with 22.
  if (!TargetLocation) {
    targetDistance = kFollowDistance;
    TargetLocation = world().FindWithTag("Team1");
  }
  rb_ = GetComponent<Rigidbody>();
  if (!healthSlider)
    if (Transform* canvas = transform().Find("HpSpCanvas")) healthSlider = &canvas->gameObject();
  if (auto* own = GetComponent<Collider>()) own->SetEnabled(true);
  if (healthSlider) healthSlider->SetActive(true);
  (void)StartCoroutine(Announce());
}

Routine AlliedShipAI::Announce() {
  co_await WaitForSeconds(kAnnounceDelay);
  ShowMessage("Our cargo ship has arrived, defend it from the enemy interceptors.");
  SpeakLine(world(), "Cargo has arrived, we need protection from the enemy interceptors");
}

void AlliedShipAI::FixedUpdate() {
  if (rtb || !TargetLocation) return;
  const Vector3 offset = TargetLocation->transform().position() - transform().position();
  distance = offset.magnitude();
  direction_ = offset.normalized();
  if (!isCargo) return;
  // Tested before the destination's active state, so a ship this near is held even while the
  // destination is still closed.
  if (distance <= kHoldDistance) {
    if (rb_) rb_->SetVelocity(Vector3::zero());
    return;
  }
  if (TargetLocation->activeInHierarchy()) {
    // The approach is a kinematic glide: velocity left over from the drift must not carry the
    // ship off its straight line.
    if (rb_) rb_->SetVelocity(Vector3::zero());
    return;
  }
  if (!rb_) return;
  // Waiting drift: curve about the ship's own up axis and thrust forward.
  const float dt = world().time().fixedDeltaTime;
  const Quaternion current = rb_->rotation();
  // Multiplying on the right turns about the ship's own axis. direction_ is a unit vector, so its
  // z lies in -1 to 1: z 0.5, moveSpeed 3 and a 0.02 s step give 0.03 degrees.
  const Quaternion turned = current * Quaternion::AngleAxis(direction_.z * moveSpeed * dt, Vector3::up());
  // At a 0.02 s step the fraction is 50 * 0.02 = 1, the whole turn; a 0.01 s step takes half of
  // it.
  rb_->MoveRotation(Quaternion::Slerp(current, turned, std::min(1.0f, kDriftTurnRate * dt)));
  // With the default moveSpeed 3 and a 0.02 s step this sets 3 * 57 * 0.02 = 3.42. A body already
  // at maxSpeed or above keeps its velocity.
  if (rb_->velocity().magnitude() < maxSpeed) rb_->SetVelocity(transform().forward() * moveSpeed * kThrustFactor * dt);
}

void AlliedShipAI::Update() {
  if (rtb || !isCargo || !TargetLocation || !TargetLocation->activeInHierarchy()) return;
  if (unloading) return;
  if (distance > kFaceDistance) {
    // The turn is a world-space rotation, hence applied on the left of the current one.
    const Quaternion face = Quaternion::FromToRotation(transform().forward(), direction_);
    transform().SetRotation(face * transform().rotation());
  }
  if (distance > targetDistance)
    transform().SetPosition(Vector3::MoveTowards(transform().position(), TargetLocation->transform().position(),
                                                 moveSpeed * world().time().deltaTime));
}

void AlliedShipAI::RTB() {
  // The pose is taken before the ship is switched off, so the effect appears where it stood.
  const Vector3 at = transform().position();
  const Quaternion rotation = transform().rotation();
  gameObject().SetActive(false);
  if (!warpPrefab.empty()) world().Instantiate(warpPrefab.name, at, rotation);
}

void AlliedShipAI::OnTriggerEnter(Collider& other) {
  GameObject& o = other.gameObject();
  if (o.CompareTag("DropZone")) {
    (void)StartCoroutine(Unload());
    return;
  }
  if (isInterceptor && isBomber &&
      (o.CompareTag("Team2") || o.CompareTag("EnemyFighter") || o.CompareTag("EnemyBomber") || o.CompareTag("Team1")))
    (void)StartCoroutine(SpreadOut(&other));
}

Routine AlliedShipAI::Unload() {
  // The ship keeps moving for the first 2 s in the zone; then unloading stops the glide in Update
  // for 15 s.
  co_await WaitForSeconds(kDropStart);
  if (rb_) rb_->SetVelocity(Vector3::zero());
  unloading = true;
  co_await WaitForSeconds(kDropHold);
  unloading = false;
}

Routine AlliedShipAI::SpreadOut(Ref<Collider> other) {
  Vector3 push = Vector3::zero();
  while (other) {
    const Vector3 away = transform().position() - other->transform().position();
    if (away.magnitude() > repelRange) break;
    // The push adds up over frames, so a neighbour that stays close is left in growing steps: 30
    // units, then up to 60.
    push = push + away.normalized();
    transform().SetPosition(transform().position() + push * 30);
    co_await NextFrame();
  }
}

}  // namespace zeph
