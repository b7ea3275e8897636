// WarpArea: a trigger volume around a base or a planet with its own gravity attractor. A ship
// (a "Team1"/"Team2" collider with a gravity body) entering it is handed to that attractor; for
// the local player's ship the camera then follows the ship again and zooms in (unless the area
// is a free-camera one, which zooms out when the local ship leaves it instead). Entering a base
// area turns the ship's engine off. A ship that already has the area's attractor changes
// nothing.
#pragma once

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/reflect.h"

namespace zeph {

class Camera;
class Collider;
class FauxGravityAttractor;

class WarpArea : public Component {
 public:
  // Zoom in: orthographic size down to 88 at 90/s, perspective view down to 16 degrees at 20/s.
  static constexpr float kOrthoInSize = 88, kOrthoInRate = 90;
  static constexpr float kFovIn = 16, kFovInRate = 20;
  // Zoom out: orthographic size up to 180 at 50/s, perspective view up to 45 degrees at 20/s.
  static constexpr float kOrthoOutSize = 180, kOrthoOutRate = 50;
  static constexpr float kFovOut = 45, kFovOutRate = 20;

  Ref<FauxGravityAttractor> attractor;  // ships inside are bound to it
  bool freeCam = false;     // leaving zooms the camera out; entering does not zoom in
  bool insideBase = false;  // entering turns the ship's engine off
  bool zoomIn = false, zoomOut = false;
  Ref<GameObject> cameraAnchor;  // found by the name "CameraAnchor" when empty

  void Start() override;
  void Update() override;
  void OnTriggerEnter(Collider& other) override;
  void OnTriggerExit(Collider& other) override;

  // One frame of the zoom on camera.
  void ZoomStep(Camera& camera, float dt);
};

}  // namespace zeph
