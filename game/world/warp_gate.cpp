/*
 * Filters trigger contacts down to a ship this client owns that is not already jumping, picks an
 * exit and passes its pose to the ship's Teleporter. The entry effects are created before the jump
 * starts, while the ship is still at the gate. Camera changes follow only when Teleport accepts.
 */
#include "game/world/warp_gate.h"

#include "game/flight/third_person_input.h"
#include "game/world/teleporter.h"
#include "platform/core/log.h"
#include "platform/engine/game_object.h"
#include "platform/engine/templates.h"
#include "platform/engine/transform.h"
#include "platform/engine/world.h"
#include "platform/net/client/net_view.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"

namespace zeph {

ZEPH_REFLECT(WarpGate, Component, target, camtarget, WarpSpeedFX, teamonly, team)

int& WarpGate::lastindex(World& world) { return world.ctx<WarpGateStatics>().lastindex; }

int WarpGate::ChooseExit() {
  const int exits = static_cast<int>(target.size());
  if (exits <= 0) return -1;
  // The last exit is shared by all gates of the World, so a draw here also affects the next gate
  // used. With four exits a repeat remains possible at 1 in 16; with one exit the redraw gives 0
  // again.
  int& last = lastindex(world());
  int l = world().random().Range(0, exits);
  if (l == last) l = world().random().Range(0, exits);
  last = l;
  return l;
}

void WarpGate::OnTriggerEnter(Collider& other) {
  if (!other.gameObject().CompareTag("Team1") && !other.gameObject().CompareTag("Team2")) return;
  Rigidbody* body = other.attachedRigidbody();
  GameObject& ship = body ? body->gameObject() : other.gameObject();
  NetView* view = NetView::Get(ship);
  if (!view || !view->IsMine()) return;
  Teleporter* teleporter = ship.GetComponent<Teleporter>();
  // A ship touches with each of its colliders; the first contact already started its jump.
  if (!teleporter || teleporter->teleporting) return;
  if (teamonly) {
    const ThirdPersonInput* flight = ship.GetComponent<ThirdPersonInput>();
    if (!flight || flight->team != team) return;
  }
  const int l = ChooseExit();
  // target and camtarget are parallel lists, so an index valid for one may lie beyond the other.
  // An empty gate arrives here as -1, which the first test catches before any indexing.
  if (l < 0 || l >= static_cast<int>(camtarget.size()) || !target[l] || !camtarget[l]) {
    Log::Warning("{0}: exit {1} has no exit point or camera point; the ship stays", gameObject().name(), l);
    return;
  }
  const Vector3 at = ship.transform().position();
  if (!teleporter->WarpAreaFX.empty())
    if (GameObject* fx = world().Instantiate(teleporter->WarpAreaFX.name, at, Quaternion::identity()))
      world().Destroy(fx, Teleporter::kAreaFxSeconds);
  if (!WarpSpeedFX.empty())
    if (GameObject* fx = world().Instantiate(WarpSpeedFX.name, at, ship.transform().rotation()))
      world().Destroy(fx, Teleporter::kSpeedFxSeconds);
  if (!teleporter->Teleport(target[l]->position(), target[l]->rotation(), camtarget[l]->position())) return;
  teleporter->ClearCameraFollow();
  teleporter->MoveCameraTo(*camtarget[l]);
  // Set after Teleport has accepted, so a refused jump leaves no follow request behind for a later
  // one.
  teleporter->FollowCameraAfterJump();
}

}  // namespace zeph
