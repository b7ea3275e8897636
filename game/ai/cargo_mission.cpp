/*
 * Walks a cargo ship through a list of stops by handing control between coroutines. A drop zone
 * catches the ship in its trigger, holds it through a timed drop and then calls Arrived, which
 * either advances ctr and schedules the next Release or starts the victory sequence. ctr is the
 * shared index into the destinations and the guards, so it may change only after the finished stop
 * has been switched off and before the next Release reads it. The ambush trigger runs apart from
 * this chain and meets it only in the game manager's enemy count.
 */
#include "game/ai/cargo_mission.h"

#include "game/ai/allied_ship_ai.h"
#include "game/ai/announce.h"
#include "game/flow/game_manager.h"
#include "platform/engine/game_object.h"
#include "platform/engine/transform.h"
#include "platform/engine/world.h"
#include "platform/physics/collider.h"

namespace zeph {

ZEPH_REFLECT(CargoTargets, Component, cargoShip, cargoTargetDestinations, cargoTargetGuards, ctr)
ZEPH_REFLECT(DetectCargoArrival, Component)
ZEPH_REFLECT(DetectCargoProximity, Component)

namespace {
AlliedShipAI* CargoAI(World& world) {
  GameObject* ship = world.FindWithTag("VIP");
  return ship ? ship->GetComponent<AlliedShipAI>() : nullptr;
}
}  // namespace

// ---------------------------------------------------------------- CargoTargets

GameObject* CargoTargets::At(const std::vector<Ref<GameObject>>& list, int index) const {
  // An index outside the list gives null, which callers take as "nothing here"; a guards list
  // shorter than the destinations therefore opens the later stops without guards.
  if (index < 0 || index >= static_cast<int>(list.size())) return nullptr;
  return list[static_cast<size_t>(index)].get();
}

void CargoTargets::Start() {
  cargoShip = world().FindWithTag("VIP");
  // The ship gets its first heading at once, although Release activates that destination only
  // after the first delay.
  if (cargoShip)
    if (auto* ai = cargoShip->GetComponent<AlliedShipAI>()) ai->TargetLocation = At(cargoTargetDestinations, ctr);
  (void)StartCoroutine(Release(kFirstRelease));
}

// ctr is read after the wait, not when the routine starts. Arrived has already raised it by then,
// so this opens the new stop.
Routine CargoTargets::Release(float delay) {
  co_await WaitForSeconds(delay);
  GameObject* destination = At(cargoTargetDestinations, ctr);
  if (destination) destination->SetActive(true);
  if (GameObject* guards = At(cargoTargetGuards, ctr)) {
    guards->SetActive(true);
    if (GameManager* gm = GameManager::Instance(world())) gm->CountEnemies();
  }
  cargoShip = world().FindWithTag("VIP");
  if (cargoShip && destination)
    if (auto* ai = cargoShip->GetComponent<AlliedShipAI>()) ai->TargetLocation = destination;
}

void CargoTargets::Arrived() {
  // With three destinations the last drop arrives with ctr at 2, and 2 >= 2 ends the mission. The
  // cast to int matters for an empty list: 0 - 1 is -1 there, where an unsigned size would wrap to
  // a huge number.
  if (ctr >= static_cast<int>(cargoTargetDestinations.size()) - 1) {
    (void)StartCoroutine(VictorySequence(kVictoryDelay));
    return;
  }
  if (GameObject* done = At(cargoTargetDestinations, ctr)) done->SetActive(false);
  ++ctr;
  (void)StartCoroutine(Release(kNextRelease));
  ShowMessage("Move to next destination.");
  SpeakLine(world(), "Cargo ship moving to next destination");
}

Routine CargoTargets::VictorySequence(float delay) {
  ShowMessage("Mission accomplished, return to base.");
  SpeakLine(world(), "Mission accomplished, returning to base");
  // The ship is looked up by tag again after the wait, because it may be gone by then; no pointer
  // is kept across the co_await.
  if (AlliedShipAI* ai = CargoAI(world())) ai->prepareforRTB();
  co_await WaitForSeconds(delay);
  if (AlliedShipAI* ai = CargoAI(world())) ai->RTB();
  co_await WaitForSeconds(kVictoryAfterWarp);
  // One victory per game: the enemy count may have declared it already once the ship had gone.
  GameManager* gm = GameManager::Instance(world());
  if (gm && gm->gameState != GameState::GAMEEND && !gm->gameOver) {
    gm->gameState = GameState::GAMEEND;
    gm->GameVictory();
  }
}

// ---------------------------------------------------------------- DetectCargoArrival

void DetectCargoArrival::Start() {
  if (GameObject* manager = world().FindWithTag("DropZoneManager")) cargoTargets = manager->GetComponent<CargoTargets>();
  const Vector3 toOrigin = Vector3::zero() - transform().position();
  if (toOrigin.magnitude() > 0) transform().SetRotation(Quaternion::LookRotation(toOrigin.normalized()));
}

void DetectCargoArrival::OnTriggerEnter(Collider& other) {
  // triggered is never reset, so a second collider or a re-entry of the ship cannot start another
  // drop in this zone.
  if (!other.gameObject().CompareTag("VIP") || triggered) return;
  cur_col = &other;
  triggered = true;
  (void)StartCoroutine(SupplyDrop());
}

void DetectCargoArrival::Update() {
  if (!triggered || !cur_col) return;
  Transform& ship = cur_col->gameObject().transform();
  // MoveTowards stops at the centre instead of overshooting. At 0.02 s a frame the step is at most
  // 8 * 0.02 = 0.16 units, and the pull goes on through the whole drop.
  ship.SetPosition(Vector3::MoveTowards(ship.position(), transform().position(), kPullSpeed * world().time().deltaTime));
}

// Depends on the prefab's layout: the effect is the second child of the first child. Any other
// shape gives null and the drop runs without it.
GameObject* DetectCargoArrival::Effect() const {
  const auto& children = transform().children();
  if (children.empty()) return nullptr;
  const auto& grand = children.front()->children();
  return grand.size() >= 2 ? &grand[1]->gameObject() : nullptr;
}

Routine DetectCargoArrival::SupplyDrop() {
  co_await WaitForSeconds(AlliedShipAI::kDropStart);
  if (GameObject* effect = Effect()) effect->SetActive(true);
  ShowMessage("Our cargo ship has reached its destination.");
  ShowMessage("Commence supply drop.");
  co_await WaitForSeconds(AlliedShipAI::kDropHold);
  if (GameObject* effect = Effect()) effect->SetActive(false);
  if (cargoTargets) cargoTargets->Arrived();
  // Arrived leaves the last destination active, so the zone switches its own object off here
  // whether or not another stop follows.
  gameObject().SetActive(false);
}

// ---------------------------------------------------------------- DetectCargoProximity

void DetectCargoProximity::OnTriggerEnter(Collider& other) {
  if (other.gameObject().CompareTag("VIP")) (void)StartCoroutine(Release());
}

Routine DetectCargoProximity::Release() {
  co_await WaitForSeconds(kReleaseDelay);
  // The ships are gathered first because SetParent below changes the child list, which must not
  // happen while it is being walked.
  std::vector<Ref<GameObject>> ambush;
  for (Transform* child : transform().children())
    if (child->gameObject().layer() == kAmbushLayer) ambush.emplace_back(&child->gameObject());
  for (const auto& ship : ambush)
    if (ship) ship->SetActive(true);
  // Destroying this object would take its children along, so the ships move up to its parent
  // before the delayed removal.
  Transform* parent = transform().parent();
  for (const auto& ship : ambush)
    if (ship) ship->transform().SetParent(parent);
  if (GameManager* gm = GameManager::Instance(world())) gm->CountEnemies();
  world().Destroy(&gameObject(), kRemoveDelay);
}

}  // namespace zeph
