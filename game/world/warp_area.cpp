/*
 * Hands ships that enter the trigger to the area's attractor and drives the main camera's zoom.
 * The trigger callbacks only raise zoomIn or zoomOut; Update then moves the zoom a step per frame
 * through ZoomStep, which clears the flag at the limit.
 */
#include "game/world/warp_area.h"

#include "game/flight/faux_gravity_body.h"
#include "game/flight/ship_setup.h"
#include "game/flight/third_person_input.h"
#include "platform/engine/game_object.h"
#include "platform/engine/world.h"
#include "platform/net/client/net_view.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/render/components/camera.h"

namespace zeph {

ZEPH_REFLECT(WarpArea, Component, attractor, freeCam, insideBase, zoomIn, zoomOut, cameraAnchor)

namespace {
// The ship a "Team1"/"Team2" collider belongs to, or null for anything else.
GameObject* ShipOf(Collider& other) {
  if (!other.gameObject().CompareTag("Team1") && !other.gameObject().CompareTag("Team2")) return nullptr;
  // The tagged collider may sit on a child object, so the attached body's object is taken as the
  // ship.
  Rigidbody* body = other.attachedRigidbody();
  return body ? &body->gameObject() : &other.gameObject();
}
bool OwnedByLocalPlayer(const GameObject& ship) {
  const NetView* view = NetView::Get(ship);
  // A ship without a network view does not count as local here, so it gets the gravity change but
  // no camera change.
  return view && view->IsMine();
}
}  // namespace

void WarpArea::Start() {
  if (!cameraAnchor) cameraAnchor = world().Find("CameraAnchor");
}

void WarpArea::OnTriggerEnter(Collider& other) {
  GameObject* ship = ShipOf(other);
  if (!ship) return;
  auto* gravity = ship->GetComponent<FauxGravityBody>();
  // This also keeps a ship's further colliders from repeating the entry steps after the first one
  // has bound it.
  if (!gravity || gravity->attractor.get() == attractor.get()) return;
  gravity->attractor = attractor;
  if (OwnedByLocalPlayer(*ship)) {
    if (!freeCam) zoomIn = true;
    if (auto* setup = ship->GetComponent<ShipSetup>()) setup->ResetCamera();
  }
  if (insideBase)
    if (auto* flight = ship->GetComponent<ThirdPersonInput>()) flight->TurnOffEngine();
}

void WarpArea::OnTriggerExit(Collider& other) {
  GameObject* ship = ShipOf(other);
  if (!ship || !OwnedByLocalPlayer(*ship)) return;
  if (freeCam) zoomOut = true;
}

void WarpArea::Update() {
  if (Camera* camera = Camera::main(world())) ZoomStep(*camera, world().time().deltaTime);
}

void WarpArea::ZoomStep(Camera& camera, float dt) {
  if (zoomOut && freeCam) {
    if (camera.orthographic) {
      // Zooming out may pass the limit by part of a step and stays there: at 20 per second, a view
      // of 44 degrees with dt 0.1 ends at 46.
      if (camera.orthographicSize < kOrthoOutSize) camera.orthographicSize += kOrthoOutRate * dt;
      else zoomOut = false;
    } else {
      if (camera.fieldOfView < kFovOut) camera.fieldOfView += kFovOutRate * dt;
      else zoomOut = false;
    }
  }
  if (zoomIn && !freeCam) {
    if (camera.orthographic) {
      if (camera.orthographicSize > kOrthoInSize) {
        camera.orthographicSize -= kOrthoInRate * dt;
      } else {
        // Zooming in sets the exact limit on the frame after it is reached or passed, so an
        // overshoot lasts one frame.
        camera.orthographicSize = kOrthoInSize;
        zoomIn = false;
      }
    } else {
      if (camera.fieldOfView > kFovIn) {
        camera.fieldOfView -= kFovInRate * dt;
      } else {
        camera.fieldOfView = kFovIn;
        zoomIn = false;
      }
    }
  }
}

}  // namespace zeph
