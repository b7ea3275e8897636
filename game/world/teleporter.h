// Teleporter: on every player ship. A jump is one remote call, "VeskRpcTeleportRequest", sent by
// the ship's owner to every client: each client parks its copy of the ship 12,000 units out
// along the destination's up axis for 1.5 s (out of sight, and left alone by the planet's
// gravity while teleporting), then sets it down at the destination and lets it settle for 1 s;
// the flashes show at the departure point and at the destination on every client.
//
// Destinations are the team bases (scene objects "WarpAreaTeam1", "WarpAreaTeam2", whose first
// child is the camera point of that base) and the exits of the scene's warp gates. A request
// for anything else, from a client that does not own the ship, or while the ship is parked is
// refused: counted, logged once per reason and sender, and the ship stays where it is.
//
// Sections: constants · fields · the base · jumps · remote call · state.
#pragma once

#include <set>
#include <string>
#include <utility>

#include "game/common/ship_hooks.h"
#include "game/flight/faux_gravity_attractor.h"
#include "platform/core/math.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/reflect.h"
#include "platform/engine/routine.h"

namespace zeph {

class NetView;
class World;
struct NetMessageInfo;

// Refused jump requests of one World: how many, and which (reason, sender) were logged.
struct TeleportRefusals {
  int count = 0;
  std::set<std::pair<std::string, int>> logged;
};

class Teleporter : public Component, public TeleportingBody, public ShipTeleportHooks {
 public:
  // ---------------------------------------------------------------- constants
  static constexpr float kParkDistance = 12000;   // out along the destination's up axis
  static constexpr float kParkSeconds = 1.5f;
  static constexpr float kSettleSeconds = 1;
  static constexpr float kCameraDelay = 0.7f;     // from the request to the camera's move
  static constexpr float kAreaFxSeconds = 1.5f;
  static constexpr float kGateFxSeconds = 2;
  static constexpr float kSpeedFxSeconds = 2;
  // How close a requested pose must be to a known destination's.
  static constexpr float kDestinationTolerance = 0.01f;

  enum class Phase { Idle, Requested, Parked, Placed };

  // ---------------------------------------------------------------- fields
  TemplateRef WarpAreaFX;   // flash at the start and at the destination of a jump
  TemplateRef WarpGateFX;   // gate effect at the destination
  TemplateRef WarpSpeedFX;  // streak left where the ship was when it returns to base
  bool teleporting = false;  // a jump is in progress

  void Awake() override;

  // ---------------------------------------------------------------- the base
  // Jumps to "WarpAreaTeam" + team and moves the camera to that base's camera point.
  void ReturnToBase() override;
  // The same jump; the camera stays (only its follow target is cleared).
  void ReturnToBaseLeaveCamera();
  // Moves the camera to the base of the ship's team only.
  void ReturnCameraToBase();

  // ---------------------------------------------------------------- jumps
  // Starts a jump of this ship from its owner; false (and nothing sent) when refused.
  bool Teleport(Vector3 position, Quaternion rotation, Vector3 camposition);
  // 0.7 s later the object named "CameraAnchor" takes the pose of point.
  void MoveCameraTo(Transform& point);
  // The chase camera stops following (a jump moves it on its own).
  void ClearCameraFollow();
  // When this jump is done, the chase camera follows the ship again unless something else has
  // pointed it already (a gate whose exit no warp area hands over).
  void FollowCameraAfterJump() { followAfterJump_ = true; }

  // ---------------------------------------------------------------- remote call (to All)
  void VeskRpcTeleportRequest(Vector3 position, Quaternion rotation, Vector3 camposition,
                              const NetMessageInfo& info);

  // ---------------------------------------------------------------- state
  bool isTeleporting() const override { return teleporting; }
  Phase phase() const { return phase_; }
  // A base arrival point or a gate exit of the loaded scenes with this pose and camera point.
  static bool IsKnownDestination(const World& world, Vector3 position, Quaternion rotation, Vector3 camposition);
  static TeleportRefusals& refusals(World& world);

 private:
  bool OwnedHere() const;
  void Refuse(const std::string& reason, int sender);
  void BaseJump(bool moveCamera);
  void SetPose(Vector3 position, Quaternion rotation);
  void ZeroVelocity();
  void SpawnFx(const TemplateRef& fx, Vector3 position, Quaternion rotation, float seconds);
  Routine Move(Vector3 position, Quaternion rotation, Vector3 camposition);
  Routine Effects(Vector3 departure, Vector3 position, Quaternion rotation);
  Routine CameraMove(Ref<Transform> point);

  Ref<NetView> view_;
  Phase phase_ = Phase::Idle;
  CoroutineHandle move_, effects_;
  bool followAfterJump_ = false;
};

}  // namespace zeph
